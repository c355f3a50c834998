// Record editing in the main window: showing the current record in the detail controls, reporting edits, and the
// Add, Delete, Save and Undo commands. The record work itself is TcbPersonRecords'.

#include "udMain.h"

#include "interfaces/cbPrompt.h"
#include "photos/cbPhotoFiles.h"
#include "session/cbSession.h"
#include "udCardPreview.h"
#include "udPeopleModel.h"
#include "LibError.h"
#include "LibPhoto.h"
#include "LibString.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// In milliseconds, so the status bar keeps the message for 20 seconds.
constexpr int kSavedHiddenMessageTime = 20000;

// Empty text clears the choice, and so does text the list does not hold, because findText then
// gives -1 as well. The previous record's choice therefore never stays behind.
void SelectText(QComboBox* list, const QString& text)
{
    list->setCurrentIndex(text.isEmpty() ? -1 : list->findText(text));
}

// A box takes no more than the form lets be typed, but a longer stored value is shown whole: cut, it would look like
// a change nobody made, and saving would store the cut value.
void ShowWhole(QLineEdit* box, const QString& text)
{
    // The limit is raised before the text is set, because a line edit cuts text to its current
    // limit. It is worked out afresh for each value: with a typed length of 10, a stored text of
    // 14 characters raises it to 14, and a following one of 6 brings it back to 10. A box without
    // the property counts as 0, so its limit is the length of the text shown.
    box->setMaxLength(std::max(box->property(TfdMain::TypedLengthProperty).toInt(), static_cast<int>(text.size())));
    box->setText(text);
}

} // namespace

// Routes edits to two handlers: text and list changes to ProcessDataChanged, check boxes to
// ChkBoxClick. The list must have its model before this runs, since setting a model on a view
// replaces the selection model connected here.
void TfdMain::ConnectDetailControls()
{
    // This signal also fires when the program sets the text, so code that fills the boxes has to
    // hold bLoadingData or the values would be taken for the user's edits.
    for (QLineEdit* edit :
         {edStuNo, edSurname, edGivenNames, edAddress, edSuburb, sePostCode, edCustom1, edCustom2, edCustom3})
        connect(edit, &QLineEdit::textChanged, this, &TfdMain::ProcessDataChanged);
    for (QComboBox* list : {cbDOBDay, cbDOBMonth, cbDOBYear, cbState})
        connect(list, &QComboBox::currentTextChanged, this, &TfdMain::ProcessDataChanged);
    connect(meDetails, &QPlainTextEdit::textChanged, this, &TfdMain::ProcessDataChanged);
    // Unlike textChanged, clicked comes only from the user and not from setChecked, so showing a
    // record does not reach ChkBoxClick.
    for (QCheckBox* box : {chbConcession, chbParentConsent, chbPhotoConsent})
        connect(box, &QCheckBox::clicked, this, &TfdMain::ChkBoxClick);

    connect(actDataAdd, &QAction::triggered, this, &TfdMain::actDataAddExecute);
    connect(actDataDelete, &QAction::triggered, this, &TfdMain::actDataDeleteExecute);
    connect(actDataSave, &QAction::triggered, this, &TfdMain::actDataSaveExecute);
    connect(actDataUndo, &QAction::triggered, this, &TfdMain::actDataUndoExecute);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // SyncGrid moves the current row itself and raises FSyncingGrid while it does.
                // Without this test, putting the selection back would count as a move to another
                // record. An invalid index means the selection was cleared, which leads nowhere.
                if (!FSyncingGrid && current.isValid())
                    MoveToRow(current.row());
            });
}

