#pragma once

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

// What the ODBC module (unixODBC) offers.
class TcbOdbcModule
{
public:
    // Runs the query on the connection (an SQLHDBC) and reads every row; throws ETollanbyError with the driver's
    // diagnostics.
    virtual TQueryRows ReadRows(void* connection, const QString& query) const = 0;

protected:
    ~TcbOdbcModule() = default;
};
