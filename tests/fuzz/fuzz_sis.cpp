// Rows from the School Information System: the date format detected from them, then each row converted and
// imported. A line is a row, tabs part its values; "@D" before a value makes it a date the driver delivered, "@N" a
// NULL and "@I" a number.
#include "FuzzSupport.h"

#include "import/cbSISSync.h"
#include "interfaces/cbProgress.h"
#include "LibError.h"

namespace {

QVariant Value(const QString& text)
{
    if (text.startsWith(QLatin1String("@D")))
        return QDate::fromString(text.mid(2), Qt::ISODate);
    if (text.startsWith(QLatin1String("@N")))
        return QVariant();
    if (text.startsWith(QLatin1String("@I")))
        return text.mid(2).toLongLong();
    return text;
}

TSISRows Rows(const QString& text)
{
    constexpr int columns = 16;
    TSISRows rows;
    for (int column = 0; column < columns; ++column)
        rows.Columns << QStringLiteral("Column%1").arg(column);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QVariantList values;
        for (const QString& value : line.split(QLatin1Char('\t')).mid(0, columns))
            values << Value(value);
        rows.Rows.push_back(values);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApplication();
    static TFuzzDatabase db;
    db.EmptyNow();
    TcbNoProgress progress;
    TcbSISSync sync(db.Dm, *db.Config, db.Prompt, db.Folder.path(), db.Clock, progress);
    sync.SetSISRows(Rows(QString::fromUtf8(Bytes(data, size))));
    try {
        sync.ImportSISData();
    } catch (const ETollanbyError&) {
        return 0;
    }
    const TSISCounts& counts = sync.Counts();
    FUZZ_CHECK(counts.Found == static_cast<int>(sync.SISRows().Rows.size()));
    FUZZ_CHECK(counts.Added + counts.Changed + counts.Unchanged <= counts.Found);
    return 0;
}
