#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// A query's result read whole: the columns by position, as the query names them, and the rows' values.
struct TQueryRows
{
    QStringList Columns;
    std::vector<QVariantList> Rows;
};

// Runs the query on an open QODBC connection and reads every row straight from the driver, each value typed as Qt's
// ODBC driver types it (whole numbers, doubles, dates, times, date-times, bytes, text; nulls as null values). Qt's own
// reading clears a buffer of the column's declared width for every value, which for a driver that declares 64 KB
// columns costs more than the query. Throws ETollanbyError with the driver's diagnostics.
TQueryRows ReadOdbcRows(const QSqlDatabase& connection, const QString& query);
