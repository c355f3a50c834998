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
// No column takes nearly as much, and the preview shows less: a longer field is kept cut short, with its length, so
// that a row of the most fields, each a runaway, still fits in a few tens of megabytes.
constexpr qsizetype kKeptField = 4096;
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
    for (const TByteOrderMark& mark : {TByteOrderMark{"\xEF\xBB\xBF", QStringConverter::Utf8},
                                       // UTF-32's little-endian mark begins as UTF-16's does.
                                       TByteOrderMark{QByteArray("\xFF\xFE\0\0", 4), QStringConverter::Utf32LE},
                                       TByteOrderMark{QByteArray("\0\0\xFE\xFF", 4), QStringConverter::Utf32BE},
                                       TByteOrderMark{"\xFF\xFE", QStringConverter::Utf16LE},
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

// Text cut short may end inside a character: that part of it is left out.
QByteArray WithoutCutCharacter(QByteArray bytes)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, bytes.size()); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back)
            bytes.chop(back);
        break;
    }
    return bytes;
}

// UTF-8 bytes as text, a zero-width no-break space at their start kept: the file's own mark is read already.
QString Utf8Text(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

bool IsUtf8(const QByteArray& bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    // Decoding puts a replacement character for every byte that is no UTF-8, so the bytes would not come back.
    return Utf8Text(bytes).toUtf8() == bytes;
}

bool IsBlank(const TDelimitedRecord& record)
{
    return record.Error.isEmpty() && record.Fields.size() == 1 && record.Fields[0].isEmpty();
}

bool IsAscii(QChar c)
{
    return c.unicode() < 0x80;
}

// A control character that no text holds; tab, line breaks, and the vertical tab and form feed that some exporters
// write inside a cell are text.
bool IsControl(QChar c)
{
    return c.unicode() < 0x20 && c != QLatin1Char('\t') && !IsLineBreak(c) && c != QLatin1Char('\v') &&
           c != QLatin1Char('\f');
}

// A DOS end-of-file mark is text's own; a few other controls are rows to refuse, many a file that is no text.
bool IsControlByte(char c)
{
    return IsControl(QLatin1Char(c)) && QLatin1Char(c) != kEndOfFileMark;
}

qsizetype Controls(QByteArrayView bytes)
{
    return std::count_if(bytes.begin(), bytes.end(), IsControlByte);
}

// Past its start a file may still turn into other data (a disk's garbage, a program's records): counted over this
// much at least, so that a few bad rows are refused one by one.
constexpr qsizetype kTextWindow = 4096;

bool NoLongerText(QByteArrayView window)
{
    return Controls(window) * 100 > std::max(window.size(), kTextWindow);
}

// As a user may know it: 0x1A is Ctrl+Z.
QString ControlName(QChar c)
{
    const QString code = QStringLiteral("0x") + ControlCode(c);
    return c.unicode() == 0 ? code + QStringLiteral(" (NUL)")
                            : code + QStringLiteral(" (Ctrl+%1)").arg(QChar(u'A' + c.unicode() - 1));
}

} // namespace

QString ControlCode(QChar c)
{
    return QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
}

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
    if (start.contains('\0') || Controls(start) * 100 > start.size())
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
    : FFile(path), FDelimiter(delimiter), FQuote(quote), FQuoteShown(quote)
{
    CheckTextFile(path);
    if (!FFile.open(QIODevice::ReadOnly))
        throw ETollanbyError(FFile.errorString());
    FSize = FFile.size();
    FModified = QFileInfo(FFile).lastModified();
    const QByteArray start = FFile.peek(kSample);
    const std::optional<TByteOrderMark> mark = ByteOrderMark(start);
    if (mark)
        FFile.read(mark->Bytes.size());
    // A UTF-8 file is read record by record as one without a mark, so that a row pasted in from elsewhere is read,
    // and named, rather than garbled; that reading needs a delimiter and quote of one byte.
    const bool byteSyntax = IsAscii(delimiter) && IsAscii(quote);
    if (mark && (mark->Encoding != QStringConverter::Utf8 || !byteSyntax)) {
        // The mark is read already: a zero-width no-break space after it is text, not a second mark.
        FDecoder.emplace(mark->Encoding, QStringConverter::Flag::ConvertInitialBom);
    } else if (!byteSyntax && IsUtf8(WithoutCutCharacter(start))) {
        // A delimiter of several UTF-8 bytes: the whole file is taken as UTF-8, as its start is.
        FDecoder.emplace(QStringConverter::Utf8);
    } else {
        FDelimiter = AsByte(delimiter);
        FQuote = AsByte(quote);
    }
}

