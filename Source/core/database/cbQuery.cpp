/*
 * Runs SQL on SQLite and PostgreSQL, turns failures into EDatabaseError with a kind and a text for
 * the user, and keeps a query's rows in memory for editing. RunStatement serves single statements,
 * TcbStatements keeps prepared ones for repeated use, and TcbQuery is built on RunStatement. A
 * TcbQuery takes its SQL, reads all rows in Open, then changes a copy of one row between Edit or
 * Insert and Post. Only Post, Delete and UpdateRow write to the table, and they need the single
 * table and key that Open found.
 */
#include "cbQuery.h"

#include "cbSqliteStatement.h"
#include "LibError.h"
#include "LibLog.h"
#include "LibString.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

bool SameValue(const QVariant& a, const QVariant& b)
{
    // As soon as one side is text, both are compared as text without regard to case, so the number
    // 5 matches "5". A null never matches there, not even another null.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return !a.isNull() && !b.isNull() && a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    return a == b;
}

} // namespace

namespace {

using K = EDatabaseError::TKind;

// SQLSTATE class 08 (connection) and 57P01 (the server shut the session down).
bool IsLostConnectionState(const QString& state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01");
}

// The kind decides what callers can do: TcbLockWait tries again on Locked and passes on the
// others.
EDatabaseError ServerFailure(const QString& state, const QString& reason)
{
    // SQLSTATE classes: 08 connection, 25006 read-only transaction, 42501 no privilege, 53 resources, 55P03/40P01
    // lock not granted or deadlock, 57014 cancelled (the lock time-out).
    if (IsLostConnectionState(state))
        return {K::CannotOpen, QStringLiteral("The connection to the database server was lost (%1), so this was not "
                                              "done.\rPlease check the network and that the server is running, then "
                                              "try again: Tollanby connects again by itself.")
                                   .arg(reason)};
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("57014"))
        return {K::Locked, QStringLiteral("Another workstation is using the same records and kept them locked.\r"
                                          "Please try again in a moment.")};
    if (state == QLatin1String("25006") || state == QLatin1String("42501"))
        return {K::ReadOnly, QStringLiteral("The database cannot be changed: this login may only read it (%1).\r"
                                            "Please ask the database administrator for write access.")
                                 .arg(reason)};
    // Of class 53 only the full disk has its own message; the other states end as Other below.
    if (state == QLatin1String("53100"))
        return {K::DiskFull, QStringLiteral("The database server's disk is full.\rPlease ask the database "
                                            "administrator to free some space, then try again.")};
    return {K::Other, QStringLiteral("The database reported an error (%1).").arg(reason)};
}

EDatabaseError SQLiteFailure(int code, const QString& reason)
{
    // SQLite's result codes, the extended ones reduced to their primary code.
    switch (code & 0xFF) {
    // Busy (5) and locked (6) give the same kind. An extended code such as 517 is 2 * 256 + 5, so
    // the mask brings it here too.
    case 5:
    case 6:
        return {K::Locked, QStringLiteral("The database is in use by another program and stayed locked.\rPlease try "
                                          "again in a moment.")};
    case 8:
        return {K::ReadOnly, QStringLiteral("The database cannot be changed: it is read-only.\rPlease ask for write "
                                            "access to the database file and its folder.")};
    case 13:
        return {K::DiskFull, QStringLiteral("The disk that holds the database is full.\rPlease free some space and try "
                                            "again.")};
    case 14:
        return {K::CannotOpen, QStringLiteral("The database file or its folder could not be written (%1).\rPlease "
                                              "check that the folder can be written.")
                                   .arg(reason)};
    default: return {K::Other, QStringLiteral("The database reported an error (%1).").arg(reason)};
    }
}

} // namespace

