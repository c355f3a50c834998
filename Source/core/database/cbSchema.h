#pragma once

#include "cbEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

// The tables of a Tollanby database as statements: the person table, the users, the order journal and the person
// table's indexes, and the columns that later versions add. The configuration's own table is the configuration's.

// The tables every Tollanby database has.
QStringList TollanbyTables();

// The person table, its columns as the person column table lists them.
QString DetailsTableStatement();

// The user types and the users.
QStringList UserTableStatements();

// The indexes of the person table, made when a database is created or opened (each only when missing).
QStringList IndexStatements(TEngine engine);

// The order journal of the card order run: one row for every record handed to a transport and not yet stamped.
QString OrderJournalStatement();

// The declared type of a text column of the given width; text compares without regard to case.
QString TextColumnType(int width);

// The SQL type with which a configuration column that later versions introduced is added to an older
// database (the name compared without regard to case); nothing for any other column.
std::optional<QString> LaterConfigColumnType(const QString& columnName);
