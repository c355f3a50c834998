/*
 * Answers surname-sorted list searches from memory instead of sorting in the database.
 * TcbNameSortKeys::Index() compares a change stamp with the last one and returns the loaded
 * TcbNameIndex, bringing it up to date first if needed. On SQLite the folded names are kept in
 * DetailsSortKey: triggers drop outdated ones and log the record numbers, Fill() makes the absent
 * ones, and the index rereads just those people or everybody. On PostgreSQL the index is loaded
 * whole at a new stamp. When Index() gives nullptr the caller has to search another way; Find()
 * expects a search that Answers() accepts and a needle from Needle().
 */
#include "cbNameSortKeys.h"

#include "cbPersonSearch.h"
#include "database/cbEngine.h"
#include "database/cbQuery.h"
#include "person/cbPerson.h"
#include "LibError.h"
#include "LibLog.h"
#include "LibString.h"

#include <QByteArrayView>
#include <QChar>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// Changes whenever the keys would come out otherwise: a new folding, or a new Unicode in Qt.
QString KeyVersion()
{
    return QStringLiteral("2, Unicode %1").arg(static_cast<int>(QChar::currentUnicodeVersion()));
}

// Built-in SQL only: every program that writes to the file must be able to run them.
const QStringList& TriggerStatements()
{
    // tollanby_fold is no built-in function, so a trigger only removes a key and logs the record
    // number; Fill() adds the key later. An update logs both numbers: renumbering 5 to 9 logs 5,
    // which is gone, and 9, which is new, while UNION logs an unchanged number once. IS NOT also
    // notices a change to or from NULL, and COLLATE BINARY one of capitals only.
    static const QStringList statements = {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS DetailsSortKeyInsert AFTER INSERT ON Details BEGIN INSERT INTO "
                       "DetailsSortKeyChange (RecordNo) VALUES (NEW.RecordNo); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS DetailsSortKeyUpdate AFTER UPDATE OF RecordNo, Field2, Field3 ON "
                       "Details WHEN OLD.RecordNo <> NEW.RecordNo OR OLD.Field2 IS NOT NEW.Field2 COLLATE BINARY OR "
                       "OLD.Field3 IS NOT NEW.Field3 COLLATE BINARY BEGIN DELETE FROM DetailsSortKey WHERE RecordNo "
                       "= OLD.RecordNo; INSERT INTO DetailsSortKeyChange (RecordNo) SELECT OLD.RecordNo UNION SELECT "
                       "NEW.RecordNo; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS DetailsSortKeyDelete AFTER DELETE ON Details BEGIN DELETE FROM "
                       "DetailsSortKey WHERE RecordNo = OLD.RecordNo; INSERT INTO DetailsSortKeyChange (RecordNo) "
                       "VALUES (OLD.RecordNo); END"),
    };
    return statements;
}

int CountOf(const QSqlDatabase& database, const QString& statement, const QVariantList& parameters = {})
{
    QSqlQuery count = RunStatement(database, statement, parameters);
    return count.next() ? count.value(0).toInt() : 0;
}

// One transaction, taken back whole when a statement fails.
void InTransaction(const QSqlDatabase& database, const std::function<void()>& work)
{
    // IMMEDIATE takes the write lock at the start, so a busy file fails here before any work is
    // done. It stands outside the try because there is nothing to roll back until it succeeds.
    RunStatement(database, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        RunStatement(database, QStringLiteral("COMMIT"));
    } catch (const ETollanbyError&) {
        RunStatement(database, QStringLiteral("ROLLBACK"));
        throw;
    }
}

QString ColumnName(const QString& field)
{
    const TPersonColumn* column = FindPersonColumn(field);
    return column ? QLatin1String(column->Name) : QString();
}

// The text at the place, its ASCII capitals read as small letters when asked.
bool SameAt(QByteArrayView text, qsizetype at, QByteArrayView lowered, bool foldAscii)
{
    // Reads lowered.size() bytes from the place without checking, so the caller must make sure
    // that many are there. Bytes of characters beyond ASCII lie outside 'A' to 'Z' and are
    // compared unchanged.
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        char c = text[at + i];
        if (foldAscii && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowered[i])
            return false;
    }
    return true;
}

