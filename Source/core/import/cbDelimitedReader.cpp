#include "cbDelimitedReader.h"

#include "LibError.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>

namespace {

constexpr qint64 kChunk = 1 << 20;
// How much of a file's start shows whether it is text.
constexpr qint64 kSample = 64 * 1024;
// No column takes nearly as much: a longer field is kept cut short, with its length, so that a row with a runaway
// field costs no more memory than this.
constexpr qsizetype kKeptField = 1 << 20;
constexpr qsizetype kMostFields = 10000;
// How much of a refused record the error log shows.
constexpr qsizetype kShownText = 2000;
const QChar kEndOfFileMark(0x1A);

struct TByteOrderMark
{
    QByteArray Bytes;
    QStringConverter::Encoding Encoding;
};

std::optional<TByteOrderMark> ByteOrderMark(const QByteArray& start)
{
    for (const TByteOrderMark& mark :
         {TByteOrderMark{"\xEF\xBB\xBF", QStringConverter::Utf8}, TByteOrderMark{"\xFF\xFE", QStringConverter::Utf16LE},
          TByteOrderMark{"\xFE\xFF", QStringConverter::Utf16BE}}) {
        if (start.startsWith(mark.Bytes))
            return mark;
    }
    return std::nullopt;
}

// A file's delimiter or quote as the byte that stands for it in a file without a byte order mark.
QChar AsByte(QChar c)
{
    if (c.unicode() < 0x80)
        return c;
    QStringEncoder windows1252("windows-1252");
    const QByteArray bytes = windows1252.encode(QString(c));
    return bytes.size() == 1 ? QChar(static_cast<uchar>(bytes.front())) : c;
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool IsUtf8(const QByteArray& bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    // Decoding puts a replacement character for every byte that is no UTF-8, so the bytes would not come back.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool IsBlank(const TDelimitedRecord& record)
{
    return record.Error.isEmpty() && record.Fields.size() == 1 &&
           (record.Fields[0].isEmpty() || record.Fields[0] == kEndOfFileMark);
}

} // namespace

void CheckTextFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw ETollanbyError(QStringLiteral("it is a folder, not a file"));
    if (!info.exists())
        throw ETollanbyError(QStringLiteral("File not found"));
    if (!info.isFile())
        throw ETollanbyError(QStringLiteral("it is not a file but a device or a pipe"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETollanbyError(file.errorString());
    const QByteArray start = file.read(kSample);
    if (file.error() != QFileDevice::NoError)
        throw ETollanbyError(file.errorString());
    if (ByteOrderMark(start))
        return;
    const auto controls = std::count_if(start.begin(), start.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1a';
    });
    if (start.contains('\0') || controls * 100 > start.size())
        throw ETollanbyError(QStringLiteral("it is not a text file"));
}

// A field as it is read: its text up to the length kept, and its whole length.
struct TcbDelimitedReader::TFieldInHand
{
    QString Text;
    qint64 Length = 0;

    void Add(QChar c)
    {
        if (++Length <= kKeptField)
            Text += c;
    }
    void Add(QStringView run)
    {
        if (Length < kKeptField)
            Text += run.left(kKeptField - Length);
        Length += run.size();
    }
};

TcbDelimitedReader::TcbDelimitedReader(const QString& path, QChar delimiter, QChar quote)
    : FFile(path), FDelimiter(delimiter), FQuote(quote)
{
    CheckTextFile(path);
    if (!FFile.open(QIODevice::ReadOnly))
        throw ETollanbyError(FFile.errorString());
    FSize = FFile.size();
    if (const std::optional<TByteOrderMark> mark = ByteOrderMark(FFile.peek(4))) {
        FFile.read(mark->Bytes.size());
        FDecoder.emplace(mark->Encoding);
    } else {
        FDelimiter = AsByte(delimiter);
        FQuote = AsByte(quote);
    }
}

bool TcbDelimitedReader::Fill()
{
    while (!FEnded) {
        const QByteArray chunk = FFile.read(kChunk);
        if (FFile.error() != QFileDevice::NoError)
            throw ETollanbyError(QStringLiteral("\"%1\" could not be read (%2)")
                                     .arg(QDir::toNativeSeparators(FFile.fileName()), FFile.errorString()));
        FEnded = chunk.isEmpty();
        FBuffer = FDecoder ? FDecoder->decode(chunk) : QString::fromLatin1(chunk);
        FAt = 0;
        if (!FBuffer.isEmpty())
            return true;
    }
    return false;
}

std::optional<QChar> TcbDelimitedReader::Read()
{
    if (FPending)
        return std::exchange(FPending, std::nullopt);
    if (FAt >= FBuffer.size() && !Fill())
        return std::nullopt;
    return FBuffer[FAt++];
}

void TcbDelimitedReader::EndOfLine(QChar c)
{
    ++FLine;
    if (c == QLatin1Char('\r')) {
        const std::optional<QChar> next = Read();
        if (next && *next != QLatin1Char('\n'))
            Unread(*next);
    }
}

bool TcbDelimitedReader::Refuse(TDelimitedRecord& record, const QString& why)
{
    record.Error = why;
    while (const std::optional<QChar> c = Read()) {
        if (IsLineBreak(*c)) {
            EndOfLine(*c);
            return true;
        }
        if (record.Text.size() < kShownText)
            record.Text += *c;
    }
    return false;
}

void TcbDelimitedReader::TakeRun(TDelimitedRecord& record, TFieldInHand& field, bool inQuotes)
{
    if (FPending)
        return;
    const qsizetype start = FAt;
    while (FAt < FBuffer.size()) {
        const QChar c = FBuffer[FAt];
        if (c == FQuote || IsLineBreak(c) || (!inQuotes && c == FDelimiter))
            break;
        ++FAt;
    }
    const QStringView run = QStringView(FBuffer).mid(start, FAt - start);
    field.Add(run);
    if (record.Text.size() < kShownText)
        record.Text += run.left(kShownText - record.Text.size());
}

std::optional<TDelimitedRecord> TcbDelimitedReader::Next()
{
    for (;;) {
        std::optional<TDelimitedRecord> record = ReadRecord();
        if (!record || !IsBlank(*record))
            return record;
    }
}

std::optional<TDelimitedRecord> TcbDelimitedReader::ReadRecord()
{
    std::optional<QChar> c = Read();
    if (!c)
        return std::nullopt;
    TDelimitedRecord record;
    record.FirstLine = FLine;
    std::vector<TFieldInHand> fields(1);
    bool fieldStart = true;
    bool inQuotes = false;
    bool closedQuote = false;
    bool lineEnded = false;
    while (c && !lineEnded && record.Error.isEmpty()) {
        if (record.Text.size() < kShownText)
            record.Text += *c;
        TFieldInHand& field = fields.back();
        if (inQuotes && *c == FQuote) {
            // Two quotes stand for one; a lone one closes the field.
            const std::optional<QChar> next = Read();
            if (next && *next == FQuote) {
                field.Add(FQuote);
            } else {
                if (next)
                    Unread(*next);
                inQuotes = false;
                closedQuote = true;
            }
        } else if (inQuotes && IsLineBreak(*c)) {
            EndOfLine(*c);
            field.Add(QLatin1Char('\n'));
        } else if (inQuotes) {
            field.Add(*c);
            TakeRun(record, field, true);
        } else if (*c == FDelimiter) {
            if (fields.size() == kMostFields)
                lineEnded = Refuse(record, QStringLiteral("the row has more than %1 fields").arg(kMostFields));
            fields.emplace_back();
            fieldStart = true;
            closedQuote = false;
        } else if (IsLineBreak(*c)) {
            EndOfLine(*c);
            lineEnded = true;
        } else if (closedQuote) {
            lineEnded = Refuse(record, QStringLiteral("text follows a closing quote"));
        } else if (*c == FQuote && fieldStart) {
            inQuotes = true;
            fieldStart = false;
        } else {
            field.Add(*c);
            TakeRun(record, field, false);
            fieldStart = false;
        }
        if (!lineEnded && record.Error.isEmpty())
            c = Read();
    }
    // The line break that ended the record was counted already.
    record.LastLine = lineEnded ? FLine - 1 : FLine;
    if (inQuotes && record.Error.isEmpty())
        record.Error = QStringLiteral("a quote is never closed");
    // A DOS end-of-file mark ends the text.
    if (!c && !inQuotes && fields.back().Text.endsWith(kEndOfFileMark))
        fields.back().Text.chop(1);
    while (record.Text.endsWith(QLatin1Char('\n')) || record.Text.endsWith(QLatin1Char('\r')))
        record.Text.chop(1);
    for (const TFieldInHand& field : fields) {
        record.Fields << field.Text;
        record.Lengths << field.Length;
    }
    Decode(record);
    return record;
}

void TcbDelimitedReader::Decode(TDelimitedRecord& record) const
{
    if (FDecoder)
        return;
    QList<QByteArray> raw;
    for (const QString& field : record.Fields)
        raw << field.toLatin1();
    const QByteArray text = record.Text.toLatin1();
    record.Windows1252 = !std::all_of(raw.begin(), raw.end(), IsUtf8) || !IsUtf8(text);
    // Each field decoded on its own: a byte sequence must not run on into the next one.
    const auto decoded = [&record](const QByteArray& bytes) -> QString {
        if (!record.Windows1252)
            return QString::fromUtf8(bytes);
        QStringDecoder windows1252("windows-1252");
        return windows1252.decode(bytes);
    };
    for (qsizetype field = 0; field < raw.size(); ++field) {
        record.Fields[field] = decoded(raw[field]);
        // Decoded, an uncut field's length is its characters'.
        if (record.Lengths[field] <= kKeptField)
            record.Lengths[field] = record.Fields[field].size();
    }
    record.Text = decoded(text);
}
