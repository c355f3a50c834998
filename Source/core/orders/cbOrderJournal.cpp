#include "cbOrderJournal.h"

#include "database/cbQuery.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"

TcbOrderJournal::TcbOrderJournal(Tdm& dm) : FDm(dm)
{
}

std::vector<TOrderJournalEntry> TcbOrderJournal::Unsettled()
{
    QSqlQuery query =
        RunStatement(FDm.dbcMain(), QStringLiteral("SELECT RecordNo, Transport, Destination, StartOffset, "
                                                   "OrderLine, OrderDate FROM tblOrderJournal "
                                                   "ORDER BY RecordNo"));
    std::vector<TOrderJournalEntry> entries;
    while (query.next())
        entries.push_back({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString(),
                           query.value(3).toLongLong(), query.value(4).toString(), query.value(5).toString()});
    return entries;
}

void TcbOrderJournal::Open(const std::vector<TOrderJournalEntry>& entries)
{
    TcbTransaction transaction(FDm.dbcMain());
    for (const TOrderJournalEntry& entry : entries)
        RunStatement(
            FDm.dbcMain(),
            QStringLiteral("INSERT INTO tblOrderJournal (RecordNo, Transport, Destination, StartOffset, "
                           "OrderLine, OrderDate) VALUES (?, ?, ?, ?, ?, ?)"),
            {entry.RecordNo, entry.Transport, entry.Destination, entry.StartOffset, entry.OrderLine, entry.OrderDate});
    transaction.Commit();
}

void TcbOrderJournal::Settle(const std::vector<TOrderJournalEntry>& delivered,
                             const std::vector<TOrderJournalEntry>& notDelivered)
{
    TcbTransaction transaction(FDm.dbcMain());
    const QString forget = QStringLiteral("DELETE FROM tblOrderJournal WHERE RecordNo = ?");
    for (const TOrderJournalEntry& entry : delivered) {
        RunStatement(FDm.dbcMain(), QStringLiteral("UPDATE Details SET Queued = 0, DateOrdered = ? WHERE RecordNo = ?"),
                     {entry.OrderDate, entry.RecordNo});
        RunStatement(FDm.dbcMain(), forget, {entry.RecordNo});
    }
    for (const TOrderJournalEntry& entry : notDelivered)
        RunStatement(FDm.dbcMain(), forget, {entry.RecordNo});
    transaction.Commit();
}
