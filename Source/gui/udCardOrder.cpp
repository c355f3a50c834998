/*
 * Sends the queued card orders from a modal dialog. Execute checks the queue and opens the window,
 * the first show event schedules the run, and the run then reports through the progress object and
 * two callbacks that put questions and errors to the user. While FRunning is set the window
 * refuses to close. A halted run closes it, and any other result enables OK.
 */
#include "udCardOrder.h"

#include "interfaces/cbPrompt.h"
#include "orders/cbCardOrder.h"
#include "udHelp.h"
#include "LibError.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

// The label and bar are created in the initialiser list because FProgress takes them. Members are
// initialised in declaration order, so FProgress must stay declared after both.
TfdCardOrder::TfdCardOrder(TcbCardOrder& run, TcbOrderTransport& transport, TcbPrompt& prompt, QWidget* parent)
    : QDialog(parent), FRun(run), FTransport(transport), FPrompt(prompt), lblStatus(new QLabel(this)),
      pbProgress(new QProgressBar(this)), FProgress(lblStatus, pbProgress)
{
    setObjectName(QStringLiteral("fdCardOrder"));
    setWindowTitle(QStringLiteral("Send Order"));
    BindHelpKey(this, QStringLiteral("SendOrder"));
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
    // Both callbacks capture this dialog, so the run may call them only while it exists. An empty
    // rejection message shows nothing.
    FRun.SetRejectionReport([this](const TOrderRejection& rejection) {
        const QString message = RejectionMessage(rejection);
        if (!message.isEmpty())
            FPrompt.ShowError(message);
    });
    FRun.SetUnconfirmedChoice([this](const TOrderRejection& person) { return AskUnconfirmed(person); });
}

TcbCardOrder::TUnconfirmed TfdCardOrder::AskUnconfirmed(const TOrderRejection& person)
{
    // The answer is the index of the button in the list below, so the order of the buttons and the
    // tests that follow must change together.
    const std::optional<int> choice = FPrompt.Choose(
        TMessageKind::Confirmation, QString(),
        QStringLiteral("The card order for %1 %2 (ID: %3) may have been sent, to %4, by an earlier run that stopped "
                       "before it could confirm the delivery.\rPlease check with the bureau whether it arrived.")
            .arg(person.GivenNames, person.Surname, person.Id, person.Reason),
        {QStringLiteral("Send Again"), QStringLiteral("Mark as Sent"), QStringLiteral("Keep Queued")});
    if (choice == 0)
        return TcbCardOrder::TUnconfirmed::SendAgain;
    // A prompt dismissed without an answer equals neither 0 nor 1 and so keeps the order queued,
    // which neither sends it twice nor marks it as sent.
    return choice == 1 ? TcbCardOrder::TUnconfirmed::MarkSent : TcbCardOrder::TUnconfirmed::KeepQueued;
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
        // The zero timer lets showEvent return to the event loop first; calling the run directly
        // would block the window before it appeared.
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

void TfdCardOrder::reject()
{
    // Escape, like the title bar, waits for the run to end.
    if (!FRunning)
        QDialog::reject();
}

void TfdCardOrder::ProcessOrders()
{
    // Prompts raised during the run process events, so a close or Escape can arrive in the middle
    // of it; this flag makes both wait.
    FRunning = true;
    TcbCardOrder::TResult result;
    try {
        result = FRun.ProcessOrders(FTransport, FProgress);
    } catch (const ETollanbyError& error) {
        // Cleared on the error path too, or the dialog could never be closed.
        FRunning = false;
        FPrompt.Message(TMessageKind::Information, QString(), error.Message(), TButtons::Ok);
        return;
    }
    FRunning = false;
    if (result.Outcome == TcbCardOrder::TOutcome::Halted) {
        // Works only because FRunning is already false; the override ignores the call otherwise.
        reject();
        return;
    }
    btnOK->setEnabled(true);
}
