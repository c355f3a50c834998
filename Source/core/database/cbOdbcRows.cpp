/*
 * Reads a query's rows through the ODBC module, handing it the connection handle of Qt's QODBC
 * driver.
 */
#include "cbOdbcRows.h"

#include "cbEngine.h"
#include "cbOdbcModule.h"
#include "LibError.h"
#include "LibModule.h"

TQueryRows ReadOdbcRows(const QSqlDatabase& connection, const QString& query)
{
    // Qt's ODBC driver gives its SQLHDBC as a plain pointer.
    void* const handle =
        connection.driverName() == QLatin1String("QODBC") ? DriverHandle(connection, "void*") : nullptr;
    // Any other driver, or a missing handle, is refused before the module is loaded.
    if (!handle)
        throw ETollanbyError(QStringLiteral("the database driver gives no access to its ODBC connection"));
    return LoadModule<TcbOdbcModule>(QStringLiteral("odbc"), QStringLiteral("The ODBC reader")).ReadRows(handle, query);
}
