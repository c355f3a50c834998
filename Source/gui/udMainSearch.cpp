// The record list's search panel in the main window: field lists, the search and sort, and showing the panel.

#include "udMain.h"

#include "interfaces/cbPrompt.h"
#include "records/cbPersonSearch.h"
#include "udPeopleModel.h"
#include "LibError.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

void TfdMain::ConnectSearchControls()
{
    connect(actShowFilter, &QAction::triggered, this, &TfdMain::actShowFilterExecute);
    connect(actFind, &QAction::triggered, this, &TfdMain::actFindExecute);
    connect(actReload, &QAction::triggered, this, &TfdMain::actReloadExecute);
    // Escape leaves the search box for the list, keeping the search.
    auto* leaveSearch = new QShortcut(QKeySequence(Qt::Key_Escape), edFindValue, nullptr, nullptr, Qt::WidgetShortcut);
    connect(leaveSearch, &QShortcut::activated, DBGrid1, [this] { DBGrid1->setFocus(Qt::ShortcutFocusReason); });
    connect(edFindValue, &QLineEdit::textChanged, this, &TfdMain::ProcessFilterChange);
    for (QComboBox* list : {cbFindInField, cbFindMatch, cbSortBy, cbSortOrder, cbShow})
        connect(list, &QComboBox::currentIndexChanged, this, &TfdMain::ProcessFilterChange);
}

void TfdMain::SetupFields()
{
    FillFieldLists();
    SetShowFilter(FcConfig->bShowFilter);
    ResetFilter();
}

void TfdMain::FillFieldLists()
{
    FFilterUpdating = true;
    for (QComboBox* list : {cbSortBy, cbFindInField}) {
        const QVariant chosen = list->currentData();
        list->clear();
        for (const TPersonField& field : PersonFields(*FcConfig))
            list->addItem(field.Label, field.Column);
        // A field that is still offered stays chosen; otherwise the surname, as at the start.
        const int kept = list->findData(chosen);
        list->setCurrentIndex(kept >= 0 ? kept : list->findData(QStringLiteral("Field2")));
    }
    FPeopleModel->SetHeader(FcConfig->sIDCaption);
    FFilterUpdating = false;
}

void TfdMain::ResetFilter()
{
    FFilterUpdating = true;
    cbSortBy->setCurrentIndex(1);
    cbFindInField->setCurrentIndex(1);
    cbSortOrder->setCurrentIndex(0);
    cbFindMatch->setCurrentIndex(2);
    cbShow->setCurrentIndex(0);
    edFindValue->clear();
    FFilterUpdating = false;
    ApplyFilter();
}

TfdMain::TSearchPanel TfdMain::SearchPanel() const
{
    return {cbSortBy->currentIndex(),      cbSortOrder->currentIndex(), cbShow->currentIndex(),
            cbFindInField->currentIndex(), cbFindMatch->currentIndex(), edFindValue->text()};
}

void TfdMain::ShowSearchPanel(const TSearchPanel& panel)
{
    FFilterUpdating = true;
    cbSortBy->setCurrentIndex(panel.SortBy);
    cbSortOrder->setCurrentIndex(panel.SortOrder);
    cbShow->setCurrentIndex(panel.Show);
    cbFindInField->setCurrentIndex(panel.FindIn);
    cbFindMatch->setCurrentIndex(panel.Match);
    edFindValue->setText(panel.Text);
    FFilterUpdating = false;
}

void TfdMain::ApplyFilter()
{
    TPersonSearch search;
    search.SortColumn = cbSortBy->currentData().toString();
    search.Descending = cbSortOrder->currentIndex() == 1;
    search.Show = static_cast<TShowPeople>(std::max(0, cbShow->currentIndex()));
    search.FindColumn = cbFindInField->currentData().toString();
    search.Match = static_cast<TFindMatch>(std::max(0, cbFindMatch->currentIndex()));
    search.FindValue = edFindValue->text();
    FRecords->ApplySearch(search);
    FAppliedSearch = SearchPanel();
}

void TfdMain::SetShowFilter(bool on)
{
    actShowFilter->setChecked(on);
    setUpdatesEnabled(false);
    pnlFilter->setFixedHeight(on ? FilterHeight : 0);
    pnlFilter->setVisible(on);
    setUpdatesEnabled(true);
}

void TfdMain::ProcessFilterChange()
{
    if (FFilterUpdating || !FRecords)
        return;
    // A new list replaces the record on screen: its edits are saved or dropped first, or the search stays as it was.
    if (!CheckSave()) {
        ShowSearchPanel(FAppliedSearch);
        return;
    }
    Attempt([this] { ApplyFilter(); });
    DisplayRecord();
}

void TfdMain::actShowFilterExecute()
{
    // The action has already toggled itself.
    const bool on = actShowFilter->isChecked();
    if (!on && !CheckSave()) {
        actShowFilter->setChecked(true);
        return;
    }
    SetShowFilter(on);
    if (on)
        return;
    // A hidden panel never leaves the list filtered.
    Attempt([this] { ResetFilter(); });
    DisplayRecord();
}

void TfdMain::actFindExecute()
{
    if (!actShowFilter->isChecked())
        SetShowFilter(true);
    edFindValue->setFocus(Qt::ShortcutFocusReason);
    edFindValue->selectAll();
}

void TfdMain::actReloadExecute()
{
    if (!CheckSave())
        return;
    const QVariant recordNo = FRecords->CurrentRecordNo();
    const int row = std::max(0, FRecords->CurrentRow());
    Attempt([this, &recordNo, row] {
        ApplyFilter();
        FRecords->MoveToRecord(recordNo, row);
    });
    DisplayRecord();
}
