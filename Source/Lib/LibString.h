#pragma once

#include <QString>

// General text routines shared by the record editor, the imports and the card preview.

// "01" to "12" for a three-letter English month name in any case, "00" for anything else.
QString MonthNameToNumber(const QString& monthName);
