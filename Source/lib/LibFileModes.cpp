/*
 * Works out the permission bits of new files and folders from the folder they are made in, and
 * tests or takes away other users' access to existing folders. NewFileModeIn reads the parent
 * folder, and the ApplyNewFileMode overloads carry its answer out on a descriptor, a path or a
 * file still waiting to be renamed. On Unix a new item is made private first and widened
 * afterwards, so it is never open too widely in between. CloseFolderToOthers asks
 * WhyFolderCannotBeClosed first and measures the folder again after the change.
 */
#include "LibFileModes.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif

namespace {

// The root is its own parent here, which is what ends the upward walks in MakeFolderPath and
// FolderAccessOf.
QString FolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

#ifdef Q_OS_UNIX
// Group first, then the mode: a group the maker may not give leaves the file private rather than the group's.
template <class TChown, class TChmod>
void Apply(const TNewFileMode& wanted, bool folder, TChown chown, TChmod chmod)
{
    unsigned mode = folder ? wanted.Folder : wanted.File;
    if (wanted.Group >= 0 && chown(static_cast<gid_t>(wanted.Group)) != 0)
        mode = folder ? 0700 : 0600;
    chmod(static_cast<mode_t>(mode));
}
#endif

} // namespace

TNewFileMode NewFileModeIn(const QString& folder)
{
    TNewFileMode mode;
#ifdef Q_OS_UNIX
    struct stat info = {};
    // A folder that cannot be examined gives the private defaults, so a failure here never widens
    // access.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return mode;
    // Either bit marks a shared folder: one with mode 02750 gives files 0660 and folders 02770,
    // one with 0770 gives 0660 and 0770.
    if ((info.st_mode & S_ISGID) || (info.st_mode & S_IWGRP)) {
        mode.File = 0660;
        // A set-group-id folder passes the bit on to its new folders, as the system does.
        mode.Folder = (info.st_mode & S_ISGID) ? 02770 : 0770;
        mode.Group = info.st_gid;
    }
#else
    Q_UNUSED(folder);
#endif
    return mode;
}

void ApplyNewFileMode(int descriptor, const QString& folder)
{
#ifdef Q_OS_UNIX
    Apply(
        NewFileModeIn(folder), false, [descriptor](gid_t group) { return ::fchown(descriptor, -1, group); },
        [descriptor](mode_t mode) { return ::fchmod(descriptor, mode); });
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(folder);
#endif
}

void ApplyNewFileMode(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // The path must exist by now, since a missing one would count as a file and get the file mode.
    const bool folder = QFileInfo(path).isDir();
    Apply(
        NewFileModeIn(FolderOf(path)), folder, [&name](gid_t group) { return ::chown(name.constData(), -1, group); },
        [&name](mode_t mode) { return ::chmod(name.constData(), mode); });
#else
    Q_UNUSED(path);
#endif
}

void ApplyNewFileMode(QFileDevice& written, const QString& target)
{
    // A device that is not open has the handle -1 and is left alone.
    if (written.handle() >= 0)
        ApplyNewFileMode(written.handle(), FolderOf(target));
}

bool OpenMakingFile(QFile& file, QIODevice::OpenMode mode)
{
    // Made first and opened by name, so that the device keeps its file name.
    if (!QFileInfo::exists(file.fileName()))
        MakeNewFile(file.fileName());
    // The result of MakeNewFile is not needed: if another program made the file in between, that
    // file is opened here, and if it could not be made, this open reports why.
    return file.open(mode);
}

void CloseOwnFileToOthers(int descriptor)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    // Only the last octal digit is others' access: 0664 becomes 0660, while 0640 has none to lose
    // and gets no call.
    if (::fstat(descriptor, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0007) != 0)
        ::fchmod(descriptor, info.st_mode & 07770);
#else
    Q_UNUSED(descriptor);
#endif
}

bool MakeNewFile(const QString& path)
{
#ifdef Q_OS_UNIX
    // O_EXCL makes the test and the creation one step, so a file or link already at that name
    // fails the call instead of being opened.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ApplyNewFileMode(descriptor, FolderOf(path));
    ::close(descriptor);
    return true;
#else
    QFile file(path);
    return !file.exists() && file.open(QIODevice::WriteOnly);
#endif
}

