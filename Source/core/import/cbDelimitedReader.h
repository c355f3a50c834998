#pragma once

#include <QChar>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

// One record of a delimited file and the lines it covered.
struct TDelimitedRecord
{
    QStringList Fields;
    // Each field's whole length: a field longer than the reader keeps is cut short, and only this says how long it
    // was (in characters as the file holds them).
    QList<qint64> Lengths;
    // The file's lines the record took, from 1; a quoted field may hold line breaks.
    int FirstLine = 0;
    int LastLine = 0;
    // A line break or the end-of-file mark ended it; the last record of a file cut short has neither.
    bool Ended = false;
    // Its bytes were no UTF-8, and were read as Windows-1252.
    bool Windows1252 = false;
    // Why the record cannot be read as fields (a quote never closed, text after a closing quote); its start is then
    // in Text, as it stands in the file.
    QString Error;
    QString Text;
    // The error is a quote's: where the record ends is unknown, so each line it took may have been a row of its own.
    bool QuoteUnsure = false;
};

// A control character's code as two hexadecimal digits, as in 1A.
QString ControlCode(QChar c);

// Throws ETollanbyError, saying why in a few words, when the path names no file that can be read as text: a folder,
// a pipe or a device, a missing file, or one whose start shows it is no text. Reads the start only.
void CheckTextFile(const QString& path);

// Reads a delimited text file record by record, as RFC 4180 has it: a field in quotes may hold the delimiter, doubled
// quotes and line breaks (kept as "\n"). A byte order mark names the file's encoding; a UTF-8 file, with a mark or
// without, has each record read on its own, as UTF-8 where its bytes are UTF-8, else as Windows-1252. Memory holds the
// record in hand, never the file.
class TcbDelimitedReader
{
public:
    // Throws ETollanbyError when the file cannot be opened or is no text (CheckTextFile).
    TcbDelimitedReader(const QString& path, QChar delimiter, QChar quote);

    // The next record; nothing at the end of the file. Blank lines and a DOS end-of-file mark are no records. Throws
    // ETollanbyError when the file cannot be read, or where its bytes turn from text into other data.
    std::optional<TDelimitedRecord> Next();

    // How many fields a row has (the first line's): a quoted field that takes in line breaks where the lines on both
    // sides hold that many fields each is a stray quote's doing, not a cell's line break. Until it is said, a record's
    // own first line is the measure.
    void ExpectFields(qsizetype count) { FExpectedFields = count; }

    // How far the reading is, for progress: bytes read of the file's size.
    qint64 BytesRead() const { return FFile.pos(); }
    qint64 Size() const { return FSize; }
    // Whether the file's size or modification time is no longer what it was when it was opened: what was read may be
    // only part of it.
    bool Changed() const;

private:
    struct TFieldInHand;

    std::optional<TDelimitedRecord> ReadRecord();
    // The next character of the file, or nothing at its end.
    std::optional<QChar> Read();
    void Unread(QChar c) { FPending += c; }
    // Whether the rest of the file is only DOS end-of-file marks and line breaks; if not, reads nothing.
    bool OnlyEndOfFileMarksFollow();
    bool Fill();
    // Adds the characters that follow in the buffer and mean nothing to the reading, at once.
    // Returns how many delimiters the run held (in quotes they belong to the field).
    qsizetype TakeRun(TDelimitedRecord& record, TFieldInHand& field, bool inQuotes);
    // Counts the line that character ended, a carriage return and line feed together as one.
    void EndOfLine(QChar c);
    // Refuses the record and passes over the rest of its line; false when the file ended first.
    bool Refuse(TDelimitedRecord& record, const QString& why);
    // How to mend a quote that the reading refused.
    QString QuoteAdvice() const;
    // The record's fields, decoded, from the characters read for them.
    void Decode(TDelimitedRecord& record) const;

    QFile FFile;
    // Asked once: the file's size is a system call each time.
    qint64 FSize = 0;
    QDateTime FModified;
    QChar FDelimiter;
    QChar FQuote;
    QChar FQuoteShown;
    // Set for a file with a byte order mark: its whole text is decoded with it. Without one the text is read a byte
    // to a character, and each record decoded when it is whole.
    std::optional<QStringDecoder> FDecoder;
    QString FBuffer;
    qsizetype FAt = 0;
    // Characters given back, the next one last.
    QString FPending;
    int FLine = 1;
    bool FEnded = false;
    // The file's bytes turned into something that is no text: the reading stops there.
    bool FNoLongerText = false;
    qsizetype FExpectedFields = 0;
};
