#include "cbOrderJournal.h"

#include "database/cbQuery.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "LibError.h"

TcbOrderJournal::TcbOrderJournal(Tdm& dm) : FDm(dm)
{
}

bool TcbOrderJournal::HasWorkstation()
{
    if (!FHasWorkstation) {
        try {
            RunStatement(FDm.dbcMain(), QStringLiteral("SELECT Workstation FROM tblOrderJournal WHERE 1 = 0"));
            FHasWorkstation = true;
        } catch (const ETollanbyError&) {
            FHasWorkstation = false;
        }
    }
    return *FHasWorkstation;
}

std::vector<TOrderJournalEntry> TcbOrderJournal::Unsettled()
{
    QSqlQuery query =
        RunStatement(FDm.dbcMain(), QStringLiteral("SELECT RecordNo, Transport, Destination, StartOffset, OrderLine, "
                                                   "OrderDate, %1 FROM tblOrderJournal ORDER BY RecordNo")
                                        .arg(HasWorkstation() ? QStringLiteral("Workstation") : QStringLiteral("''")));
    std::vector<TOrderJournalEntry> entries;
    while (query.next())
        entries.push_back({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString(),
                           query.value(3).toLongLong(), query.value(4).toString(), query.value(5).toString(),
                           query.value(6).toString()});
    return entries;
}

void TcbOrderJournal::Open(const std::vector<TOrderJournalEntry>& entries)
{
    // Without the column an entry counts as another computer's: the safe side.
    const bool workstation = HasWorkstation();
    TcbTransaction transaction(FDm.dbcMain());
    for (const TOrderJournalEntry& entry : entries) {
        QVariantList values{entry.RecordNo,    entry.Transport, entry.Destination,
                            entry.StartOffset, entry.OrderLine, entry.OrderDate};
        if (workstation)
            values << entry.Workstation;
        RunStatement(FDm.dbcMain(),
                     QStringLiteral("INSERT INTO tblOrderJournal (RecordNo, Transport, Destination, StartOffset, "
                                    "OrderLine, OrderDate%1) VALUES (?, ?, ?, ?, ?, ?%2)")
                         .arg(workstation ? QStringLiteral(", Workstation") : QString(),
                              workstation ? QStringLiteral(", ?") : QString()),
                     values);
    }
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
