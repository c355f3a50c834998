/*
 * Builds the paths of photo files from the configuration and a person's photo key, and moves a
 * photo when its key changes. The paths are put together in PhotoName, which answers an unusable
 * key with an empty path, and FollowPhoto takes an empty path as nothing to move.
 */
#include "cbPhotoFiles.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString PhotoName(const TcbConfig& config, const QString& folder, const QString& tempPrefix, const QString& key)
{
    if (!PhotoKeyUsable(key))
        return QString();
    // No separator is put in after the folder, so a folder has to end in one: "D:/Photos/" with
    // the key "17" and no prefix or suffix gives "D:/Photos/17.jpg".
    return folder + tempPrefix + config.sPhotoNamePrefix + key + config.sPhotoNameSuffix + QStringLiteral(".jpg");
}

} // namespace

bool PhotoKeyUsable(const QString& key)
{
    if (key.isEmpty() || key == QLatin1String(".") || key == QLatin1String(".."))
        return false;
    return std::none_of(key.begin(), key.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

QString PhotoKey(const TcbConfig& config, const TcbQuery& query)
{
    // A closed query or a missing column gives an empty key, which PhotoName turns into an empty
    // path.
    if (!query.Active() || !query.HasField(config.sPhotoNameField))
        return QString();
    return query.Value(config.sPhotoNameField).toString();
}

QString GetPhotoFileName(const TcbConfig& config, const QString& photoKey)
{
    // An empty folder would put the photos wherever the program happened to start.
    if (config.sPhotoDir.trimmed().isEmpty())
        return QString();
    return PhotoName(config, config.sPhotoDir, QString(), photoKey);
}

std::optional<QString> MissingPhotoFolder(const TcbConfig& config)
{
    if (!config.bPhotoEnabled || !config.sPhotoDir.trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("No photo folder is set, so photos can be neither stored nor sent.\rPlease choose the "
                          "folder the photos are kept in (Photo Folder) in the configuration screen. With the records "
                          "on a database server, it must be a shared folder that every workstation can reach.");
}

QString GetEncryptedPhotoFileName(const TcbConfig& config, const QString& databaseDir, const QString& photoKey,
                                  const QString& tempPrefix)
{
    return PhotoName(config, databaseDir, tempPrefix, photoKey);
}

std::optional<std::pair<QString, QString>> FollowPhoto(const QString& from, const QString& to)
{
    // QFile::rename does not replace an existing file, so a file that appears under the new name
    // after this check leads to the error below and is not overwritten.
    if (from.isEmpty() || to.isEmpty() || from == to || !QFileInfo(from).isFile() || QFileInfo::exists(to))
        return std::nullopt;
    if (!QFile::rename(from, to))
        throw ETollanbyError(QStringLiteral("The photo \"%1\" could not be renamed to \"%2\".")
                                 .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)));
    return std::make_pair(from, to);
}
