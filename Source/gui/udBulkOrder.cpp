/*
 * Lets the user pick one of three bulk actions on the card order queue, confirms it, and runs it
 * through TcbBulkOrder. The radio button's id is the numeric value of the action, and it drives
 * the question, the choice between QueueOrders and ClearQueue, and whether the permission options
 * are enabled. While orders are being queued, a callback updates the two counters. Both actions
 * report success or an ETollanbyError through the prompt, after which the dialog closes.
 */
#include "udBulkOrder.h"

#include "config/cbConfig.h"
#include "interfaces/cbPrompt.h"
#include "orders/cbOrders.h"
#include "udHelp.h"
#include "LibError.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using TAction = TcbBulkOrder::TAction;

// The switch has no default, so a compiler can warn when TAction gains a value without a question.
// The empty string is only reached for a number outside the enumeration.
QString Question(TAction action)
{
    switch (action) {
    case TAction::PeopleWithoutCards:
        return QStringLiteral("You are about to queue card orders for everyone on your system that does not already "
                              "have a card. Continue?");
    case TAction::EveryPerson:
        return QStringLiteral("You are about to queue card orders for everyone on your system. Continue?");
    case TAction::CancelAll: return QStringLiteral("You are about to remove all card orders from the queue. Continue?");
    }
    return QString();
}

} // namespace

// The configuration is read only here, so a permission setting changed while the dialog is open
// does not alter it.
TfdBulkOrder::TfdBulkOrder(TcbBulkOrder& bulkOrder, const TcbConfig& config, TcbPrompt& prompt)
    : FBulkOrder(bulkOrder), FPrompt(prompt)
{
    setObjectName(QStringLiteral("fdBulkOrder"));
    setWindowTitle(QStringLiteral("Bulk Order"));
    BindHelpKey(this, QStringLiteral("BulkOrder"));
    auto* layout = new QVBoxLayout(this);

    auto* actions = new QGroupBox(QStringLiteral("Actions"), this);
    auto* actionList = new QVBoxLayout(actions);
    gbActions = new QButtonGroup(this);
    // The order must follow the numeric values of TAction, because each index becomes a button id
    // that is later cast to the action. Moving a text here without changing the enumeration would
    // run a different action from the one shown.
    const QStringList items = {QStringLiteral("Queue card orders for all people without cards"),
                               QStringLiteral("Queue card orders for all people"),
                               QStringLiteral("Cancel all card orders")};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], actions);
        item->setObjectName(QStringLiteral("rbAction%1").arg(i));
        gbActions->addButton(item, i);
        actionList->addWidget(item);
    }
    // Keep this before the idToggled connection below: gbOptions is still null here, and
    // gbActionsChanging dereferences it.
    gbActions->button(0)->setChecked(true);
    layout->addWidget(actions);

    pnlPermissions = new QWidget(this);
    auto* permissions = new QVBoxLayout(pnlPermissions);
    permissions->setContentsMargins(0, 0, 0, 0);
    gbOptions = new QGroupBox(QStringLiteral("Auto-Check Permissions"), pnlPermissions);
    auto* options = new QVBoxLayout(gbOptions);
    chbAutoParent = new QCheckBox(QStringLiteral("Auto-check parental permission"), gbOptions);
    chbAutoParent->setObjectName(QStringLiteral("chbAutoParent"));
    chbAutoPhoto = new QCheckBox(QStringLiteral("Auto-check photo permission"), gbOptions);
    chbAutoPhoto->setObjectName(QStringLiteral("chbAutoPhoto"));
    // A hidden box stays unchecked, so QueueOrders passes false for a permission that the
    // configuration does not require.
    chbAutoParent->setVisible(config.bParentPermissionRequired);
    chbAutoPhoto->setVisible(config.bPhotoPermissionRequired);
    options->addWidget(chbAutoParent);
    options->addWidget(chbAutoPhoto);
    permissions->addWidget(gbOptions);
    // With neither permission required the whole panel goes, rather than leaving an empty group
    // box.
    pnlPermissions->setVisible(config.bParentPermissionRequired || config.bPhotoPermissionRequired);
    layout->addWidget(pnlPermissions);

    auto* progress = new QGroupBox(QStringLiteral("Progress"), this);
    auto* counters = new QFormLayout(progress);
    lblChecked = new QLabel(QStringLiteral("0"), progress);
    lblChecked->setObjectName(QStringLiteral("lblChecked"));
    lblQueued = new QLabel(QStringLiteral("0"), progress);
    lblQueued->setObjectName(QStringLiteral("lblQueued"));
    counters->addRow(QStringLiteral("Checked"), lblChecked);
    counters->addRow(QStringLiteral("Queued"), lblQueued);
    layout->addWidget(progress);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfdBulkOrder::btnOKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A change of choice signals twice, for the button going off and the one going on. The handler
    // ignores the arguments and reads the checked id, so the repeat does no harm.
    connect(gbActions, &QButtonGroup::idToggled, this, &TfdBulkOrder::gbActionsChanging);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Cancelling reads no permissions, so the options are greyed out. Their ticks are kept and apply
