// Card orders in the main window: the order check for the record on screen, the Order Card command, automatic
// queuing and Bulk Order.

#include "udMain.h"

#include "cbCardOrder.h"
#include "cbOrders.h"
#include "cbSettings.h"
#include "cbPhotoFiles.h"
#include "cbPrompt.h"
#include "dmMain.h"
#include "udBulkOrder.h"
#include "udCardOrder.h"
#include "udPeopleModel.h"
#include "LibError.h"
#include "LibString.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

const QString kOrderCard = QStringLiteral("Order Card");
const QString kReOrderCard = QStringLiteral("Re-Order Card");
const QString kCancelOrder = QStringLiteral("Cancel Order");

} // namespace

void TfdMain::ConnectOrderControls()
{
    connect(actCardOrder, &QAction::triggered, this, &TfdMain::actCardOrderExecute);
    connect(actQueueAll, &QAction::triggered, this, &TfdMain::actQueueAllExecute);
    connect(actSendCards, &QAction::triggered, this, &TfdMain::actSendCardsExecute);
    connect(btnExpiry, &QPushButton::clicked, this, &TfdMain::BringToFront);
}

bool TfdMain::CanOrderCurrent(const QString& photoFile)
{
    if (bControlsDisabled)
        return false;
    TOrderValues values;
    values.StuNo = edStuNo->text();
    values.Surname = edSurname->text();
    values.GivenNames = edGivenNames->text();
    if (!cbDOBDay->currentText().isEmpty() && !cbDOBMonth->currentText().isEmpty() && !cbDOBYear->currentText().isEmpty())
        values.DOB = cbDOBYear->currentText() + QLatin1Char('-') + MonthNameToNumber(cbDOBMonth->currentText()) +
            QLatin1Char('-') + cbDOBDay->currentText();
    values.Street = edAddress->text();
    values.Suburb = edSuburb->text();
    values.State = cbState->currentText();
    values.PostCode = sePostCode->text();
    values.Custom1 = edCustom1->text();
    values.Custom2 = edCustom2->text();
    values.Custom3 = edCustom3->text();
    values.Details = meDetails->toPlainText();
    values.PhotoFile = photoFile;
    values.ParentConsent = chbParentConsent->isChecked();
    values.PhotoConsent = chbPhotoConsent->isChecked();
    const std::optional<QString> refusal = CanOrder(*FcConfig, values);
    if (refusal)
        SetOrderStatus(*refusal);
    return !refusal;
}

bool TfdMain::CanOrderCurrent()
{
    return CanOrderCurrent(GetPhotoFileName());
}

void TfdMain::SetupOrder()
{
    SetOrderStatus(QString());
    const bool hasRow = !FqryDetails->IsEmpty() || INSERTMODE;
    const QString ordered = hasRow ? FqryDetails->Value(QStringLiteral("DateOrdered")).toString() : QString();
    if (hasRow)
        deLastOrdered->setText(ordered);
    if (hasRow && FqryDetails->Value(QStringLiteral("Queued")).toBool()) {
        actCardOrder->setText(kCancelOrder);
        Allow(actCardOrder, true);
    } else {
        Allow(actCardOrder, CanOrderCurrent());
        actCardOrder->setText(ordered.isEmpty() ? kOrderCard : kReOrderCard);
    }
    SetExpiryButton();
}

void TfdMain::SetExpiryButton()
{
    btnExpiry->setEnabled(FcConfig->bConcessionEnabled && chbConcession->isChecked() && actCardOrder->isEnabled() &&
                          actCardOrder->text() == kReOrderCard);
}

void TfdMain::actCardOrderExecute()
{
    if (actDataSave->isEnabled()) {
        if (!CheckSave())
            return;
        // With automatic ordering the save itself has queued or unqueued the record.
        if (FcConfig->bAutoOrderCards) {
            UpdateRecordCounts();
            return;
        }
    }
    const bool queue = actCardOrder->text() != kCancelOrder;
    if (!StoreQueued(queue))
        return;
    const QString ordered = FqryDetails->Value(QStringLiteral("DateOrdered")).toString();
    actCardOrder->setText(queue ? kCancelOrder : (ordered.isEmpty() ? kOrderCard : kReOrderCard));
    SetExpiryButton();
    try {
        // A record that left the queue may have left a filtered list too.
        if (!queue && cbShow->currentIndex() != 0) {
            ApplyFilter();
            DisplayDetails();
        }
        UpdateRecordCounts();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
}

void TfdMain::CheckAutoOrder()
{
    // A new record not saved yet is queued by its save.
    if (FcConfig->bAutoOrderCards && !INSERTMODE && !FqryDetails->IsEmpty() && CanOrderCurrent())
        StoreQueued(true);
}

bool TfdMain::StoreQueued(bool queued)
{
    try {
        FqryDetails->Edit();
        FqryDetails->SetValue(QStringLiteral("Queued"), queued);
        FqryDetails->Post();
        return true;
    } catch (const ETollanbyError& error) {
        FqryDetails->Cancel();
        FPrompt.ShowError(error.Message());
        return false;
    }
}

void TfdMain::actQueueAllExecute()
{
    TcbBulkOrder bulkOrder(Fdm, *FcConfig, [this](const TcbQuery& row) {
        return ::GetPhotoFileName(*FcConfig, PhotoKey(*FcConfig, row));
    });
    TfdBulkOrder::ShowBulkOrder(bulkOrder, *FcConfig, FPrompt);
    try {
        ReopenDetails();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    DisplayDetails();
}

void TfdMain::actSendCardsExecute()
{
    try {
        UpdateRecordCounts();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return;
    }
    if (iCardsQueued == 0) {
        FPrompt.ShowInformation(QStringLiteral("No records queued to send."));
        return;
    }
    const QString charged = QStringLiteral("Please note that you will be charged for every card ordered so please take "
                                           "a moment to check your order before sending it if you have not done so "
                                           "already.");
    const QString sendNow = QStringLiteral("Do you wish to to send your card order now?");
    const TAnswer answer = iCardsQueued <= 50
        ? FPrompt.Message(TMessageKind::Confirmation, QString(), sendNow + QLatin1Char('\r') + charged, TButtons::YesNo)
        : FPrompt.Message(TMessageKind::Warning, QString(),
                          QStringLiteral("WARNING!! You are about to send a LARGE order of %1 cards.\r").arg(iCardsQueued) +
                              charged + QStringLiteral("\r\r") + sendNow,
                          TButtons::YesAbort);
    if (answer != TAnswer::Yes)
        return;

    const QVariant recordNo = FqryDetails->IsEmpty() ? QVariant() : FqryDetails->Value(QStringLiteral("RecordNo"));
    TcbCardOrder run(Fdm, *FcConfig, FSettings.DatabaseDir(), FCipher, FPrompt, FClock);
    const std::unique_ptr<TcbOrderTransport> transport = CreateTransport();
    if (transport) {
        TfdCardOrder dialog(run, *transport, FPrompt, this);
        dialog.Execute();
    }
    try {
        ReopenDetails();
        FqryDetails->Locate(QStringLiteral("RecordNo"), recordNo);
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
    DisplayDetails();
}

std::unique_ptr<TcbOrderTransport> TfdMain::CreateTransport()
{
    if (FcConfig->iTransport == 2)
        return std::make_unique<TcbFileTransport>(FPrompt, FSettings.DatabaseDir());
    // The e-mail transports come with the order delivery functions.
    FPrompt.ShowError(QStringLiteral("Sending card orders by e-mail is not available in this version.\rPlease choose "
                                     "the File transport in the configuration screen."));
    return nullptr;
}
