#include "cbOrderTransport.h"

#include "cbOrderJournal.h"
#include "interfaces/cbPrompt.h"
#include "LibDate.h"
#include "LibError.h"
#include "LibFileModes.h"
#include "LibFileSync.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kOrderFileName = QStringLiteral("data.txt");

// The file behind an open handle as the file system knows it: device, inode and birth time (a file made after
// another was deleted may get its inode; the birth time is 0 where the file system keeps none). Empty when that
// cannot be told.
QString FileIdentity(int handle)
{
    struct statx status
    {};
    if (statx(handle, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0)
        return QString();
    const qint64 born =
        (status.stx_mask & STATX_BTIME) ? qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec : 0;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(status.stx_dev_major)
        .arg(status.stx_dev_minor)
        .arg(status.stx_ino)
        .arg(born);
}

// Whether two identities name one file. Another computer numbers its devices its own way, while a shared folder's
// file has the server's inode and birth time on every computer.
bool SameFile(const QString& noted, const QString& now, bool sameWorkstation)
{
    if (sameWorkstation)
        return noted == now;
    return noted.section(QLatin1Char(':'), 2) == now.section(QLatin1Char(':'), 2);
}

QString OrderFilePath(const QString& folder)
{
    return folder + QLatin1Char('/') + kOrderFileName;
}

// A file's last byte; nothing for an empty or unreadable file.
std::optional<char> LastByte(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1))
        return std::nullopt;
    const QByteArray last = file.read(1);
    return last.isEmpty() ? std::nullopt : std::optional<char>(last.at(0));
}

