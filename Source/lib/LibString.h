#pragma once

#include <QString>
#include <QStringList>

// General text routines shared by the record editor, the imports and the card preview.

// The month names of the date lists, "Jan" to "Dec", and the day numbers, "01" to "31".
const QStringList& MonthNames();
const QStringList& DayNumbers();

// "01" to "12" for a three-letter English month name in any case, "00" for anything else.
QString MonthNameToNumber(const QString& monthName);

// Whether every character of the text is plain ASCII (below U+0080).
bool IsAscii(const QString& text);

// The text as names compare without regard to case: Unicode case folding ("Élodie" → "élodie"). Folded texts put in
// order by their code points give the order of the names.
QString FoldCase(const QString& text);

// SQL's LIKE without regard to case, Unicode case folding included ("élo%" matches "Élodie"): "%" stands for any
// text, "_" for any one character; there is no escape character, as in SQLite's LIKE.
bool LikeMatches(const QString& value, const QString& pattern);

// Table, column and configuration field names are the same whatever their letter case.
bool SameName(const QString& a, const QString& b);

// The text without every character outside U+0020 to U+007F, line feed and carriage return.
QString StripToAscii(const QString& text);

// The number in decimal, padded on the left with "0" to the width (never cut when longer).
QString PadBarcodeNumber(qint64 number, int width);
