/*
 * Turns English month abbreviations into two-digit month numbers by their position in a fixed
 * calendar-order list.
 */
#include "LibString.h"

#include <QStringList>

QString MonthNameToNumber(const QString& monthName)
{
    static const QStringList months = {QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                                       QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                                       QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                                       QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    const qsizetype index = months.indexOf(monthName.toUpper());
    // indexOf gives -1 for a name outside the list. Otherwise the zero-based position is raised by
    // one and padded: "mar" is at 2 and gives "03".
    return index < 0 ? QStringLiteral("00") : QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}
