// Card orders in the main window: the order controls of the record on screen, the Order Card command, automatic
// queuing after a photo, Bulk Order and Send Order.

#include "udMain.h"

#include "database/cbFolderPrivacy.h"
#include "database/cbSettings.h"
#include "delivery/cbTransportFactory.h"
#include "interfaces/cbProgress.h"
#include "interfaces/cbPrompt.h"
#include "orders/cbCardOrder.h"
#include "orders/cbOrderSheet.h"
#include "orders/cbOrders.h"
#include "photos/cbPhotoFiles.h"
#include "session/cbSession.h"
#include "udBulkOrder.h"
#include "udCardOrder.h"
#include "LibError.h"
#include "LibFileModes.h"

#include <QAction>
#include <QDateTime>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QUrl>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Caption(TOrderCommand command)
{
    switch (command) {
    case TOrderCommand::Order: return QStringLiteral("Order Card");
    case TOrderCommand::ReOrder: return QStringLiteral("Re-Order Card");
    case TOrderCommand::Cancel: return QStringLiteral("Cancel Order");
    }
    return QString();
}

// The review sheet's drawing on a progress dialog of its own, shown only when it takes a while.
class TSheetProgress final : public TcbProgress
{
public:
    // The null text for the cancel button leaves the dialog without one, so drawing cannot be
    // broken off from here. The range of 0 to 1 only holds until Start sets the real one.
    explicit TSheetProgress(QWidget* parent)
        : FDialog(QStringLiteral("Drawing the review sheet..."), QString(), 0, 1, parent)
    {
        FDialog.setWindowTitle(QStringLiteral("Review Order"));
        // Blocks the main window while the sheet is drawn, so the records cannot be edited halfway
        // through.
        FDialog.setWindowModality(Qt::WindowModal);
        FDialog.setMinimumDuration(500);
        // Without this the dialog would reset itself on reaching the maximum, before Finish is
        // called.
        FDialog.setAutoReset(false);
    }

    void Start(const QString& status, int total) override
    {
        FDialog.setLabelText(status);
        // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 becomes 1.
        FDialog.setRange(0, std::max(1, total));
        // The first setValue also starts the clock for the minimum duration.
        FDialog.setValue(0);
    }
    // Setting the value lets the window repaint while the dialog is up.
    void SetPosition(int position) override { FDialog.setValue(position); }
    void SetStatus(const QString& status) override { FDialog.setLabelText(status); }
    // Resetting hides the dialog too, as its auto-close is left on.
    void Finish() override { FDialog.reset(); }

private:
    QProgressDialog FDialog;
};

} // namespace

void TfdMain::ConnectOrderControls()
{
    connect(actCardOrder, &QAction::triggered, this, &TfdMain::actCardOrderExecute);
    connect(actQueueAll, &QAction::triggered, this, &TfdMain::actQueueAllExecute);
    connect(actSendCards, &QAction::triggered, this, &TfdMain::actSendCardsExecute);
    connect(actReviewOrder, &QAction::triggered, this, &TfdMain::actReviewOrderExecute);
    // Kept in a function member that actReviewOrderExecute calls, so this method has to run before
    // that command can be used. A null printer means the user cancelled the dialog.
    ChoosePrinter = [this]() -> std::unique_ptr<QPrinter> {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), this);
        dialog.setWindowTitle(QStringLiteral("Print the Review Sheet"));
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return printer;
    };
}

// Judges the record by the values in the controls, unsaved edits included, so caption, enabled
// state and refusal follow what the user sees. actCardOrderExecute judges the stored record
// instead before it queues.
void TfdMain::SetupOrder()
{
    const TOrderState state = FRecords->OrderState(ReadControls());
    SetOrderStatus(state.Refusal);
    // Without a current row there is no date to read, and the box keeps its text.
    if (FRecords->HasRow())
        deLastOrdered->setText(FRecords->DateOrdered());
    SetCaption(actCardOrder, Caption(state.Command));
    actCardOrder->setEnabled(state.Enabled);
    ExplainDisabledActions();
}

