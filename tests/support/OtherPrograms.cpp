/*
 * Plays other programs using the same database, each over a connection of its own. THoldingProgram
 * opens a transaction in its constructor and keeps its lock until Release rolls it back.
 * TThirdProgram reads on a separate thread, and its constructor waits for that thread's first
 * result. Stop sets a flag and joins the thread, after which the counters no longer change.
 */
#include "OtherPrograms.h"

#include "database/cbEngine.h"
#include "LibError.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <stdexcept>

namespace {

QString NewConnectionName()
{
    // Qt replaces a connection whose name is added again, so names must differ; the counter is
    // atomic because reader threads take names too.
    static std::atomic<int> counter{0};
    return QStringLiteral("other-program-%1").arg(++counter);
}

// A connection of its own to the database, as another program has one; SQLite's does not wait for locks.
QSqlDatabase Connect(const QString& connection, const QString& location)
{
    const bool server = IsServerAddress(location);
    QSqlDatabase db =
        QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection);
    if (server) {
        OpenServerConnection(db, ParseServerAddress(location));
    } else {
        db.setDatabaseName(location);
        // With no busy timeout a locked file refuses a statement at once, which is what lets
        // TThirdProgram count refusals.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    return db;
}

void Exec(QSqlQuery& query, const QString& statement)
{
    if (!query.exec(statement))
        throw std::runtime_error((statement + QStringLiteral(": ") + query.lastError().text()).toStdString());
}

} // namespace

THoldingProgram::THoldingProgram(const QString& location, THold hold) : FConnection(NewConnectionName())
{
    QSqlDatabase db = Connect(FConnection, location);
    QSqlQuery query(db);
    const bool reading = hold == THold::Reading;
    if (EngineOf(db) == TEngine::PostgreSQL) {
        // PostgreSQL keeps a table lock until its transaction ends, so LOCK TABLE needs this BEGIN
        // to outlast the statement.
        Exec(query, QStringLiteral("BEGIN"));
        Exec(query, reading ? QStringLiteral("LOCK TABLE Details IN SHARE MODE")
                            : QStringLiteral("LOCK TABLE Details IN ACCESS EXCLUSIVE MODE"));
        Exec(query, QStringLiteral("SELECT pg_backend_pid()"));
        query.next();
        FServerSession = query.value(0).toInt();
    } else {
        Exec(query, reading ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE"));
        // A plain BEGIN takes no lock in SQLite; this read is what acquires the shared one.
        Exec(query, QStringLiteral("SELECT count(*) FROM Details"));
    }
    query.finish();
}

THoldingProgram::~THoldingProgram()
{
    Release();
    QSqlDatabase::removeDatabase(FConnection);
}

void THoldingProgram::Release()
{
    // Passing false keeps Qt from reopening a closed connection, so a second Release, such as the
    // destructor's, does nothing.
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    if (db.isOpen()) {
        db.rollback();
        db.close();
    }
}

TThirdProgram::TThirdProgram(const QString& location)
{
    std::promise<void> started;
    std::future<void> reading = started.get_future();
    FThread = std::thread([this, location, &started] { ReadUntilStopped(location, started); });
    // Its first read has gone through (or it failed to connect) before the test goes on.
    reading.get();
}

TThirdProgram::~TThirdProgram()
{
    Stop();
}

void TThirdProgram::Stop()
{
    FStop = true;
    // The check lets the destructor call Stop again after a test has done so.
    if (FThread.joinable())
        FThread.join();
}

void TThirdProgram::ReadUntilStopped(const QString& location, std::promise<void>& started)
{
    const QString connection = NewConnectionName();
    {
        // This block destroys the connection object and its queries before removeDatabase, which
        // needs the connection to be out of use.
        QSqlDatabase db;
        try {
            db = Connect(connection, location);
        } catch (...) {
            started.set_exception(std::current_exception());
            return;
        }
        QElapsedTimer sinceRead;
        sinceRead.start();
        bool first = true;
        for (;;) {
            if (first && sinceRead.elapsed() > 10000) {
                started.set_exception(std::make_exception_ptr(std::runtime_error("the third program could not read")));
                break;
            }
            // The flag is copied before the read, so the loop ends only after a read that began
            // once stopping was requested.
            const bool stopping = FStop;
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM Details")) && query.next()) {
                if (first)
                    started.set_value();
                first = false;
                ++FReads;
            } else if (!first) {
                // Failures before the first successful read are retried for about ten seconds and
                // not counted as refusals.
                ++FRefused;
            }
            if (stopping && !first)
                break;
            QThread::msleep(5);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}
