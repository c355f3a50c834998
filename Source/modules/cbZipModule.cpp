// The archive module: libarchive's .zip reader behind the core's archive interface.

#include "photos/cbZipModule.h"

#include "LibError.h"
#include "LibModule.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace {

// Freeing the reader also closes its file. Because the pointer is a member, this happens even when
// the constructor throws after a failed open.
struct TArchiveDeleter
{
    void operator()(archive* a) const { archive_read_free(a); }
};

// Walks the archive forwards only: NextEntry moves to an entry, and ReadEntry then reads that
// entry's data. Entries whose data is not wanted can be passed over by calling NextEntry again.
class TZipReader final : public TcbZipReader
{
public:
    TZipReader(const QString& file, const QString& shown) : FReader(archive_read_new()), FShown(shown)
    {
        // Only the zip format is registered, so an archive of another kind is refused at opening
        // or at its first header.
        archive_read_support_format_zip(FReader.get());
        if (archive_read_open_filename(FReader.get(), QFile::encodeName(file).constData(), 1 << 16) != ARCHIVE_OK)
            throw ETollanbyError(QStringLiteral("The archive \"%1\" could not be opened (%2).").arg(FShown, Error()));
    }

    bool NextEntry(TZipEntry& entry) override
    {
        archive_entry* header = nullptr;
        const int status = archive_read_next_header(FReader.get(), &header);
        if (status == ARCHIVE_EOF)
            return false;
        // libarchive's codes fall with severity: a warning is -20, a failed entry -25, a fatal
        // error -30. Warnings therefore pass, and the last two throw.
        if (status < ARCHIVE_WARN)
            throw ETollanbyError(QStringLiteral("The archive \"%1\" is damaged (%2).").arg(FShown, Error()));
        // Null when the stored name cannot be converted. Only then are the raw bytes read in the
        // local encoding and backslashes turned, so "a\b.jpg" becomes "a/b.jpg".
        const char* utf8 = archive_entry_pathname_utf8(header);
        entry.Name =
            utf8 ? QString::fromUtf8(utf8)
                 : QString::fromLocal8Bit(archive_entry_pathname(header)).replace(QLatin1Char('\\'), QLatin1Char('/'));
        entry.Regular = archive_entry_filetype(header) == AE_IFREG;
        // Zero stands for an unknown size as well as for an empty entry.
        entry.Size = archive_entry_size_is_set(header) ? archive_entry_size(header) : 0;
        return true;
    }

    // Bytes is filled only when the entry was read to its end within the maximum. With a maximum
    // of 100000, a first block of 65536 and a last one of 34464 just fit; one byte more gives
    // TooLarge and no data.
    TZipData ReadEntry(qint64 maximum) override
    {
        TZipData result;
        // The directory's size may lie: the count is kept while reading.
        char buffer[1 << 16];
        for (;;) {
            const la_ssize_t got = archive_read_data(FReader.get(), buffer, sizeof buffer);
            if (got == 0)
                break;
            // A mere warning is negative too, so here it counts as damage, unlike in NextEntry.
            if (got < 0) {
                result.Bytes.clear();
                result.Damaged = true;
                result.Damage = Error();
                break;
            }
            if (result.Bytes.size() + got > maximum) {
                result.Bytes.clear();
                result.TooLarge = true;
                break;
            }
            result.Bytes.append(buffer, static_cast<qsizetype>(got));
        }
        return result;
    }

private:
    QString Error() const { return QString::fromLocal8Bit(archive_error_string(FReader.get())); }

    std::unique_ptr<archive, TArchiveDeleter> FReader;
    QString FShown;
};

class TZipModule final : public TcbZipModule
{
public:
    std::unique_ptr<TcbZipReader> Open(const QString& file, const QString& shown) const override
    {
        return std::make_unique<TZipReader>(file, shown);
    }
};

const TZipModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
