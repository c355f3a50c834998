// Record editing in the main window: loading the current row into the detail controls, tracking changes,
// adding, saving, undoing and deleting, and moving between rows.

#include "udMain.h"

#include "cbPhotoFiles.h"
#include "cbPrompt.h"
#include "dmMain.h"
#include "udPeopleModel.h"
#include "LibError.h"
#include "LibString.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>

namespace {

bool IsField(const QString& configured, const char* column)
{
    return configured.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
}

void SelectText(QComboBox* list, const QString& text)
{
    list->setCurrentIndex(text.isEmpty() ? -1 : list->findText(text));
}

} // namespace

void TfdMain::ConnectDetailControls()
{
    for (QLineEdit* edit : {edStuNo, edSurname, edGivenNames, edAddress, edSuburb, edCustom1, edCustom2, edCustom3})
        connect(edit, &QLineEdit::textChanged, this, &TfdMain::ProcessDataChanged);
    for (QComboBox* list : {cbDOBDay, cbDOBMonth, cbDOBYear, cbState})
        connect(list, &QComboBox::currentTextChanged, this, &TfdMain::ProcessDataChanged);
    connect(sePostCode, &QSpinBox::valueChanged, this, &TfdMain::ProcessDataChanged);
    connect(meDetails, &QPlainTextEdit::textChanged, this, &TfdMain::ProcessDataChanged);
    for (QCheckBox* box : {chbConcession, chbParentConsent, chbPhotoConsent})
        connect(box, &QCheckBox::clicked, this, &TfdMain::ChkBoxClick);

    connect(actDataAdd, &QAction::triggered, this, &TfdMain::actDataAddExecute);
    connect(actDataDelete, &QAction::triggered, this, &TfdMain::actDataDeleteExecute);
    connect(actDataSave, &QAction::triggered, this, &TfdMain::actDataSaveExecute);
    connect(actDataUndo, &QAction::triggered, this, &TfdMain::actDataUndoExecute);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!FSyncingGrid && current.isValid())
                    MoveToRow(current.row());
            });
}

void TfdMain::Allow(QAction* action, bool enabled)
{
    action->setEnabled(enabled && !FPendingActions.contains(action));
}

TDetailValues TfdMain::ReadControls() const
{
    TDetailValues values;
    values.StuNo = edStuNo->text();
    values.Surname = edSurname->text();
    values.GivenNames = edGivenNames->text();
    values.DobDay = cbDOBDay->currentText();
    values.DobMonth = cbDOBMonth->currentText();
    values.DobYear = cbDOBYear->currentText();
    values.Address = edAddress->text();
    values.Suburb = edSuburb->text();
    values.State = cbState->currentText();
    values.PostCode = sePostCode->value();
    // The mask's separators alone are no date.
    values.Expiry = QString(deCardExpiry->text()).remove(QLatin1Char('/')).trimmed().isEmpty() ? QString()
                                                                                              : deCardExpiry->text();
    values.Custom1 = edCustom1->text();
    values.Custom2 = edCustom2->text();
    values.Custom3 = edCustom3->text();
    values.Memo = meDetails->toPlainText();
    values.Concession = chbConcession->isChecked();
    values.ParentConsent = chbParentConsent->isChecked();
    values.PhotoConsent = chbPhotoConsent->isChecked();
    return values;
}

void TfdMain::ShowValues(const TDetailValues& values)
{
    edStuNo->setText(values.StuNo);
    edSurname->setText(values.Surname);
    edGivenNames->setText(values.GivenNames);
    SelectText(cbDOBDay, values.DobDay);
    SelectText(cbDOBMonth, values.DobMonth);
    cbDOBYear->setCurrentIndex(-1);
    cbDOBYear->setEditText(values.DobYear);
    edAddress->setText(values.Address);
    edSuburb->setText(values.Suburb);
    cbState->setEditText(values.State);
    sePostCode->setValue(values.PostCode);
    deCardExpiry->setText(values.Expiry);
    edCustom1->setText(values.Custom1);
    edCustom2->setText(values.Custom2);
    edCustom3->setText(values.Custom3);
    meDetails->setPlainText(values.Memo);
    chbConcession->setChecked(values.Concession);
    chbParentConsent->setChecked(values.ParentConsent);
    chbPhotoConsent->setChecked(values.PhotoConsent);
}

void TfdMain::ClearControls()
{
    ShowValues(TDetailValues());
    imgPhoto->hide();
}

