#pragma once

#include "database/cbQuery.h"
#include "person/cbPerson.h"

#include <QMultiHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <map>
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

private:
    // Hash of the folded key to record; a few bytes per key, so that a district's non-ASCII keys stay small.
    using TFoldedKeys = QMultiHash<size_t, qint64>;

    TFoldedKeys& FoldedKeys(const TPersonColumn& column);
    std::vector<TStoredPerson> ReadPeople(QSqlQuery& query);

    bool FServer;
    TcbStatements& FStatements;
    const TcbConfig& FConfig;
    // SQLite: per key column, the stored keys that are not plain ASCII.
    std::map<const TPersonColumn*, TFoldedKeys> FFolded;
};