// Builds the exception and logs the failure, but leaves throwing to the caller. The reason shown
// to the user is the first text that is not empty: the database's, the driver's, or a fixed one.
EDatabaseError SqlFailure(TEngine engine, const QSqlError& error, const QString& statement)
{
    QString reason = error.databaseText().trimmed();
    if (reason.isEmpty())
        reason = error.driverText().trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("the database is not open");
    // The server's text is "ERROR:  what\nLINE 1: …": what went wrong is the first line.
    static const QRegularExpression severity(QStringLiteral("^[A-Z]+:\\s+"));
    // From "ERROR:  relation "x" does not exist" and a LINE part below it, only: relation "x" does
    // not exist.
    if (engine == TEngine::PostgreSQL)
        reason = reason.section(QLatin1Char('\n'), 0, 0).remove(severity);
    // The log gets the error text unshortened, with the statement; bound values are not passed in
    // here.
    LogLine(QStringLiteral("Database error: %1 [%2]").arg(error.text().trimmed(), statement));
    // SQLite's code arrives as text. One that is empty or no number becomes 0, which gives the
    // kind Other.
    return engine == TEngine::PostgreSQL ? ServerFailure(error.nativeErrorCode(), reason)
                                         : SQLiteFailure(error.nativeErrorCode().toInt(), reason);
}

namespace {

// Statements without values run as they are: the server cannot prepare any but queries and row changes.
bool RunsUnprepared(TEngine engine, const QVariantList& values)
{
    return engine == TEngine::PostgreSQL && values.isEmpty();
}

// A server connection that broke answers with its last words, or with nothing at all: either way it is lost, and
// the next statement opens it again.
bool ConnectionLost(const QSqlQuery& query, const QSqlError& error)
{
    const QString text = error.databaseText();
    // The texts are looked at as well because an error raised on the client's side, without an
    // answer from the server, carries no SQLSTATE.
    return !query.driver()->isOpen() || IsLostConnectionState(error.nativeErrorCode()) ||
           text.contains(QLatin1String("no connection to the server")) ||
           text.contains(QLatin1String("server closed the connection"));
}

// Must be called while the failed query still holds its last error, as the engine's code and texts
// are taken from there.
EDatabaseError StatementFailure(const QSqlDatabase& database, const QSqlQuery& query, const QString& statement)
{
    const TEngine engine = EngineOf(database);
    QSqlError error = query.lastError();
    if (engine == TEngine::PostgreSQL && ConnectionLost(query, error)) {
        // Marked now, so that ReopenIfLost can act before the next statement; the failed statement
        // itself is not repeated.
        MarkLost(database);
        // The state is replaced by one of class 08, so ServerFailure reports a lost connection
        // even when the driver gave no state at all.
        error = QSqlError(error.driverText(), error.databaseText(), error.type(), QStringLiteral("08006"));
    }
    return SqlFailure(engine, error, statement);
}

void Prepare(const QSqlDatabase& database, QSqlQuery& query, const QString& statement)
{
    if (!query.prepare(statement))
        throw StatementFailure(database, query, statement);
}

// Runs a query that Prepare has been through, or sends the text directly when RunsUnprepared says
// so. Both callers ask RunsUnprepared the same question before preparing, and the two answers must
// agree.
void Execute(const QSqlDatabase& database, QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    const TEngine engine = EngineOf(database);
    bool done = false;
    if (RunsUnprepared(engine, values)) {
        done = query.exec(statement);
    } else {
        // Values are bound by position, so their order must be that of the placeholders.
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, BindableValue(engine, values[i]));
        done = query.exec();
    }
    if (!done)
        throw StatementFailure(database, query, statement);
}

} // namespace

// Translates the statement for the engine, prepares it if needed, runs it and returns the query
// standing before its first row: callers call next() before reading a value. Every failure is
// thrown, so a returned query has run.
QSqlQuery RunStatement(const QSqlDatabase& database, const QString& statement, const QVariantList& values)
{
    // Comes first, because the query object made below belongs to the connection as it is then.
    ReopenIfLost(database);
    const TEngine engine = EngineOf(database);
    const QString text = ForEngine(engine, statement);
    QSqlQuery query(database);
    // Rows can be read once, from first to last, which spares Qt from caching them.
    // TcbQuery::ReadRows makes its own copy.
    query.setForwardOnly(true);
    if (!RunsUnprepared(engine, values))
        Prepare(database, query, text);
    Execute(database, query, text, values);
    return query;
}

