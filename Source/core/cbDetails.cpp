/*
 * Carries a person's details between a database row and the values being edited. PersonValuesOfRow
 * reads the row, HasDataChanged compares the edited values with it, and WriteDetails sets what
 * differs, leaving the opening and posting of the edit to its caller. SplitDateOfBirth and
 * JoinDateOfBirth translate between a date's text and the entries of the day and month lists. A
 * new column has to be added to the reader, the comparison and the writer alike, or edits to it go
 * unnoticed or unsaved.
 */
#include "cbDetails.h"

#include "cbConfig.h"
#include "cbQuery.h"
#include "LibString.h"

#include <QStringList>

namespace {

QString Text(const TcbQuery& query, const char* column)
{
    return query.Value(QLatin1String(column)).toString();
}

bool Flag(const TcbQuery& query, const char* column)
{
    return query.Value(QLatin1String(column)).toBool();
}

// The first of "/", "-", "\" and " " that the text contains.
QChar DateSeparator(const QString& text)
{
    // The order of the candidates decides, not their place in the text: "1-2/1990" gives "/".
    // Without a match the result is a null QChar, which SplitDateOfBirth tests for.
    for (const QChar candidate : {QLatin1Char('/'), QLatin1Char('-'), QLatin1Char('\\'), QLatin1Char(' ')}) {
        if (text.contains(candidate))
            return candidate;
    }
    return QChar();
}

// The list entry a number picks (1 is the first entry after the empty one), or empty.
QString ListEntry(const QString& part, const QStringList& entries)
{
    // The number is parsed, so "05" picks the fifth entry, entries[4]; "0", text and numbers past
    // the end give an empty string.
    bool ok = false;
    const int index = part.toInt(&ok);
    return ok && index >= 1 && index <= entries.size() ? entries[index - 1] : QString();
}

// The day, month number and year of a date of birth joined from the lists. Day and month never hold "/", so
// whatever follows the second one is the year as typed.
struct TJoinedDate
{
    QString Day;
    QString Month;
    QString Year;
};

// For "7/03/1990" the slashes are at 1 and 4, giving "7", "03" and "1990". With fewer than two
// slashes all three parts stay empty.
TJoinedDate SplitJoined(const QString& joined)
{
    const qsizetype first = joined.indexOf(QLatin1Char('/'));
    const qsizetype second = joined.indexOf(QLatin1Char('/'), first + 1);
    if (first < 0 || second < 0)
        return {};
    return {joined.left(first), joined.mid(first + 1, second - first - 1), joined.mid(second + 1)};
}

// Compares numbers instead of text, so a joined "7/03/1990" equals a stored "07/03/1990". An
// incomplete choice joins to an empty string and is no change, matching WriteDetails, which then
// leaves Field4 alone. A stored text that is no date counts as changed.
bool DateOfBirthChanged(const QString& joined, const QString& stored)
{
    if (joined.isEmpty())
        return false;
    if (stored.isEmpty())
        return true;
    const TJoinedDate parts = SplitJoined(joined);
    const std::optional<QDate> date = ShortStrToDate(stored);
    return !date || date->day() != parts.Day.toInt() || date->month() != parts.Month.toInt() ||
           date->year() != parts.Year.toInt();
}

} // namespace

// Each part is judged alone, so a bad month still leaves the day and year usable. Missing parts
// come out empty.
TDateOfBirthParts SplitDateOfBirth(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return {};
    const QChar separator = DateSeparator(text);
    const QStringList parts = separator.isNull() ? QStringList{text} : text.split(separator);
    TDateOfBirthParts result;
    result.Day = ListEntry(parts.value(0), DayNumbers());
    result.Month = ListEntry(parts.value(1), MonthNames());
    // Everything after the second separator belongs to the year, so "1/2/19/90" yields "19/90",
    // which is no number and leaves the year empty.
    const QString year = parts.mid(2).join(separator);
    bool yearOk = false;
    year.toInt(&yearOk);
    result.Year = yearOk ? year : QString();
    return result;
}

// All three parts are needed; a partly filled date gives the same empty string as no date. The
// month goes in as a number, not as its name.
QString JoinDateOfBirth(const TDateOfBirthParts& parts)
{
    if (parts.Day.isEmpty() || parts.Month.isEmpty() || parts.Year.isEmpty())
        return QString();
    return parts.Day + QLatin1Char('/') + MonthNameToNumber(parts.Month) + QLatin1Char('/') + parts.Year;
}

// Copies the texts untrimmed, so that HasDataChanged finds no difference in a freshly read row.
TPersonValues PersonValuesOfRow(const TcbQuery& query)
{
    const auto text = [&query](const char* column) { return Text(query, column); };
    const auto flag = [&query](const char* column) { return Flag(query, column); };
    TPersonValues values;
    values.StuNo = text("Field1");
    values.Surname = text("Field2");
    values.GivenNames = text("Field3");
    values.DateOfBirth = text("Field4");
    values.Street = text("Field5");
    values.Suburb = text("Field6");
    values.State = text("State");
    values.PostCode = text("Field7");
    values.Expiry = text("Field8");
    values.Custom1 = text("Field9");
    values.Custom2 = text("Field10");
    values.Custom3 = text("Field11");
    values.Memo = text("DetailsMemo");
    values.Concession = flag("Concession");
    values.ParentConsent = flag("ParentConsent");
    values.PhotoConsent = flag("PhotoConsent");
    return values;
}

