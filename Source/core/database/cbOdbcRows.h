#pragma once

#include "cbOdbcModule.h"

#include <QSqlDatabase>

// Runs the query on an open QODBC connection and reads every row straight from the driver (through the ODBC module),
// each value typed as Qt's ODBC driver types it (whole numbers, doubles, dates, times, date-times, bytes, text; nulls
// as null values of their type). Qt's own reading clears a buffer of the column's declared width for every value,
// which for a driver that declares 64 KB columns costs more than the query. Throws ETollanbyError with the driver's
// diagnostics, or when the module cannot be loaded.
TQueryRows ReadOdbcRows(const QSqlDatabase& connection, const QString& query);
