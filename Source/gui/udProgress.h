#pragma once

#include "interfaces/cbProgress.h"

class QLabel;
class QProgressBar;

// Shows long work on a dialog's own status line and progress bar, and lets the window repaint after every step.
class TfdProgress final : public TcbProgress
{
public:
    TfdProgress(QLabel* status, QProgressBar* bar);

    void Start(const QString& status, int total) override;
    void SetPosition(int position) override;
    void SetStatus(const QString& status) override;
    void Finish() override;

private:
    QLabel* FStatus;
    QProgressBar* FBar;
};