// Takes the controls as they stand, saved or not. Edit tracking, saving, the order state and the
// photo checks all work from this snapshot, so a new detail control has to be added both here and
// in ShowValues.
TPersonValues TfdMain::ReadControls() const
{
    TPersonValues values;
    values.StuNo = edStuNo->text();
    values.Surname = edSurname->text();
    values.GivenNames = edGivenNames->text();
    values.DateOfBirth =
        JoinDateOfBirth({cbDOBDay->currentText(), cbDOBMonth->currentText(), cbDOBYear->currentText()});
    values.Street = edAddress->text();
    values.Suburb = edSuburb->text();
    values.State = cbState->currentText();
    values.PostCode = sePostCode->text();
    values.Expiry = deCardExpiry->text();
    values.Custom1 = edCustom1->text();
    values.Custom2 = edCustom2->text();
    values.Custom3 = edCustom3->text();
    values.Memo = meDetails->toPlainText();
    values.Concession = chbConcession->isChecked();
    values.ParentConsent = chbParentConsent->isChecked();
    values.PhotoConsent = chbPhotoConsent->isChecked();
    return values;
}

// Fills the controls from one set of values. Setting the texts fires the change signals, so the
// caller must hold bLoadingData, as DisplayDetails does.
void TfdMain::ShowValues(const TPersonValues& values)
{
    ShowWhole(edStuNo, values.StuNo);
    ShowWhole(edSurname, values.Surname);
    ShowWhole(edGivenNames, values.GivenNames);
    const TDateOfBirthParts dateOfBirth = SplitDateOfBirth(values.DateOfBirth, FSession.Clock());
    SelectText(cbDOBDay, dateOfBirth.Day);
    SelectText(cbDOBMonth, dateOfBirth.Month);
    // The old choice is cleared first and the year then goes in as text, so a year that is not in
    // the list still shows.
    cbDOBYear->setCurrentIndex(-1);
    cbDOBYear->setEditText(dateOfBirth.Year);
    ShowWhole(edAddress, values.Street);
    ShowWhole(edSuburb, values.Suburb);
    // A combo box has a line edit only while it is editable, so cbState has to stay editable for
    // this call.
    ShowWhole(cbState->lineEdit(), values.State);
    ShowWhole(sePostCode, values.PostCode);
    ShowWhole(deCardExpiry, values.Expiry);
    ShowWhole(edCustom1, values.Custom1);
    ShowWhole(edCustom2, values.Custom2);
    ShowWhole(edCustom3, values.Custom3);
    meDetails->setPlainText(values.Memo);
    chbConcession->setChecked(values.Concession);
    chbParentConsent->setChecked(values.ParentConsent);
    chbPhotoConsent->setChecked(values.PhotoConsent);
}

// Default values empty every box. It goes through ShowValues, so the same need for bLoadingData
// applies.
void TfdMain::ClearControls()
{
    ShowValues(TPersonValues());
    pnlCardData->SetPhotoShown(false);
}

// Tells the save which optional panels are in use. Visibility is asked relative to pnlDetails, so
// a panel counts as shown unless it was itself hidden, even while the whole window is not on the
// screen. The values are in the order of the fields of TDetailPanels.
TDetailPanels TfdMain::DetailPanels() const
{
    const auto shown = [this](const QWidget* panel) { return panel->isVisibleTo(pnlDetails); };
    return {shown(pnlDetailsDOB),     shown(pnlDetailsAddress), shown(pnlDetailsExpiry), shown(pnlDetailsCustom1),
            shown(pnlDetailsCustom2), shown(pnlDetailsCustom3), shown(pnlDetailsMemo)};
}

