#pragma once

#include <QAbstractTableModel>

class TcbQuery;

// The record list's view of the person query: one column, the ID of each row.
class TPeopleModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TPeopleModel(QObject* parent = nullptr);

    // The query to show (it may be replaced or reopened; call Reset afterwards).
    void SetQuery(const TcbQuery* query);
    void SetHeader(const QString& header);
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TcbQuery* FQuery = nullptr;
    QString FHeader;
};
