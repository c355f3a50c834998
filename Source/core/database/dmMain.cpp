#include "dmMain.h"

#include "cbEngine.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "interfaces/cbPrompt.h"
#include "person/cbPerson.h"
#include "LibClock.h"
#include "LibError.h"
#include "LibFileModes.h"
#include "LibLog.h"
#include "LibString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

QString NewConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("dbcMain-%1").arg(++counter);
}

// SQLite has no Now(): it answers with the program's clock, as text SQLite's date functions understand.
void SqlNow(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* clock = static_cast<const TcbClock*>(sqlite3_user_data(context));
    const QByteArray now = clock->Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    sqlite3_result_text(context, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

// Most names are plain ASCII: those are compared byte by byte, letters folded, the rest through Unicode case folding. A
// difference met before any other byte decides as the folded comparison would: up to there both are the same ASCII.
int CompareFolded(void*, int length1, const void* text1, int length2, const void* text2)
{
    const auto* a = static_cast<const unsigned char*>(text1);
    const auto* b = static_cast<const unsigned char*>(text2);
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const int common = std::min(length1, length2);
    for (int i = 0; i < common; ++i) {
        if ((a[i] | b[i]) >= 0x80) {
            // By code point, as the server and the list's sort keys order the folded names.
            const auto folded = [](const unsigned char* text, int length) {
                return FoldCase(QString::fromUtf8(reinterpret_cast<const char*>(text), length)).toUtf8();
            };
            return folded(a, length1).compare(folded(b, length2));
        }
        const int difference = fold(a[i]) - fold(b[i]);
        if (difference != 0)
            return difference;
    }
    // One is the other's beginning: the longer one's rest decides nothing but its length.
    return length1 - length2;
}

QString TextOf(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

// tollanby_like(value, pattern): LIKE with Unicode case folding.
void SqlLike(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, LikeMatches(TextOf(arguments[0]), TextOf(arguments[1])));
}

// tollanby_fold(value): the value with its letter case folded, as the collation compares it.
void SqlFold(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray folded = FoldCase(TextOf(arguments[0])).toUtf8();
    sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// The server's session lock: freed by the server when the connection ends.
class TServerRunLock : public TOrderRunLock
{
public:
    explicit TServerRunLock(const QSqlDatabase& database) : FDatabase(database) {}
    ~TServerRunLock() override
    {
        try {
            RunStatement(FDatabase, QStringLiteral("SELECT pg_advisory_unlock(?)"), {kOrderRunKey});
        } catch (const ETollanbyError&) {
            // A lost connection has freed it already.
        }
    }
    static constexpr qint64 kOrderRunKey = 0x546F6C6C4F524452; // "TollORDR"

private:
    QSqlDatabase FDatabase;
    // The lock goes with a lost session: the run in hand must fail rather than carry on, unlocked, on a new one.
    TSessionHold FHold{FDatabase};
};

// A lock file beside the database file (flock, not the POSIX locks SQLite takes on the database): freed by the system when the process ends.
class TFileRunLock : public TOrderRunLock
{
public:
    explicit TFileRunLock(int descriptor) : FDescriptor(descriptor) {}
    ~TFileRunLock() override { ::close(FDescriptor); }

private:
    int FDescriptor;
};

} // namespace

std::unique_ptr<TOrderRunLock> Tdm::TryLockOrderRun()
{
    if (EngineOf(dbcMain()) == TEngine::PostgreSQL) {
        QSqlQuery taken =
            RunStatement(dbcMain(), QStringLiteral("SELECT pg_try_advisory_lock(?)"), {TServerRunLock::kOrderRunKey});
        if (!taken.next() || !taken.value(0).toBool())
            return nullptr;
        return std::make_unique<TServerRunLock>(dbcMain());
    }
    // Hidden, and kept: removing a lock file races with the next run that opens it. Beside the file itself, not the
    // name it was reached by: a link or another mount's path must find the same lock.
    const QFileInfo named(FSettings.DatabaseFile());
    const QFileInfo database(named.canonicalFilePath().isEmpty() ? named.absoluteFilePath()
                                                                 : named.canonicalFilePath());
    const QString path =
        database.absolutePath() + QStringLiteral("/.") + database.fileName() + QStringLiteral(".orders.lock");
    // Made with its folder's mode: the other office accounts of a shared folder must be able to open it as well.
    MakeNewFile(path);
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw ETollanbyError(QStringLiteral("The lock file \"%1\" could not be made (%2).\rPlease check that the "
                                            "database folder can be written.")
                                 .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno))));
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<TFileRunLock>(descriptor);
}

