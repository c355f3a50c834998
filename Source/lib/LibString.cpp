/*
 * Compares, filters and formats text without keeping state, apart from two constant lists built on
 * first use. Comparisons come in two strengths: a direct case-insensitive one for fixed names, and
 * one through FoldCase, on which the wildcard match rests. FoldCase takes a short way for plain
 * ASCII and leaves other text to Qt's Unicode folding.
 */
#include "LibString.h"

#include <QStringList>

#include <algorithm>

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
    // The month's index picks from the day numbers, whose first twelve entries are also the month
    // numbers: "mar" is found at index 2 and gives "03".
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

QString PadBarcodeNumber(qint64 number, int width)
{
    // The width is a minimum: 42 at width 6 gives "000042", while 1234567 stays whole.
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

bool IsAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

namespace {

bool IsAsciiUpper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

// As toLower() gives it for plain ASCII, in a fraction of the time its Unicode tables take.
QString LowerAscii(const QString& text)
{
    // Text without capitals is returned as it is, sharing its data, so only text that changes is
    // copied.
    const auto first = std::find_if(text.begin(), text.end(), IsAsciiUpper);
    if (first == text.end())
        return text;
    QString lowered = text;
    // The position is carried over as an offset, because begin() detaches the copy and its
    // characters then lie elsewhere than those of text.
    for (auto c = lowered.begin() + (first - text.begin()); c != lowered.end(); ++c)
        if (IsAsciiUpper(*c))
            *c = QChar(c->unicode() + ('a' - 'A'));
    return lowered;
}

} // namespace

QString FoldCase(const QString& text)
{
    // Plain ASCII texts, the usual case, only need their letters lowered.
    return IsAscii(text) ? LowerAscii(text) : text.toCaseFolded();
}

// Matches greedily with one point of return, the latest "%". For "abcbd" and "a%bd", the "%" first
// takes nothing and "b" fits, but "d" fails against "c"; the "%" then takes "b", then "bc", after
// which "bd" fits and both ends are reached.
bool LikeMatches(const QString& value, const QString& pattern)
{
    const QString text = FoldCase(value);
    const QString like = FoldCase(pattern);
    qsizetype t = 0;
    qsizetype p = 0;
    // Where the last "%" was, and how much of the text it has taken so far: the place to try again from.
    qsizetype starPattern = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so that a "%" in the text does not use up the
        // wildcard as an ordinary character.
        if (p < like.size() && like[p] == QLatin1Char('%')) {
            starPattern = ++p;
            starText = t;
            continue;
        }
        if (p < like.size() && (like[p] == QLatin1Char('_') || like[p] == text[t])) {
            ++p;
            ++t;
            continue;
        }
        if (starPattern < 0)
            return false;
        // The last "%" takes one more character and the pattern after it starts over; earlier ones
        // need no retry.
        p = starPattern;
        t = ++starText;
    }
    // The text is used up, so what is left of the pattern may only be "%", which also stands for
    // nothing.
    while (p < like.size() && like[p] == QLatin1Char('%'))
        ++p;
    return p == like.size();
}
