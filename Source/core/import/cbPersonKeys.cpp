/*
 * Finds the people in Details who hold a given key, treating keys that differ only in letter case
 * or accent composition as one. Prefetch reads the people for many keys in a few statements, and
 * Find and FindOne then answer those keys from memory, asking the database for other keys. Pending
 * and Written keep that memory in step with people queued or stored, so a later lookup sees them.
 * Touches reports whether a queued person involves a key, and Forget drops what was held. A second
 * index, by hash of the folded key, covers stored keys beyond ASCII.
 */
#include "cbPersonKeys.h"

#include "database/cbEngine.h"
#include "config/cbConfig.h"
#include "LibError.h"
#include "LibString.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Letter case aside, and the ways of writing one letter (É as one character or as E and an accent).
QString Folded(const QString& key)
{
    // Plain ASCII, the usual key, has one form and only needs its letters lowered.
    return IsAscii(key) ? FoldCase(key) : key.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// Different keys can share a hash, so a match on it is only a candidate: callers compare the
// folded text before accepting a record.
size_t FoldedHash(const QString& key)
{
    return qHash(Folded(key));
}

// Keys bound to one statement at most: well within either engine's limit on placeholders.
constexpr qsizetype kKeysPerStatement = 500;

// Oldest first; people not yet written are the newest, in the order they came.
qint64 Age(qint64 recordNo)
{
    // Record 7 stays 7, while -1 becomes half the maximum plus 1 and -2 half the maximum plus 2,
    // so -1 sorts before -2 and both after stored records. Starting from half the maximum leaves
    // room for the subtraction not to overflow.
    return recordNo >= 0 ? recordNo : std::numeric_limits<qint64>::max() / 2 - recordNo;
}

// A count of 3 gives "?, ?, ?". The count must be at least 1, as the last placeholder is added
// whatever the count.
QString Placeholders(qsizetype count)
{
    return QStringLiteral("?, ").repeated(count - 1) + QLatin1Char('?');
}

} // namespace

TcbPersonKeys::TcbPersonKeys(const QSqlDatabase& database, TcbStatements& statements, const TcbConfig& config)
    : FServer(EngineOf(database) == TEngine::PostgreSQL), FStatements(statements), FConfig(config)
{
}

// Scans Details once per column, on first use, and keeps the result under the column's address.
// Only keys beyond ASCII are entered, so an empty map means that no folded lookup is needed.
TcbPersonKeys::TFoldedKeys& TcbPersonKeys::FoldedKeys(const TPersonColumn& column)
{
    const auto known = FFolded.find(&column);
    if (known != FFolded.end())
        return known->second;
    TFoldedKeys keys;
    FStatements.Execute(QStringLiteral("SELECT RecordNo, %1 FROM Details").arg(QLatin1String(column.Name)), {},
                        [&keys](const TcbResultRow& row) {
                            const QString key = row.Value(1).toString();
                            if (!IsAscii(key))
                                keys.insert(FoldedHash(key), row.Value(0).toLongLong());
                        });
    return FFolded.emplace(&column, std::move(keys)).first->second;
}

std::vector<TStoredPerson> TcbPersonKeys::ReadPeople(const QString& statement, const QVariantList& values)
{
    std::vector<TStoredPerson> people;
    FStatements.Execute(statement, values, [&people](const TcbResultRow& row) {
        int position = 0;
        TStoredPerson stored{row.Value(position++), {}};
        // The values are taken by position, so PersonColumnList and ReadPersonValues must go
        // through the columns in the same order, right after RecordNo.
        stored.Values = ReadPersonValues([&](const TPersonColumn&) { return row.Value(position++); });
        people.push_back(std::move(stored));
    });
    return people;
}

QList<qint64> TcbPersonKeys::FoldedMatches(const TPersonColumn& column, const QString& key)
{
    // Most schools' keys are all plain ASCII: then there is nothing to fold the key for.
    const TFoldedKeys& keys = FoldedKeys(column);
    return keys.isEmpty() ? QList<qint64>() : keys.values(FoldedHash(key));
}