// Works as a toggle: a record not yet queued is queued, a queued one is taken out. Pending edits
// are settled first, because both the direction and the permission depend on the stored record.
void TfdMain::actCardOrderExecute()
{
    if (FRecords->HasUnsavedChanges()) {
        if (!CheckSave())
            return;
        // With automatic ordering the save itself has queued or unqueued the record.
        if (FcConfig->bAutoOrderCards) {
            Attempt([this] { UpdateRecordCounts(); });
            return;
        }
    }
    // Read only after the save question, so that the direction comes from the record as it now
    // stands. Only queuing is checked below; a queued record can be taken out even when it could
    // no longer be ordered.
    const bool queue = !FRecords->Queued();
    // Edits dropped at the save question may have been what made the record orderable: the stored one decides.
    if (queue) {
        const TOrderState stored = FRecords->OrderState(FRecords->Current());
        if (!stored.Enabled) {
            // The command was enabled on the strength of the edits, so the controls are set again
            // to match the stored record before the refusal is shown.
            SetupOrder();
            FSession.Prompt().ShowError(QStringLiteral("The card was not ordered. %1").arg(stored.Refusal));
            return;
        }
    }
    // A failed write ends the command here, with the controls and the counts left as they were.
    if (!StoreQueued(queue))
        return;
    SetupOrder();
    // Runs apart from the write: an error while refreshing does not undo the queuing already
    // stored.
    Attempt([this, queue] {
        // A record that left the queue may have left a filtered list too.
        if (!queue && cbShow->currentIndex() != 0) {
            ApplyFilter();
            DisplayDetails();
        }
        UpdateRecordCounts();
    });
}

// Passes on Attempt's result, which the caller uses to decide whether to go on.
bool TfdMain::StoreQueued(bool queued)
{
    return Attempt([this, queued] { FRecords->SetQueued(queued); });
}

void TfdMain::actQueueAllExecute()
{
    if (!CheckSave())
        return;
    TcbBulkOrder bulkOrder(FSession.Dm(), *FcConfig);
    TfdBulkOrder::ShowBulkOrder(bulkOrder, *FcConfig, FSession.Prompt());
    // The bulk order works on the database and not through FRecords, so the list is read again,
    // whether or not anything was queued in the dialog.
    Attempt([this] { FRecords->Reopen(); });
    DisplayRecord();
}

void TfdMain::actReviewOrderExecute()
{
    if (!CheckSave())
        return;
    const std::optional<int> choice = FSession.Prompt().Choose(
        TMessageKind::Confirmation, QStringLiteral("Review Order"),
        QStringLiteral("The review sheet shows every queued card as the bureau will print it, and the queued records "
                       "that Send Order would hold back, with the reason.\rNothing is sent or changed."),
        {QStringLiteral("Open in PDF Viewer"), QStringLiteral("Print..."), QStringLiteral("Cancel")});
    // The answer is the position of the button: 0 opens the PDF, 1 prints, 2 cancels. No value at
    // all counts as cancelling too.
    if (!choice || *choice == 2)
        return;
    TcbOrderSheet sheet(FSession.Dm(), *FcConfig, FSession.Clock());
    if (*choice == 1) {
        const std::unique_ptr<QPrinter> printer = ChoosePrinter();
        if (!printer)
            return;
        // Puts the painter's origin at the corner of the paper instead of the corner of the
        // printable area.
        printer->setFullPage(true);
        printer->setDocName(QStringLiteral("Card order review"));
        // Made only now: shown by itself after a moment, it would stand over the print dialog.
        TSheetProgress progress(this);
        // Empty unless the user chose to print to a file, in which case the steps around Paint
        // apply.
        const QString file = printer->outputFileName();
        Attempt([&] {
            // Printed to a file, the sheet is kept as private as the sheet the program writes.
            if (!file.isEmpty())
                CheckSheetTarget(file);
            // The order matters: the target is checked before anything is drawn, and the file mode
            // is applied afterwards, when Paint has produced the file.
            sheet.Paint(*printer, progress);
            if (!file.isEmpty())
                ApplyNewFileMode(file);
        });
        return;
    }
    TSheetProgress progress(this);
    Attempt([&] {
        const QString path = ReviewSheetFolder() +
                             QStringLiteral("/Card order review %1.pdf")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss.zzz")));
        // Noted before the sheet is written, so that a file left by a failed write is on the list
        // as well.
        FReviewSheets << path;
        sheet.Write(path, progress);
        if (!OpenUrl(QUrl::fromLocalFile(path)))
            FSession.Prompt().ShowError(
                QStringLiteral("The review sheet could not be opened: the desktop has no PDF viewer for it.\rPlease "
                               "choose Print instead."));
    });
}