bool NameMatches(QByteArrayView name, QByteArrayView lowered, TFindMatch match, bool foldAscii)
{
    if (name.size() < lowered.size())
        return false;
    switch (match) {
    case TFindMatch::Equals: return name.size() == lowered.size() && SameAt(name, 0, lowered, foldAscii);
    case TFindMatch::StartsWith: return SameAt(name, 0, lowered, foldAscii);
    case TFindMatch::Contains:
        // With a name of 6 bytes and a needle of 4 the places are 0, 1 and 2. Going by bytes is
        // enough: in UTF-8 a whole character never matches from the middle of another.
        for (qsizetype at = 0; at + lowered.size() <= name.size(); ++at) {
            if (SameAt(name, at, lowered, foldAscii))
                return true;
        }
        return false;
    }
    return false;
}

} // namespace

bool TcbNameIndex::Answers(const TPersonSearch& search)
{
    if (search.Show != TShowPeople::All || ColumnName(search.SortColumn) != QLatin1String("Field2"))
        return false;
    if (search.FindValue.isEmpty())
        return true;
    // LIKE reads % and _ as wildcards, while NameMatches would take them literally, so a search
    // with either is declined.
    const QString column = ColumnName(search.FindColumn);
    return (column == QLatin1String("Field2") || column == QLatin1String("Field3")) &&
           !search.FindValue.contains(QLatin1Char('%')) && !search.FindValue.contains(QLatin1Char('_'));
}

std::vector<qint64> TcbNameIndex::Find(const TPersonSearch& search, const TNameNeedle& needle) const
{
    std::vector<qint64> found;
    const bool all = search.FindValue.isEmpty();
    const bool surname = ColumnName(search.FindColumn) == QLatin1String("Field2");
    // On PostgreSQL only the folded names are loaded; Needle() leaves AsStored false there, or the
    // search would look through empty names.
    const TName name =
        needle.AsStored ? (surname ? Surname : GivenNames) : (surname ? FoldedSurname : FoldedGivenNames);
    const auto take = [&](const TPerson& person) {
        if (all || NameMatches(Name(person, name), needle.Text, search.Match, needle.AsStored))
            found.push_back(person.RecordNo);
    };
    if (search.Descending)
        std::for_each(FPeople.rbegin(), FPeople.rend(), take);
    else
        std::for_each(FPeople.begin(), FPeople.end(), take);
    return found;
}

std::string_view TcbNameIndex::Name(const TPerson& person, TName name) const
{
    // The four names lie one after the other from Start: with lengths 5, 4, 5, 4 the folded
    // surname begins at Start + 10. The view points into FText and is void once FText grows.
    quint32 start = person.Start;
    for (int i = 0; i < name; ++i)
        start += person.Length[i];
    return std::string_view(FText.constData() + start, person.Length[name]);
}

bool TcbNameIndex::Before(const TPerson& a, const TPerson& b) const
{
    // Has to agree with the ORDER BY in Read(), since Reread() merges rows sorted there into
    // people ordered here. NULL comes before the empty text, as in SQLite, and RecordNo settles
    // equal names.
    for (const TName name : {FoldedSurname, FoldedGivenNames}) {
        if (a.Null[name] != b.Null[name])
            return a.Null[name];
        // Bytes compared unsigned, the shorter first: SQLite's BINARY.
        if (const int order = Name(a, name).compare(Name(b, name)); order != 0)
            return order < 0;
    }
    return a.RecordNo < b.RecordNo;
}

std::vector<TcbNameIndex::TPerson> TcbNameIndex::Read(const QSqlDatabase& database, const char* condition,
                                                      qint64 afterChange)
{
    // Straight from SQLite: a hundred thousand rows through the driver's values take several times longer.
    sqlite3* handle = SqliteHandle(database);
    // The columns after RecordNo stand in the order of TName, as the loop below counts on. The
    // join leaves out people without a key, so the keys must be filled before. A condition that is
    // not empty must hold the parameter ?1.
    const QByteArray sql = QByteArray("SELECT k.RecordNo, Details.Field2, Details.Field3, k.SortSurname, "
                                      "k.SortGivenNames FROM DetailsSortKey k JOIN Details ON Details.RecordNo = "
                                      "k.RecordNo ") +
                           condition + " ORDER BY k.SortSurname, k.SortGivenNames, k.RecordNo";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw ETollanbyError(QString::fromUtf8(sqlite3_errmsg(handle)));
    if (*condition)
        sqlite3_bind_int64(statement, 1, afterChange);
    std::vector<TPerson> people;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        TPerson person;
        person.RecordNo = sqlite3_column_int64(statement, 0);
        person.Start = static_cast<quint32>(FText.size());
        // SQLite's text pointer holds only until the next step, so AddName copies the bytes. New
        // text goes to the end of FText, which leaves the Start of people already loaded valid.
        for (int name = 0; name < NameCount; ++name)
            AddName(person, name, reinterpret_cast<const char*>(sqlite3_column_text(statement, name + 1)),
                    sqlite3_column_bytes(statement, name + 1));
        people.push_back(person);
    }
    const QString failure = result == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_finalize(statement);
    if (!failure.isEmpty())
        throw ETollanbyError(failure);
    return people;
}

