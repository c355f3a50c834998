#pragma once

#include "records/cbPersonSearch.h"

#include <QAbstractTableModel>

#include <vector>

class TcbPersonRecords;
struct TPersonColumn;

// The record list's view of the person list: the ID of each row, and the names beside it when the window asks.
class TPeopleModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TPeopleModel(QObject* parent = nullptr);

    // The records to show (none: an empty list); the model follows every reload of their list.
    void SetRecords(const TcbPersonRecords* records);
    // The columns, each one of the list columns of the records with its caption. Captions alone change in place, so
    // that the widths a user gave the columns stay; true when the columns themselves changed.
    bool SetColumns(const std::vector<TPersonField>& columns);
    // The person field a section shows, and the section that shows a field (-1 when none does).
    QString ColumnAt(int section) const;
    int SectionOf(const QString& column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TShownColumn
    {
        const TPersonColumn* Column = nullptr;
        QString Caption;
    };

    const TcbPersonRecords* FRecords = nullptr;
    std::vector<TShownColumn> FColumns;
};