// again when a queueing action is chosen.
void TfdBulkOrder::gbActionsChanging()
{
    gbOptions->setEnabled(gbActions->checkedId() != static_cast<int>(TAction::CancelAll));
}

// Closes the dialog in every case handled here: after a No, after success, and after an error that
// the action has already shown.
void TfdBulkOrder::btnOKClick()
{
    const auto action = static_cast<TAction>(gbActions->checkedId());
    if (FPrompt.Message(TMessageKind::Warning, QString(), Question(action), TButtons::YesNo) == TAnswer::Yes) {
        if (action == TAction::CancelAll)
            ClearQueue();
        else
            QueueOrders();
    }
    accept();
}

void TfdBulkOrder::QueueOrders()
{
    const auto action = static_cast<TAction>(gbActions->checkedId());
    // Kept outside the try block so the handler can see how far the run got; counts is assigned
    // only when the call returns normally.
    int processed = 0;
    const auto showCounts = [this, &processed](const TcbBulkOrder::TCounts& counts) {
        processed = counts.Checked;
        lblChecked->setText(QString::number(counts.Checked));
        lblQueued->setText(QString::number(counts.Queued));
        // The work runs on the thread that draws the window, so without this the counters would
        // not repaint until the end.
        QApplication::processEvents();
    };
    TcbBulkOrder::TCounts counts;
    try {
        // An ETollanbyError before any progress was reported shows the connection message. If the
        // last report had Checked at 40, the error's own message is shown instead.
        counts = FBulkOrder.QueueOrders(action, chbAutoParent->isChecked(), chbAutoPhoto->isChecked(), showCounts);
    } catch (const ETollanbyError& error) {
        // Rows already queued stay queued.
        FPrompt.ShowError(processed == 0 ? QStringLiteral("There has been an error connecting to the database")
                                         : error.Message());
        return;
    }
    // Uses the totals returned by the call, not the last progress report. With 12 queued out of 40
    // checked it reads "Auto Queue complete: 12 Queued 40 Counted".
    FPrompt.ShowInformation(
        QStringLiteral("Auto Queue complete: %1 Queued %2 Counted").arg(counts.Queued).arg(counts.Checked));
}

// The error path returns early, so the message that the queue was emptied appears only when the
// call succeeded. The counters are left as they are.
void TfdBulkOrder::ClearQueue()
{
    try {
        FBulkOrder.ClearQueue();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return;
    }
    FPrompt.ShowInformation(QStringLiteral("All card orders have been removed from the queue."));
}

// Blocks until the dialog closes. The dialog keeps references to bulkOrder and prompt, so both
// must outlive this call.
void TfdBulkOrder::ShowBulkOrder(TcbBulkOrder& bulkOrder, const TcbConfig& config, TcbPrompt& prompt)
{
    TfdBulkOrder dialog(bulkOrder, config, prompt);
    dialog.exec();
}