void TcbNameIndex::AddName(TPerson& person, int name, const char* text, qsizetype length)
{
    // NULL and empty text both have length 0; the flag keeps them apart for sorting. Names have to
    // be added in the order of TName, because Name() adds up the lengths before the one it wants.
    person.Null[name] = text == nullptr;
    person.Length[name] = text ? static_cast<quint32>(length) : 0;
    FText.append(text, person.Length[name]);
}

std::vector<TcbNameIndex::TPerson> TcbNameIndex::ReadFromServer(const QSqlDatabase& database)
{
    // The names the server lowered, put in the order of its name index here: walking that index costs the server
    // more than the sort costs the program.
    QSqlQuery rows(database);
    rows.setForwardOnly(true);
    rows = RunStatement(database,
                        QStringLiteral("SELECT RecordNo, lower(Field2::text), lower(Field3::text) FROM Details"));
    std::vector<TPerson> people;
    while (rows.next()) {
        TPerson person;
        person.RecordNo = rows.value(0).toLongLong();
        person.Start = static_cast<quint32>(FText.size());
        // Zero lengths hold the places of the stored names, so the folded surname begins right at
        // Start.
        AddName(person, Surname, nullptr, 0);
        AddName(person, GivenNames, nullptr, 0);
        for (const TName name : {FoldedSurname, FoldedGivenNames}) {
            const QVariant value = rows.value(name - FoldedSurname + 1);
            const QByteArray text = value.toString().toUtf8();
            AddName(person, name, value.isNull() ? nullptr : text.constData(), text.size());
        }
        people.push_back(person);
    }
    std::sort(people.begin(), people.end(), [this](const TPerson& a, const TPerson& b) { return Before(a, b); });
    return people;
}

void TcbNameIndex::Load(const QSqlDatabase& database)
{
    // A failure during the reading leaves the index empty; Index() then clears FLoaded, so the
    // next call loads everybody again.
    FPeople.clear();
    FText.clear();
    FPeople = EngineOf(database) == TEngine::PostgreSQL ? ReadFromServer(database) : Read(database, "", 0);
    FLoadedText = FText.size();
}

void TcbNameIndex::Reread(const QSqlDatabase& database, qint64 afterChange)
{
    QSqlQuery changed = RunStatement(
        database, QStringLiteral("SELECT DISTINCT RecordNo FROM DetailsSortKeyChange WHERE Id > ?"), {afterChange});
    QSet<qint64> keys;
    while (changed.next())
        keys.insert(changed.value(0).toLongLong());
    const std::vector<TPerson> now =
        Read(database, "WHERE k.RecordNo IN (SELECT RecordNo FROM DetailsSortKeyChange WHERE Id > ?1)", afterChange);
    // Everyone in the log is taken out, and whoever still exists is merged back in: with 7 renamed
    // and 12 deleted, both go and only 7 is in now. Both sides are sorted the same way, which
    // std::merge requires.
    std::erase_if(FPeople, [&keys](const TPerson& person) { return keys.contains(person.RecordNo); });
    std::vector<TPerson> merged;
    merged.reserve(FPeople.size() + now.size());
    std::merge(FPeople.begin(), FPeople.end(), now.begin(), now.end(), std::back_inserter(merged),
               [this](const TPerson& a, const TPerson& b) { return Before(a, b); });
    FPeople = std::move(merged);
}

TcbNameSortKeys::TcbNameSortKeys(const QSqlDatabase& database, int busyTimeoutMs)
    : FDatabase(database), FBusyTimeoutMs(busyTimeoutMs)
{
    if (EngineOf(FDatabase) == TEngine::PostgreSQL) {
        FUsable = true;
        return;
    }
    try {
        SetUp();
        FUsable = true;
    } catch (const ETollanbyError& error) {
        LogLine(QStringLiteral("The list sorts without its name index: %1").arg(error.Message()));
    }
}

