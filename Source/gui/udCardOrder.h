#pragma once

#include "cbProgress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TcbCardOrder;
class TcbOrderTransport;
class TcbPrompt;

// The "Send Order" dialog: runs the card order once when it opens and shows its progress and outcome.
class TfdCardOrder : public QDialog, public TcbProgress
{
    Q_OBJECT

public:
    TfdCardOrder(TcbCardOrder& run, TcbOrderTransport& transport, TcbPrompt& prompt, QWidget* parent);

    // Shows the dialog modally; it warns and closes at once when nothing is queued.
    void Execute();

    void Start(const QString& status, int total) override;
    void SetPosition(int position) override;
    void SetStatus(const QString& status) override;
    void Finish() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ProcessOrders();

    TcbCardOrder& FRun;
    TcbOrderTransport& FTransport;
    TcbPrompt& FPrompt;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnOK = nullptr;
    bool FStarted = false;
    bool FRunning = false;
};