Tdm::Tdm(TcbSettings& settings, TcbPrompt& prompt, const TcbClock& clock, int busyTimeoutMs)
    : FSettings(settings), FPrompt(prompt), FClock(clock), FBusyTimeoutMs(busyTimeoutMs),
      FConnectionName(NewConnectionName())
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
}

Tdm::~Tdm()
{
    CloseDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
}

QSqlDatabase Tdm::dbcMain() const
{
    return QSqlDatabase::database(FConnectionName, false);
}

bool Tdm::ConnectDatabase()
{
    bool force = false;
    while (FSettings.LocateDatabase(force)) {
        if (OpenDatabase())
            return true;
        force = true;
    }
    return false;
}

bool Tdm::OpenDatabase()
{
    const QString shown = QDir::toNativeSeparators(FSettings.DatabaseFile());
    for (;;) {
        try {
            Connect();
            break;
        } catch (const EDatabaseError& error) {
            CloseDatabase();
            if (error.Kind() == EDatabaseError::TKind::Locked) {
                const QString question =
                    QStringLiteral("The database \"%1\" is locked by another program, so it cannot "
                                   "be opened now.\rTry again?")
                        .arg(shown);
                if (FPrompt.Message(TMessageKind::Warning, QString(), question, TButtons::YesNo) == TAnswer::Yes)
                    continue;
                return false;
            }
            FPrompt.ShowError(QStringLiteral("The database \"%1\" cannot be used.\r%2").arg(shown, error.Message()));
            return false;
        } catch (const ETollanbyError& error) {
            CloseDatabase();
            FPrompt.ShowError(QStringLiteral("An error occurred connecting to the database (%1)").arg(error.Message()));
            return false;
        }
    }
    UpgradeSchema();
    return true;
}

void Tdm::Connect()
{
    CloseDatabase();
    FUnencrypted = false;
    const QString location = FSettings.DatabaseFile();
    const bool server = IsServerAddress(location);
    UseDriver(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"));
    if (server) {
        ConnectServer(ParseServerAddress(location));
        SetReopener(dbcMain(), [this] { ReopenServer(); });
    } else {
        ConnectFile(location);
    }
    SetLogFile(FSettings.DatabaseDir() + QStringLiteral("tollanby.log"));
    CheckIsTollanbyDatabase();
    if (!server) {
        RegisterFunctions();
        // Savepoints keep their journals in memory: on disk each costs a write for every page a row touches.
        RunStatement(dbcMain(), QStringLiteral("PRAGMA temp_store = MEMORY"));
    }
    CheckWritable();
}

void Tdm::UseDriver(const QString& driver)
{
    if (dbcMain().driverName() == driver)
        return;
    QSqlDatabase::removeDatabase(FConnectionName);
    QSqlDatabase::addDatabase(driver, FConnectionName);
}

void Tdm::ConnectFile(const QString& path)
{
    QSqlDatabase db = dbcMain();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(FBusyTimeoutMs));
    // SQLite would make an empty file for a missing name.
    if (!QFileInfo(path).isFile())
        throw ETollanbyError(QStringLiteral("The file \"%1\" does not exist").arg(QDir::toNativeSeparators(path)));
    if (!db.open())
        throw ETollanbyError(db.lastError().text());
}

// The password comes from ~/.pgpass when libpq finds one there; otherwise the user types it, and it is kept in memory
// only, for reconnecting.
void Tdm::ConnectServer(const TServerAddress& address)
{
    QSqlDatabase db = dbcMain();
    SetServerAddress(db, address);
    db.setPassword(FServerPassword);
    while (!db.open()) {
        if (!NeedsPassword(db))
            throw ETollanbyError(ConnectionFailure(db));
        const QString who = address.User.isEmpty() ? QStringLiteral("your login") : address.User;
        const QString question =
            (FServerPassword.isEmpty() ? QStringLiteral("The database server asks for the password of %1.")
                                       : QStringLiteral("The database server did not accept the password of %1."))
                .arg(who);
        const std::optional<QString> password =
            FPrompt.InputText(QStringLiteral("Database Password"), question, QString(), true);
        if (!password)
            throw ETollanbyError(QStringLiteral("no password was given for %1").arg(who));
        FServerPassword = *password;
        db.setPassword(FServerPassword);
    }
    PrepareServerSession(db, FBusyTimeoutMs);
    FUnencrypted = IsUnencryptedServerConnection(db);
}