bool TcbNameSortKeys::SetUp()
{
    // Returns false when nothing had to be done and true when the keys were emptied, which tells
    // BringUpToDate() to load everybody.
    const int triggers = CountOf(FDatabase, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                                           "'trigger' AND name IN ('DetailsSortKeyInsert', "
                                                           "'DetailsSortKeyUpdate', 'DetailsSortKeyDelete')"));
    QString version;
    if (CountOf(FDatabase, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                                          "'DetailsSortKeyVersion'")) == 1) {
        QSqlQuery stored = RunStatement(FDatabase, QStringLiteral("SELECT Version FROM DetailsSortKeyVersion"));
        version = stored.next() ? stored.value(0).toString() : QString();
    }
    if (triggers == TriggerStatements().size() && version == KeyVersion())
        return false;
    // Without its triggers the table may have missed changes: it starts again, filled at the next reading.
    const QStringList statements =
        QStringList{QStringLiteral("CREATE TABLE IF NOT EXISTS DetailsSortKey (RecordNo INTEGER PRIMARY KEY, "
                                   "SortSurname TEXT, SortGivenNames TEXT)"),
                    QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsSortKeyName ON DetailsSortKey "
                                   "(SortSurname, SortGivenNames)"),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS DetailsSortKeyChange (Id INTEGER PRIMARY KEY "
                                   "AUTOINCREMENT, RecordNo INTEGER)"),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS DetailsSortKeyVersion (Version TEXT)"),
                    QStringLiteral("DELETE FROM DetailsSortKey"),
                    QStringLiteral("DELETE FROM DetailsSortKeyVersion"),
                    QStringLiteral("INSERT INTO DetailsSortKeyVersion (Version) VALUES ('%1')").arg(KeyVersion())} +
        TriggerStatements();
    // Emptying the keys and creating the triggers in one transaction leaves no gap in which
    // another program's change goes unlogged. The change log is not emptied, and AUTOINCREMENT
    // does not give an Id twice, so FApplied stays comparable.
    InTransaction(FDatabase, [this, &statements] {
        for (const QString& statement : statements)
            RunStatement(FDatabase, statement);
    });
    return true;
}

// On a file, total_changes() counts this connection's own changes and data_version moves when
// another connection commits, so both are needed. An empty stamp makes Index() look again.
QString TcbNameSortKeys::ChangeStamp() const
{
    // On the server: no transaction has ended, nor begun to write, while the snapshot stays the same.
    QSqlQuery stamp =
        RunStatement(FDatabase, EngineOf(FDatabase) == TEngine::PostgreSQL
                                    ? QStringLiteral("SELECT pg_current_snapshot()::text")
                                    : QStringLiteral("SELECT total_changes() || ':' || (SELECT data_version FROM "
                                                     "pragma_data_version)"));
    return stamp.next() ? stamp.value(0).toString() : QString();
}

TNameNeedle TcbNameSortKeys::Needle(const QString& text) const
{
    if (EngineOf(FDatabase) == TEngine::PostgreSQL) {
        QSqlQuery lowered = RunStatement(FDatabase, QStringLiteral("SELECT lower(?::text)"), {text});
        return {lowered.next() ? lowered.value(0).toString().toUtf8() : text.toUtf8(), false};
    }
    // A plain ASCII text is searched in the stored names, where SameAt lowers only A to Z;
    // "Müller" is folded and searched in the folded names, so FoldCase and tollanby_fold have to
    // agree.
    return IsAscii(text) ? TNameNeedle{text.toLower().toUtf8(), true} : TNameNeedle{FoldCase(text).toUtf8(), false};
}

const TcbNameIndex* TcbNameSortKeys::Index()
{
    if (!FUsable)
        return nullptr;
    const bool onServer = EngineOf(FDatabase) == TEngine::PostgreSQL;
    const QString stamp = ChangeStamp();
    if (FLoaded && !stamp.isEmpty() && stamp == FCheckedAt)
        return &FIndex;
    try {
        if (onServer) {
            // Read after the stamp: what others write meanwhile only makes the next look read again.
            FIndex.Load(FDatabase);
            FLoaded = true;
        } else {
            BringUpToDate();
        }
    } catch (const ETollanbyError& error) {
        LogLine(QStringLiteral("The list's name index could not be brought up to date: %1").arg(error.Message()));
        // The index may be half changed by now; clearing the flag makes the next call read
        // everybody anew.
        FLoaded = false;
        return nullptr;
    }
    // Taken again on a file: its own writes, filling the copies, are no change to read again.
    FCheckedAt = onServer ? stamp : ChangeStamp();
    return &FIndex;
}

