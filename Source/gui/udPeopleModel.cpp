/*
 * Shows the person list held by TcbPersonRecords in a Qt table view without keeping a copy: cells
 * are read from the records when the view asks for them. SetRecords attaches the source and turns
 * its reload signals into model resets, while SetColumns chooses what is shown. The columns do not
 * depend on the records, so either can be set first, and without records the model has columns but
 * no rows.
 */
#include "udPeopleModel.h"

#include "person/cbPerson.h"
#include "records/cbPersonRecords.h"

#include <algorithm>

TPeopleModel::TPeopleModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void TPeopleModel::SetRecords(const TcbPersonRecords* records)
{
    beginResetModel();
    // The old source must be let go, or its reloads would go on resetting a model that no longer
    // shows it.
    if (FRecords)
        disconnect(FRecords, nullptr, this, nullptr);
    FRecords = records;
    if (FRecords) {
        // The two signals bracket one reset, so each AboutToReload needs its Reloaded; without it
        // the views would stay in the middle of a reset.
        connect(FRecords, &TcbPersonRecords::AboutToReload, this, &TPeopleModel::beginResetModel);
        connect(FRecords, &TcbPersonRecords::Reloaded, this, &TPeopleModel::endResetModel);
        // A row whose values arrive later is repainted alone, which keeps the selection and scroll
        // position that a reset would lose.
        connect(FRecords, &TcbPersonRecords::ListRowRead, this,
                [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    }
    endResetModel();
}

bool TPeopleModel::SetColumns(const std::vector<TPersonField>& columns)
{
    std::vector<TShownColumn> shown;
    for (const TPersonField& field : columns) {
        const auto& listColumns = TcbPersonRecords::ListColumns();
        const auto found = std::find_if(listColumns.begin(), listColumns.end(), [&field](const TPersonColumn* column) {
            return field.Column.compare(QLatin1String(column->Name), Qt::CaseInsensitive) == 0;
        });
        // A field that is not among the list columns is left out silently.
        if (found != listColumns.end())
            shown.push_back({*found, field.Label});
    }
    // Compares the columns and their order but not the captions: the same columns in another order
    // count as changed.
    const bool changed = !std::equal(shown.begin(), shown.end(), FColumns.begin(), FColumns.end(),
                                     [](const TShownColumn& a, const TShownColumn& b) { return a.Column == b.Column; });
    if (changed) {
        beginResetModel();
        FColumns = std::move(shown);
        endResetModel();
    } else if (!FColumns.empty()) {
        // Reached only with at least one column, as the last section in the signal would otherwise
        // be -1.
        FColumns = std::move(shown);
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    return changed;
}

QString TPeopleModel::ColumnAt(int section) const
{
    return section >= 0 && section < columnCount() ? QLatin1String(FColumns[section].Column->Name) : QString();
}

int TPeopleModel::SectionOf(const QString& column) const
{
    for (int section = 0; section < columnCount(); ++section)
        if (column.compare(QLatin1String(FColumns[section].Column->Name), Qt::CaseInsensitive) == 0)
            return section;
    return -1;
}

int TPeopleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FRecords ? 0 : FRecords->RowCount();
}

int TPeopleModel::columnCount(const QModelIndex& parent) const
{
    // The same however many rows there are: the header keeps its sections, and their widths, through every search.
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TPeopleModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !FRecords || index.column() >= columnCount())
        return QVariant();
    return StoredValue(FRecords->ListValuesAt(index.row()), *FColumns[index.column()].Column);
}

QVariant TPeopleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The tip names a column too narrow for its caption.
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && orientation == Qt::Horizontal))
        return QVariant();
    // An empty text replaces the row numbers Qt would show by default.
    if (orientation == Qt::Vertical)
        return QString();
    return section >= 0 && section < columnCount() ? QVariant(FColumns[section].Caption) : QVariant();
}
