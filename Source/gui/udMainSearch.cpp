// The record list's search panel in the main window: field lists, the search and sort, and showing the panel.

#include "udMain.h"

#include "database/cbSettings.h"
#include "interfaces/cbPrompt.h"
#include "records/cbPersonSearch.h"
#include "session/cbSession.h"
#include "udPeopleModel.h"
#include "LibError.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>

namespace {

// Wide enough at the smallest window for a student number and a surname; the given names take the rest.
constexpr int kIdColumnWidth = 64;
constexpr int kSurnameColumnWidth = 92;

} // namespace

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
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &TfdMain::PeopleHeaderSorted);
    connect(actListNames, &QAction::triggered, this, &TfdMain::actListNamesExecute);
}

void TfdMain::SetupFields()
{
    actListNames->setChecked(FSession.Settings().ListShowsNames());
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
    SetupListColumns();
    FFilterUpdating = false;
}

void TfdMain::SetupListColumns()
{
    // Under the captions the field lists show, and only where the configuration shows the field.
    std::vector<TPersonField> columns;
    for (const TPersonField& field : PersonFields(*FcConfig))
        if (actListNames->isChecked() || field.Column == QLatin1String("Field1"))
            columns.push_back(field);
    if (FPeopleModel->SetColumns(columns)) {
        QHeaderView* header = DBGrid1->horizontalHeader();
        // The last column stretches to the list's edge; the others are the user's to drag.
        const int last = FPeopleModel->columnCount() - 1;
        for (int section = 0; section < last; ++section) {
            header->setSectionResizeMode(section, QHeaderView::Interactive);
            header->resizeSection(section, section == 0 ? kIdColumnWidth : kSurnameColumnWidth);
        }
        if (last >= 0)
            header->setSectionResizeMode(last, QHeaderView::Stretch);
        SyncGrid();
    }
    ShowSortInHeader();
}

void TfdMain::actListNamesExecute()
{
    // A choice that could not be stored holds until the program ends, which is all a view setting needs.
    FSession.Settings().SetListShowsNames(actListNames->isChecked());
    SetupListColumns();
}

void TfdMain::ShowSortInHeader()
{
    QHeaderView* header = DBGrid1->horizontalHeader();
    const QSignalBlocker quiet(header);
    // No column shows the field sorted by: no indicator.
    header->setSortIndicator(FPeopleModel->SectionOf(cbSortBy->currentData().toString()),
                             cbSortOrder->currentIndex() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A click on the list's header sorts as choosing the field and the order in the search panel does.
void TfdMain::PeopleHeaderSorted(int section, Qt::SortOrder order)
{
    const int entry = cbSortBy->findData(FPeopleModel->ColumnAt(section));
    if (entry < 0) {
        ShowSortInHeader();
        return;
    }
    FFilterUpdating = true;
    cbSortBy->setCurrentIndex(entry);
    cbSortOrder->setCurrentIndex(order == Qt::DescendingOrder ? 1 : 0);
    FFilterUpdating = false;
    ProcessFilterChange();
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
    ShowSortInHeader();
}

void TfdMain::ApplyFilter()
{
    ShowSortInHeader();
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
    RequeryKeepingRecord(std::max(0, FRecords->CurrentRow()));
}

void TfdMain::RequeryKeepingRecord(int fallbackRow)
{
    const QVariant recordNo = FRecords->CurrentRecordNo();
    Attempt([this, &recordNo, fallbackRow] {
        ApplyFilter();
        FRecords->MoveToRecord(recordNo, fallbackRow);
    });
    DisplayRecord();
}