std::vector<TStoredPerson> TcbPersonKeys::Find(const TPersonColumn& column, const QString& key)
{
    if (const auto ahead = FAhead.find(&column); ahead != FAhead.end()) {
        // An entry counts as the complete answer: an empty list means nobody holds the key, and no
        // statement is run. The people may include queued ones with negative numbers.
        if (const auto found = ahead->second.constFind(Folded(key)); found != ahead->second.cend()) {
            std::vector<qint64> numbers = *found;
            std::sort(numbers.begin(), numbers.end(), [](qint64 a, qint64 b) { return Age(a) < Age(b); });
            std::vector<TStoredPerson> people;
            for (const qint64 recordNo : numbers)
                people.push_back({recordNo, FAheadPeople.at(recordNo)});
            return people;
        }
    }
    const QString select = QStringLiteral("SELECT RecordNo, %1 FROM Details WHERE ").arg(PersonColumnList());
    const QString name = QLatin1String(column.Name);
    // A plain ASCII key is found through the column's own index, on both engines.
    std::vector<TStoredPerson> people;
    if (FServer || IsAscii(key))
        people = ReadPeople(select + name + QStringLiteral(" = ? ORDER BY RecordNo"),
                            {key.normalized(QString::NormalizationForm_C)});
    // On PostgreSQL the statement's result is final; the other engine also needs the folded index,
    // since a stored key beyond ASCII can fold to the same text as the one sought.
    if (FServer)
        return people;
    for (const qint64 recordNo : FoldedMatches(column, key)) {
        // A record since deleted, given another key, or whose key only shares the hash does not count.
        for (TStoredPerson& stored : ReadPeople(select + QStringLiteral("RecordNo = ?"), {recordNo}))
            if (Folded(StoredValue(stored.Values, column).toString()) == Folded(key))
                people.push_back(std::move(stored));
    }
    // Matches from the statement and from the index are merged back into RecordNo order.
    std::sort(people.begin(), people.end(), [](const TStoredPerson& a, const TStoredPerson& b) {
        return a.RecordNo.toLongLong() < b.RecordNo.toLongLong();
    });
    return people;
}

// Gives nothing when nobody holds the key. Two or more holders raise an error that lists them all,
// so that no record is picked arbitrarily.
std::optional<TStoredPerson> TcbPersonKeys::FindOne(const TPersonColumn& column, const QString& key)
{
    std::vector<TStoredPerson> people = Find(column, key);
    if (people.size() <= 1)
        return people.empty() ? std::nullopt : std::optional(std::move(people.front()));
    QStringList named;
    for (const TStoredPerson& stored : people)
        named << QStringLiteral("\"%1\" (%2, %3)")
                     .arg(StoredValue(stored.Values, column).toString(), stored.Values.Surname,
                          stored.Values.GivenNames);
    throw ETollanbyError(QStringLiteral("The %1 \"%2\" belongs to %3 records: %4. Give each of them its own %1, then "
                                        "import this row again.")
                             .arg(PersonFieldLabel(FConfig, column), key)
                             .arg(people.size())
                             .arg(named.join(QStringLiteral(", "))));
}

// Adds the new key to the folded index but leaves the record's old entry there, which is harmless
// because lookups compare the key actually read.
void TcbPersonKeys::Written(const QVariant& recordNo, const TPersonValues& values)
{
    Remember(recordNo.toLongLong(), values);
    for (auto& [column, keys] : FFolded) {
        const QString key = StoredValue(values, *column).toString();
        if (IsAscii(key))
            continue;
        // A repeated entry would make Find read the record twice and FindOne take one person for
        // two.
        if (!keys.contains(FoldedHash(key), recordNo.toLongLong()))
            keys.insert(FoldedHash(key), recordNo.toLongLong());
    }
}

