#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// General text routines shared by the record editor, the imports and the card preview.

// The month names of the date lists, "Jan" to "Dec", and the day numbers, "01" to "31".
const QStringList& MonthNames();
const QStringList& DayNumbers();

// "01" to "12" for a three-letter English month name in any case, "00" for anything else.
QString MonthNameToNumber(const QString& monthName);

// SQL's LIKE without regard to case, Unicode case folding included ("élo%" matches "Élodie"): "%" stands for any
// text, "_" for any one character, and the escape character, when given, makes the next one stand for itself.
bool LikeMatches(const QString& value, const QString& pattern, QChar escape = QChar());

// Table, column and configuration field names are the same whatever their letter case.
bool SameName(const QString& a, const QString& b);

// The text without every character outside U+0020 to U+007F, line feed and carriage return.
QString StripToAscii(const QString& text);

// A date written year-month-day with "-" between the parts; nothing for anything else or an impossible date.
std::optional<QDate> IsoStrToDate(const QString& text);

// A date in the program's short date format, day first ("25/01/1993"; one-digit parts are read too).
std::optional<QDate> ShortStrToDate(const QString& text);

// The number in decimal, padded on the left with "0" to the width (never cut when longer).
QString PadBarcodeNumber(qint64 number, int width);

// The format the program writes dates in.
inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