// Passes a row of gates (unsaved edits, a fresh count, the photo folder, the user's consent)
// before a run and its transport are made. After that the list is read again however the run
// ended.
void TfdMain::actSendCardsExecute()
{
    if (!CheckSave())
        return;
    // The count is renewed first because iCardsQueued decides below whether there is anything to
    // send and how the question is worded.
    if (!Attempt([this] { UpdateRecordCounts(); }))
        return;
    if (iCardsQueued == 0) {
        FSession.Prompt().ShowInformation(QStringLiteral("No records queued to send."));
        return;
    }
    // The run would refuse anyway; better before the user is asked to agree to the charges.
    if (const std::optional<QString> missing = MissingPhotoFolder(*FcConfig)) {
        FSession.Prompt().ShowError(*missing);
        return;
    }
    const QString charged = QStringLiteral("Please note that you will be charged for every card ordered so please take "
                                           "a moment to check your order before sending it if you have not done so "
                                           "already.");
    const QString sendNow = QStringLiteral("Do you wish to send your card order now?");
    // Up to 50 cards get the plain question. From 51 on it becomes a warning that states the
    // number and puts the question last, after the charges.
    const TAnswer answer =
        iCardsQueued <= 50
            ? FSession.Prompt().Message(TMessageKind::Confirmation, QString(), sendNow + QLatin1Char('\r') + charged,
                                        TButtons::YesNo)
            : FSession.Prompt().Message(
                  TMessageKind::Warning, QString(),
                  QStringLiteral("WARNING!! You are about to send a LARGE order of %1 cards.\r").arg(iCardsQueued) +
                      charged + QStringLiteral("\r\r") + sendNow,
                  TButtons::YesAbort);
    // Only a clear Yes goes on; No, Abort and any other answer send nothing.
    if (answer != TAnswer::Yes)
        return;

    // Remembered now, because reopening the list after the run loses the place.
    const QVariant recordNo = FRecords->CurrentRecordNo();
    TcbCardOrder run(FSession.Dm(), *FcConfig, FSession.Settings().DatabaseDir(), FSession.Cipher(), FSession.Prompt(),
                     FSession.Clock());
    // Declared outside the lambda, since it has to last until the dialog has finished with it.
    std::unique_ptr<TcbOrderTransport> transport;
    // If the transport cannot be created, the dialog is skipped, but the list is still reopened
    // below.
    if (Attempt([&] {
            TTransportContext context{
                *FcConfig, FSession.Install(), FSession.Prompt(), {FSession.Settings().DatabaseDir()}};
            context.CheckFolder = [this](const QString& folder) {
                TcbFolderPrivacy(FSession.Settings(), FSession.Prompt()).Check(QStringLiteral("order folder"), folder);
            };
            transport = CreateOrderTransport(FcConfig->iTransport, context);
        })) {
        TfdCardOrder dialog(run, *transport, FSession.Prompt(), this);
        dialog.Execute();
    }
    Attempt([this, &recordNo] {
        // Reopening comes first, as the record is looked up in the new list; row 0 is the
        // fallback.
        FRecords->Reopen();
        FRecords->MoveToRecord(recordNo, 0);
    });
    DisplayDetails();
}