QVariant TcbResultRow::Value(int column) const
{
    // Reads from whichever source the row was made with. The row is a view of the current
    // position: one kept after the reader returns no longer shows its own values, since the query
    // moves on and is finished.
    return FStatement ? FStatement->Value(column) : FQuery->value(column);
}

TcbStatements::TcbStatements(const QSqlDatabase& database) : FDatabase(database), FEngine(EngineOf(database))
{
}

// Defined where TcbSqliteStatement is a complete type, which the unique_ptrs in FSqlitePrepared
// need to delete their statements.
TcbStatements::~TcbStatements() = default;

// Finds or makes the prepared statement, under the text as the caller wrote it rather than the
// translated one. The reference holds until the cache is cleared for a new connection.
TcbSqliteStatement& TcbStatements::SqlitePrepared(const QString& statement)
{
    sqlite3* connection = SqliteHandle(FDatabase);
    auto found = FSqlitePrepared.find(statement);
    // A connection opened again has none of the statements prepared on the one before.
    if (found != FSqlitePrepared.end() && found->second->Connection() != connection) {
        // All were prepared on the same earlier connection, so all go. That leaves found pointing
        // nowhere, hence the reset, which also makes the code below prepare anew.
        FSqlitePrepared.clear();
        found = FSqlitePrepared.end();
    }
    if (found == FSqlitePrepared.end())
        found = FSqlitePrepared
                    .emplace(statement,
                             std::make_unique<TcbSqliteStatement>(connection, ForEngine(TEngine::SQLite, statement)))
                    .first;
    return *found->second;
}

// Runs a statement and hands each row to the reader; without a reader the statement still runs and
// its rows are passed over. On the server, a reader must not run another statement on the same
// connection, as that drops the rows still pending.
void TcbStatements::Execute(const QString& statement, const QVariantList& values,
                            const std::function<void(const TcbResultRow&)>& reader)
{
    if (FEngine == TEngine::SQLite) {
        SqlitePrepared(statement).Run(values, [&reader](const TcbSqliteStatement& row) {
            if (reader)
                reader(TcbResultRow(row));
        });
        return;
    }
    QSqlQuery& query = Run(statement, values);
    // Releases the result even when the reader throws, while the query stays prepared in the cache
    // for the next call.
    const auto release = qScopeGuard([&query] { query.finish(); });
    while (reader && query.next())
        reader(TcbResultRow(query));
}

// Runs the server's statements from the cache and returns the cached query itself, not a copy. The
// same text run again restarts that query, and a new session destroys it, so the reference is for
// immediate use.
QSqlQuery& TcbStatements::Run(const QString& statement, const QVariantList& values)
{
    ReopenIfLost(FDatabase);
    // Prepared statements live in one server session. The number is compared after ReopenIfLost,
    // so a session opened just now is noticed before an old query is used.
    if (const int session = SessionNumber(FDatabase); session != FSession) {
        FPrepared.clear();
        FSession = session;
    }
    const TEngine engine = EngineOf(FDatabase);
    const QString text = ForEngine(engine, statement);
    auto found = FPrepared.find(statement);
    if (found == FPrepared.end()) {
        QSqlQuery query(FDatabase);
        query.setForwardOnly(true);
        // Settled at a statement's first use, so the same text has to come either always with
        // values or always without.
        if (!RunsUnprepared(engine, values))
            Prepare(FDatabase, query, text);
        // Stored only after Prepare went through: a statement that could not be prepared is tried
        // afresh next time.
        found = FPrepared.emplace(statement, std::move(query)).first;
    }
    ::Execute(FDatabase, found->second, text, values);
    return found->second;
}

