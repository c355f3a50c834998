/*
 * Tells the program which workstation and version it is and where its data, temporary, runtime,
 * configuration and program files live. Folder paths end in a slash so that a file name can be
 * appended directly; the runtime folder is the exception, having no slash added and possibly being
 * empty. Nothing is cached here, so a changed environment variable shows at the next call.
 */
#include "LibEnvironment.h"

#include "LibFileModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QString ThisWorkstation()
{
    return QSysInfo::machineHostName() + QLatin1Char(' ') + QString::fromLatin1(QSysInfo::machineUniqueId());
}

QString GetAppVersion()
{
    return QStringLiteral(TOLLANBY_VERSION);
}

QString GetDataFolderPath()
{
    const QString fromEnvironment = qEnvironmentVariable("TOLLANBY_DATA_DIR");
    // Unset and empty count alike. cleanPath drops a trailing slash, so it is put back afterwards:
    // "/srv/data//" becomes "/srv/data" and then "/srv/data/".
    if (!fromEnvironment.isEmpty())
        return IncludeTrailingSeparator(QDir::cleanPath(fromEnvironment));
    const QString platform = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return IncludeTrailingSeparator(platform) + QStringLiteral("Quorrel WA/Tollanby/");
}

bool MakeDataFolder()
{
    const QString folder = GetDataFolderPath();
    if (QFileInfo(folder).isDir())
        return true;
    return MakeFolderPath(folder);
}

QString GetTempFolderPath()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return IncludeTrailingSeparator(temp.isEmpty() ? QDir::tempPath() : temp);
}

#ifdef Q_OS_UNIX
namespace {

// A folder another user can write into is no place for this user's sockets: a socket planted there would answer for
// this user's programs.
bool IsOwnPrivateFolder(const QFileInfo& info)
{
    // isDir follows a link to its target, hence the separate link test. Mode 0755 passes, since
    // others may read; 0775 fails on the group's write bit.
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid() &&
           !(info.permissions() & (QFile::WriteGroup | QFile::WriteOther));
}

} // namespace
#endif

QString GetRuntimeFolderPath()
{
#ifdef Q_OS_UNIX
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!fromEnvironment.isEmpty() && IsOwnPrivateFolder(QFileInfo(fromEnvironment)))
        return QDir::cleanPath(fromEnvironment);
    const QString own = QDir::tempPath() + QStringLiteral("/tollanby-%1").arg(::getuid());
    // The result is ignored because mkdir also fails when the folder remains from an earlier call;
    // the tests below decide.
    QDir().mkdir(own);
    const QFileInfo info(own);
    // Anybody's folder of that name will not do: it must be ours.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid())
        return QString();
    // mkdir's mode depends on the umask, so the folder is narrowed to 0700, after the owner test
    // because only an owner may change it.
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
#else
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
#endif
}

QString GetSystemConfigFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("TOLLANBY_CONFIG_DIR");
    return IncludeTrailingSeparator(fromEnvironment.isEmpty() ? QStringLiteral(TOLLANBY_SYSCONFDIR)
                                                              : QDir::cleanPath(fromEnvironment));
}

QString GetExecutableFolder()
{
    return IncludeTrailingSeparator(QCoreApplication::applicationDirPath());
}

QStringList ProgramFileFolders()
{
    const QString executable = GetExecutableFolder();
    // For a program in "/usr/bin/" the second folder is "/usr/share/tollanby/".
    return {executable, IncludeTrailingSeparator(QDir::cleanPath(executable + QStringLiteral("../share/tollanby")))};
}

QString FindProgramFile(const QString& name)
{
    // The order matters: a file beside the executable wins over one of the same name in the shared
    // folder.
    for (const QString& folder : ProgramFileFolders()) {
        if (QFileInfo(folder + name).isFile())
            return folder + name;
    }
    return QString();
}

QString IncludeTrailingSeparator(const QString& path)
{
    // An empty path stays empty, as a slash added to it would name the root folder.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}
