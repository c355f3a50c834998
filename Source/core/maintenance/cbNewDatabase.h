#pragma once

#include "LibPassword.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

// A new, empty Tollanby database: every table (the configuration's as well), the user types and the first users.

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

// Makes a new database at the path with the full schema, the two user types and the default users: "admin"
// (administrator) with the given password and "user" with an empty one. Refuses to touch an existing file. A
// postgresql:// address names an existing, empty server database, in which the tables are made.
// Throws ETollanbyError with a message for the user.
void CreateTollanbyDatabase(const QString& path, const QString& adminPassword,
                            TPasswordCost cost = TPasswordCost::Interactive);
