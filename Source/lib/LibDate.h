#pragma once

#include <QChar>
#include <QDate>
#include <QString>

#include <optional>

class TcbClock;

// Dates that people and other programs write as text, read one way everywhere: the record editor, the file import,
// the SIS sync and the repair all store what they read as the program writes dates, day first ("25/01/1993").

// The format the program writes dates in.
inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");

// What a date is for decides the century of a two-digit year: a date of birth counts back from this year (the latest
// year up to this one), a card expiry counts forward (the first year from this one on).
enum class TDateUse { Birth, Expiry };

// Which of day and month comes first when the year comes last.
enum class TDayMonthOrder { DayFirst, MonthFirst };

// A date as the text writes it: its parts (the year with its century), the separator between them, and whether the
// year came first. The parts need not make a real day.
struct TTextDate
{
    int Day = 0;
    int Month = 0;
    int Year = 0;
    QChar Separator;
    bool YearFirst = false;

    // Invalid when the parts name no real day, such as 31/02.
    QDate Date() const { return QDate(Year, Month, Day); }
};

// Reads three numbers with the same one of "/", "-", ".", "\" or a blank between them; a time after them is passed
// over. A first part of four digits is the year, followed by month and day; otherwise day and month come in the order
// given and the year, of two or four digits, last. Nothing when the text has no such form.
std::optional<TTextDate> ReadTextDate(const QString& text, TDateUse use, const TcbClock& clock,
                                      TDayMonthOrder order = TDayMonthOrder::DayFirst);

// The real day the text writes, or nothing.
std::optional<QDate> TextToDate(const QString& text, TDateUse use, const TcbClock& clock,
                                TDayMonthOrder order = TDayMonthOrder::DayFirst);

// The text as the program stores a date: day first when it writes a real day, otherwise the text as it was read.
QString StoredDateText(const QString& text, TDateUse use, const TcbClock& clock,
                       TDayMonthOrder order = TDayMonthOrder::DayFirst);
