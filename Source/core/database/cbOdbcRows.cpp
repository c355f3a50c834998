#include "cbOdbcRows.h"

#include "cbOdbcModule.h"
#include "LibError.h"
#include "LibModule.h"

#include <QSqlDriver>

TQueryRows ReadOdbcRows(const QSqlDatabase& connection, const QString& query)
{
    const QVariant handle = connection.driver()->handle();
    if (connection.driverName() != QLatin1String("QODBC") || !handle.isValid() ||
        qstrcmp(handle.typeName(), "void*") != 0)
        throw ETollanbyError(QStringLiteral("the database driver gives no access to its ODBC connection"));
    return LoadModule<TcbOdbcModule>(QStringLiteral("odbc"), QStringLiteral("The ODBC reader"))
        .ReadRows(*static_cast<void* const*>(handle.data()), query);
}