TDetailPanels TfdMain::DetailPanels() const
{
    const auto shown = [this](const QWidget* panel) { return panel->isVisibleTo(pnlDetails); };
    return {shown(pnlDetailsDOB),     shown(pnlDetailsAddress), shown(pnlDetailsExpiry), shown(pnlDetailsCustom1),
            shown(pnlDetailsCustom2), shown(pnlDetailsCustom3), shown(pnlDetailsMemo)};
}

void TfdMain::DisplayDetails()
{
    bLoadingData = true;
    if (FqryDetails->IsEmpty() && !INSERTMODE) {
        if (!bControlsDisabled) {
            SetControlsDisabled(true);
            ClearControls();
        }
    } else {
        if (bControlsDisabled)
            SetControlsDisabled(false);
        ShowValues(DetailValuesOfRow(*FqryDetails));
        ShowPhotoImage();
        Allow(actDataDelete, true);
        edStuNo->setText(StripToAscii(edStuNo->text()));
        SetSaveEnabled(false);
        Allow(actDataSave, !edStuNo->text().isEmpty() && INSERTMODE);
    }
    SetupPhotoActions();
    SetupOrder();
    UpdateCardSample();
    try {
        UpdateRecordCounts();
    } catch (const ETollanbyError& error) {
        bLoadingData = false;
        FPrompt.ShowError(error.Message());
    }
    bLoadingData = false;
    ApplyUserRights();
    SyncGrid();
}

bool TfdMain::HasDataChanged() const
{
    return ::HasDataChanged(ReadControls(), *FqryDetails);
}

void TfdMain::SetSaveEnabled(bool enabled)
{
    Allow(actDataSave, enabled);
    Allow(actDataUndo, enabled);
}

void TfdMain::ProcessDataChanged()
{
    if (bLoadingData)
        return;
    const QString ascii = StripToAscii(edStuNo->text());
    if (ascii != edStuNo->text()) {
        // Only plain ASCII goes into the ID: drop what was just typed.
        const int cursor = edStuNo->cursorPosition() - static_cast<int>(edStuNo->text().size() - ascii.size());
        edStuNo->setText(ascii);
        edStuNo->setCursorPosition(std::max(0, cursor));
        return;
    }
    SetupOrder();
    SetSaveEnabled(!edStuNo->text().isEmpty() && HasDataChanged());
    UpdateCardSample();
}

void TfdMain::ChkBoxClick()
{
    if (bLoadingData)
        return;
    SetupOrder();
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    SetupPhotoActions();
    ShowPhotoImage();
    SetSaveEnabled(HasDataChanged());
    UpdateCardSample();
}

void TfdMain::ShowPhotoImage()
{
    imgPhoto->setVisible(!FcConfig->bPhotoPermissionRequired || chbPhotoConsent->isChecked());
}

QLineEdit* TfdMain::ColumnEditor(const QString& column) const
{
    if (IsField(column, "Field1"))
        return edStuNo;
    if (IsField(column, "Field9"))
        return edCustom1;
    if (IsField(column, "Field10"))
        return edCustom2;
    if (IsField(column, "Field11"))
        return edCustom3;
    return nullptr;
}

void TfdMain::SetupPhotoActions()
{
    if (!FcConfig->bPhotoEnabled)
        return;
    const QLineEdit* keyEditor = ColumnEditor(FcConfig->sPhotoNameField);
    bool blocked = !keyEditor || keyEditor->text().isEmpty();
    if (FcConfig->bPhotoPermissionRequired)
        blocked = blocked || !chbPhotoConsent->isChecked();
    Allow(actTakePhoto, !blocked);
    Allow(actImportPhoto, !blocked);
}

QString TfdMain::GetBarcodeValue() const
{
    const QLineEdit* editor = ColumnEditor(FcConfig->sBarcodeField);
    return editor ? editor->text() : QString();
}

void TfdMain::SetBarcodeValue(const QString& value)
{
    if (QLineEdit* editor = ColumnEditor(FcConfig->sBarcodeField))
        editor->setText(value);
}

QString TfdMain::AssignNextBarcode()
{
    const QString barcode = NextBarcode(*FcConfig);
    // Stored at once, so a later failure cannot hand out the number twice.
    FcConfig->SaveConfig();
    return barcode;
}

void TfdMain::SetControlsDisabled(bool disabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             edStuNo, edSurname, edGivenNames, cbDOBDay, cbDOBMonth, cbDOBYear, edAddress, edSuburb, cbState,
             sePostCode, deCardExpiry, edCustom1, edCustom2, edCustom3, meDetails, chbConcession, chbParentConsent,
             chbPhotoConsent, deLastOrdered})
        control->setEnabled(!disabled);
    if (disabled) {
        for (QAction* action : {actDataDelete, actDataSave, actDataUndo, actCardOrder})
            action->setEnabled(false);
    }
    bControlsDisabled = disabled;
}

