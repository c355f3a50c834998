/*
 * Makes a new database, either as an SQLite file or as tables in an existing PostgreSQL database.
 * CreateTollanbyDatabase chooses by the form of the location, and both ways open a connection of
 * their own and end in FillDatabase, which makes the tables and the first rows in one transaction.
 * MakeTables also serves the migration, which brings its own rows. The columns of the
 * configuration table are derived from TcbConfig::Fields through ConfigColumns, so the table
 * follows the list of fields.
 */
#include "cbNewDatabase.h"

#include "config/cbConfig.h"
#include "database/cbEngine.h"
#include "database/cbQuery.h"
#include "database/cbSchema.h"
#include "database/cbTransaction.h"
#include "users/cbUsers.h"
#include "LibError.h"
#include "LibFileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <cerrno>
#include <cstring>

namespace {

using K = TConfigColumnKind;

QString ColumnDefinition(const TConfigColumn& column)
{
    // A type found here wins over the column's kind; the switch below serves the remaining
    // columns.
    const std::optional<QString> later = LaterConfigColumnType(QLatin1String(column.Name));
    if (later)
        return QLatin1String(column.Name) + QLatin1Char(' ') + *later;
    // The types are in SQLite's spelling for both engines, as MakeTables hands the same text to
    // RunStatement for a server. Without a default branch the compiler can warn when a new kind
    // has no type yet.
    switch (column.Kind) {
    case K::Text: return QLatin1String(column.Name) + QStringLiteral(" TEXT COLLATE NOCASE");
    case K::YesNo: return QLatin1String(column.Name) + QStringLiteral(" bit");
    case K::Integer: return QLatin1String(column.Name) + QStringLiteral(" integer");
    case K::Picture: return QLatin1String(column.Name) + QStringLiteral(" BLOB");
    }
    return QString();
}

QString SettingsTableStatement()
{
    // The settings row needs a key of its own so that it can be written back like any other row.
    QStringList columns = {QStringLiteral("SettingsID INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const TConfigColumn& column : ConfigColumns())
        columns << ColumnDefinition(column);
    return QStringLiteral("CREATE TABLE tblSettings (%1)").arg(columns.join(QStringLiteral(", ")));
}

void FillDatabase(const QSqlDatabase& db, const QString& adminPassword, TPasswordCost cost)
{
    // Tables and first rows are committed together, so a failure halfway does not leave a database
    // without users. The user types go in before the users, whose rows name them by UserTypeID.
    TcbTransaction transaction(db);
    MakeTables(db);
    const QString addType = QStringLiteral("INSERT INTO tblUserType (UserTypeID, Name) VALUES (?, ?)");
    RunStatement(db, addType, {AdministratorType, QStringLiteral("Administrator")});
    RunStatement(db, addType, {UserType, QStringLiteral("User")});
    const QString addUser = QStringLiteral("INSERT INTO tblUser (Login, UserTypeID, Passwd) VALUES (?, ?, ?)");
    RunStatement(db, addUser, {QStringLiteral("admin"), AdministratorType, HashPassword(adminPassword, cost)});
    // The empty password goes through HashPassword like the administrator's, with the same cost.
    RunStatement(db, addUser, {QStringLiteral("user"), UserType, HashPassword(QString(), cost)});
    transaction.Commit();
}

} // namespace

void MakeTables(const QSqlDatabase& db)
{
    // Case-insensitive text on a server: a trusted extension, so the database's owner may add it.
    if (EngineOf(db) == TEngine::PostgreSQL)
        RunStatement(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    // Tables come before the indexes, because an index can be made only on a table that exists.
    const QStringList statements = QStringList{DetailsTableStatement(), SettingsTableStatement()} +
                                   UserTableStatements() + QStringList{OrderJournalStatement()} +
                                   IndexStatements(EngineOf(db));
    for (const QString& statement : statements)
        RunStatement(db, statement);
}

const std::vector<TConfigColumn>& ConfigColumns()
{
    // Built once, on the first call; the reference handed out stays valid while the program runs.
    static const std::vector<TConfigColumn> columns = [] {
        std::vector<TConfigColumn> result;
        for (const TcbConfig::TField& field : TcbConfig::Fields()) {
            // The position of the field's alternative in Member picks the kind: 0 is text, 1 yes
            // or no, 2 a whole number. The order must match that of the alternatives, and a
            // further alternative needs an entry here, or the index would run past the array.
            constexpr K kinds[] = {K::Text, K::YesNo, K::Integer};
            result.push_back({field.Column, kinds[field.Member.index()]});
        }
        // The logo is not taken from Fields, so it is added by hand, as the last column.
        result.push_back({TcbConfig::SiteLogoColumn, K::Picture});
        return result;
    }();
    return columns;
}

namespace {

void CreateFileDatabase(const QString& path, const QString& adminPassword, TPasswordCost cost)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Returns the error instead of throwing it, so that each place of failure shows its own throw.
    const auto failure = [&shown](const QString& reason) {
        return ETollanbyError(QStringLiteral("The database \"%1\" could not be created (%2).").arg(shown, reason));
    };
    if (QFileInfo::exists(path))
        throw failure(QStringLiteral("a file of that name already exists; choose another name"));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw failure(QStringLiteral("its folder does not exist"));
    // SQLite would make it with the umask's mode; its journals copy the database's.
    if (!MakeNewFile(path))
        throw failure(QString::fromLocal8Bit(std::strerror(errno)));
    // SQLite takes the empty file just made for a new database.
    const QString error = OnOwnConnection(QStringLiteral("QSQLITE"), [&](QSqlDatabase& db) {
        db.setDatabaseName(path);
        if (!db.open())
            throw ETollanbyError(db.lastError().text());
        FillDatabase(db, adminPassword, cost);
    });
    // Past MakeNewFile the file is this call's own, so it may be removed, and a second try is not
    // refused because of a leftover. The earlier refusals throw before this point and leave an
    // existing file alone.
    if (!error.isEmpty()) {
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
        // One table is enough to tell; the name is in lower case because the server folds unquoted
        // names.
        if (db.tables().contains(QStringLiteral("details"), Qt::CaseInsensitive))
            throw ETollanbyError(QStringLiteral("it already holds Tollanby's tables"));
        FillDatabase(db, adminPassword, cost);
    });
    if (!error.isEmpty())
        throw ETollanbyError(QStringLiteral("The database \"%1\" could not be set up (%2).").arg(location, error));
}

} // namespace

void CreateTollanbyDatabase(const QString& location, const QString& adminPassword, TPasswordCost cost)
{
    // Whatever is not a server address is taken as a file path.
    if (IsServerAddress(location))
        CreateServerDatabase(location, adminPassword, cost);
    else
        CreateFileDatabase(location, adminPassword, cost);
}
