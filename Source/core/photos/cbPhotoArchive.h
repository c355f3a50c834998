#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The pictures of a photographer's folder (with its sub-folders) or .zip archive. An archive is read as a stream,
// entry by entry, never unpacked to disk; an entry whose path would leave the archive (absolute, or with ".."), one
// that is no regular file, or one larger than the cap when unpacked is listed with the reason and never read. A
// folder's links are followed, but a folder already walked is not walked again, so a link loop ends.
class TcbPhotoArchive
{
public:
    // The most bytes one picture may have, unpacked.
    static constexpr qint64 MaximumEntryBytes = 64LL * 1024 * 1024;

    struct TEntry
    {
        // The path inside the source, with "/" between folders.
        QString Name;
        // The file in a folder; empty for an archive's entry.
        QString File;
        qint64 Size = 0;
        // Why it is not read; empty when it may be.
        QString Refused;
    };

    // A folder, or a file that is read as an archive. The entry cap is for tests.
    explicit TcbPhotoArchive(const QString& source, qint64 maximumEntryBytes = MaximumEntryBytes);

    bool IsArchive() const { return FArchive; }
    // The picture files, in the order they are read. Throws ETollanbyError when the source cannot be read.
    const std::vector<TEntry>& Scan();
    const std::vector<TEntry>& Entries() const { return FEntries; }

    // One entry's bytes, or why they could not be read.
    struct TRead
    {
        QByteArray Bytes;
        QString Error;
    };
    // Reads the wanted entries (indexes into Entries(), in increasing order) one after another and hands each to
    // take, which returns false to stop. A folder's files are left for the taker to read (Bytes stays empty), so
    // that they are read where they are decoded. Throws ETollanbyError when the archive itself cannot be read.
    void Read(const std::vector<int>& wanted, const std::function<bool(int index, TRead read)>& take);

    // Whether the name ends as a picture this program reads.
    static bool IsPictureName(const QString& name);

private:
    void ScanFolder();
    // Goes through the archive's entries, handing every picture entry (numbered in order) to visit with a reader
    // of its data.
    void
    WalkArchive(const std::function<bool(int index, const TEntry& entry, const std::function<TRead()>& read)>& visit);

    QString FSource;
    qint64 FMaximum;
    bool FArchive = false;
    std::vector<TEntry> FEntries;
};
