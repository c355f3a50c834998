// A delimited file read record by record: every record that reads, written back as one line, reads back the same; and
// the dates its fields may hold.
#include "FuzzSupport.h"

#include "import/cbDelimitedReader.h"
#include "import/cbImport.h"
#include "LibClock.h"
#include "LibDate.h"
#include "LibError.h"

namespace {

// The fields as a file of their own, in UTF-8, read back.
QStringList ReadBack(const QStringList& fields, QChar delimiter, QChar quote)
{
    const QString path =
        WriteFuzzFile(QStringLiteral("again.csv"), "\xEF\xBB\xBF" + JoinDelimited(fields, delimiter, quote).toUtf8());
    TcbDelimitedReader reader(path, delimiter, quote);
    const std::optional<TDelimitedRecord> record = reader.Next();
    FUZZ_CHECK(record && record->Error.isEmpty());
    return record->Fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzApplication();
    static const char delimiters[] = {',', ';', '\t', '|', ' '};
    static const char quotes[] = {'"', '\''};
    const QChar delimiter = QLatin1Char(delimiters[data[0] % 5]);
    const QChar quote = QLatin1Char(quotes[(data[0] / 5) % 2]);
    const QString path = WriteFuzzFile(QStringLiteral("school.csv"), Bytes(data + 1, size - 1));
    std::optional<TcbDelimitedReader> reader;
    try {
        reader.emplace(path, delimiter, quote);
    } catch (const ETollanbyError&) {
        return 0;
    }
    static const TcbSystemClock clock;
    int lastLine = 0;
    while (const std::optional<TDelimitedRecord> record = reader->Next()) {
        // Records follow each other line by line.
        FUZZ_CHECK(record->FirstLine > lastLine && record->LastLine >= record->FirstLine);
        lastLine = record->LastLine;
        if (!record->Error.isEmpty())
            continue;
        // A single empty field has no line of its own, a DOS end-of-file mark ends the text, NUL is no text, and half
        // a surrogate pair (from a broken UTF-16 file) has no UTF-8.
        const QString text = record->Fields.join(QString());
        const bool representable = !(record->Fields.size() == 1 && record->Fields[0].isEmpty()) &&
                                   !text.contains(QChar(0x1A)) && !text.contains(QChar(0)) && text.isValidUtf16();
        if (representable)
            FUZZ_CHECK(ReadBack(record->Fields, delimiter, quote) == record->Fields);
        for (const QString& field : record->Fields) {
            // A date once written as the program stores it reads back unchanged.
            const QString stored = StoredDateText(field, TDateUse::Birth, clock);
            FUZZ_CHECK(StoredDateText(stored, TDateUse::Birth, clock) == stored);
        }
    }
    return 0;
}
