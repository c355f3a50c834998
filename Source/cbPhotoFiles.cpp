/*
 * Builds a photo's path from a query row's key; an inactive query or one without the configured
 * column gives a null key.
 */
#include "cbPhotoFiles.h"

#include "cbConfig.h"
#include "cbQuery.h"

QString PhotoKey(const TcbConfig& config, const TcbQuery& query)
{
    if (!query.Active() || !query.HasField(config.sPhotoNameField))
        return QString();
    return query.Value(config.sPhotoNameField).toString();
}

QString GetPhotoFileName(const TcbConfig& config, const QString& photoKey)
{
    // A key of "a/b:c" becomes "a_b_c".
    QString safeKey = photoKey;
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        safeKey.replace(separator, QLatin1Char('_'));
    return config.sPhotoDir + config.sPhotoNamePrefix + safeKey + config.sPhotoNameSuffix + QStringLiteral(".jpg");
}
