#pragma once

#include "cbEngine.h"
#include "LibPassword.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The database schema: the tables the program needs, the configuration columns of tblSettings in their load
// and save order, the columns that later versions add, and the making of a new, empty database.

enum class TConfigColumnKind { Text, YesNo, Integer, Picture };

struct TConfigColumn
{
    const char* Name;
    TConfigColumnKind Kind;
};

// Every column of tblSettings that holds a configuration field, in load and save order.
const std::vector<TConfigColumn>& ConfigColumns();

// Makes every table and index of a new database on the connection, within the caller's transaction.
void MakeTables(const QSqlDatabase& db);

// The tables every Tollanby database has.
QStringList TollanbyTables();

// The indexes of the person table, made when a database is created or opened (each only when missing).
QStringList IndexStatements(TEngine engine);

// The order journal of the card order run: one row for every record handed to a transport and not yet stamped.
QString OrderJournalStatement();

// The declared type of a text column of the given width; text compares without regard to case.
QString TextColumnType(int width);

// The SQL type with which a configuration column that later versions introduced is added to an older
// database (the name compared without regard to case); nothing for any other column.
std::optional<QString> LaterConfigColumnType(const QString& columnName);

// Makes a new database at the path with the full schema, the two user types and the default users: "admin"
// (administrator) with the given password and "user" with an empty one. Refuses to touch an existing file. A
// postgresql:// address names an existing, empty server database, in which the tables are made.
// Throws ETollanbyError with a message for the user.
void CreateTollanbyDatabase(const QString& path, const QString& adminPassword,
                            TPasswordCost cost = TPasswordCost::Interactive);
