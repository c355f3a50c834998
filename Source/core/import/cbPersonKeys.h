#pragma once

#include "database/cbQuery.h"
#include "person/cbPerson.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <unordered_map>
#include <optional>
#include <vector>

class TcbConfig;

// A person as stored: the record's key and its values.
struct TStoredPerson
{
    QVariant RecordNo;
    TPersonValues Values;
};

// Finds people by a key column (the student number, custom field 1) without regard to case, Unicode included, as the
// record list's search compares, and always through an index. The server's citext index folds every letter. SQLite's
// index folds ASCII letters only, so the stored keys with other letters are read once into memory, by their folded
// text's hash (a record found is compared again), and kept up to date with the writes this object is told of.
// Work over many rows reads the people of a block of keys in one statement (Prefetch) and finds them in memory
// until it forgets them, the writes it tells of included, also those not yet made (Pending).
class TcbPersonKeys
{
public:
    // The configuration gives the columns' captions for the messages.
    TcbPersonKeys(const QSqlDatabase& database, TcbStatements& statements, const TcbConfig& config);

    // Every person whose column holds the key, oldest first. Throws ETollanbyError.
    std::vector<TStoredPerson> Find(const TPersonColumn& column, const QString& key);
    // The one person whose column holds the key, or nothing; throws ETollanbyError naming them when several do, since
    // an import must never pick one of them for the user.
    std::optional<TStoredPerson> FindOne(const TPersonColumn& column, const QString& key);
    // The record was written with these values (the key of a new one as the database gave it).
    void Written(const QVariant& recordNo, const TPersonValues& values);

    // Reads the people of all these keys at once: Find answers them from memory until Forget.
    void Prefetch(const TPersonColumn& column, const QStringList& keys);
    // A person about to be written with these values (and as stored before, unless new, when its number is one of
    // its own, negative): Find sees it among the keys read ahead.
    void Pending(qint64 recordNo, const TPersonValues& values, const TPersonValues* before);
    // Whether a person not yet written holds the key, or held it before: the database cannot answer it yet.
    bool Touches(const TPersonColumn& column, const QString& key) const;
    // Drops what was read ahead and what was pending; the new people's numbers are the database's from now on.
    void Forget();

private:
    // Hash of the folded key to record; a few bytes per key, so that a district's non-ASCII keys stay small.
    using TFoldedKeys = QMultiHash<size_t, qint64>;

    TFoldedKeys& FoldedKeys(const TPersonColumn& column);
    std::vector<TStoredPerson> ReadPeople(const QString& statement, const QVariantList& values);
    // SQLite: the records whose stored key, not plain ASCII, has the folded key's hash.
    QList<qint64> FoldedMatches(const TPersonColumn& column, const QString& key);
    void Remember(qint64 recordNo, const TPersonValues& values);

    bool FServer;
    TcbStatements& FStatements;
    const TcbConfig& FConfig;
    // SQLite: per key column, the stored keys that are not plain ASCII.
    std::map<const TPersonColumn*, TFoldedKeys> FFolded;
    // Read ahead: per key column, the records of each folded key asked for; and those records' values.
    std::map<const TPersonColumn*, QHash<QString, std::vector<qint64>>> FAhead;
    std::unordered_map<qint64, TPersonValues> FAheadPeople;
    // A new person not yet written holds a key that is not plain ASCII: the stored keys are read again after Forget.
    bool FFoldedStale = false;
    // The key columns read ahead, and the folded keys that people not yet written hold or held in them.
    std::vector<const TPersonColumn*> FKeyColumns;
    std::map<const TPersonColumn*, QSet<QString>> FPendingKeys;
};
