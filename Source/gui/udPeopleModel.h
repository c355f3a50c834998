#pragma once

#include <QAbstractTableModel>

class TcbPersonRecords;

// The record list's view of the person list: one column, the ID of each row.
class TPeopleModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TPeopleModel(QObject* parent = nullptr);

    // The records to show (none: an empty list); the model follows every reload of their list.
    void SetRecords(const TcbPersonRecords* records);
    void SetHeader(const QString& header);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TcbPersonRecords* FRecords = nullptr;
    QString FHeader;
};