void TfdMain::SetInsertMode(bool on)
{
    INSERTMODE = on;
    actDataDelete->setText(on ? QStringLiteral("Cancel") : QStringLiteral("Delete"));
    for (QWidget* widget : std::initializer_list<QWidget*>{DBGrid1, pnlFilter, sTabControl1, tbSetup})
        widget->setEnabled(!on);
    Allow(actShowFilter, !on);
    Allow(actLogout, !on);
}

QString TfdMain::GetPhotoFileName() const
{
    return ::GetPhotoFileName(*FcConfig, PhotoKey(*FcConfig, *FqryDetails));
}

void TfdMain::DisplayPhoto()
{
    const QString path = GetPhotoFileName();
    QImage photo;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        photo = reader.read();
        if (photo.isNull())
            FPrompt.ShowError(QStringLiteral("The photo \"%1\" could not be shown (%2).")
                                  .arg(QDir::toNativeSeparators(path), reader.errorString()));
    }
    lblNoPhoto->setVisible(photo.isNull());
    if (photo.isNull()) {
        imgPhoto->clear();
        return;
    }
    // A photo larger than the box is fitted into it; a smaller one keeps its own size.
    const bool larger = photo.width() > imgPhoto->width() || photo.height() > imgPhoto->height();
    imgPhoto->setPixmap(QPixmap::fromImage(
        larger ? photo.scaled(imgPhoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation) : photo));
    pnlCardData->update();
}

void TfdMain::UpdateRecordCounts()
{
    const auto count = [this](TcbQuery& query) {
        Fdm.OpenQuery(query, query.SQL());
        const int value = query.IsEmpty() ? 0 : query.Value(query.FieldNames().value(0)).toInt();
        query.Close();
        return value;
    };
    iPeopleVisible = FqryDetails->RecordCount();
    try {
        iPeopleTotal = count(*qryPeopleTotal);
        iCardsQueued = count(*qryPeopleQueued);
    } catch (...) {
        qryPeopleTotal->Close();
        qryPeopleQueued->Close();
        throw;
    }
    sStatusPanel0->setText(QStringLiteral("%1 / %2 records displayed.").arg(iPeopleVisible).arg(iPeopleTotal));
    sStatusPanel1->setText((iCardsQueued == 1 ? QStringLiteral("%1 card queued to order.")
                                              : QStringLiteral("%1 cards queued to order."))
                               .arg(iCardsQueued));
}

bool TfdMain::CheckSave()
{
    const bool hasRow = !FqryDetails->IsEmpty() || INSERTMODE;
    if (!actDataSave->isEnabled() || !isVisible() || !hasRow)
        return true;
    if (FPrompt.Confirm(QStringLiteral("Do you wish to save your changes?"))) {
        if (!actDataSaveExecute())
            return false;
    } else if (FqryDetails->Value(QStringLiteral("Field1")).toString().isEmpty()) {
        actDataDeleteExecute();
    }
    SetSaveEnabled(false);
    SetInsertMode(false);
    if (FqryDetails->State() != TcbQuery::TState::Browse)
        FqryDetails->Cancel();
    DisplayDetails();
    return true;
}

void TfdMain::actDataAddExecute()
{
    if (!CheckSave())
        return;
    SetControlsDisabled(false);
    for (QAction* action : {actDataAdd, actDataSave, actDataUndo})
        action->setEnabled(false);
    SetInsertMode(true);
    try {
        FqryDetails->Insert();
        FqryDetails->SetValue(QStringLiteral("State"), FcConfig->sState);
        FqryDetails->SetValue(QStringLiteral("Field7"), QStringLiteral("0"));
    } catch (const ETollanbyError& error) {
        SetInsertMode(false);
        Allow(actDataAdd, true);
        FPrompt.ShowError(error.Message());
        return;
    }
    for (QAction* action : {actDataAdd, actDataSave, actDataUndo})
        action->setEnabled(false);
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    DisplayDetails();
    if (FcConfig->bConcessionDefault) {
        chbConcession->setChecked(true);
        ChkBoxClick();
    }
    edStuNo->setFocus();
}

