#include "udCardOrder.h"

#include "cbCardOrder.h"
#include "cbPrompt.h"
#include "LibError.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TfdCardOrder::TfdCardOrder(TcbCardOrder& run, TcbOrderTransport& transport, TcbPrompt& prompt, QWidget* parent)
    : QDialog(parent), FRun(run), FTransport(transport), FPrompt(prompt), lblStatus(new QLabel(this)),
      pbProgress(new QProgressBar(this)), FProgress(lblStatus, pbProgress)
{
    setObjectName(QStringLiteral("fdCardOrder"));
    setWindowTitle(QStringLiteral("Send Order"));
    setFixedSize(420, 220);
    auto* layout = new QGridLayout(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    lblStatus->hide();
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setOrientation(Qt::Vertical);
    pbProgress->setTextVisible(false);
    pbProgress->hide();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setEnabled(false);
    layout->addWidget(lblStatus, 0, 0);
    layout->addWidget(pbProgress, 0, 1);
    layout->addWidget(btnOK, 1, 0, 1, 2, Qt::AlignRight);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfdCardOrder::Execute()
{
    if (FRun.QueuedCount() == 0) {
        FPrompt.ShowWarning(QStringLiteral("No records queued to send!"));
        return;
    }
    exec();
}

void TfdCardOrder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once per dialog, after it has painted.
    if (!FStarted) {
        FStarted = true;
        QTimer::singleShot(0, this, &TfdCardOrder::ProcessOrders);
    }
}

void TfdCardOrder::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar takes effect once the run has ended.
    if (FRunning)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfdCardOrder::ProcessOrders()
{
    FRunning = true;
    TcbCardOrder::TResult result;
    try {
        result = FRun.ProcessOrders(FTransport, FProgress);
    } catch (const ETollanbyError& error) {
        FRunning = false;
        FPrompt.Message(TMessageKind::Information, QString(), error.Message(), TButtons::Ok);
        return;
    }
    FRunning = false;
    if (result.Outcome == TcbCardOrder::TOutcome::Halted) {
        reject();
        return;
    }
    btnOK->setEnabled(true);
}
