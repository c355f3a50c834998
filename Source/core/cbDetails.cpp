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

bool IsField(const QString& configured, const char* column)
{
    return configured.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
}

// The first of "/", "-", "\" and " " that the text contains.
QChar DateSeparator(const QString& text)
{
    for (const QChar candidate : {QLatin1Char('/'), QLatin1Char('-'), QLatin1Char('\\'), QLatin1Char(' ')}) {
        if (text.contains(candidate))
            return candidate;
    }
    return QChar();
}

// The list entry a number picks (1 is the first entry after the empty one), or empty.
QString ListEntry(const QString& part, const QStringList& entries)
{
    bool ok = false;
    const int index = part.toInt(&ok);
    return ok && index >= 1 && index <= entries.size() ? entries[index - 1] : QString();
}

void SetDateOfBirth(TDetailValues& values, const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return;
    const QChar separator = DateSeparator(text);
    const QStringList parts = separator.isNull() ? QStringList{text} : text.split(separator);
    static const QStringList days = [] {
        QStringList list;
        for (int day = 1; day <= 31; ++day)
            list << QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
        return list;
    }();
    values.DobDay = ListEntry(parts.value(0), days);
    values.DobMonth = ListEntry(parts.value(1), MonthNames());
    const QString year = parts.mid(2).join(separator);
    bool yearOk = false;
    year.toInt(&yearOk);
    values.DobYear = yearOk ? year : QString();
}

bool DateOfBirthChanged(const TDetailValues& values, const QString& stored)
{
    if (values.DobDay.isEmpty() || values.DobMonth.isEmpty() || values.DobYear.isEmpty())
        return false;
    if (stored.isEmpty())
        return true;
    const std::optional<QDate> date = ShortStrToDate(stored);
    return !date || date->day() != values.DobDay.toInt() || date->month() != MonthNameToNumber(values.DobMonth).toInt() ||
        date->year() != values.DobYear.toInt();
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

TDetailValues DetailValuesOfRow(const TcbQuery& query)
{
    TDetailValues values;
    values.StuNo = Text(query, "Field1");
    values.Surname = Text(query, "Field2");
    values.GivenNames = Text(query, "Field3");
    SetDateOfBirth(values, Text(query, "Field4"));
    values.Address = Text(query, "Field5");
    values.Suburb = Text(query, "Field6");
    values.State = Text(query, "State");
    values.PostCode = Text(query, "Field7").trimmed().toInt();
    values.Expiry = Text(query, "Field8");
    values.Custom1 = Text(query, "Field9");
    values.Custom2 = Text(query, "Field10");
    values.Custom3 = Text(query, "Field11");
    values.Memo = Text(query, "DetailsMemo");
    values.Concession = Flag(query, "Concession");
    values.ParentConsent = Flag(query, "ParentConsent");
    values.PhotoConsent = Flag(query, "PhotoConsent");
    return values;
}

bool HasDataChanged(const TDetailValues& values, const TcbQuery& query)
{
    const auto differs = [&query](const QString& text, const char* column) { return text != Text(query, column); };
    return differs(values.StuNo, "Field1") || differs(values.Surname, "Field2") ||
        differs(values.GivenNames, "Field3") || DateOfBirthChanged(values, Text(query, "Field4")) ||
        differs(values.Address, "Field5") || differs(values.Suburb, "Field6") || differs(values.State, "State") ||
        differs(QString::number(values.PostCode), "Field7") || differs(values.Expiry, "Field8") ||
        differs(values.Custom1, "Field9") || differs(values.Custom2, "Field10") ||
        differs(values.Custom3, "Field11") || differs(values.Memo, "DetailsMemo") ||
        values.ParentConsent != Flag(query, "ParentConsent") || values.PhotoConsent != Flag(query, "PhotoConsent") ||
        values.Concession != Flag(query, "Concession");
}

TDetailWrite WriteDetails(TcbQuery& query, const TDetailValues& values, const TDetailPanels& panels,
                          const TcbConfig& config, bool oldPhotoExists)
{
    TDetailWrite result;
    const auto differs = [&query](const QString& text, const char* column) { return text != Text(query, column); };
    const auto set = [&query](const char* column, const QVariant& value) { query.SetValue(QLatin1String(column), value); };

    if (differs(values.StuNo, "Field1")) {
        set("Field1", values.StuNo.trimmed());
        result.RenamePhoto = IsField(config.sPhotoNameField, "Field1") && !values.StuNo.trimmed().isEmpty() && oldPhotoExists;
    }
    if (differs(values.Surname, "Field2"))
        set("Field2", values.Surname.trimmed());
    if (differs(values.GivenNames, "Field3"))
        set("Field3", values.GivenNames.trimmed());

    if (panels.DOB && !values.DobDay.isEmpty() && !values.DobMonth.isEmpty() && !values.DobYear.isEmpty()) {
        const QString month = MonthNameToNumber(values.DobMonth);
        const std::optional<QDate> date = IsoStrToDate(values.DobYear + QLatin1Char('-') + month + QLatin1Char('-') + values.DobDay);
        if (!date) {
            result.InvalidDateMessage = QStringLiteral("%1-%2-%3 Invalid Date of Birth. Please correct.")
                                            .arg(values.DobYear, month, values.DobDay);
            return result;
        }
        set("Field4", date->toString(ShortDateFormat));
    }

    if (panels.Address) {
        if (differs(values.Address, "Field5"))
            set("Field5", values.Address.trimmed());
        if (differs(values.Suburb, "Field6"))
            set("Field6", values.Suburb.trimmed());
        if (differs(values.State, "State"))
            set("State", values.State.trimmed());
        if (differs(QString::number(values.PostCode), "Field7"))
            set("Field7", QString::number(values.PostCode));
    }
    if (panels.Expiry && differs(values.Expiry, "Field8"))
        set("Field8", values.Expiry.trimmed());

    const std::initializer_list<std::tuple<bool, const QString*, const char*>> customFields = {
        {panels.Custom1, &values.Custom1, "Field9"},
        {panels.Custom2, &values.Custom2, "Field10"},
        {panels.Custom3, &values.Custom3, "Field11"},
    };
    for (const auto& [shown, text, column] : customFields) {
        if (!shown || !differs(*text, column))
            continue;
        set(column, *text);
        if (IsField(config.sPhotoNameField, column) && !text->trimmed().isEmpty())
            result.RenamePhoto = oldPhotoExists;
    }
    if (panels.Memo && differs(values.Memo, "DetailsMemo"))
        set("DetailsMemo", values.Memo);

    set("Concession", config.bConcessionDefault || values.Concession);
    set("ParentConsent", values.ParentConsent || !config.bParentPermissionRequired);
    set("PhotoConsent", values.PhotoConsent || !config.bPhotoPermissionRequired);
    return result;
}

QString NextBarcode(TcbConfig& config)
{
    const qint64 next = static_cast<qint64>(config.iBarcodeLastNumber) + config.iBarcodeIncrement;
    config.iBarcodeLastNumber = static_cast<int>(next);
    return config.sBarcodeHeader + PadBarcodeNumber(next, config.iBarcodeLength) + config.sBarcodeFooter;
}
