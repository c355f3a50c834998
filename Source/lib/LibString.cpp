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

const QStringList& MonthNames()
{
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    return months;
}

const QStringList& DayNumbers()
{
    static const QStringList days = [] {
        QStringList list;
        for (int day = 1; day <= 31; ++day)
            list << QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
        return list;
    }();
    return days;
}

QString MonthNameToNumber(const QString& monthName)
{
    for (qsizetype i = 0; i < MonthNames().size(); ++i) {
        if (SameName(MonthNames()[i], monthName))
            return DayNumbers().at(i);
    }
    return QStringLiteral("00");
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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