// Brings the window in line with the current record: controls, actions, card, counts and list
// selection. It can be called whether or not there is a record, and it leaves Undo off, because
// what is shown is then the record as it stands.
void TfdMain::DisplayDetails()
{
    {
        // Change tracking comes back on however the refresh ends.
        bLoadingData = true;
        const auto tracking = qScopeGuard([this] { bLoadingData = false; });
        if (!FRecords->HasRow()) {
            // The controls are emptied and locked only on the change to having no record. Later
            // calls find the flag set and skip this.
            if (!bControlsDisabled) {
                SetControlsDisabled(true);
                ClearControls();
            }
        } else {
            if (bControlsDisabled)
                SetControlsDisabled(false);
            ShowValues(FRecords->Current());
            ShowPhotoImage();
            actDataDelete->setEnabled(true);
            // The change signal is ignored while loading, so the ID is cleaned here instead of in
            // ProcessDataChanged.
            edStuNo->setText(StripToAscii(edStuNo->text()));
            SetSaveEnabled(false);
            // SetSaveEnabled has just turned both commands off. Only a new record that already has
            // an ID gets Save back, since it can be stored without further typing.
            actDataSave->setEnabled(!edStuNo->text().isEmpty() && FRecords->InsertMode());
        }
        SetupPhotoActions();
        SetupOrder();
        UpdateCardSample();
        // A failure to read the counts is reported but does not stop the rest of the refresh.
        Attempt([this] { UpdateRecordCounts(); });
    }
    // Runs after the enabling above, so that nothing in this refresh overrides what it sets.
    ApplyUserRights();
    SyncGrid();
}

// Compares the controls themselves with the record, while HasUnsavedChanges is asked of the record
// object without passing them.
bool TfdMain::HasDataChanged() const
{
    return FRecords->Differs(ReadControls());
}

void TfdMain::SetSaveEnabled(bool enabled)
{
    actDataSave->setEnabled(enabled);
    actDataUndo->setEnabled(enabled);
}

// Runs on every text or list change and passes the edits on before anything that depends on them
// is refreshed.
void TfdMain::ProcessDataChanged()
{
    if (bLoadingData)
        return;
    const QString ascii = StripToAscii(edStuNo->text());
    // Setting the text moves the cursor to the end, so its place is worked out beforehand. When
    // "12é4" with the cursor at 3 becomes "124", one character is gone and the cursor goes to 2.
    if (ascii != edStuNo->text()) {
        // Only plain ASCII goes into the ID: drop what was just typed.
        const int cursor = edStuNo->cursorPosition() - static_cast<int>(edStuNo->text().size() - ascii.size());
        // This fires textChanged again, and that nested call, finding the text already plain, does
        // the rest of the work. Hence the return below.
        edStuNo->setText(ascii);
        edStuNo->setCursorPosition(std::max(0, cursor));
        return;
    }
    // Must come before SetupOrder and HasUnsavedChanges, which would otherwise judge the state
    // before this edit.
    FRecords->NoteEdits(ReadControls());
    SetupOrder();
    // The photo key may just have been typed.
    SetupPhotoActions();
    SetSaveEnabled(!edStuNo->text().isEmpty() && FRecords->HasUnsavedChanges());
    UpdateCardSample();
}

// The check boxes hold the consents, so unlike a text edit a click also loads the photo again and
// decides anew whether it may be seen.
void TfdMain::ChkBoxClick()
{
    if (bLoadingData)
        return;
    FRecords->NoteEdits(ReadControls());
    SetupOrder();
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    SetupPhotoActions();
    ShowPhotoImage();
    SetSaveEnabled(FRecords->HasUnsavedChanges());
    UpdateCardSample();
}

void TfdMain::ShowPhotoImage()
{
    // Hides the picture only when permission is required and the box is not ticked. Where no
    // permission is required, the box makes no difference.
    pnlCardData->SetPhotoShown(!FcConfig->bPhotoPermissionRequired || chbPhotoConsent->isChecked());
}

// Finds the box that edits a column. Only the ID and the three custom fields have one here; other
// columns give null, which callers must check.
QLineEdit* TfdMain::ColumnEditor(const QString& column) const
{
    for (const auto& [name, editor] : {std::pair{"Field1", edStuNo}, std::pair{"Field9", edCustom1},
                                       std::pair{"Field10", edCustom2}, std::pair{"Field11", edCustom3}}) {
        if (SameName(column, QLatin1String(name)))
            return editor;
    }
    return nullptr;
}

