#pragma once

#include "cbProgress.h"

#include <QProgressDialog>

// Shows long work in a modal progress dialog and lets the window repaint after every step.
class TfdProgress final : public TcbProgress
{
public:
    explicit TfdProgress(const QString& title);

    void Start(const QString& status, int total) override;
    void SetPosition(int position) override;
    void SetStatus(const QString& status) override;
    void Finish() override;

private:
    QProgressDialog FDialog;
};