namespace {

// The configurable columns and where a person value keeps each.
QString TPersonValues::*ColumnMember(const QString& column)
{
    static const std::pair<const char*, QString TPersonValues::*> columns[] = {
        {"Field1", &TPersonValues::StuNo},
        {"Field9", &TPersonValues::Custom1},
        {"Field10", &TPersonValues::Custom2},
        {"Field11", &TPersonValues::Custom3},
    };
    for (const auto& [name, member] : columns) {
        if (SameName(column, QLatin1String(name)))
            return member;
    }
    return nullptr;
}

} // namespace

QString ColumnValue(const TPersonValues& values, const QString& column)
{
    const auto member = ColumnMember(column);
    return member ? values.*member : QString();
}

void SetColumnValue(TPersonValues& values, const QString& column, const QString& text)
{
    if (const auto member = ColumnMember(column))
        values.*member = text;
}

// Texts are compared as typed, so an added trailing blank counts as a change even where
// WriteDetails would trim it off. Only the date of birth has a looser comparison.
bool HasDataChanged(const TPersonValues& values, const TcbQuery& query)
{
    const auto differs = [&query](const QString& text, const char* column) { return text != Text(query, column); };
    return differs(values.StuNo, "Field1") || differs(values.Surname, "Field2") ||
           differs(values.GivenNames, "Field3") || DateOfBirthChanged(values.DateOfBirth, Text(query, "Field4")) ||
           differs(values.Street, "Field5") || differs(values.Suburb, "Field6") || differs(values.State, "State") ||
           differs(values.PostCode, "Field7") || differs(values.Expiry, "Field8") ||
           differs(values.Custom1, "Field9") || differs(values.Custom2, "Field10") ||
           differs(values.Custom3, "Field11") || differs(values.Memo, "DetailsMemo") ||
           values.ParentConsent != Flag(query, "ParentConsent") || values.PhotoConsent != Flag(query, "PhotoConsent") ||
           values.Concession != Flag(query, "Concession");
}

// Sets the changed texts of the panels shown; number and names are handled whatever the panels.
// The three flags are set on each complete call: a concession default forces Concession on, and a
// consent that the configuration does not require is stored as given.
TDetailWrite WriteDetails(TcbQuery& query, const TPersonValues& values, const TDetailPanels& panels,
                          const TcbConfig& config, bool oldPhotoExists)
{
    TDetailWrite result;
    const auto differs = [&query](const QString& text, const char* column) { return text != Text(query, column); };
    const auto set = [&query](const char* column, const QVariant& value) {
        query.SetValue(QLatin1String(column), value);
    };

    if (differs(values.StuNo, "Field1")) {
        set("Field1", values.StuNo.trimmed());
        // A rename is wanted only when this column names the photo, the new value is not blank and
        // there is an old photo to rename.
        result.RenamePhoto = SameName(config.sPhotoNameField, QStringLiteral("Field1")) &&
                             !values.StuNo.trimmed().isEmpty() && oldPhotoExists;
    }
    if (differs(values.Surname, "Field2"))
        set("Field2", values.Surname.trimmed());
    if (differs(values.GivenNames, "Field3"))
        set("Field3", values.GivenNames.trimmed());

    if (panels.DOB && !values.DateOfBirth.isEmpty()) {
        const TJoinedDate parts = SplitJoined(values.DateOfBirth);
        const std::optional<QDate> date =
            IsoStrToDate(parts.Year + QLatin1Char('-') + parts.Month + QLatin1Char('-') + parts.Day);
        // Stops at a date that does not exist, such as 31 February. Field1 to Field3 may already
        // be set in the row by then, while the later columns and flags are not, so the caller has
        // to check InvalidDateMessage before posting.
        if (!date) {
            result.InvalidDateMessage = QStringLiteral("%1-%2-%3 Invalid Date of Birth. Please correct.")
                                            .arg(parts.Year, parts.Month, parts.Day);
            return result;
        }
        set("Field4", date->toString(ShortDateFormat));
    }

    if (panels.Address) {
        if (differs(values.Street, "Field5"))
            set("Field5", values.Street.trimmed());
        if (differs(values.Suburb, "Field6"))
            set("Field6", values.Suburb.trimmed());
        if (differs(values.State, "State"))
            set("State", values.State.trimmed());
        if (differs(values.PostCode, "Field7"))
            set("Field7", values.PostCode);
    }
    if (panels.Expiry && differs(values.Expiry, "Field8"))
        set("Field8", values.Expiry.trimmed());

    const std::initializer_list<std::tuple<bool, const QString*, const char*>> customFields = {
        {panels.Custom1, &values.Custom1, "Field9"},
        {panels.Custom2, &values.Custom2, "Field10"},
        {panels.Custom3, &values.Custom3, "Field11"},
    };
    // A hidden panel's text is never written, even when it differs from the row.
    for (const auto& [shown, text, column] : customFields) {
        if (!shown || !differs(*text, column))
            continue;
        set(column, *text);
        if (SameName(config.sPhotoNameField, QLatin1String(column)) && !text->trimmed().isEmpty())
            result.RenamePhoto = oldPhotoExists;
    }
    if (panels.Memo && differs(values.Memo, "DetailsMemo"))
        set("DetailsMemo", values.Memo);

    set("Concession", config.bConcessionDefault || values.Concession);
    set("ParentConsent", values.ParentConsent || !config.bParentPermissionRequired);
    set("PhotoConsent", values.PhotoConsent || !config.bPhotoPermissionRequired);
    return result;
}

// Takes a number from the configuration on each call, so call it once per barcode and keep the
// result. The configured length applies to the number alone; header and footer come on top.
QString NextBarcode(TcbConfig& config)
{
    const int next = config.IssueBarcodeNumber();
    return config.sBarcodeHeader + PadBarcodeNumber(next, config.iBarcodeLength) + config.sBarcodeFooter;
}
