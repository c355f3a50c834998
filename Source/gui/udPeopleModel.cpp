#include "udPeopleModel.h"

#include "records/cbPersonRecords.h"

TPeopleModel::TPeopleModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void TPeopleModel::SetRecords(const TcbPersonRecords* records)
{
    beginResetModel();
    if (FRecords)
        disconnect(FRecords, nullptr, this, nullptr);
    FRecords = records;
    if (FRecords) {
        connect(FRecords, &TcbPersonRecords::AboutToReload, this, &TPeopleModel::beginResetModel);
        connect(FRecords, &TcbPersonRecords::Reloaded, this, &TPeopleModel::endResetModel);
    }
    endResetModel();
}

void TPeopleModel::SetHeader(const QString& header)
{
    FHeader = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int TPeopleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FRecords ? 0 : FRecords->RowCount();
}

int TPeopleModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant TPeopleModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !FRecords)
        return QVariant();
    return FRecords->IdAt(index.row());
}

QVariant TPeopleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QVariant(FHeader) : QVariant(section + 1);
}
