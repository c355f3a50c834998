/*
 * Holds the schema as SQL text and makes new databases from it. CreateTollanbyDatabase chooses
 * between a file and a server by the form of the location; either way the work runs on a
 * connection of its own, where FillDatabase makes the tables and the default users in one
 * transaction. Errors from that connection come back as text, which the two creators wrap in a
 * message for the user. The configuration columns are derived from TcbConfig::Fields, so
 * tblSettings follows that list.
 */
#include "cbSchema.h"

#include "cbConfig.h"
#include "cbEngine.h"
#include "cbQuery.h"
#include "cbTransaction.h"
#include "cbUsers.h"
#include "LibError.h"
#include "LibString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using K = TConfigColumnKind;

QString ColumnDefinition(const TConfigColumn& column)
{
    // Asked first so that a new database declares these columns with the same type an older
    // database gets when they are added: BLOGINENABLED is "bit" in both.
    const std::optional<QString> later = LaterConfigColumnType(QLatin1String(column.Name));
    if (later)
        return QLatin1String(column.Name) + QLatin1Char(' ') + *later;
    switch (column.Kind) {
    case K::Text: return QLatin1String(column.Name) + QStringLiteral(" TEXT COLLATE NOCASE");
    case K::YesNo: return QLatin1String(column.Name) + QStringLiteral(" bit");
    case K::Integer: return QLatin1String(column.Name) + QStringLiteral(" integer");
    case K::Picture: return QLatin1String(column.Name) + QStringLiteral(" BLOB");
    }
    return QString();
}

QStringList TableStatements(TEngine engine)
{
    const QString text50 = TextColumnType(50);
    // With NOT NULL and a default of 0, a row inserted without its flags still matches "Queued =
    // 0"; a NULL would match neither that nor "Queued <> 0".
    const QString yesNo = QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    QStringList details = {QStringLiteral("RecordNo INTEGER PRIMARY KEY AUTOINCREMENT")};
    // Makes Field1 to Field11, with State placed between Field6 and Field7.
    for (int i = 1; i <= 11; ++i) {
        details << QStringLiteral("Field%1 %2").arg(i).arg(text50);
        if (i == 6)
            details << QStringLiteral("State ") + TextColumnType(10);
    }
    details << QStringLiteral("DetailsMemo TEXT COLLATE NOCASE") << QStringLiteral("Concession ") + yesNo
            << QStringLiteral("ParentConsent ") + yesNo << QStringLiteral("PhotoConsent ") + yesNo
            << QStringLiteral("Queued ") + yesNo << QStringLiteral("DateOrdered ") + TextColumnType(20);

    // The settings row needs a key of its own so that it can be written back like any other row.
    QStringList settings = {QStringLiteral("SettingsID INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const TConfigColumn& column : ConfigColumns())
        settings << ColumnDefinition(column);

    // The order matters: tblUserType comes before tblUser, which refers to it, and the indexes
    // come last because they need Details. The plain CREATE TABLE statements fail on a table that
    // already exists.
    return QStringList{
               QStringLiteral("CREATE TABLE Details (%1)").arg(details.join(QStringLiteral(", "))),
               QStringLiteral("CREATE TABLE tblSettings (%1)").arg(settings.join(QStringLiteral(", "))),
               QStringLiteral("CREATE TABLE tblUserType (UserTypeID INTEGER PRIMARY KEY, Name %1)")
                   .arg(TextColumnType(40)),
               QStringLiteral("CREATE TABLE tblUser (UserID INTEGER PRIMARY KEY AUTOINCREMENT, Login %1, "
                              "UserTypeID INTEGER REFERENCES tblUserType (UserTypeID), Passwd VARCHAR(128), "
                              "LastLogin DATETIME)")
                   .arg(TextColumnType(40)),
               OrderJournalStatement(),
           } +
           IndexStatements(engine);
}

void FillDatabase(const QSqlDatabase& db, const QString& adminPassword, TPasswordCost cost)
{
    TcbTransaction transaction(db);
    MakeTables(db);
    const QString addType = QStringLiteral("INSERT INTO tblUserType (UserTypeID, Name) VALUES (?, ?)");
    // The user types go in before the users, whose UserTypeID refers to them. No row is added to
    // tblSettings here.
    RunStatement(db, addType, {AdministratorType, QStringLiteral("Administrator")});
    RunStatement(db, addType, {UserType, QStringLiteral("User")});
    const QString addUser = QStringLiteral("INSERT INTO tblUser (Login, UserTypeID, Passwd) VALUES (?, ?, ?)");
    RunStatement(db, addUser, {QStringLiteral("admin"), AdministratorType, HashPassword(adminPassword, cost)});
    // The empty password is hashed as well, so Passwd holds the same kind of value in both rows.
    RunStatement(db, addUser, {QStringLiteral("user"), UserType, HashPassword(QString(), cost)});
    transaction.Commit();
}

} // namespace

void MakeTables(const QSqlDatabase& db)
{
    // Case-insensitive text on a server: a trusted extension, so the database's owner may add it.
    if (EngineOf(db) == TEngine::PostgreSQL)
        RunStatement(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    for (const QString& statement : TableStatements(EngineOf(db)))
        RunStatement(db, statement);
}

const std::vector<TConfigColumn>& ConfigColumns()
{
    static const std::vector<TConfigColumn> columns = [] {
        std::vector<TConfigColumn> result;
        for (const TcbConfig::TField& field : TcbConfig::Fields()) {
            // Indexed by the alternative that Member holds, so this order must match the order of
            // the alternatives in TcbConfig: index 1 gives YesNo.
            constexpr K kinds[] = {K::Text, K::YesNo, K::Integer};
            result.push_back({field.Column, kinds[field.Member.index()]});
        }
        // The logo is not among the configuration's fields, so it is appended here and comes last
        // in load and save order.
        result.push_back({TcbConfig::SiteLogoColumn, K::Picture});
        return result;
    }();
    return columns;
}

QStringList TollanbyTables()
{
    // The order journal is not listed although new databases get it; its statement has IF NOT
    // EXISTS and can be run on a database that lacks the table.
    return {QStringLiteral("Details"), QStringLiteral("tblSettings"), QStringLiteral("tblUser"),
            QStringLiteral("tblUserType")};
}

QStringList IndexStatements(TEngine engine)
{
    // The record list sorts and searches on any of these, at each keystroke.
    QStringList statements = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsName ON Details (Field2, Field3)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsState ON Details (State)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsQueued ON Details (Queued)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsDateOrdered ON Details (DateOrdered)"),
    };
    // Field2 is left out because DetailsName starts with it and so serves lookups by surname
    // alone.
    for (const int field : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11})
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS DetailsField%1 ON Details (Field%1)").arg(field);
    // The server sorts by a folded key (blanks first, as SQLite does), which the indexes above cannot give in order.
    if (engine == TEngine::PostgreSQL)
        statements << QStringLiteral(
                          "CREATE INDEX IF NOT EXISTS DetailsSortName ON Details (%1 NULLS FIRST, %2 NULLS FIRST)")
                          .arg(FoldedSortKey(QStringLiteral("Field2")), FoldedSortKey(QStringLiteral("Field3")));
    return statements;
}