void TfdMain::SetupPhotoActions()
{
    // With photos switched off, the two actions are left as they are.
    if (!FcConfig->bPhotoEnabled)
        return;
    // Judged from the controls and not the stored record, so a key just typed or a consent just
    // ticked counts at once.
    const bool allowed = FRecords->PhotoAllowed(ReadControls());
    actTakePhoto->setEnabled(allowed);
    actImportPhoto->setEnabled(allowed);
}

QString TfdMain::GetBarcodeValue() const
{
    return ColumnValue(ReadControls(), FcConfig->sBarcodeField);
}

void TfdMain::SetBarcodeValue(const QString& value)
{
    // A barcode column without an editor is passed over silently. Setting the text counts as an
    // edit unless the caller holds bLoadingData.
    if (QLineEdit* editor = ColumnEditor(FcConfig->sBarcodeField))
        editor->setText(value);
}

void TfdMain::SetControlsDisabled(bool disabled)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{edStuNo, edSurname, edGivenNames, cbDOBDay, cbDOBMonth, cbDOBYear, edAddress,
                                         edSuburb, cbState, sePostCode, deCardExpiry, edCustom1, edCustom2, edCustom3,
                                         meDetails, chbConcession, chbParentConsent, chbPhotoConsent, deLastOrdered})
        control->setEnabled(!disabled);
    // Locking also turns the record's actions off. Unlocking does not turn them on, because each
    // depends on more than a record being there; the callers decide.
    if (disabled) {
        for (QAction* action : {actDataDelete, actDataSave, actDataUndo, actCardOrder})
            action->setEnabled(false);
    }
    // DisplayDetails reads this to lock or unlock only when the state changes.
    bControlsDisabled = disabled;
}

// Locks everything but the new record while it is entered.
void TfdMain::SetInsertMode(bool on)
{
    // The same action serves both purposes: actDataDeleteExecute drops a new record without asking
    // and confirms the deletion of a stored one.
    SetCaption(actDataDelete, on ? QStringLiteral("&Cancel") : QStringLiteral("&Delete"));
    // No single key throws a new record away.
    actDataDelete->setShortcut(on ? QKeySequence() : QKeySequence(QKeySequence::Delete));
    // The locked parts explain themselves by tooltip while the record is entered. Leaving the mode
    // sets an empty text, which removes it.
    const QString saveFirst = on ? NewRecordFirst() : QString();
    for (QWidget* widget : std::initializer_list<QWidget*>{DBGrid1, pnlFilter, sTabControl1, tbSetup}) {
        widget->setEnabled(!on);
        widget->setToolTip(saveFirst);
    }
    for (QAction* action : {actShowFilter, actFind, actReload, actLogout, mnuSetup->menuAction()})
        action->setEnabled(!on);
    // Uses the total from the last UpdateRecordCounts, so the first steps return if the new record
    // is cancelled in an empty database.
    pnlFirstSteps->setVisible(!on && iPeopleTotal == 0);
    ExplainDisabledActions();
}

QString TfdMain::NewRecordFirst() const
{
    return QStringLiteral("Save the new record (Ctrl+S) or cancel it first.");
}