bool MakeFolderPath(const QString& path)
{
    // Cleaned first, because a trailing slash or ".." would make FolderOf climb to the wrong
    // parents.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(target).isDir())
        return true;
    // The missing folders, deepest first.
    QStringList missing;
    for (QString folder = target; !QFileInfo::exists(folder); folder = FolderOf(folder)) {
        // Prepending leaves the topmost folder first: with only /srv there, /srv/a/b gives /srv/a,
        // then /srv/a/b, so each mkdir finds its parent.
        missing.prepend(folder);
        if (FolderOf(folder) == folder)
            break;
    }
    for (const QString& folder : missing) {
#ifdef Q_OS_UNIX
        // Each folder takes after the one just made above it, so a set-group-id bit travels down
        // the whole chain.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            ApplyNewFileMode(folder);
#else
        QDir().mkdir(folder);
#endif
        // mkdir also fails when another program was quicker, so success is judged by the folder
        // being there.
        if (!QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(target).isDir();
}

namespace {

// File systems whose modes are set when they are mounted, not file by file.
bool ModesComeFromTheMount(const QString& folder)
{
#ifdef Q_OS_LINUX
    struct statfs info = {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    constexpr unsigned long kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kSmb = 0x517B, kFat = 0x4D44, kExFat = 0x2011BAB0;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == kCifs || type == kSmb2 || type == kSmb || type == kFat || type == kExFat;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

} // namespace

TFolderAccess FolderAccessOf(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat info = {};
    // Either bit is enough to count as open: read lists the names, and execute reaches a file
    // whose name is known.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !(info.st_mode & (S_IROTH | S_IXOTH)))
        return TFolderAccess::Closed;
    // Others reach it only through folders that let them pass.
    for (QString child = path, above = FolderOf(path); above != child; child = above, above = FolderOf(above)) {
        // One closed folder above is enough: /srv/x with 0755 under /srv with 0750 is Closed.
        if (::stat(QFile::encodeName(above).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return TFolderAccess::Closed;
    }
    return ModesComeFromTheMount(path) ? TFolderAccess::OpenByMount : TFolderAccess::OpenToEveryone;
#else
    Q_UNUSED(folder);
    return TFolderAccess::Closed;
#endif
}

QString WhyFolderCannotBeClosed(const QString& folder)
{
#ifdef Q_OS_UNIX
    // The folder comes from the settings, which any login to the database may change: the system's own folders, a
    // link and another user's folder are never this command's to close.
    static const QStringList systemFolders = {"/bin",  "/boot", "/dev",  "/etc", "/lib", "/lib32",  "/lib64",
                                              "/proc", "/run",  "/sbin", "/sys", "/usr", "/var/lib"};
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat info = {};
    // lstat looks at a link itself, where stat would report the folder it points to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("it is a link or no folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user, who may close it");
    // Fewer than two slashes means the root or a folder directly below it, so /srv is refused and
    // /srv/photos is not. The added slash in the prefix test keeps /etcetera/x from matching /etc.
    const bool system = path.count(QLatin1Char('/')) < 2 ||
                        std::any_of(systemFolders.begin(), systemFolders.end(),
                                    [&path](const QString& top) { return path == top || path.startsWith(top + '/'); });
    if (system)
        return QStringLiteral("it is one of the system's own folders, which no program should close");
    if (ModesComeFromTheMount(path))
        return QStringLiteral("its modes are set by how it is mounted");
    return QString();
#else
    Q_UNUSED(folder);
    return QString();
#endif
}

bool CloseFolderToOthers(const QString& folder)
{
#ifdef Q_OS_UNIX
    if (!WhyFolderCannotBeClosed(folder).isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(folder);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return false;
    // The mask drops only others' bits, so 02775 becomes 02770. Measuring again catches a file
    // system that accepts the chmod without acting on it.
    return ::chmod(name.constData(), info.st_mode & 07770) == 0 && FolderAccessOf(folder) == TFolderAccess::Closed;
#else
    Q_UNUSED(folder);
    return true;
#endif
}