void TcbNameSortKeys::BringUpToDate()
{
    // A trigger dropped while the program runs: the copies start again.
    if (SetUp())
        FLoaded = false;
    QSqlQuery range = RunStatement(
        FDatabase, QStringLiteral("SELECT ifnull(min(Id), 0), ifnull(max(Id), 0) FROM DetailsSortKeyChange"));
    const qint64 first = range.next() ? range.value(0).toLongLong() : 0;
    const qint64 last = range.value(1).toLongLong();
    // Ends the select, so that it holds no read lock while Fill() writes.
    range.finish();
    // Other fields changed, or nothing that this connection has not read.
    if (FLoaded && last == FApplied)
        return;
    // Many changes, or some the log no longer holds: everybody is read anew.
    constexpr qint64 kRereadLimit = 1000;
    // The log has to follow on from FApplied without a gap. With FApplied at 500, a log from 400
    // to 800 means 300 changes and a reread; one that starts at 502 has lost 501, so everybody is
    // loaded.
    if (FLoaded && first <= FApplied + 1 && last - FApplied <= kRereadLimit && !FIndex.Wasteful()) {
        // Writes only when a logged person who still exists has no key; a deletion, or a key
        // another connection has filled in, needs no write lock.
        if (CountOf(FDatabase,
                    QStringLiteral("SELECT count(*) FROM Details WHERE RecordNo IN (SELECT RecordNo FROM "
                                   "DetailsSortKeyChange WHERE Id > ?) AND RecordNo NOT IN (SELECT RecordNo FROM "
                                   "DetailsSortKey)"),
                    {FApplied}) > 0)
            Fill(FApplied);
        FIndex.Reread(FDatabase, FApplied);
    } else {
        // The triggers remove the keys of deleted people, so equal counts mean that nobody is
        // without a key.
        if (CountOf(FDatabase, QStringLiteral("SELECT (SELECT count(*) FROM Details) - (SELECT count(*) FROM "
                                              "DetailsSortKey)")) != 0)
            Fill(std::nullopt);
        FIndex.Load(FDatabase);
    }
    FApplied = last;
    FLoaded = true;
}

void TcbNameSortKeys::Fill(std::optional<qint64> afterChange)
{
    const QString people = afterChange ? QStringLiteral("RecordNo IN (SELECT RecordNo FROM DetailsSortKeyChange WHERE "
                                                        "Id > ?)")
                                       : QStringLiteral("RecordNo NOT IN (SELECT RecordNo FROM DetailsSortKey)");
    const QVariantList parameters = afterChange ? QVariantList{*afterChange} : QVariantList();
    // A file another program is writing is not waited for: the list sorts the slow way this once.
    RunStatement(FDatabase, QStringLiteral("PRAGMA busy_timeout = 0"));
    const auto restoreWait = [this] {
        RunStatement(FDatabase, QStringLiteral("PRAGMA busy_timeout = %1").arg(FBusyTimeoutMs));
    };
    try {
        // OR IGNORE passes over logged people whose key is already there. The trimming goes by the
        // highest Id: at 25000, everything up to 15000 is dropped.
        InTransaction(FDatabase, [&] {
            RunStatement(FDatabase,
                         QStringLiteral("INSERT OR IGNORE INTO DetailsSortKey (RecordNo, SortSurname, SortGivenNames) "
                                        "SELECT RecordNo, tollanby_fold(Field2), tollanby_fold(Field3) FROM Details "
                                        "WHERE ") +
                             people,
                         parameters);
            // The log keeps the latest changes: a connection further behind reads everybody anew.
            RunStatement(FDatabase, QStringLiteral("DELETE FROM DetailsSortKeyChange WHERE Id <= (SELECT max(Id) FROM "
                                                   "DetailsSortKeyChange) - 10000"));
        });
    } catch (...) {
        // Both ways out must put the wait back, or later statements on this connection would fail
        // at once on a busy file.
        restoreWait();
        throw;
    }
    restoreWait();
}