// Gives each action the reason it would show while disabled. The texts depend on the record, its
// ID and insert mode, so they have to be set again when those change.
void TfdMain::ExplainDisabledActions()
{
    if (!FRecords)
        return;
    const bool hasRow = FRecords->HasRow();
    const QString noRecord = QStringLiteral("There is no record yet: add one (Ctrl+N), or import the students under "
                                            "Setup > Import Data.");
    const QString unchanged = QStringLiteral("Nothing in this record has been changed.");
    const QString idFirst = QStringLiteral("Enter the %1 first.").arg(FcConfig->sIDCaption);
    // The most basic obstacle comes first: no record, then no ID, and only then nothing changed.
    SetWhyDisabled(actDataSave, !hasRow ? noRecord : edStuNo->text().isEmpty() ? idFirst : unchanged);
    SetWhyDisabled(actDataUndo, hasRow ? unchanged : noRecord);
    SetWhyDisabled(actDataDelete, noRecord);
    for (QAction* action : {actDataAdd, actShowFilter, actFind, actReload, actLogout})
        SetWhyDisabled(action, NewRecordFirst());
    const QString noPhoto = hasRow ? FRecords->PhotoBlocked(ReadControls()) : noRecord;
    SetWhyDisabled(actTakePhoto, noPhoto);
    SetWhyDisabled(actImportPhoto, noPhoto);
    // A new record has to be saved before it can be ordered, so that reason goes ahead of the one
    // the order state gives.
    const QString noOrder = !hasRow                  ? noRecord
                            : FRecords->InsertMode() ? NewRecordFirst()
                                                     : FRecords->OrderState(ReadControls()).Refusal;
    SetWhyDisabled(actCardOrder, noOrder);
}

// Unlocks the window after a new record is saved or dropped. Callers then show a record, and
// DisplayDetails turns Delete off again if none is left.
void TfdMain::LeaveInsertMode()
{
    SetInsertMode(false);
    actDataAdd->setEnabled(true);
    actDataDelete->setEnabled(true);
}

// The photo is loaded first, since DisplayDetails then decides whether it may be seen and
// refreshes the card.
void TfdMain::DisplayRecord()
{
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    DisplayDetails();
}

void TfdMain::DisplayPhoto()
{
    const QString path = FRecords->PhotoFile();
    // A missing photo folder, or a key that cannot name a file, says so where the photo would be.
    const std::optional<QString> noFolder = MissingPhotoFolder(*FcConfig);
    const QString keyProblem = FRecords->PhotoKeyProblem(FRecords->Current());
    // A missing folder is named ahead of a bad key, because without a folder no key could find a
    // photo.
    if (noFolder)
        pnlCardData->SetNoPhoto(QStringLiteral("No photo:\nno photo folder is set"), *noFolder);
    else
        pnlCardData->SetNoPhoto(keyProblem.isEmpty() ? QStringLiteral("No photo")
                                                     : QStringLiteral("No photo:\nthe ID cannot name a file"),
                                keyProblem);
    // Stays empty when there is no file or it cannot be read, and is handed over all the same, so
    // that the previous record's picture does not remain.
    QImage photo;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        try {
            photo = DecodePictureFile(path);
        } catch (const ETollanbyError& error) {
            FSession.Prompt().ShowError(error.Message());
        }
    }
    pnlCardData->SetPhoto(photo);
}

void TfdMain::UpdateRecordCounts()
{
    // This may fail, and DisplayDetails therefore calls it through Attempt. The members and texts
    // below then keep their former values.
    const TRecordCounts counts = FRecords->Counts();
    iPeopleVisible = counts.Visible;
    iPeopleTotal = counts.Total;
    iCardsQueued = counts.Queued;
    sStatusPanel0->setText(QStringLiteral("%1 / %2 records displayed.").arg(iPeopleVisible).arg(iPeopleTotal));
    sStatusPanel1->setText(
        (iCardsQueued == 1 ? QStringLiteral("%1 card queued to order.") : QStringLiteral("%1 cards queued to order."))
            .arg(iCardsQueued));
    actReviewOrder->setEnabled(iCardsQueued > 0);
    SetWhyDisabled(actReviewOrder, QStringLiteral("No cards are queued to review: queue them with Order Card or Bulk "
                                                  "Actions first."));
    // After every reopening too: a reconnection may have gone another way.
    sConnectionPanel->setText(
        FSession.Dm().UnencryptedServerConnection() ? QStringLiteral("Server connection not encrypted") : QString());
    UpdateFirstSteps();
}

