#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One entry of a .zip archive as the archive names it.
struct TZipEntry
{
    // The path as stored: UTF-8 when the archive says so, otherwise the local encoding with "\" made "/".
    QString Name;
    bool Regular = false;
    // Zero when the archive does not say.
    qint64 Size = 0;
};

// The bytes of the current entry, or why they could not be read.
struct TZipData
{
    QByteArray Bytes;
    bool Damaged = false;
    // The library's reason for the damage.
    QString Damage;
    // More than the cap asked for.
    bool TooLarge = false;
};

// An open archive, read front to back.
class TcbZipReader
{
public:
    virtual ~TcbZipReader() = default;
    // The next entry; false after the last. Throws ETollanbyError when the archive is damaged.
    virtual bool NextEntry(TZipEntry& entry) = 0;
    // The current entry's bytes, at most maximum of them.
    virtual TZipData ReadEntry(qint64 maximum) = 0;
};

// What the archive module (libarchive) offers: .zip files read as streams.
class TcbZipModule
{
public:
    // Throws ETollanbyError when the archive cannot be opened; "shown" names it in the message.
    virtual std::unique_ptr<TcbZipReader> Open(const QString& file, const QString& shown) const = 0;

protected:
    ~TcbZipModule() = default;
};
