#include "LibDate.h"

#include "LibClock.h"

#include <QRegularExpression>

namespace {

// The year a two-digit year stands for, this year's century first.
int FullYear(int twoDigits, TDateUse use, int thisYear)
{
    const int year = thisYear / 100 * 100 + twoDigits;
    if (use == TDateUse::Birth)
        return year > thisYear ? year - 100 : year;
    return year < thisYear ? year + 100 : year;
}

} // namespace

std::optional<TTextDate> ReadTextDate(const QString& text, TDateUse use, const TcbClock& clock, TDayMonthOrder order)
{
    // Made once: an import reads every row with it. The second separator must be the first one again, and what
    // follows the date may only be a time ("1993-01-25T00:00:00", "25/01/1993 0:00").
    static const QRegularExpression yearFirst(
        QStringLiteral(R"(^\s*(\d{4})([/\-.\\ ])(\d{1,2})\2(\d{1,2})(?:[ T]\d{1,2}:\d{2}.*)?\s*$)"));
    static const QRegularExpression yearLast(
        QStringLiteral(R"(^\s*(\d{1,2})([/\-.\\ ])(\d{1,2})\2(\d{4}|\d{2})(?:[ T]\d{1,2}:\d{2}.*)?\s*$)"));
    TTextDate date;
    if (const QRegularExpressionMatch match = yearFirst.match(text); match.hasMatch()) {
        date.YearFirst = true;
        date.Year = match.capturedView(1).toInt();
        date.Month = match.capturedView(3).toInt();
        date.Day = match.capturedView(4).toInt();
        date.Separator = match.capturedView(2).front();
        return date;
    }
    const QRegularExpressionMatch match = yearLast.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool dayFirst = order == TDayMonthOrder::DayFirst;
    date.Day = match.capturedView(dayFirst ? 1 : 3).toInt();
    date.Month = match.capturedView(dayFirst ? 3 : 1).toInt();
    const QStringView year = match.capturedView(4);
    date.Year = year.size() == 2 ? FullYear(year.toInt(), use, clock.Today().year()) : year.toInt();
    date.Separator = match.capturedView(2).front();
    return date;
}

std::optional<QDate> TextToDate(const QString& text, TDateUse use, const TcbClock& clock, TDayMonthOrder order)
{
    const std::optional<TTextDate> read = ReadTextDate(text, use, clock, order);
    if (!read || !read->Date().isValid())
        return std::nullopt;
    return read->Date();
}

QString StoredDateText(const QString& text, TDateUse use, const TcbClock& clock, TDayMonthOrder order)
{
    const std::optional<QDate> date = TextToDate(text, use, clock, order);
    if (!date)
        return text;
    // As toString(ShortDateFormat) writes it, without the locale's machinery: an import writes one for every row.
    const int year = date->year();
    if (year < 1000 || year > 9999)
        return date->toString(ShortDateFormat);
    const auto digit = [](int number) { return QChar(u'0' + number % 10); };
    const QChar written[] = {digit(date->day() / 10), digit(date->day()), QLatin1Char('/'),   digit(date->month() / 10),
                             digit(date->month()),    QLatin1Char('/'),   digit(year / 1000), digit(year / 100),
                             digit(year / 10),        digit(year)};
    return QString(written, std::size(written));
}