// The same address, login and password; the password is asked again only when the server no longer takes it.
void Tdm::ReopenServer()
{
    QSqlDatabase db = dbcMain();
    db.close();
    try {
        ConnectServer(ParseServerAddress(FSettings.DatabaseFile()));
    } catch (const ETollanbyError& error) {
        throw EDatabaseError(EDatabaseError::TKind::CannotOpen,
                             QStringLiteral("The connection to the database server was lost and could not be made "
                                            "again (%1), so this was not done.\rPlease check the network and that "
                                            "the server is running, then try again.")
                                 .arg(error.Message()));
    }
}

void Tdm::CloseDatabase()
{
    QSqlDatabase db = dbcMain();
    SetReopener(db, {});
    if (db.isOpen())
        db.close();
}

void Tdm::CheckIsTollanbyDatabase()
{
    const ETollanbyError notOurs(
        QStringLiteral("\"%1\" is not a Tollanby database").arg(QDir::toNativeSeparators(FSettings.DatabaseFile())));
    if (EngineOf(dbcMain()) == TEngine::PostgreSQL) {
        const TTableRights rights = ServerTableRights(dbcMain(), TollanbyTables());
        if (rights.Present.size() < TollanbyTables().size())
            throw notOurs;
        if (!rights.Unreadable.isEmpty())
            throw EDatabaseError(
                EDatabaseError::TKind::Other,
                QStringLiteral("The login \"%1\" has no rights to the records on this server: it may "
                               "not read %2.\r%3 With --read-only it may read them, and change nothing.")
                    .arg(rights.Login, rights.Unreadable.join(QStringLiteral(", ")), HowToGrant(rights.Login)));
        return;
    }
    // Read here rather than through the driver's table list, so that a lock is told from a wrong file.
    QStringList tables;
    try {
        QSqlQuery query =
            RunStatement(dbcMain(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (query.next())
            tables << query.value(0).toString();
    } catch (const EDatabaseError& error) {
        if (error.Kind() == EDatabaseError::TKind::Locked)
            throw;
        throw notOurs;
    }
    for (const QString& required : TollanbyTables()) {
        if (!tables.contains(required, Qt::CaseInsensitive))
            throw notOurs;
    }
}

void Tdm::RegisterFunctions()
{
    sqlite3* connection = SqliteHandle(dbcMain());
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (const int result :
         {sqlite3_create_function_v2(connection, "Now", 0, SQLITE_UTF8, const_cast<TcbClock*>(&FClock), SqlNow, nullptr,
                                     nullptr, nullptr),
          sqlite3_create_function_v2(connection, "tollanby_like", 2, flags, nullptr, SqlLike, nullptr, nullptr,
                                     nullptr),
          sqlite3_create_function_v2(connection, "tollanby_fold", 1, flags, nullptr, SqlFold, nullptr, nullptr,
                                     nullptr),
          sqlite3_create_collation_v2(connection, "TOLLANBY_NOCASE", SQLITE_UTF8, nullptr, CompareFolded, nullptr)}) {
        if (result != SQLITE_OK)
            throw ETollanbyError(QStringLiteral("The program's SQL functions could not be registered (%1)")
                                     .arg(QString::fromUtf8(sqlite3_errstr(result))));
    }
}

void Tdm::CheckWritable()
{
    if (EngineOf(dbcMain()) == TEngine::PostgreSQL)
        CheckServerWritable();
    else
        CheckFileWritable();
}

void Tdm::CheckServerWritable()
{
    const TTableRights rights = ServerTableRights(dbcMain(), TollanbyTables());
    QSqlQuery readOnly = RunStatement(dbcMain(), QStringLiteral("SELECT current_setting('transaction_read_only')"));
    if (!rights.Unwritable.isEmpty() || !readOnly.next() || readOnly.value(0).toString() != QLatin1String("off"))
        throw EDatabaseError(EDatabaseError::TKind::ReadOnly,
                             QStringLiteral("This login may only read the records on the database server.\r%1\rOr "
                                            "choose another database.")
                                 .arg(HowToGrant(rights.Login)));
}

// Writes nothing, but goes as far as a write would: the write lock, and the journal in the database's folder.
void Tdm::CheckFileWritable()
{
    sqlite3* connection = SqliteHandle(dbcMain());
    if (sqlite3_db_readonly(connection, "main") == 1)
        throw EDatabaseError(EDatabaseError::TKind::ReadOnly,
                             QStringLiteral("The database file is read-only.\rPlease ask for write access to it, or "
                                            "choose another database."));
    ExecuteSQL(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        QSqlQuery version = RunStatement(dbcMain(), QStringLiteral("PRAGMA user_version"));
        const int current = version.next() ? version.value(0).toInt() : 0;
        version.finish();
        ExecuteSQL(QStringLiteral("PRAGMA user_version = %1").arg(current));
    } catch (...) {
        try {
            ExecuteSQL(QStringLiteral("ROLLBACK"));
        } catch (const ETollanbyError&) {
            // The failure that brought us here is the one to tell.
        }
        throw;
    }
    ExecuteSQL(QStringLiteral("ROLLBACK"));
}

QStringList Tdm::MissingIndexStatements()
{
    QStringList statements = IndexStatements(EngineOf(dbcMain()));
    if (EngineOf(dbcMain()) != TEngine::PostgreSQL)
        return statements;
    // The server locks the table for CREATE INDEX IF NOT EXISTS even when the index is there, so that a clerk's
    // open transaction would hold up every start: only the missing ones are made.
    QSqlQuery existing =
        RunStatement(dbcMain(), QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"));
    QStringList names;
    while (existing.next())
        names << existing.value(0).toString().toLower();
    static const QRegularExpression indexName(QStringLiteral("IF NOT EXISTS (\\w+) ON"));
    statements.removeIf([&names](const QString& statement) {
        return names.contains(indexName.match(statement).captured(1).toLower());
    });
    return statements;
}

void Tdm::UpgradeSchema()
{
    // On a server only the tables' owner may add to them: the other logins leave it to the owner's next start
    // rather than fill the log with refusals at each of theirs.
    if (EngineOf(dbcMain()) == TEngine::PostgreSQL && !OwnsTables())
        return;
    try {
        ExecuteSQL(QStringLiteral("Select field11 from details"));
    } catch (const ETollanbyError&) {
        ExecuteSQL(QStringLiteral("Alter table details add Field11 ") +
                   TextColumnType(FindPersonColumn(QStringLiteral("Field11"))->Width));
    }
    for (const char* column : {"Workstation", "OrderFile"}) {
        try {
            ExecuteSQL(QStringLiteral("SELECT %1 FROM tblOrderJournal WHERE 1 = 0").arg(QLatin1String(column)));
        } catch (const ETollanbyError&) {
            try {
                ExecuteSQL(QStringLiteral("ALTER TABLE tblOrderJournal ADD %1 TEXT").arg(QLatin1String(column)));
            } catch (const ETollanbyError&) {
            }
        }
    }
    // A database that cannot take what later versions add (read-only, say) still opens: without the indexes the
    // list is slower, without the order journal the card order run refuses to start.
    for (const QString& statement : QStringList{OrderJournalStatement()} + MissingIndexStatements()) {
        try {
            ExecuteSQL(statement);
        } catch (const ETollanbyError&) {
        }
    }
}

bool Tdm::OwnsTables()
{
    QSqlQuery owner = RunStatement(dbcMain(), QStringLiteral("SELECT pg_has_role(tableowner, 'MEMBER') FROM pg_tables "
                                                             "WHERE schemaname = current_schema() AND tablename = "
                                                             "'details'"));
    return owner.next() && owner.value(0).toBool();
}

std::unique_ptr<TcbQuery> Tdm::CreateQuery(const QString& statement, bool open, const QVariantList& parameters)
{
    auto query = std::make_unique<TcbQuery>(dbcMain());
    query->SetSQL(statement);
    query->SetParameters(parameters);
    if (open && !statement.isEmpty())
        query->Open();
    return query;
}

void Tdm::FreeQuery(std::unique_ptr<TcbQuery>& query)
{
    if (!query)
        return;
    query->Close();
    query.reset();
}

void Tdm::OpenQuery(TcbQuery& query, const QString& statement, const QVariantList& parameters)
{
    query.SetSQL(statement);
    query.SetParameters(parameters);
    query.Open();
}

void Tdm::ExecuteSQL(const QString& statement, const QVariantList& parameters)
{
    if (EngineOf(dbcMain()) == TEngine::SQLite || !statement.contains(QLatin1String("Now()"), Qt::CaseInsensitive)) {
        RunStatement(dbcMain(), statement, parameters);
        return;
    }
    // The server's now() is its own clock; Now() is the program's, as SQLite's is. The text is ours, not outside input.
    const QString now =
        QStringLiteral("TIMESTAMP '%1'").arg(FClock.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    RunStatement(dbcMain(), QString(statement).replace(QLatin1String("Now()"), now, Qt::CaseInsensitive), parameters);
}

bool Tdm::AddDBField(const QString& columnName)
{
    const std::optional<QString> type = LaterConfigColumnType(columnName);
    if (!type)
        return false;
    ExecuteSQL(QStringLiteral("ALTER TABLE tblSettings ADD ") + columnName + QLatin1Char(' ') + *type);
    return true;
}
