#include "cbPhotoArchive.h"

#include "LibError.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

struct TArchiveDeleter
{
    void operator()(archive* a) const { archive_read_free(a); }
};

// Why an archive's entry name may not be read: it names a place outside the archive.
QString LeavesArchive(const QString& name)
{
    const bool absolute = name.startsWith(QLatin1Char('/')) ||
                          (name.size() > 1 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter());
    const QStringList parts = name.split(QLatin1Char('/'));
    if (absolute || parts.contains(QStringLiteral("..")))
        return QStringLiteral("refused: its path \"%1\" leads out of the archive").arg(name);
    return QString();
}

// Mac archives carry a resource file beside every picture; it is no picture.
bool IsResourceFork(const QString& name)
{
    return name.startsWith(QLatin1String("__MACOSX/")) ||
           name.section(QLatin1Char('/'), -1).startsWith(QLatin1String("._"));
}

QString TooLarge(qint64 maximum)
{
    return QStringLiteral("refused: larger than %1 MB when unpacked").arg(maximum / (1024 * 1024));
}

} // namespace

TcbPhotoArchive::TcbPhotoArchive(const QString& source, qint64 maximumEntryBytes)
    : FSource(source), FMaximum(maximumEntryBytes), FArchive(QFileInfo(source).isFile())
{
}

bool TcbPhotoArchive::IsPictureName(const QString& name)
{
    static const QSet<QString> suffixes = [] {
        QSet<QString> known{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            known.insert(QString::fromLatin1(format).toLower());
        // Qt reads these, but a photographer's folder holds them only as something other than photos.
        known.remove(QStringLiteral("svg"));
        known.remove(QStringLiteral("svgz"));
        return known;
    }();
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

const std::vector<TcbPhotoArchive::TEntry>& TcbPhotoArchive::Scan()
{
    FEntries.clear();
    if (!FArchive) {
        ScanFolder();
        return FEntries;
    }
    WalkArchive([this](int, const TEntry& entry, const std::function<TRead()>&) {
        FEntries.push_back(entry);
        return true;
    });
    return FEntries;
}

void TcbPhotoArchive::ScanFolder()
{
    const QFileInfo root(FSource);
    if (!root.isDir())
        throw ETollanbyError(QStringLiteral("The folder \"%1\" does not exist or cannot be read.")
                                 .arg(QDir::toNativeSeparators(FSource)));
    QSet<QString> walked;
    std::vector<QString> pending{root.absoluteFilePath()};
    while (!pending.empty()) {
        const QString folder = pending.back();
        pending.pop_back();
        // A link back to a folder above would otherwise be walked for ever.
        if (walked.contains(QFileInfo(folder).canonicalFilePath()))
            continue;
        walked.insert(QFileInfo(folder).canonicalFilePath());
        const QFileInfoList children =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        // Sub-folders after the files, in name order.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (child->isDir())
                pending.push_back(child->absoluteFilePath());
        }
        for (const QFileInfo& child : children) {
            if (!child.isFile() || !IsPictureName(child.fileName()))
                continue;
            TEntry entry;
            entry.Name = QDir(root.absoluteFilePath()).relativeFilePath(child.absoluteFilePath());
            entry.File = child.absoluteFilePath();
            entry.Size = child.size();
            if (entry.Size > FMaximum)
                entry.Refused = TooLarge(FMaximum);
            FEntries.push_back(entry);
        }
    }
}

void TcbPhotoArchive::WalkArchive(
    const std::function<bool(int index, const TEntry& entry, const std::function<TRead()>& read)>& visit)
{
    const std::unique_ptr<archive, TArchiveDeleter> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    const QString shown = QDir::toNativeSeparators(FSource);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(FSource).constData(), 1 << 16) != ARCHIVE_OK)
        throw ETollanbyError(QStringLiteral("The archive \"%1\" could not be opened (%2).")
                                 .arg(shown, QString::fromLocal8Bit(archive_error_string(reader.get()))));
    int index = 0;
    archive_entry* header = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            throw ETollanbyError(QStringLiteral("The archive \"%1\" is damaged (%2).")
                                     .arg(shown, QString::fromLocal8Bit(archive_error_string(reader.get()))));
        const char* utf8 = archive_entry_pathname_utf8(header);
        const QString name =
            utf8 ? QString::fromUtf8(utf8)
                 : QString::fromLocal8Bit(archive_entry_pathname(header)).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool regular = archive_entry_filetype(header) == AE_IFREG;
        if (name.endsWith(QLatin1Char('/')) || IsResourceFork(name) || !IsPictureName(name))
            continue;
        TEntry entry;
        entry.Name = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        entry.Size = archive_entry_size_is_set(header) ? archive_entry_size(header) : 0;
        entry.Refused = LeavesArchive(entry.Name);
        if (entry.Refused.isEmpty() && !regular)
            entry.Refused = QStringLiteral("refused: it is a link, not a picture");
        if (entry.Refused.isEmpty() && entry.Size > FMaximum)
            entry.Refused = TooLarge(FMaximum);
        const auto read = [&reader, this]() {
            TRead result;
            // The directory's size may lie: the count is kept while reading.
            char buffer[1 << 16];
            for (;;) {
                const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
                if (got == 0)
                    break;
                if (got < 0) {
                    result.Bytes.clear();
                    result.Error = QStringLiteral("damaged in the archive (%1)")
                                       .arg(QString::fromLocal8Bit(archive_error_string(reader.get())));
                    break;
                }
                if (result.Bytes.size() + got > FMaximum) {
                    result.Bytes.clear();
                    result.Error = TooLarge(FMaximum);
                    break;
                }
                result.Bytes.append(buffer, static_cast<qsizetype>(got));
            }
            return result;
        };
        if (!visit(index++, entry, read))
            return;
    }
}

void TcbPhotoArchive::Read(const std::vector<int>& wanted, const std::function<bool(int index, TRead read)>& take)
{
    if (wanted.empty())
        return;
    if (!FArchive) {
        for (const int index : wanted) {
            if (!take(index, TRead{QByteArray(), FEntries.at(static_cast<std::size_t>(index)).Refused}))
                return;
        }
        return;
    }
    std::size_t next = 0;
    WalkArchive([&](int index, const TEntry& entry, const std::function<TRead()>& read) {
        if (index != wanted[next])
            return true;
        ++next;
        // A refused entry is never read, whatever the caller asks.
        TRead got = entry.Refused.isEmpty() ? read() : TRead{QByteArray(), entry.Refused};
        return take(index, std::move(got)) && next < wanted.size();
    });
}