bool TcbDelimitedReader::Changed() const
{
    const QFileInfo now(FFile.fileName());
    return !now.exists() || now.size() != FSize || now.lastModified() != FModified;
}

QString TcbDelimitedReader::QuoteAdvice() const
{
    return QStringLiteral(" (a %1 within a quoted value is written twice)").arg(FQuoteShown);
}

bool TcbDelimitedReader::Fill()
{
    while (!FEnded) {
        QByteArray chunk = FFile.read(kChunk);
        if (FFile.error() != QFileDevice::NoError)
            throw ETollanbyError(QStringLiteral("\"%1\" could not be read (%2)")
                                     .arg(QDir::toNativeSeparators(FFile.fileName()), FFile.errorString()));
        FEnded = chunk.isEmpty();
        // Its text ends where the bytes stop being text: what was text before is read, and then the reading stops.
        for (qsizetype at = 0; !FDecoder && at < chunk.size(); at += kTextWindow) {
            if (NoLongerText(QByteArrayView(chunk).sliced(at, std::min(kTextWindow, chunk.size() - at)))) {
                // The rows before the line that holds the first control character are still read.
                qsizetype end = std::find_if(chunk.cbegin() + at, chunk.cend(), IsControlByte) - chunk.cbegin();
                while (end > at && !IsLineBreak(QLatin1Char(chunk[end - 1])))
                    --end;
                chunk.truncate(end);
                FNoLongerText = true;
                FEnded = true;
                break;
            }
        }
        FBuffer = FDecoder ? FDecoder->decode(chunk) : QString::fromLatin1(chunk);
        FAt = 0;
        if (!FBuffer.isEmpty())
            return true;
    }
    if (FNoLongerText)
        throw ETollanbyError(
            QStringLiteral("from line %1 on the file is no longer text but other data (it may be damaged)").arg(FLine));
    return false;
}

std::optional<QChar> TcbDelimitedReader::Read()
{
    if (!FPending.isEmpty()) {
        const QChar c = FPending.back();
        FPending.chop(1);
        return c;
    }
    if (FAt >= FBuffer.size() && !Fill())
        return std::nullopt;
    return FBuffer[FAt++];
}