// To be called before leaving the current record. True means the caller may go on, with the edits
// saved or given up; false means the user cancelled or the save failed, and the edits remain.
bool TfdMain::CheckSave()
{
    if (!FRecords)
        return true;
    // Nothing is asked while the window is hidden. Edits to a stored record are then left as they
    // are, and a new record is dropped further down.
    if (FRecords->HasUnsavedChanges() && isVisible()) {
        // Cancel (and Escape) goes back to the edits: no key that means "go back" may throw them away.
        const TAnswer answer =
            FSession.Prompt().Message(TMessageKind::Confirmation, QString(),
                                      QStringLiteral("Do you wish to save your changes?"), TButtons::YesNoCancel);
        if (answer == TAnswer::Cancel)
            return false;
        if (answer == TAnswer::Yes) {
            // The save has already told the user what went wrong, so no second message is needed.
            if (!actDataSaveExecute())
                return false;
        } else if (FRecords->Current().StuNo.isEmpty()) {
            // A record without an ID is removed when its edits are not kept. Delete asks for
            // confirmation here unless the record is new.
            actDataDeleteExecute();
        }
    } else if (!FRecords->InsertMode()) {
        // A stored record with nothing to ask about needs no refresh.
        return true;
    }
    // A new record with nothing typed into it is dropped like one the user chose not to keep.
    const bool inserting = FRecords->InsertMode();
    SetSaveEnabled(false);
    // Insert mode was read before this call, so unlocking the window does not depend on what the
    // call does to it.
    FRecords->AbandonEdits();
    if (inserting)
        LeaveInsertMode();
    DisplayDetails();
    return true;
}

// Settles the edits of the current record first, then starts a new one and locks the rest of the
// window. If the user cancels or the record cannot be added, the window stays as it was.
void TfdMain::actDataAddExecute()
{
    if (!CheckSave())
        return;
    try {
        FRecords->Add();
    } catch (const ETollanbyError& error) {
        FSession.Prompt().ShowError(error.Message());
        return;
    }
    // The controls may still be locked from an empty list.
    SetControlsDisabled(false);
    SetInsertMode(true);
    // Add stays off until LeaveInsertMode, so a second new record cannot be started on top of this
    // one.
    for (QAction* action : {actDataAdd, actDataSave, actDataUndo})
        action->setEnabled(false);
    DisplayRecord();
    edStuNo->setFocus();
}

void TfdMain::actDataDeleteExecute()
{
    // Read before the deletion, which may end insert mode; afterwards it could no longer be told
    // whether the window has to be unlocked.
    const bool inserting = FRecords->InsertMode();
    if (!inserting && !FSession.Prompt().Confirm(QStringLiteral("Are you sure you wish to delete this record?")))
        return;
    if (!Attempt([this] { FRecords->Delete(); }))
        return;
    if (inserting)
        LeaveInsertMode();
    DisplayRecord();
}

void TfdMain::actDataUndoExecute()
{
    FRecords->UndoEdits();
    // Reads the restored values back into the controls and turns Save and Undo off.
    DisplayDetails();
}

