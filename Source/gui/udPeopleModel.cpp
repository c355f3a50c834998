#include "udPeopleModel.h"

#include "cbQuery.h"

TPeopleModel::TPeopleModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void TPeopleModel::SetQuery(const TcbQuery* query)
{
    beginResetModel();
    FQuery = query;
    endResetModel();
}

void TPeopleModel::SetHeader(const QString& header)
{
    FHeader = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void TPeopleModel::Reset()
{
    beginResetModel();
    endResetModel();
}

int TPeopleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FQuery || !FQuery->Active() ? 0 : FQuery->RecordCount();
}

int TPeopleModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant TPeopleModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !FQuery || !FQuery->Active())
        return QVariant();
    return FQuery->ValueAt(index.row(), QStringLiteral("Field1"));
}

QVariant TPeopleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QVariant(FHeader) : QVariant(section + 1);
}
