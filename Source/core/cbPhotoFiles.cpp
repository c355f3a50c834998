/*
 * Builds the paths of photos from the configuration and a photo key. PhotoKey reads the key from
 * the current row, and both path functions pass it to PhotoName, differing only in folder and
 * temporary prefix.
 */
#include "cbPhotoFiles.h"

#include "cbConfig.h"
#include "cbQuery.h"

namespace {

bool IsSafeKey(const QString& key)
{
    return !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')) && key != QLatin1String(".") &&
        key != QLatin1String("..");
}

QString PhotoName(const TcbConfig& config, const QString& folder, const QString& tempPrefix, const QString& key)
{
    if (!IsSafeKey(key))
        return QString();
    // No separator is added, so a folder that is not empty must already end with one.
    return folder + tempPrefix + config.sPhotoNamePrefix + key + config.sPhotoNameSuffix + QStringLiteral(".jpg");
}

} // namespace

QString PhotoKey(const TcbConfig& config, const TcbQuery& query)
{
    if (!query.Active() || !query.HasField(config.sPhotoNameField))
        return QString();
    return query.Value(config.sPhotoNameField).toString();
}

QString GetPhotoFileName(const TcbConfig& config, const QString& photoKey)
{
    return PhotoName(config, config.sPhotoDir, QString(), photoKey);
}

QString GetEncryptedPhotoFileName(const TcbConfig& config, const QString& databaseDir, const QString& photoKey,
                                  const QString& tempPrefix)
{
    return PhotoName(config, databaseDir, tempPrefix, photoKey);
}