QString OrderJournalStatement()
{
    // RecordNo as the key allows one journal row for a record at a time.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS tblOrderJournal (RecordNo INTEGER NOT NULL PRIMARY KEY, "
                          "Transport INTEGER NOT NULL, Destination TEXT, StartOffset BIGINT, OrderLine TEXT, "
                          "OrderDate VARCHAR(20))");
}

QString TextColumnType(int width)
{
    // A width of 50 gives "Varchar(50) COLLATE NOCASE". SQLite does not enforce the width, and its
    // NOCASE folds ASCII letters only.
    return QStringLiteral("Varchar(%1) COLLATE NOCASE").arg(width);
}

std::optional<QString> LaterConfigColumnType(const QString& columnName)
{
    // ColumnDefinition consults this table too, so changing a type here also changes what new
    // databases declare.
    static const std::vector<std::pair<QString, QString>> later = {
        {QStringLiteral("ISMTPPORT"), QStringLiteral("integer")},
        {QStringLiteral("BSMTPTLS"), QStringLiteral("bit")},
        {QStringLiteral("BCUSTOM3ENABLED"), QStringLiteral("bit")},
        {QStringLiteral("BCUSTOM3REQUIRED"), QStringLiteral("bit")},
        {QStringLiteral("SCUSTOM3CAPTION"), TextColumnType(20)},
        {QStringLiteral("BLOGINENABLED"), QStringLiteral("bit")},
        {QStringLiteral("SLOGINFIELD"), TextColumnType(20)},
    };
    for (const auto& [name, type] : later) {
        if (SameName(name, columnName))
            return type;
    }
    return std::nullopt;
}

namespace {

void CreateFileDatabase(const QString& path, const QString& adminPassword, TPasswordCost cost)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Returns the exception instead of throwing it, so that each throw stays visible where it
    // happens.
    const auto failure = [&shown](const QString& reason) {
        return ETollanbyError(QStringLiteral("The database \"%1\" could not be created (%2).").arg(shown, reason));
    };
    // This must come before the connection is opened: SQLite would open an existing file, and the
    // clean-up below would then delete it.
    if (QFileInfo::exists(path))
        throw failure(QStringLiteral("a file of that name already exists; choose another name"));
    // SQLite creates a missing file but not a missing folder, so this is reported with a reason of
    // its own.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw failure(QStringLiteral("its folder does not exist"));
    const QString error = OnOwnConnection(QStringLiteral("QSQLITE"), [&](QSqlDatabase& db) {
        db.setDatabaseName(path);
        if (!db.open())
            throw ETollanbyError(db.lastError().text());
        FillDatabase(db, adminPassword, cost);
    });
    if (!error.isEmpty()) {
        // Removes the half-made file, which would otherwise make a second try with the same name
        // fail the check for an existing file. It runs after the connection's work has ended, as
        // Windows does not delete a file that is held open.
        QFile::remove(path);
        throw failure(error);
    }
}

// The database itself is the server administrator's to make; the program makes its tables in it.
void CreateServerDatabase(const QString& location, const QString& adminPassword, TPasswordCost cost)
{
    const TServerAddress address = ParseServerAddress(location);
    const QString error = OnOwnConnection(QStringLiteral("QPSQL"), [&](QSqlDatabase& db) {
        OpenServerConnection(db, address);
        // PostgreSQL folds unquoted names to lower case, so the table made as Details is listed as
        // "details". Checking before FillDatabase gives the user a clear reason instead of a
        // failed CREATE TABLE.
        if (db.tables().contains(QStringLiteral("details"), Qt::CaseInsensitive))
            throw ETollanbyError(QStringLiteral("it already holds Tollanby's tables"));
        FillDatabase(db, adminPassword, cost);
    });
    // Nothing is removed here, unlike for a file: the database existed before, and the tables are
    // made inside FillDatabase's transaction.
    if (!error.isEmpty())
        throw ETollanbyError(QStringLiteral("The database \"%1\" could not be set up (%2).").arg(location, error));
}

} // namespace

void CreateTollanbyDatabase(const QString& location, const QString& adminPassword, TPasswordCost cost)
{
    if (IsServerAddress(location))
        CreateServerDatabase(location, adminPassword, cost);
    else
        CreateFileDatabase(location, adminPassword, cost);
}