void TfdMain::actDataDeleteExecute()
{
    if (!INSERTMODE &&
        !FPrompt.Confirm(QStringLiteral("Are you sure you wish to delete this record?")))
        return;
    try {
        if (INSERTMODE)
            FqryDetails->Cancel();
        else
            FqryDetails->Delete();
        ReopenDetails();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return;
    }
    if (INSERTMODE) {
        SetInsertMode(false);
        Allow(actShowFilter, true);
        Allow(actDataAdd, true);
    }
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    DisplayDetails();
}

void TfdMain::actDataUndoExecute()
{
    // Discards what an interrupted save left in the row, so the controls show the stored values again.
    if (!INSERTMODE && FqryDetails->State() == TcbQuery::TState::Edit)
        FqryDetails->Cancel();
    DisplayDetails();
}

bool TfdMain::actDataSaveExecute()
{
    TDetailValues values = ReadControls();
    if (INSERTMODE && !::HasDataChanged(values, *FqryDetails)) {
        actDataDeleteExecute();
        DisplayDetails();
        return true;
    }
    const QString oldPhoto = GetPhotoFileName();
    if (FcConfig->bBarcodeGenerate && GetBarcodeValue().isEmpty()) {
        bLoadingData = true;
        SetBarcodeValue(AssignNextBarcode());
        bLoadingData = false;
        values = ReadControls();
    }
    TDetailWrite written;
    try {
        FqryDetails->Edit();
        written = WriteDetails(*FqryDetails, values, DetailPanels(), *FcConfig, QFileInfo(oldPhoto).isFile());
        if (!written.InvalidDateMessage.isEmpty()) {
            FPrompt.Message(TMessageKind::Confirmation, QString(), written.InvalidDateMessage, TButtons::Ok);
            return false;
        }
        // Saving also takes out of the queue a record that no longer passes.
        if (FcConfig->bAutoOrderCards)
            FqryDetails->SetValue(QStringLiteral("Queued"), CanOrderCurrent(oldPhoto));
        FqryDetails->Post();
        const QVariant recordNo = FqryDetails->Value(QStringLiteral("RecordNo"));
        ReopenDetails();
        FqryDetails->Locate(QStringLiteral("RecordNo"), recordNo);
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return false;
    }
    if (INSERTMODE) {
        Allow(actDataAdd, true);
        Allow(actDataDelete, true);
        SetInsertMode(false);
    }
    if (written.RenamePhoto)
        OfferPhotoRename(oldPhoto);
    DisplayDetails();
    return true;
}

void TfdMain::OfferPhotoRename(const QString& oldPhoto)
{
    const QString newPhoto = GetPhotoFileName();
    if (QFileInfo::exists(newPhoto) ||
        !FPrompt.Confirm(QStringLiteral("Do you wish to rename the photo file to match the new ID?")))
        return;
    QFile photo(oldPhoto);
    if (!photo.rename(newPhoto)) {
        FPrompt.ShowError(QStringLiteral("The photo could not be renamed (%1).").arg(photo.errorString()));
        return;
    }
    DisplayPhoto();
}

void TfdMain::ReopenDetails()
{
    Fdm.OpenQuery(*FqryDetails, FqryDetails->SQL());
    FPeopleModel->Reset();
}

void TfdMain::MoveToRow(int row)
{
    const QVariant target = FqryDetails->ValueAt(row, QStringLiteral("RecordNo"));
    bool proceed = true;
    qryDetailsBeforeScroll(proceed);
    if (!proceed) {
        SyncGrid();
        return;
    }
    if (FqryDetails->State() == TcbQuery::TState::Edit)
        FqryDetails->Cancel();
    if (!FqryDetails->Locate(QStringLiteral("RecordNo"), target))
        FqryDetails->MoveTo(row);
    qryDetailsAfterScroll();
}

void TfdMain::qryDetailsBeforeScroll(bool& proceed)
{
    if (!INSERTMODE)
        proceed = CheckSave();
}

void TfdMain::qryDetailsAfterScroll()
{
    if (INSERTMODE || !isVisible())
        return;
    Allow(actDataDelete, true);
    Allow(actDataAdd, true);
    if (FcConfig->bPhotoEnabled)
        DisplayPhoto();
    DisplayDetails();
}

// Puts the record list's selection on the query's current row without treating it as a move.
void TfdMain::SyncGrid()
{
    FSyncingGrid = true;
    const int row = FqryDetails->RecNo();
    if (row >= 0 && row < FPeopleModel->rowCount())
        DBGrid1->selectionModel()->setCurrentIndex(FPeopleModel->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        DBGrid1->selectionModel()->clear();
    FSyncingGrid = false;
}
