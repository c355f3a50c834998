#pragma once

#include "orders/cbCardOrder.h"
#include "udProgress.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TcbPrompt;

// The "Send Order" dialog: runs the card order once when it opens and shows its progress and outcome.
class TfdCardOrder : public QDialog
{
    Q_OBJECT

public:
    TfdCardOrder(TcbCardOrder& run, TcbOrderTransport& transport, TcbPrompt& prompt, QWidget* parent);

    // Shows the dialog modally; it warns and closes at once when nothing is queued.
    void Execute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ProcessOrders();
    TcbCardOrder::TUnconfirmed AskUnconfirmed(const TOrderRejection& person);

    TcbCardOrder& FRun;
    TcbOrderTransport& FTransport;
    TcbPrompt& FPrompt;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnOK = nullptr;
    TfdProgress FProgress;
    bool FStarted = false;
    bool FRunning = false;
};
