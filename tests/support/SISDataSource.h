#pragma once

#include "TestFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QStringList>

// The SIS tables the synchronisation's query reads, with one address and one year group (record 1 of each).
inline QStringList SISTables()
{
    return {
        QStringLiteral("CREATE TABLE fStudent (sturecid INTEGER PRIMARY KEY, stulegalsurname TEXT, stufirstname "
                       "TEXT, stusecondname TEXT, stuthirdname TEXT, studob DATE, stureference TEXT, stuexamcandno "
                       "TEXT, sturollstatus TEXT, stuaddrecid INTEGER, stuyrgrecid INTEGER, stuemail TEXT)"),
        QStringLiteral("CREATE TABLE faddress (addrecid INTEGER PRIMARY KEY, addline1 TEXT, addline2 TEXT, addline3 "
                       "TEXT, addline4 TEXT, addtown TEXT, addpostcode TEXT)"),
        QStringLiteral("CREATE TABLE fstudentudi (stuusturecid INTEGER, quintrelphoto INTEGER, quintrelpermission "
                       "INTEGER)"),
        QStringLiteral("CREATE TABLE fyeargroup (yrgrecid INTEGER PRIMARY KEY, yrgdesc TEXT)"),
        QStringLiteral("INSERT INTO faddress VALUES (1, '1 Main St', NULL, NULL, NULL, 'Perth', '6000')"),
        QStringLiteral("INSERT INTO fyeargroup VALUES (1, 'Year 7')")};
}

// Makes "Tollanby" an ODBC data source on the SQLite database file, through the folder's own odbcinst.ini and
// odbc.ini, for this process and the programs it starts. unixODBC reads the files' names once per process.
inline void UseSISDataSource(const TTestFolder& folder, const QString& database)
{
    folder.WriteFile(QStringLiteral("odbcinst.ini"),
                     "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    folder.WriteFile(QStringLiteral("odbc.ini"),
                     QStringLiteral("[Tollanby]\nDriver=SQLite3\nDatabase=%1\n").arg(database).toUtf8());
    qputenv("ODBCSYSINI", folder.Path().toLocal8Bit());
    qputenv("ODBCINI", folder.FilePath(QStringLiteral("odbc.ini")).toLocal8Bit());
}

// A new, empty SQLite database behind the data source, opened under the connection's name. unixODBC reads its files'
// names once per process, so every database of a test program is made anew in the same folder.
inline QSqlDatabase OpenNewDataSource(const QString& connection)
{
    static TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("source.sqlite"));
    UseSISDataSource(folder, path);
    QFile::remove(path);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    database.setDatabaseName(path);
    database.open();
    return database;
}
