// One line of a delimited file: split, written back, split again; and the dates its fields may hold.
#include "FuzzSupport.h"

#include "import/cbImport.h"
#include "LibClock.h"
#include "LibDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char delimiters[] = {',', ';', '\t', '|', ' '};
    static const char quotes[] = {'"', '\''};
    const QChar delimiter = QLatin1Char(delimiters[data[0] % 5]);
    const QChar quote = QLatin1Char(quotes[(data[0] / 5) % 2]);
    const QString line = QString::fromUtf8(Bytes(data + 1, size - 1));

    const QStringList fields = SplitDelimited(line, delimiter, quote);
    // A single empty field has no line of its own: it reads back as no field at all.
    const bool representable = !(fields.size() == 1 && fields[0].isEmpty());
    if (representable && !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')))
        FUZZ_CHECK(SplitDelimited(JoinDelimited(fields, delimiter, quote), delimiter, quote) == fields);

    static const TcbSystemClock clock;
    for (const QString& field : fields) {
        // A date once written as the program stores it reads back unchanged.
        const QString stored = StoredDateText(field, TDateUse::Birth, clock);
        FUZZ_CHECK(StoredDateText(stored, TDateUse::Birth, clock) == stored);
    }
    return 0;
}