bool TcbDelimitedReader::OnlyEndOfFileMarksFollow()
{
    QString followed;
    while (const std::optional<QChar> c = Read()) {
        followed += *c;
        if (*c != kEndOfFileMark && !IsLineBreak(*c)) {
            while (!followed.isEmpty()) {
                Unread(followed.back());
                followed.chop(1);
            }
            return false;
        }
    }
    return true;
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

qsizetype TcbDelimitedReader::TakeRun(TDelimitedRecord& record, TFieldInHand& field, bool inQuotes)
{
    if (!FPending.isEmpty())
        return 0;
    const qsizetype start = FAt;
    while (FAt < FBuffer.size()) {
        const QChar c = FBuffer[FAt];
        // Line breaks, the end-of-file mark and every control character are for the reading to see one by one.
        if (c == FQuote || c.unicode() < 0x20 || (!inQuotes && c == FDelimiter))
            break;
        ++FAt;
    }
    const QStringView run = QStringView(FBuffer).mid(start, FAt - start);
    field.Add(run);
    if (record.Text.size() < kShownText)
        record.Text += run.left(kShownText - record.Text.size());
    return inQuotes ? run.count(FDelimiter) : 0;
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
    std::optional<QChar> control;
    // Where the last quoted field began, by line and field from 1.
    int quoteLine = 0;
    int quoteField = 0;
    // Whether the last character was a line break in quotes; the field's text may be cut short before it.
    bool quotedBreakLast = false;
    // The fields each line of the record would have if it were split at every delimiter: the first line's, and the
    // most of the lines a quote took in after it.
    qsizetype onLine = 1;
    qsizetype onFirstLine = 0;
    qsizetype onLaterLine = 0;
    int spanningField = 0;
    while (c && !lineEnded && record.Error.isEmpty()) {
        // A DOS end-of-file mark ends the text, wherever the record stands.
        // Right after a row's text it is no line ending, though: a file cut short may end so (DOS copies add it).
        if (!inQuotes && *c == kEndOfFileMark && OnlyEndOfFileMarksFollow()) {
            c.reset();
            break;
        }
        if (!control && IsControl(*c))
            control = *c;
        quotedBreakLast = false;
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
            quotedBreakLast = true;
            if (onFirstLine == 0) {
                onFirstLine = onLine;
                spanningField = quoteField;
            } else {
                onLaterLine = std::max(onLaterLine, onLine);
            }
            onLine = 1;
        } else if (inQuotes) {
            field.Add(*c);
            onLine += (*c == FDelimiter ? 1 : 0) + TakeRun(record, field, true);
        } else if (*c == FDelimiter) {
            ++onLine;
            if (fields.size() == kMostFields)
                lineEnded = Refuse(record, QStringLiteral("the row has more than %1 fields").arg(kMostFields));
            fields.emplace_back();
            fieldStart = true;
            closedQuote = false;
        } else if (IsLineBreak(*c)) {
            EndOfLine(*c);
            lineEnded = true;
        } else if (closedQuote) {
            record.QuoteUnsure = true;
            lineEnded =
                Refuse(record, (FLine == quoteLine
                                    ? QStringLiteral("text follows the closing quote of field %1").arg(quoteField)
                                    : QStringLiteral("the quote that opens field %1 on line %2 closes only on "
                                                     "line %3, and text follows it")
                                          .arg(quoteField)
                                          .arg(quoteLine)
                                          .arg(FLine)) +
                                   QuoteAdvice());
        } else if (*c == FQuote && fieldStart) {
            inQuotes = true;
            fieldStart = false;
            quoteLine = FLine;
            quoteField = static_cast<int>(fields.size());
        } else {
            field.Add(*c);
            TakeRun(record, field, false);
            fieldStart = false;
        }
        if (!lineEnded && record.Error.isEmpty())
            c = Read();
    }
    // The line break that ended the record was counted already, as was one at the very end of an unclosed quote.
    record.LastLine = lineEnded || (inQuotes && quotedBreakLast) ? FLine - 1 : FLine;
    record.Ended = record.Ended || lineEnded;
    if (inQuotes && record.Error.isEmpty()) {
        record.QuoteUnsure = true;
        record.Error =
            QStringLiteral("the quote that opens field %1 on line %2 is never closed").arg(quoteField).arg(quoteLine) +
            QuoteAdvice();
    }
    if (onFirstLine > 0) {
        onLaterLine = std::max(onLaterLine, onLine);
        // A cell's line break keeps the row's other fields around it; a stray quote takes a row's worth into one.
        const qsizetype whole = FExpectedFields > 0 ? FExpectedFields : static_cast<qsizetype>(fields.size());
        const qsizetype within = fields[spanningField - 1].Text.count(FDelimiter);
        if (record.Error.isEmpty() && whole >= 2 && within >= whole - 1 && onFirstLine >= whole &&
            onLaterLine >= whole) {
            record.QuoteUnsure = true;
            record.Error = QStringLiteral("the quote that opens field %1 on line %2 runs on to line %3 and takes in "
                                          "a whole row's %4 fields: it is most likely a stray one")
                               .arg(spanningField)
                               .arg(record.FirstLine)
                               .arg(record.LastLine)
                               .arg(whole) +
                           QuoteAdvice();
        }
    }
    while (record.Text.endsWith(QLatin1Char('\n')) || record.Text.endsWith(QLatin1Char('\r')))
        record.Text.chop(1);
    for (const TFieldInHand& field : fields) {
        record.Fields << field.Text;
        record.Lengths << field.Length;
    }
    Decode(record);
    if (record.Error.isEmpty() && control)
        record.Error = QStringLiteral("the row holds the control character %1, so it is not text (save the file "
                                      "again as text)")
                           .arg(ControlName(*control));
    return record;
}

void TcbDelimitedReader::Decode(TDelimitedRecord& record) const
{
    if (FDecoder)
        return;
    // Plain ASCII, most rows of most files, reads the same in either encoding.
    const auto ascii = [](const QString& text) { return std::all_of(text.begin(), text.end(), IsAscii); };
    if (ascii(record.Text) && std::all_of(record.Fields.begin(), record.Fields.end(), ascii)) {
        // Decoded text is never null, an empty field's included: an empty field is stored as empty, not as NULL.
        for (QString& field : record.Fields)
            if (field.isNull())
                field = QLatin1String("");
        return;
    }
    QList<QByteArray> raw;
    bool utf8 = true;
    for (qsizetype field = 0; field < record.Fields.size(); ++field) {
        raw << record.Fields[field].toLatin1();
        utf8 = utf8 && IsUtf8(record.Lengths[field] > kKeptField ? WithoutCutCharacter(raw.back()) : raw.back());
    }
    const QByteArray text = record.Text.toLatin1();
    utf8 = utf8 && IsUtf8(record.Text.size() >= kShownText ? WithoutCutCharacter(text) : text);
    record.Windows1252 = !utf8;
    // Each field decoded on its own: a byte sequence must not run on into the next one.
    const auto decoded = [&record](const QByteArray& bytes) -> QString {
        if (!record.Windows1252)
            return Utf8Text(bytes);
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