// Writes the bytes beside the target and renames them over it, so the target is never half written. No flush here:
// the transport syncs a batch's photos together.
bool WriteReplacing(const QString& target, const QByteArray& bytes, QString& reason)
{
    const QFileInfo info(target);
    const QString part = info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
    QFile file(part);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    // Set again: a ".part" left by an earlier run keeps its own mode.
    if (opened)
        ApplyNewFileMode(file, target);
    if (!opened || file.write(bytes) != bytes.size()) {
        reason = WriteFailure(file);
        file.remove();
        return false;
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(target).toStdString(), error);
    if (error) {
        reason = QString::fromLocal8Bit(error.message());
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

std::optional<bool> DeliveredBefore(const TOrderJournalEntry& entry, const QString& workstation)
{
    if (entry.Transport == static_cast<int>(TTransport::File))
        return TcbFileTransport::Delivered(entry, workstation);
    return std::nullopt;
}

TcbFileTransport::TcbFileTransport(TcbPrompt& prompt, const QString& startFolder)
    : FPrompt(prompt), FStartFolder(startFolder), FAsk(true), FExisting(TExisting::Ask)
{
}

TcbFileTransport::TcbFileTransport(TcbPrompt& prompt, const QString& folder, TExisting existing)
    : FPrompt(prompt), FStartFolder(folder), FAsk(false), FExisting(existing)
{
}

int TcbFileTransport::Kind() const
{
    return static_cast<int>(TTransport::File);
}

bool TcbFileTransport::Prepare()
{
    FFolder = ChooseOrderFolder();
    return !FFolder.isEmpty();
}

TDeliveryMark TcbFileTransport::Mark() const
{
    return {FFolder, FOrderFile.size() + FPendingLines.size(), FOrderFileId};
}

bool TcbFileTransport::Fail(const QString& where, const QString& reason)
{
    FPrompt.ShowError(
        QStringLiteral("ERROR - unable to write to output folder location.\r\"%1\"%2\rUnable to export "
                       "data, procedure halted.")
            .arg(QDir::toNativeSeparators(where), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
    return false;
}

TcbFileTransport::TExisting TcbFileTransport::AskOverwriteAppend(const QString& message)
{
    const std::optional<int> choice =
        FPrompt.Choose(TMessageKind::Confirmation, QString(), message,
                       {QStringLiteral("Overwrite"), QStringLiteral("Append"), QStringLiteral("Cancel")});
    if (choice == 0)
        return TExisting::Overwrite;
    return choice == 1 ? TExisting::Append : TExisting::Refuse;
}

QString TcbFileTransport::ChooseOrderFolder()
{
    QString folder = FStartFolder;
    if (FAsk) {
        folder =
            FPrompt.ChooseFolder(QStringLiteral("Data Folder"),
                                 QStringLiteral("Please select a folder to store the card order file."), FStartFolder);
        if (folder.isEmpty())
            return QString();
    }
    if (!MakeFolderPath(folder)) {
        Fail(folder);
        return QString();
    }
    // The order journal notes the folder: it must name the same folder from wherever the next run starts.
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (FFolderCheck)
        FFolderCheck(folder);
    const QString orderFile = OrderFilePath(folder);
    bool append = false;
    if (QFileInfo::exists(orderFile)) {
        const QDateTime dated = QFileInfo(orderFile).lastModified();
        const TExisting answer = FAsk
                                     ? AskOverwriteAppend(QStringLiteral("Card order file already exists\r\rDated: ") +
                                                          dated.toString(ShortDateFormat + QStringLiteral(" hh:mm:ss")))
                                     : FExisting;
        if (answer == TExisting::Refuse || answer == TExisting::Ask) {
            if (!FAsk)
                FPrompt.ShowError(QStringLiteral("The card order file \"%1\" already exists. Choose to append to it "
                                                 "or to overwrite it.")
                                      .arg(QDir::toNativeSeparators(orderFile)));
            return QString();
        }
        append = answer == TExisting::Append;
        if (!append && FEarlierDestinations.contains(folder)) {
            FPrompt.ShowError(QStringLiteral("The card order file \"%1\" holds orders of an earlier run that stopped "
                                             "before it finished, so it cannot be overwritten.\rAppend to it instead, "
                                             "or move it away once the bureau has it, then send again.")
                                  .arg(QDir::toNativeSeparators(orderFile)));
            return QString();
        }
    }
    // A line cut short by a full disk must not have the next order glued to it.
    if (append && LastByte(orderFile).value_or('\n') != '\n') {
        FPrompt.ShowError(QStringLiteral("The card order file \"%1\" ends in the middle of an order line, so nothing "
                                         "can be appended to it.\rPlease move the file away and send again, or "
                                         "choose to overwrite it.")
                              .arg(QDir::toNativeSeparators(orderFile)));
        return QString();
    }
    FFolder = folder;
    return OpenOrderFile(append) ? folder : QString();
}

bool TcbFileTransport::OpenOrderFile(bool append)
{
    FOrderFile.setFileName(OrderFilePath(FFolder));
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Unbuffered | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!OpenMakingFile(FOrderFile, mode) || !SyncFolder(FFolder))
        return Fail(FOrderFile.fileName(), FOrderFile.errorString());
    CloseOwnFileToOthers(FOrderFile.handle());
    FOrderFileId = FileIdentity(FOrderFile.handle());
    FWrittenSize = FOrderFile.size();
    return true;
}

TDelivery TcbFileTransport::Deliver(const TOrderPackage& package)
{
    if (!package.PhotoName.isEmpty()) {
        const QString target = FFolder + QLatin1Char('/') + package.PhotoName;
        QString reason;
        if (!WriteReplacing(target, package.Photo, reason)) {
            Fail(target, reason);
            return TDelivery::Failed;
        }
        FPhotosWritten = true;
    }
    FPendingLines += package.OrderLine.toLatin1() + "\r\n";
    return TDelivery::Delivered;
}

bool TcbFileTransport::Flush()
{
    if (FPendingLines.isEmpty())
        return true;
    const QByteArray lines = std::exchange(FPendingLines, QByteArray());
    // The photos first: a line in data.txt always has its photo beside it.
    if (std::exchange(FPhotosWritten, false) && !SyncFileSystemOf(FFolder))
        return Fail(FFolder);
    const qint64 before = FOrderFile.size();
    // Shorter than this run left it: another program emptied or cut it, and the lines written before are gone.
    if (before < FWrittenSize) {
        FOrderFileLost = true;
        FPrompt.ShowError(QStringLiteral("The card order file \"%1\" was cut short by another program during the run "
                                         "(%2 bytes, where this run had written %3).\rThe last %4 order line(s) were "
                                         "not written. Please check the order folder, then send again.")
                              .arg(QDir::toNativeSeparators(FOrderFile.fileName()))
                              .arg(before)
                              .arg(FWrittenSize)
                              .arg(lines.count('\n')));
        return false;
    }
    if (FOrderFile.write(lines) != lines.size() || !SyncFile(FOrderFile)) {
        const QString reason = WriteFailure(FOrderFile);
        // Never leave part of a line behind.
        FOrderFile.resize(before);
        SyncFile(FOrderFile);
        return Fail(FOrderFile.fileName(), reason);
    }
    FWrittenSize = FOrderFile.size();
    return OrderFileInPlace(static_cast<int>(lines.count('\n')));
}

bool TcbFileTransport::OrderFileInPlace(int lines)
{
    struct stat opened
    {};
    struct stat named
    {};
    if (fstat(FOrderFile.handle(), &opened) == 0 &&
        stat(QFile::encodeName(FOrderFile.fileName()).constData(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        return true;
    // Reopening by name would be wrong: the order journal's offsets are those of the file first opened.
    std::error_code error;
    const std::filesystem::path now =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(FOrderFile.handle()), error);
    const QString name = QString::fromStdString(now.string());
    FOrderFileLost = error || name.endsWith(QLatin1String(" (deleted)"));
    const QString where =
        FOrderFileLost ? QStringLiteral("a file that has since been deleted")
                       : QStringLiteral("\"%1\", as its last %2 line(s); if that file goes to the bureau, remove "
                                        "them from it first")
                             .arg(QDir::toNativeSeparators(name))
                             .arg(lines);
    FPrompt.ShowError(
        QStringLiteral("The order folder \"%1\" no longer holds the card order file this run was writing: "
                       "the folder or the file was removed, moved or replaced during the run.\rThe last "
                       "%2 order line(s) went to %3. They were not counted as ordered and stay queued.\r"
                       "Please check the order folder, then send again.")
            .arg(QDir::toNativeSeparators(FFolder))
            .arg(lines)
            .arg(where));
    return false;
}

std::optional<bool> TcbFileTransport::Delivered(const TOrderJournalEntry& entry, const QString& workstation)
{
    QFile file(OrderFilePath(entry.Destination));
    // Shorter than when the run wrote to it: another file by now.
    if (!file.open(QIODevice::ReadOnly) || file.size() < entry.StartOffset || !file.seek(entry.StartOffset))
        return std::nullopt;
    const bool ours = entry.Workstation == workstation;
    if (!entry.OrderFile.isEmpty() && !SameFile(entry.OrderFile, FileIdentity(file.handle()), ours))
        return std::nullopt;
    const QByteArray line = entry.OrderLine.toLatin1();
    while (!file.atEnd()) {
        if (file.readLine().trimmed() == line)
            return true;
    }
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Where the file system keeps no birth time, a file begun after the old one was handed over may have its inode:
    // then only a line found can tell.
    const bool born = entry.OrderFile.section(QLatin1Char(':'), 3) != QLatin1String("0");
    return ours && born ? std::optional(false) : std::nullopt;
}