TcbQuery::TcbQuery(const QSqlDatabase& database) : FDatabase(database)
{
}

void TcbQuery::SetSQL(const QString& statement)
{
    // The old rows belong to the old statement. FParameters is not touched and will be bound to
    // the new one.
    Close();
    FSQL = statement;
}

namespace {

const QString kRowIdField = QStringLiteral("tollanby_rowid");

// A table without a key column of its own (as a database from an older program may have) is written by SQLite's rowid,
// read under a name of its own in front of the other fields.
QString WithRowId(const QString& statement)
{
    // Only a plain "select * from" is rewritten: "select * from pupil order by name" becomes
    // "SELECT rowid AS tollanby_rowid, * FROM pupil order by name". For a statement that lists its
    // columns the result is empty, and the query stays read-only.
    static const QRegularExpression selectAll(QStringLiteral(R"(^\s*select\s+\*\s+from\s)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = selectAll.match(statement);
    if (!match.hasMatch())
        return QString();
    return QStringLiteral("SELECT rowid AS %1, * FROM ").arg(kRowIdField) + statement.mid(match.capturedEnd());
}

} // namespace

// Reads all rows, then finds out whether they can be written back, and stands on the first row.
// FState changes last, so an exception on the way leaves the query closed.
void TcbQuery::Open()
{
    Close();
    ReadRows(FSQL);
    // Looked up once the rows are read (the server's driver drops rows still pending when another statement runs), and
    // after the statement: on a server it is what opens a lost session again, on which no key could be read.
    FindUpdateTarget();
    if (!FTable.isEmpty() && FKeyColumn.isEmpty() && EngineOf(FDatabase) == TEngine::SQLite) {
        // A table without a key of its own is written back by SQLite's rowid, read with the rows.
        const QString rowIdStatement = WithRowId(FSQL);
        if (!rowIdStatement.isEmpty()) {
            // Reads everything a second time; the new rows and names replace the first ones and
            // have the rowid in front.
            ReadRows(rowIdStatement);
            FKeyColumn = QStringLiteral("rowid");
        }
    }
    // With no key column the name is empty and no field is found. The same happens when the
    // statement leaves the key out, as in "select name from pupil".
    FKeyIndex = FieldIndex(FKeyColumn == QLatin1String("rowid") ? kRowIdField : FKeyColumn);
    // An empty FTable is the mark of a read-only query. Where FTable is set, FKeyIndex is
    // therefore a valid column, on which the writing methods rely.
    if (FKeyIndex < 0)
        FTable.clear();
    FState = TState::Browse;
    // Needs the state set above, as MoveTo refuses a closed query.
    First();
}

void TcbQuery::ReadRows(const QString& statement)
{
    // The parameters are bound at each reading, so Open can be repeated with new ones. An
    // exception here comes before the old names and rows are cleared.
    QSqlQuery query = RunStatement(FDatabase, statement, FParameters);
    const QSqlRecord record = query.record();
    FFieldNames.clear();
    for (int i = 0; i < record.count(); ++i)
        FFieldNames << record.fieldName(i);
    FRows.clear();
    while (query.next()) {
        TRow row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << query.value(i);
        FRows.push_back(std::move(row));
    }
}

void TcbQuery::Close()
{
    // Drops an edit that was not posted. FSQL and FParameters stay, so Open can follow directly.
    FState = TState::Inactive;
    FFieldNames.clear();
    FRows.clear();
    FBuffer.clear();
    FTable.clear();
    FKeyColumn.clear();
    FKeyIndex = -1;
    FCurrent = 0;
    FEof = false;
}

// Rows can be written back when the statement reads one table and the table's key is among the fields.
void TcbQuery::FindUpdateTarget()
{
    FTable.clear();
    FKeyColumn.clear();
    // The table name must be followed by the end, WHERE or ORDER. So "select id, name from pupil
    // where id = ?" gives pupil, while "from pupil, class" or "from pupil group by" finds no match
    // at that name.
    static const QRegularExpression singleTable(
        QStringLiteral(R"(^\s*select\s.+?\sfrom\s+(\w+)\s*(?:$|where\s|order\s))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = singleTable.match(FSQL);
    if (!match.hasMatch())
        return;
    FTable = match.captured(1);
    // The server keeps unquoted names in lower case.
    const QSqlIndex key =
        FDatabase.primaryIndex(EngineOf(FDatabase) == TEngine::PostgreSQL ? FTable.toLower() : FTable);
    // A key of several columns, or none, leaves FKeyColumn empty with FTable set: the case in
    // which Open turns to the rowid on SQLite.
    if (key.count() == 1)
        FKeyColumn = key.fieldName(0);
}

void TcbQuery::First()
{
    MoveTo(0);
}

void TcbQuery::Next()
{
    // On the last row the position stays and only FEof is set: with 3 rows, index 2 remains
    // current, so its values can still be read.
    if (FCurrent + 1 < RecordCount())
        MoveTo(FCurrent + 1);
    else
        FEof = true;
}

void TcbQuery::MoveTo(int index)
{
    RequireActive();
    // An index out of range moves to the nearest row: 5 becomes 2 with 3 rows. Without rows the
    // inner max turns -1 into 0, keeping the clamp's bounds in order.
    FCurrent = std::clamp(index, 0, std::max(0, RecordCount() - 1));
    FEof = false;
}

// Moves to the first row whose value matches in the sense of SameValue, so letter case does not
// count. Without a match the current row stays.
bool TcbQuery::Locate(const QString& field, const QVariant& value)
{
    const int column = RequireField(field);
    for (int i = 0; i < RecordCount(); ++i) {
        if (SameValue(FRows[i][column], value)) {
            MoveTo(i);
            return true;
        }
    }
    return false;
}

// Writes one field of any row at once, without Edit and Post and without PostEdit's comparison
// with the value read before.
void TcbQuery::UpdateRow(int row, const QString& field, const QVariant& value)
{
    const int column = RequireField(field);
    RequireUpdatable();
    if (row < 0 || row >= RecordCount())
        throw ETollanbyError(QStringLiteral("There is no row %1 to update").arg(row));
    RunStatement(FDatabase,
                 QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                     .arg(Quoted(FTable), Quoted(FFieldNames[column]), Quoted(FKeyColumn)),
                 {value, KeyValue(FRows[row])});
    // The copy in memory follows the database, so a failed statement leaves the old value in both.
    FRows[row][column] = value;
    // A row being edited keeps the stored value in its buffer too, so a later post does not undo this one.
    if (row == FCurrent && (FState == TState::Edit || FState == TState::Insert) && !FBuffer.isEmpty())
        FBuffer[column] = value;
}

// The first of several fields with the same name wins; -1 means none.
int TcbQuery::FieldIndex(const QString& field) const
{
    for (int i = 0; i < FFieldNames.size(); ++i) {
        if (SameName(FFieldNames[i], field))
            return i;
    }
    return -1;
}

int TcbQuery::RequireField(const QString& field) const
{
    // Checked first, since a closed query has no field names and would otherwise report the field
    // as missing.
    RequireActive();
    const int index = FieldIndex(field);
    if (index < 0)
        throw ETollanbyError(QStringLiteral("Field '%1' not found").arg(field));
    return index;
}

void TcbQuery::RequireActive() const
{
    if (!Active())
        throw ETollanbyError(QStringLiteral("Cannot perform this operation on a closed query"));
}

void TcbQuery::RequireRow() const
{
    if (FRows.empty())
        throw ETollanbyError(QStringLiteral("Cannot perform this operation on an empty query"));
}

void TcbQuery::RequireUpdatable() const
{
    if (FTable.isEmpty())
        throw ETollanbyError(QStringLiteral("The query cannot be updated [%1]").arg(FSQL));
}

void TcbQuery::RequireState(TState state, const char* operation) const
{
    if (FState != state)
        throw ETollanbyError(QStringLiteral("The query is not in a state to %1").arg(QLatin1String(operation)));
}

// Reads the row as stored in memory, without values still waiting in the edit buffer. A row out of
// range gives a null value, an unknown field an exception.
QVariant TcbQuery::ValueAt(int row, const QString& field) const
{
    const int column = RequireField(field);
    return row >= 0 && row < RecordCount() ? FRows[row][column] : QVariant();
}

QVariant TcbQuery::Value(const QString& field) const
{
    const int column = RequireField(field);
    // While a row is edited or inserted, its unposted values are what callers see.
    if (FState == TState::Edit || FState == TState::Insert)
        return FBuffer[column];
    return FRows.empty() ? QVariant() : FRows[FCurrent][column];
}

void TcbQuery::SetValue(const QString& field, const QVariant& value)
{
    const int column = RequireField(field);
    if (FState != TState::Edit && FState != TState::Insert)
        throw ETollanbyError(QStringLiteral("The query is not in edit or insert mode"));
    // Changes the buffer alone; the database and FRows follow in Post.
    FBuffer[column] = value;
}

void TcbQuery::Edit()
{
    // A row already being edited or inserted stays so.
    if (FState == TState::Edit || FState == TState::Insert)
        return;
    RequireState(TState::Browse, "edit");
    RequireUpdatable();
    if (FRows.empty()) {
        // Like a data set, editing an empty query starts a new row.
        Insert();
        return;
    }
    // The edit works on a copy. Cancel can simply drop it, and PostEdit compares it with the row
    // still in FRows.
    FBuffer = FRows[FCurrent];
    FState = TState::Edit;
}

void TcbQuery::Insert()
{
    RequireState(TState::Browse, "insert");
    RequireUpdatable();
    // Starts with a null in every field. The new row joins FRows only when posted, so the current
    // row keeps its place if the insert is cancelled.
    FBuffer = TRow(FFieldNames.size());
    FState = TState::Insert;
}

void TcbQuery::Cancel()
{
    if (FState == TState::Edit || FState == TState::Insert)
        FState = TState::Browse;
    FBuffer.clear();
}

void TcbQuery::Post()
{
    if (FState == TState::Edit)
        PostEdit();
    else if (FState == TState::Insert)
        PostInsert();
    else
        throw ETollanbyError(QStringLiteral("The query is not in edit or insert mode"));
    // Reached only when the write went through. After an exception the buffer and state remain, so
    // the user's input can be posted again or cancelled.
    FBuffer.clear();
    FState = TState::Browse;
}

// Writes only the fields that differ from the row as read. Changing Anna to Anne in row 7 sets
// name to Anne where the key is 7 and name is still Anna. Fields not changed here are not
// compared, so another workstation's change to a different field does not stand in the way.
void TcbQuery::PostEdit()
{
    const TRow& original = FRows[FCurrent];
    const TEngine engine = EngineOf(FDatabase);
    QStringList assignments;
    QStringList unchanged;
    QVariantList newValues;
    QVariantList oldValues;
    for (int i = 0; i < FFieldNames.size(); ++i) {
        // The key is never written; it only finds the row.
        if (i == FKeyIndex || FBuffer[i] == original[i])
            continue;
        assignments << Quoted(FFieldNames[i]) + QStringLiteral(" = ?");
        newValues << FBuffer[i];
        // Text compares exactly here: a change of letter case made elsewhere is a change all the same.
        unchanged << (original[i].typeId() == QMetaType::QString
                          ? SameTextAs(engine, Quoted(FFieldNames[i]))
                          : Quoted(FFieldNames[i]) + QStringLiteral(" IS NOT DISTINCT FROM ?"));
        // Old values are compared so that null equals null, which a plain = would not do.
        oldValues << original[i];
    }
    if (!assignments.isEmpty()) {
        // Only while what this row showed is still stored: another workstation's change is never overwritten.
        const QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                                      .arg(Quoted(FTable), assignments.join(QStringLiteral(", ")), Quoted(FKeyColumn),
                                           unchanged.join(QStringLiteral(" AND ")));
        // The values follow the placeholders: new values, key, old values. No row affected means
        // that the row was changed or deleted meanwhile.
        if (RunStatement(FDatabase, statement, newValues + QVariantList{KeyValue(original)} + oldValues)
                .numRowsAffected() == 0)
            throw EStaleRecord();
    }
    FRows[FCurrent] = FBuffer;
}

void TcbQuery::PostInsert()
{
    QStringList columns;
    QStringList placeholders;
    QVariantList values;
    for (int i = 0; i < FFieldNames.size(); ++i) {
        // A column left out gets the database's default, which an explicit null would override.
        if (FBuffer[i].isNull())
            continue;
        columns << Quoted(FFieldNames[i]);
        placeholders << QStringLiteral("?");
        values << FBuffer[i];
    }
    // SQL allows no empty column list, so a row without any values needs its own form.
    const QString statement = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quoted(FTable))
                                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                      .arg(Quoted(FTable), columns.join(QStringLiteral(", ")),
                                                           placeholders.join(QStringLiteral(", ")));
    const QVariant insertedKey = InsertedKey(statement, values);
    // A key the caller filled in is kept. Other defaults are not read back and stay null in memory
    // until the query is opened again.
    if (FBuffer[FKeyIndex].isNull())
        FBuffer[FKeyIndex] = insertedKey;
    // The row goes to the end whatever order the statement asked for, and becomes the current one.
    FRows.push_back(FBuffer);
    MoveTo(RecordCount() - 1);
}

// The key the database gave a new row: the server says it when asked, SQLite keeps the last one.
QVariant TcbQuery::InsertedKey(const QString& statement, const QVariantList& values)
{
    // This runs the insert itself, so it must be called exactly once per row.
    if (EngineOf(FDatabase) == TEngine::SQLite)
        return RunStatement(FDatabase, statement, values).lastInsertId();
    QSqlQuery query = RunStatement(FDatabase, statement + QStringLiteral(" RETURNING ") + Quoted(FKeyColumn), values);
    return query.next() ? query.value(0) : QVariant();
}

void TcbQuery::Delete()
{
    RequireState(TState::Browse, "delete");
    RequireUpdatable();
    RequireRow();
    RunStatement(FDatabase, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(Quoted(FTable), Quoted(FKeyColumn)),
                 {KeyValue(FRows[FCurrent])});
    // The row leaves memory after the database. Deleting index 2 of 3 rows leaves 2, and MoveTo
    // then falls back to index 1; elsewhere the following row becomes current.
    FRows.erase(FRows.begin() + FCurrent);
    MoveTo(FCurrent);
}

QVariant TcbQuery::KeyValue(const TRow& row) const
{
    return row[FKeyIndex];
}

QString TcbQuery::Quoted(const QString& identifier) const
{
    const bool server = EngineOf(FDatabase) == TEngine::PostgreSQL;
    // A quoted name is case-sensitive on the server, where tables made with unquoted names are
    // stored in lower case, so Pupil must be sent as "pupil". SQLite ignores case even in quotes.
    return FDatabase.driver()->escapeIdentifier(server ? identifier.toLower() : identifier, QSqlDriver::FieldName);
}

TPersonValues PersonValuesOfRow(const TcbQuery& query)
{
    // Goes through Value, so an edit in progress supplies its unposted values, and asking for a
    // column the query lacks throws.
    return ReadPersonValues([&query](const TPersonColumn& column) { return query.Value(QLatin1String(column.Name)); });
}
