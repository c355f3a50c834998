#include "LibFileSync.h"

#include "LibError.h"
#include "LibFileModes.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Runs the call on a read-only descriptor of the path.
template <class TCall>
bool OnDescriptor(const QString& path, TCall call)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = call(fd) == 0;
    ::close(fd);
    return done;
}
#endif

} // namespace

bool SyncFile(QFileDevice& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return true;
#endif
}

QString WriteFailure(const QFileDevice& file)
{
    const int systemError = errno;
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : QString::fromLocal8Bit(std::strerror(systemError));
    // A write the disk had no room for can come back without its reason (an image writer's buffered bytes, say).
    constexpr qint64 kRoomForAWrite = 1 << 20;
    const QStorageInfo disk(QFileInfo(file.fileName()).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < kRoomForAWrite &&
        (reason.isEmpty() || reason == QLatin1String("Unknown error") || systemError == 0 || systemError == ENOSPC))
        return QStringLiteral("the disk is full; make room on it, then try again");
    return reason;
}

bool SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    return OnDescriptor(folder, [](int fd) { return ::fsync(fd); });
#else
    // Windows keeps a folder's entries in its own journal.
    Q_UNUSED(folder);
    return true;
#endif
}

bool SyncFileSystemOf(const QString& path)
{
#if defined(Q_OS_LINUX)
    return OnDescriptor(path, [](int fd) { return ::syncfs(fd); });
#elif defined(Q_OS_UNIX)
    Q_UNUSED(path);
    ::sync();
    return true;
#else
    Q_UNUSED(path);
    return true;
#endif
}

void WriteFileWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered, so that a full disk fails the write itself and not only a flush that closing would ignore.
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && SyncFile(file);
    const QString cause = written ? QString() : WriteFailure(file);
    if (written)
        ApplyNewFileMode(file, path);
    else
        file.cancelWriting();
    if (!written || !file.commit())
        throw ETollanbyError(QStringLiteral("\"%1\" could not be written (%2).")
                                 .arg(QDir::toNativeSeparators(path), cause.isEmpty() ? file.errorString() : cause));
}
