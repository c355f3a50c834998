#pragma once

#include "QtPrinters.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards, with helpers for the files tests need.
class TTestFolder
{
public:
    TTestFolder();
    ~TTestFolder();
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;

    // The folder with a trailing separator.
    QString Path() const;
    QString FilePath(const QString& name) const;

    // A new Tollanby database (cheap password hashes) at the name inside the folder; returns its path. When the test
    // run has a PostgreSQL server (see TestServerFolder), a new database on it instead; returns its address.
    QString CreateDatabase(const QString& name = QStringLiteral("Tollanby.db"));
    // A new database on the test run's server without any tables; returns its address.
    // The options follow CREATE DATABASE's name, such as a locale of its own.
    QString CreateEmptyServerDatabase(const QString& options = QString());
    QString WriteFile(const QString& name, const QByteArray& content) const;
    QByteArray ReadFile(const QString& name) const;

private:
    QTemporaryDir FDir;
    QStringList FServerDatabases;
};

// The socket folder of the test run's PostgreSQL server (TOLLANBY_TEST_SERVER), empty when the tests run on SQLite.
QString TestServerFolder();

// The address of a database on the test run's server, reached over TCP (on a loopback address, without TLS) rather
// than through its socket.
QString OverTcp(const QString& address);

// Ends the connection's session on the test run's server, as a server restart or a dropped network does.
void EndServerSession(const QSqlDatabase& database);

// The password that test databases give the "admin" user.
inline const QString TestAdminPassword = QStringLiteral("kelpo");
