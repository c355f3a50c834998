#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The database engines the records can live in: an SQLite file on this machine, or a PostgreSQL server that several
// workstations share.
enum class TEngine { SQLite, PostgreSQL };

TEngine EngineOf(const QSqlDatabase& database);

// The SQLite connection under a file database's driver, for what Qt's SQL does not reach (functions, collations,
// reading many rows at once). Throws ETollanbyError when the driver gives none.
struct sqlite3;
sqlite3* SqliteHandle(const QSqlDatabase& database);
// The driver's own handle of the connection when it is of that type ("sqlite3*"), or null.
void* DriverHandle(const QSqlDatabase& database, const char* typeName);

// The program's SQL is written once, in the Jet dialect it has always spoken; this is where it becomes the engine's
// own: "DELETE * FROM", case-insensitive text columns and comparisons, LIKE without an escape character, and the
// column types of the schema.
QString ForEngine(TEngine engine, const QString& statement);

// The server's sort key of a text column, as SQLite's TOLLANBY_NOCASE collation sorts: the lower-case text, by code
// point. The name index is made of the same expression, so that it serves the list's order.
QString FoldedSortKey(const QString& column);

// A condition that the column holds exactly the text bound to the next "?", letter case included, or that both are
// null.
QString SameTextAs(TEngine engine, const QString& column);

// A value as the engine binds it: yes/no columns are integers on every engine, so a bool binds as 1 or 0.
QVariant BindableValue(TEngine engine, const QVariant& value);

// A PostgreSQL database named in the place of a database file:
// "postgresql://[user@][host][:port]/database", with "?host=/folder" for the server's Unix socket folder. The
// password never appears there: libpq reads it from the user's ~/.pgpass, or the program asks for it.
struct TServerAddress
{
    QString Host;
    int Port = -1;
    QString Database;
    QString User;
    // libpq's sslmode ("?sslmode=verify-full", say); empty: as EffectiveSslMode decides.
    QString SslMode;
};

bool IsServerAddress(const QString& location);
// Throws ETollanbyError, saying what is wrong and the form expected, for an address that is not usable.
TServerAddress ParseServerAddress(const QString& location);

// A server reached at this host (a comma-separated list: each of them; none: $PGHOST's, given here) is on this
// machine: no host at all (libpq's own socket), a socket folder, localhost or a loopback address.
bool IsOnThisMachine(const QString& host, const QString& environmentHost);
// The sslmode a connection asks libpq for: the address's own; none when $PGSSLMODE is set (given here), since libpq
// reads it then; none for a server on this machine; otherwise "require", so that records never cross a network in
// clear text unless the address says so.
QString EffectiveSslMode(const TServerAddress& address, const QString& environmentSslMode,
                         const QString& environmentHost);

// Points a QPSQL connection at the address (its password aside).
void SetServerAddress(QSqlDatabase& database, const TServerAddress& address);
// Opens a QPSQL connection on the address, the password coming from ~/.pgpass (or $PGPASSWORD) only, with the
// program's session settings. Throws ETollanbyError.
void OpenServerConnection(QSqlDatabase& database, const TServerAddress& address);
// Runs the work on a connection of its own (driver "QSQLITE" or "QPSQL"), closed and removed afterwards; the error
// message the work threw (ETollanbyError), or empty.
QString OnOwnConnection(const QString& driver, const std::function<void(QSqlDatabase&)>& work);
// The server refused the connection for want of the right password.
bool NeedsPassword(const QSqlDatabase& database);
// Why a connection could not be made, in a line, without libpq's decorations.
QString ConnectionFailure(const QSqlDatabase& database);
// The open server connection goes over TCP without TLS.
bool IsUnencryptedServerConnection(const QSqlDatabase& database);

// What the login of a server connection may do with each of the tables named: the ones it may not read (the schema's
// use included) and the ones it may not change. A table that is not there is in neither.
struct TTableRights
{
    QString Login;
    QStringList Present;
    QStringList Unreadable;
    QStringList Unwritable;
};
TTableRights ServerTableRights(const QSqlDatabase& database, const QStringList& tables);
// How the tables' owner gives a login the rights it lacks, for a message.
QString HowToGrant(const QString& login);

// A server connection that was lost (the server restarted, the network dropped) is opened again by the next statement
// on it, with the reopener its owner set. Not while a transaction or the order run's lock is held on it, since the
// lost session took those with it: the work in hand fails, and the next piece of work reconnects.
void SetReopener(const QSqlDatabase& database, std::function<void()> reopen);
void ReopenIfLost(const QSqlDatabase& database);
// A statement found the connection lost; the driver may not know it yet.
void MarkLost(const QSqlDatabase& database);
// Counts the reconnections of a connection: what was prepared on an earlier session is gone.
int SessionNumber(const QSqlDatabase& database);
class TSessionHold
{
public:
    explicit TSessionHold(const QSqlDatabase& database);
    ~TSessionHold();
    TSessionHold(const TSessionHold&) = delete;
    TSessionHold& operator=(const TSessionHold&) = delete;

private:
    QString FConnection;
};
// How long a statement waits for another workstation's lock, on either engine, unless told otherwise.
constexpr int kDefaultLockWaitMs = 5000;
// Settings every server connection of the program uses: how long a statement waits for another workstation's lock.
void PrepareServerSession(const QSqlDatabase& database, int lockTimeoutMs);

// On a server database whose character type folds letter case for A to Z only (a database made with the C locale),
// what that means for the records and how to mend it; nothing elsewhere.
std::optional<QString> CaseFoldingShortfall(const QSqlDatabase& database);