// True when the record was saved or there was nothing to save. Every other outcome returns false,
// and CheckSave relies on that to keep the user on the record.
bool TfdMain::actDataSaveExecute()
{
    const bool inserting = FRecords->InsertMode();
    const TSaveResult result = FRecords->Save(ReadControls(), DetailPanels());
    if (!result.AssignedBarcode.isEmpty()) {
        // The flag keeps ProcessDataChanged from taking the assigned barcode for typing. The edits
        // are noted once by hand below.
        bLoadingData = true;
        SetBarcodeValue(result.AssignedBarcode);
        bLoadingData = false;
        // The barcode is the record's now, also when the save stopped: it is among the edits and on the card.
        FRecords->NoteEdits(ReadControls());
        UpdateCardSample();
    }
    switch (result.Outcome) {
    case TSaveResult::TOutcome::Failed: FSession.Prompt().ShowError(result.Message); return false;
    case TSaveResult::TOutcome::InvalidDate:
        FSession.Prompt().Message(TMessageKind::Confirmation, QString(), result.Message, TButtons::Ok);
        return false;
    case TSaveResult::TOutcome::Refused: FSession.Prompt().ShowError(result.Message); return false;
    // The record was read again, so the controls are refreshed to match. It still counts as a
    // failed save, and whoever asked for it stops.
    case TSaveResult::TOutcome::Reloaded:
        FSession.Prompt().ShowError(result.Message);
        if (inserting)
            LeaveInsertMode();
        DisplayDetails();
        return false;
    case TSaveResult::TOutcome::NothingToSave: LeaveInsertMode(); break;
    case TSaveResult::TOutcome::Saved:
        if (inserting)
            LeaveInsertMode();
        // Offered before the record is shown again, so that the photo is then looked up with the
        // file already renamed.
        if (result.PhotoRename)
            OfferPhotoRename(*result.PhotoRename);
        break;
    }
    // Kept before DisplayRecord overwrites the box. If a new record "1005" falls outside the
    // search, the box then shows another ID or none, and that difference brings up the message.
    const QString savedId = edStuNo->text();
    // The photo shown is the one the saved key names, whatever became of the one shown before.
    DisplayRecord();
    // A new record the search leaves out is saved all the same: say so, or it looks lost and is typed in again.
    if (inserting && result.Outcome == TSaveResult::TOutcome::Saved && edStuNo->text() != savedId)
        statusBar()->showMessage(QStringLiteral("%1 %2 was saved, but the search does not show it: clear the "
                                                "search to see it.")
                                     .arg(FcConfig->sIDCaption, savedId),
                                 kSavedHiddenMessageTime);
    return true;
}

// The record is already saved at this point. Declining, or a failed rename, leaves that save in
// place.
void TfdMain::OfferPhotoRename(const TPhotoRename& rename)
{
    if (!FSession.Prompt().Confirm(QStringLiteral("Do you wish to rename the photo file to match the new ID?")))
        return;
    try {
        FRecords->RenamePhoto(rename);
    } catch (const ETollanbyError& error) {
        FSession.Prompt().ShowError(error.Message());
    }
}

// Only the program's own errors become a message and false. Other exceptions pass through to the
// caller.
bool TfdMain::Attempt(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const ETollanbyError& error) {
        FSession.Prompt().ShowError(error.Message());
        return false;
    }
}

void TfdMain::MoveToRow(int row)
{
    // The record is noted before CheckSave, because saving may reorder the list or drop rows, and
    // the row number could then stand for another record.
    const QVariant target = FRecords->RecordNoAt(row);
    if (!FRecords->InsertMode() && !CheckSave()) {
        // The view selects the clicked row after this signal: put the selection back once it has, or the list
        // would mark another record than the one shown, and Delete act on the one not marked.
        SyncGrid();
        QTimer::singleShot(0, this, [this] { SyncGrid(); });
        return;
    }
    FRecords->MoveToRecord(target, row);
    qryDetailsAfterScroll();
}

void TfdMain::qryDetailsAfterScroll()
{
    // A new record being entered must not be replaced on the screen, and a hidden window has
    // nothing to refresh.
    if (FRecords->InsertMode() || !isVisible())
        return;
    actDataDelete->setEnabled(true);
    actDataAdd->setEnabled(true);
    DisplayRecord();
}

// Puts the record list's selection on the query's current row without treating it as a move.
void TfdMain::SyncGrid()
{
    // Silences the row-change handler, which would otherwise call MoveToRow and, through it,
    // CheckSave.
    FSyncingGrid = true;
    const int row = FRecords->CurrentRow();
    // The query's row may be negative or lie beyond the rows the model has. The selection is then
    // cleared and does not point to a wrong record.
    if (row >= 0 && row < FPeopleModel->rowCount())
        DBGrid1->selectionModel()->setCurrentIndex(FPeopleModel->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        DBGrid1->selectionModel()->clear();
    FSyncingGrid = false;
}
