#include "cbDetails.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "LibClock.h"
#include "LibDate.h"
#include "LibString.h"

#include <QStringList>

namespace {

using V = TPersonValues;

// The list entry a number picks (1 is the first entry after the empty one), or empty.
QString ListEntry(int number, const QStringList& entries)
{
    return number >= 1 && number <= entries.size() ? entries[number - 1] : QString();
}

// The day, month number and year of a date of birth joined from the lists, as the user chose them.
TDateOfBirthParts SplitJoined(const QString& joined)
{
    const QStringList parts = joined.split(QLatin1Char('/'));
    // Day and month never hold "/", so whatever follows the second one is the year as typed.
    return {parts.value(0), parts.value(1), parts.mid(2).join(QLatin1Char('/'))};
}

bool DateOfBirthChanged(const QString& joined, const QString& stored, const TcbClock& clock)
{
    if (joined.isEmpty())
        return false;
    const std::optional<QDate> storedDate = TextToDate(stored, TDateUse::Birth, clock);
    return !storedDate || TextToDate(joined, TDateUse::Birth, clock) != storedDate;
}

// How the record editor writes a text column: the panel that shows it (none: always shown), and whether blanks around
// the text are dropped. The date of birth and the flags follow rules of their own.
struct TEditedText
{
    const char* Column;
    bool TDetailPanels::*Panel;
    bool Trimmed;
};

using P = TDetailPanels;
constexpr TEditedText kEditedTexts[] = {
    {"Field1", nullptr, true},       {"Field2", nullptr, true},       {"Field3", nullptr, true},
    {"Field5", &P::Address, true},   {"Field6", &P::Address, true},   {"State", &P::Address, true},
    {"Field7", &P::Address, false},  {"Field8", &P::Expiry, true},    {"Field9", &P::Custom1, false},
    {"Field10", &P::Custom2, false}, {"Field11", &P::Custom3, false}, {"DetailsMemo", &P::Memo, false},
};

} // namespace

TDateOfBirthParts SplitDateOfBirth(const QString& stored, const TcbClock& clock)
{
    const std::optional<TTextDate> date = ReadTextDate(stored, TDateUse::Birth, clock);
    if (!date)
        return {};
    return {ListEntry(date->Day, DayNumbers()), ListEntry(date->Month, MonthNames()), QString::number(date->Year)};
}

QString JoinDateOfBirth(const TDateOfBirthParts& parts)
{
    if (parts.Day.isEmpty() || parts.Month.isEmpty() || parts.Year.isEmpty())
        return QString();
    return parts.Day + QLatin1Char('/') + MonthNameToNumber(parts.Month) + QLatin1Char('/') + parts.Year;
}

bool HasDataChanged(const TPersonValues& values, const TcbQuery& query, const TcbClock& clock)
{
    const TPersonValues stored = PersonValuesOfRow(query);
    for (const TPersonColumn& column : PersonColumns()) {
        if (!column.Entered)
            continue;
        const bool changed = column.Member == TPersonMember(&V::DateOfBirth)
                                 ? DateOfBirthChanged(values.DateOfBirth, stored.DateOfBirth, clock)
                                 : StoredValue(values, column) != StoredValue(stored, column);
        if (changed)
            return true;
    }
    return false;
}

TDetailWrite WriteDetails(TcbQuery& query, const TPersonValues& values, const TDetailPanels& panels,
                          const TcbConfig& config, bool oldPhotoExists, const TcbClock& clock)
{
    TDetailWrite result;
    const TPersonValues stored = PersonValuesOfRow(query);
    const auto set = [&query](const char* column, const QVariant& value) {
        query.SetValue(QLatin1String(column), value);
    };

    if (panels.DOB && !values.DateOfBirth.isEmpty()) {
        const std::optional<QDate> date = TextToDate(values.DateOfBirth, TDateUse::Birth, clock);
        if (!date) {
            const TDateOfBirthParts parts = SplitJoined(values.DateOfBirth);
            result.InvalidDateMessage = QStringLiteral("%1-%2-%3 Invalid Date of Birth. Please correct.")
                                            .arg(parts.Year, parts.Month, parts.Day);
            return result;
        }
        set("Field4", date->toString(ShortDateFormat));
    }

    for (const TEditedText& edited : kEditedTexts) {
        if (edited.Panel && !(panels.*edited.Panel))
            continue;
        const TPersonColumn& column = *FindPersonColumn(QLatin1String(edited.Column));
        const QString text = StoredValue(values, column).toString();
        if (text == StoredValue(stored, column).toString())
            continue;
        set(edited.Column, edited.Trimmed ? text.trimmed() : text);
        if (SameName(config.sPhotoNameField, QLatin1String(edited.Column)) && !text.trimmed().isEmpty())
            result.RenamePhoto = oldPhotoExists;
    }

    set("Concession", config.bConcessionDefault || values.Concession);
    set("ParentConsent", values.ParentConsent || !config.bParentPermissionRequired);
    set("PhotoConsent", values.PhotoConsent || !config.bPhotoPermissionRequired);
    return result;
}

QString NextBarcode(TcbConfig& config)
{
    const int next = config.IssueBarcodeNumber();
    const QString barcode =
        config.sBarcodeHeader + PadBarcodeNumber(next, config.iBarcodeLength) + config.sBarcodeFooter;
    // The number may have more digits than the length pads to: a barcode cut to fit would be another person's.
    const TPersonColumn* column = FindPersonColumn(config.sBarcodeField);
    if (column && column->Width > 0 && barcode.size() > column->Width)
        throw ETollanbyError(QStringLiteral("No barcode could be issued: %1 is %2 characters long, and the %3 holds at "
                                            "most %4.\rPlease shorten the barcode header or footer in the "
                                            "configuration screen.")
                                 .arg(barcode)
                                 .arg(barcode.size())
                                 .arg(PersonFieldLabel(config, *column))
                                 .arg(column->Width));
    return barcode;
}
