/*
 * Gives a test its files and databases and takes them away again. CreateDatabase makes an SQLite
 * file in the folder, or, when TestServerFolder is not empty, a PostgreSQL database whose name is
 * kept in FServerDatabases for the destructor to drop. RunOnServer carries the administrative
 * statements over a short-lived connection of its own, apart from the connections under test.
 * Setup errors are thrown as std::runtime_error, while the destructor turns them into test
 * failures.
 */
#include "TestFolder.h"

#include "maintenance/cbNewDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TTestFolder::TTestFolder()
{
    if (!FDir.isValid())
        throw std::runtime_error("could not make a temporary folder");
}

QString TTestFolder::Path() const
{
    return FDir.path() + QLatin1Char('/');
}

QString TTestFolder::FilePath(const QString& name) const
{
    return Path() + name;
}

namespace {

// Statements on the server's maintenance database, which no test uses.
void RunOnServer(const QString& statement)
{
    // Numbers the connections, because addDatabase replaces an existing connection of the same
    // name.
    static std::atomic<int> counter{0};
    const QString connection = QStringLiteral("test-server-%1").arg(++counter);
    QString error;
    {
        // db and query live in this block so that they are gone before removeDatabase, which
        // expects the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(TestServerFolder());
        db.setUserName(QStringLiteral("tollanby"));
        db.setDatabaseName(QStringLiteral("postgres"));
        QSqlQuery query(db);
        if (!db.open())
            error = db.lastError().text();
        else if (!query.exec(statement))
            error = query.lastError().text();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw std::runtime_error(("the test server refused " + statement + ": " + error).toStdString());
}

} // namespace

// The connection is asked for its own process number, then a second connection ends that process.
void EndServerSession(const QSqlDatabase& database)
{
    QSqlQuery backend(database);
    if (!backend.exec(QStringLiteral("SELECT pg_backend_pid()")) || !backend.next())
        throw std::runtime_error("the session to end has no server process");
    // Waits until the process is gone, so that the connection's next statement meets the loss.
    RunOnServer(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(backend.value(0).toInt()));
}

namespace {

QString NewServerDatabaseName()
{
    // The process number keeps test programs that share the server apart, the counter the
    // databases within one: process 4711 starts with test_4711_1.
    static std::atomic<int> counter{0};
    return QStringLiteral("test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

QString TestServerFolder()
{
    return qEnvironmentVariable("TOLLANBY_TEST_SERVER");
}

QString OverTcp(const QString& address)
{
    QFile file(TestServerFolder() + QStringLiteral("/tcp-host"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the test server says no TCP address");
    const QString host = QString::fromLatin1(file.readAll()).trimmed();
    return QString(address)
        .replace(QStringLiteral("?host=") + TestServerFolder(), QString())
        .replace(QStringLiteral("@/"), QStringLiteral("@%1/").arg(host));
}

TTestFolder::~TTestFolder()
{
    // Caught per database, so that one failed drop neither skips the rest nor lets an exception
    // out of the destructor. FORCE ends sessions still connected, which would otherwise block the
    // drop.
    for (const QString& name : FServerDatabases) {
        try {
            RunOnServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

QString TTestFolder::CreateDatabase(const QString& name)
{
    // On the server the name argument is not used.
    if (!TestServerFolder().isEmpty()) {
        const QString address = CreateEmptyServerDatabase();
        CreateTollanbyDatabase(address, TestAdminPassword, TPasswordCost::Minimal);
        return address;
    }
    const QString path = FilePath(name);
    // The name may contain subfolders, which SQLite would not create.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CreateTollanbyDatabase(path, TestAdminPassword, TPasswordCost::Minimal);
    return path;
}

QString TTestFolder::CreateEmptyServerDatabase(const QString& options)
{
    const QString database = NewServerDatabaseName();
    RunOnServer(QStringLiteral("CREATE DATABASE %1 %2").arg(database, options));
    // Noted only after the statement succeeded, so the destructor drops what was really created.
    FServerDatabases << database;
    return QStringLiteral("postgresql://tollanby@/%1?host=%2").arg(database, TestServerFolder());
}

QString TTestFolder::WriteFile(const QString& name, const QByteArray& content) const
{
    const QString path = FilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("could not write a test file");
    return path;
}

QByteArray TTestFolder::ReadFile(const QString& name) const
{
    // A file that cannot be opened reads as empty, just like an empty one.
    QFile file(FilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
