#include "LibString.h"

#include <QStringList>

namespace {

// Three whole numbers between the separators, read as year, month and day in the given order.
std::optional<QDate> DateFromParts(const QString& text, QChar separator, int yearPart, int monthPart, int dayPart)
{
    const QStringList parts = text.trimmed().split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QDate date(numbers[yearPart], numbers[monthPart], numbers[dayPart]);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

QString MonthNameToNumber(const QString& monthName)
{
    static const QStringList months = {QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                                       QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                                       QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                                       QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    const qsizetype index = months.indexOf(monthName.toUpper());
    return index < 0 ? QStringLiteral("00") : QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

QString StripToAscii(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if ((code >= 0x20 && code <= 0x7F) || code == '\n' || code == '\r')
            result.append(c);
    }
    return result;
}

std::optional<QDate> IsoStrToDate(const QString& text)
{
    return DateFromParts(text, QLatin1Char('-'), 0, 1, 2);
}

std::optional<QDate> ShortStrToDate(const QString& text)
{
    return DateFromParts(text, QLatin1Char('/'), 2, 1, 0);
}

QString PadBarcodeNumber(qint64 number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}
