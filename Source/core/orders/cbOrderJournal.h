#pragma once

#include <QString>

#include <optional>
#include <vector>

class Tdm;

// What the card order run notes about one record before it hands the record to a transport: enough to tell, after
// a run that died, whether the record reached its destination.
struct TOrderJournalEntry
{
    int RecordNo = 0;
    int Transport = 0;
    // Where the order went: the order folder of the File transport, the recipients of the e-mail transports.
    QString Destination;
    // The File transport's data.txt size before the record's batch was appended to it.
    qint64 StartOffset = 0;
    // The enciphered order line as delivered.
    QString OrderLine;
    QString OrderDate;
    // The computer whose run wrote the entry; empty from versions that did not note it.
    QString Workstation;
    // The File transport's data.txt as the file system knows it (device and inode), so that another file of the same
    // name is never taken for it; empty from versions that did not note it, and for the other transports.
    QString OrderFile;
};

// The order journal (table tblOrderJournal): an entry is committed before its record is handed to the transport and
// removed in the same transaction that stamps the record, so a record is never stamped without having been delivered
// and never delivered twice without the journal knowing. Failures throw ETollanbyError.
class TcbOrderJournal
{
public:
    explicit TcbOrderJournal(Tdm& dm);

    std::vector<TOrderJournalEntry> Unsettled();
    // Notes the entries in one transaction; this takes the database's write lock, so a locked or read-only database
    // stops the run here, before anything leaves.
    void Open(const std::vector<TOrderJournalEntry>& entries);
    // In one transaction: the delivered records leave the queue, stamped with their order date, and every entry given
    // leaves the journal (those not delivered stay queued).
    void Settle(const std::vector<TOrderJournalEntry>& delivered, const std::vector<TOrderJournalEntry>& notDelivered);

private:
    // A server database whose tables' owner has not started this version yet lacks the later columns.
    bool HasLaterColumns();

    Tdm& FDm;
    std::optional<bool> FHasLaterColumns;
};
