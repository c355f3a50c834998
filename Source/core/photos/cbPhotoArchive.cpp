/*
 * Lists the pictures of a folder or a .zip archive and hands the chosen ones over one at a time.
 * Scan() fills FEntries, and the positions there are the indexes that Read() takes. For an archive
 * both go through the same walk, so an entry has the same number in the listing and in the reading
 * as long as the archive itself stays the same. A refusal travels as text beside its entry, while
 * a source that cannot be read at all throws.
 */
#include "cbPhotoArchive.h"

#include "photos/cbZipModule.h"
#include "LibError.h"
#include "LibModule.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <memory>

namespace {

// Why an archive's entry name may not be read: it names a place outside the archive.
QString LeavesArchive(const QString& name)
{
    // Backslashes have to be "/" already, as WalkArchive makes them, or "..\x.jpg" would pass as a
    // single part. Whole parts are compared: "a/../b.jpg" is refused although it stays inside,
    // "a..b.jpg" is not.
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

// A source that does not exist is no file either, so it takes the folder's way and fails in
// ScanFolder with the message there.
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
    // Works as a stack: sub-folders are pushed in reverse, so of A and B the next one taken is A,
    // and everything below A comes before B.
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
    const std::unique_ptr<TcbZipReader> reader =
        LoadModule<TcbZipModule>(QStringLiteral("archive"), QStringLiteral("The archive reader"))
            .Open(FSource, QDir::toNativeSeparators(FSource));
    // Counts only the entries that pass the filter below, which makes it equal to the position
    // Scan() gives the entry in FEntries.
    int index = 0;
    TZipEntry header;
    while (reader->NextEntry(header)) {
        const QString& name = header.Name;
        if (name.endsWith(QLatin1Char('/')) || IsResourceFork(name) || !IsPictureName(name))
            continue;
        TEntry entry;
        entry.Name = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        entry.Size = header.Size;
        // The first reason found stands. A size the archive does not state arrives as 0 and passes
        // the check here; the cap given to ReadEntry then catches it.
        entry.Refused = LeavesArchive(entry.Name);
        if (entry.Refused.isEmpty() && !header.Regular)
            entry.Refused = QStringLiteral("refused: it is a link, not a picture");
        if (entry.Refused.isEmpty() && entry.Size > FMaximum)
            entry.Refused = TooLarge(FMaximum);
        // Reads whatever entry the stream stands at, so visit may call it only before returning;
        // it also refers to the local reader.
        const auto read = [&reader, this]() {
            TZipData data = reader->ReadEntry(FMaximum);
            TRead result{std::move(data.Bytes), QString()};
            if (data.Damaged)
                result.Error = QStringLiteral("damaged in the archive (%1)").arg(data.Damage);
            else if (data.TooLarge)
                result.Error = TooLarge(FMaximum);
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
        // Scan() must have run before, as at() throws for an index FEntries does not have. An
        // archive is opened afresh and needs no listing.
        for (const int index : wanted) {
            if (!take(index, TRead{QByteArray(), FEntries.at(static_cast<std::size_t>(index)).Refused}))
                return;
        }
        return;
    }
    // One pass forward serves all of wanted: with {1, 4}, entry 1 is handed over, 2 and 3 are
    // passed by, and the walk stops after 4. An index out of order would never be met and would
    // hold up those after it.
    std::size_t next = 0;
    WalkArchive([&](int index, const TEntry& entry, const std::function<TRead()>& read) {
        if (index != wanted[next])
            return true;
        ++next;
        // A refused entry is never read, whatever the caller asks.
        TRead got = entry.Refused.isEmpty() ? read() : TRead{QByteArray(), entry.Refused};
        // take comes first, so the last wanted entry is still delivered; stopping then keeps
        // wanted[next] within bounds.
        return take(index, std::move(got)) && next < wanted.size();
    });
}
