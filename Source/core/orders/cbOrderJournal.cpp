/*
 * Keeps the notes of records handed to a transport until their fate is known. Open writes the
 * notes, Unsettled reads back those still there, and Settle stamps the delivered records and
 * removes the notes of both kinds. Reading and writing both adapt to a journal table that lacks
 * the Workstation and OrderFile columns.
 */
#include "cbOrderJournal.h"

#include "database/cbQuery.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "LibError.h"

TcbOrderJournal::TcbOrderJournal(Tdm& dm) : FDm(dm)
{
}

bool TcbOrderJournal::HasLaterColumns()
{
    // The table is probed once and the answer kept. The query can return no rows, so it tests only
    // whether the columns can be named; any database error counts as their absence.
    if (!FHasLaterColumns) {
        try {
            RunStatement(FDm.dbcMain(),
                         QStringLiteral("SELECT Workstation, OrderFile FROM tblOrderJournal WHERE 1 = 0"));
            FHasLaterColumns = true;
        } catch (const ETollanbyError&) {
            FHasLaterColumns = false;
        }
    }
    return *FHasLaterColumns;
}

std::vector<TOrderJournalEntry> TcbOrderJournal::Unsettled()
{
    // The two empty literals stand in for absent columns, so that positions 6 and 7 can be read
    // either way.
    QSqlQuery query =
        RunStatement(FDm.dbcMain(), QStringLiteral("SELECT RecordNo, Transport, Destination, StartOffset, OrderLine, "
                                                   "OrderDate, %1 FROM tblOrderJournal ORDER BY RecordNo")
                                        .arg(HasLaterColumns() ? QStringLiteral("Workstation, OrderFile")
                                                               : QStringLiteral("'', ''")));
    std::vector<TOrderJournalEntry> entries;
    while (query.next())
        entries.push_back({query.value(0).toInt(), query.value(1).toInt(), query.value(2).toString(),
                           query.value(3).toLongLong(), query.value(4).toString(), query.value(5).toString(),
                           query.value(6).toString(), query.value(7).toString()});
    return entries;
}

void TcbOrderJournal::Open(const std::vector<TOrderJournalEntry>& entries)
{
    // Without the columns an entry counts as another computer's, in a file nobody knows: the safe side.
    const bool later = HasLaterColumns();
    TcbTransaction transaction(FDm.dbcMain());
    for (const TOrderJournalEntry& entry : entries) {
        // The order must match the column list below: six values, or eight with the later columns.
        QVariantList values{entry.RecordNo,    entry.Transport, entry.Destination,
                            entry.StartOffset, entry.OrderLine, entry.OrderDate};
        if (later)
            values << entry.Workstation << entry.OrderFile;
        RunStatement(FDm.dbcMain(),
                     QStringLiteral("INSERT INTO tblOrderJournal (RecordNo, Transport, Destination, StartOffset, "
                                    "OrderLine, OrderDate%1) VALUES (?, ?, ?, ?, ?, ?%2)")
                         .arg(later ? QStringLiteral(", Workstation, OrderFile") : QString(),
                              later ? QStringLiteral(", ?, ?") : QString()),
                     values);
    }
    transaction.Commit();
}

// Stamping a record and dropping its note share one transaction, so a run that dies here cannot
// leave one done without the other. Undelivered records lose only their note; their Details row is
// not touched, so they stay queued as they were.
void TcbOrderJournal::Settle(const std::vector<TOrderJournalEntry>& delivered,
                             const std::vector<TOrderJournalEntry>& notDelivered)
{
    TcbTransaction transaction(FDm.dbcMain());
    const QString forget = QStringLiteral("DELETE FROM tblOrderJournal WHERE RecordNo = ?");
    for (const TOrderJournalEntry& entry : delivered) {
        // The date comes from the note, so a record settled by a later run gets the date noted
        // when it was sent, not the day of settling.
        RunStatement(FDm.dbcMain(), QStringLiteral("UPDATE Details SET Queued = 0, DateOrdered = ? WHERE RecordNo = ?"),
                     {entry.OrderDate, entry.RecordNo});
        RunStatement(FDm.dbcMain(), forget, {entry.RecordNo});
    }
    for (const TOrderJournalEntry& entry : notDelivered)
        RunStatement(FDm.dbcMain(), forget, {entry.RecordNo});
    transaction.Commit();
}
