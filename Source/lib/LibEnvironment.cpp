#include "LibEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString GetAppVersion()
{
    return QStringLiteral(TOLLANBY_VERSION);
}

QString GetDataFolderPath()
{
    const QString fromEnvironment = qEnvironmentVariable("TOLLANBY_DATA_DIR");
    if (!fromEnvironment.isEmpty())
        return IncludeTrailingSeparator(QDir::cleanPath(fromEnvironment));
    const QString platform = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return IncludeTrailingSeparator(platform) + QStringLiteral("Quorrel WA/Tollanby/");
}

QString GetTempFolderPath()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return IncludeTrailingSeparator(temp.isEmpty() ? QDir::tempPath() : temp);
}

QString GetExecutableFolder()
{
    return IncludeTrailingSeparator(QCoreApplication::applicationDirPath());
}

QString IncludeTrailingSeparator(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}