// Call this before queuing people: values read here replace those held for a record, and could put
// stored values back over pending ones.
void TcbPersonKeys::Prefetch(const TPersonColumn& column, const QStringList& keys)
{
    if (std::find(FKeyColumns.begin(), FKeyColumns.end(), &column) == FKeyColumns.end())
        FKeyColumns.push_back(&column);
    QHash<QString, std::vector<qint64>>& ahead = FAhead[&column];
    QStringList asked;
    std::vector<qint64> others;
    for (const QString& key : keys) {
        const QString folded = Folded(key);
        if (ahead.contains(folded))
            continue;
        // Entered before anything is read, so a key that matches nobody keeps its empty list, and
        // a later key that folds the same is skipped.
        ahead.insert(folded, {});
        if (FServer || IsAscii(key))
            asked << key.normalized(QString::NormalizationForm_C);
        if (!FServer) {
            const QList<qint64> matches = FoldedMatches(column, key);
            others.insert(others.end(), matches.begin(), matches.end());
        }
    }
    const QString select = QStringLiteral("SELECT RecordNo, %1 FROM Details WHERE ").arg(PersonColumnList());
    const auto keep = [&](std::vector<TStoredPerson> people) {
        for (TStoredPerson& stored : people) {
            const qint64 recordNo = stored.RecordNo.toLongLong();
            const auto found = ahead.find(Folded(StoredValue(stored.Values, column).toString()));
            // A record read for a key that only shares the hash, or that another key's statement read as well.
            if (found == ahead.end() || std::find(found->begin(), found->end(), recordNo) != found->end())
                continue;
            found->push_back(recordNo);
            FAheadPeople.insert_or_assign(recordNo, std::move(stored.Values));
        }
    };
    // With 1,200 keys this runs three statements, of 500, 500 and 200 placeholders.
    for (qsizetype from = 0; from < asked.size(); from += kKeysPerStatement) {
        const QStringList part = asked.mid(from, kKeysPerStatement);
        keep(ReadPeople(select + QLatin1String(column.Name) + QStringLiteral(" IN (%1)").arg(Placeholders(part.size())),
                        QVariantList(part.begin(), part.end())));
    }
    for (std::size_t from = 0; from < others.size(); from += kKeysPerStatement) {
        const std::size_t count = std::min<std::size_t>(kKeysPerStatement, others.size() - from);
        keep(ReadPeople(select + QStringLiteral("RecordNo IN (%1)").arg(Placeholders(count)),
                        QVariantList(others.begin() + from, others.begin() + from + count)));
    }
}

// Notes the person's new and earlier keys for Touches, in the columns Prefetch has been given. An
// earlier key counts too, because the queued update takes it away from the record.
void TcbPersonKeys::Pending(qint64 recordNo, const TPersonValues& values, const TPersonValues* before)
{
    for (const TPersonColumn* column : FKeyColumns) {
        QSet<QString>& keys = FPendingKeys[column];
        const QString key = StoredValue(values, *column).toString();
        keys.insert(Folded(key));
        // The same text folds the same: an update that keeps its key, the usual one, folds it once.
        if (const QString held = before ? StoredValue(*before, *column).toString() : key; held != key)
            keys.insert(Folded(held));
    }
    if (recordNo >= 0) {
        Written(recordNo, values);
        return;
    }
    // A new person has no record number to put in the folded index yet. If one of its keys belongs
    // there, the index is marked stale and Forget discards it, to be read again when next needed.
    Remember(recordNo, values);
    for (const auto& [column, keys] : FFolded)
        if (!IsAscii(StoredValue(values, *column).toString()))
            FFoldedStale = true;
}

bool TcbPersonKeys::Touches(const TPersonColumn& column, const QString& key) const
{
    const auto keys = FPendingKeys.find(&column);
    return keys != FPendingKeys.end() && keys->second.contains(Folded(key));
}

// Ends the life of the prefetched answers and pending keys. The key columns stay known, and the
// folded index is kept unless stale, which saves another scan of the table.
void TcbPersonKeys::Forget()
{
    FAhead.clear();
    FAheadPeople.clear();
    FPendingKeys.clear();
    if (std::exchange(FFoldedStale, false))
        FFolded.clear();
}

// Moves a record between the prefetched lists when its key changes, for example from the list of
// "a1" to that of "b2". A key without a list gets none, since Find would take a new list holding
// just this record as complete.
void TcbPersonKeys::Remember(qint64 recordNo, const TPersonValues& values)
{
    if (FAhead.empty())
        return;
    const auto known = FAheadPeople.find(recordNo);
    for (auto& [column, keys] : FAhead) {
        const QString key = StoredValue(values, *column).toString();
        const QString now = Folded(key);
        if (known != FAheadPeople.end()) {
            const QString held = StoredValue(known->second, *column).toString();
            if (held == key)
                continue;
            const QString before = Folded(held);
            if (before == now)
                continue;
            if (const auto list = keys.find(before); list != keys.end())
                list->erase(std::remove(list->begin(), list->end(), recordNo), list->end());
        }
        if (const auto list = keys.find(now);
            list != keys.end() && std::find(list->begin(), list->end(), recordNo) == list->end())
            list->push_back(recordNo);
    }
    // Replaced only after the loop, which compares each column with the values held before.
    FAheadPeople.insert_or_assign(recordNo, values);
}
