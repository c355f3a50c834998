/*
 * Maps the columns of Details to the members of a person value through one static table. Each
 * entry carries a pointer to the member that holds the column, and the read and write functions
 * follow that pointer instead of naming fields. The column list and ReadPersonValues walk the
 * table in the same order and both leave out the key, so their columns line up. Access by a
 * configured name goes through the same table but reaches only the entries marked Configurable.
 */
#include "cbPerson.h"

#include "LibString.h"

#include <QStringList>

namespace {

using K = TPersonColumnKind;
using V = TPersonValues;

// Text columns of Details are this wide unless the table says otherwise.
constexpr int kTextWidth = 50;

} // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers to its entries stay valid.
const std::vector<TPersonColumn>& PersonColumns()
{
    // The Member type decides how a value is converted: Text and Date entries point to a QString,
    // Flag entries to a bool, and the key has none. A Configurable entry must point to a QString,
    // because ConfigurableMember takes it out with std::get, which throws for another type.
    // Designated initialisers must follow the order in which TPersonColumn declares its fields.
    static const std::vector<TPersonColumn> columns = {
        {.Name = "RecordNo", .Kind = K::Number, .Caption = "RecordNo", .Entered = false},
        {.Name = "Field1",
         .Kind = K::Text,
         .Member = &V::StuNo,
         .Width = kTextWidth,
         .CaptionSetting = "sIDCaption",
         .Configurable = true},
        {.Name = "Field2", .Kind = K::Text, .Member = &V::Surname, .Width = kTextWidth, .Caption = "Surname"},
        {.Name = "Field3", .Kind = K::Text, .Member = &V::GivenNames, .Width = kTextWidth, .Caption = "Given Names"},
        {.Name = "Field4",
         .Kind = K::Date,
         .Member = &V::DateOfBirth,
         .Width = kTextWidth,
         .Caption = "Date of Birth",
         .ShownBy = "bDOBEnabled"},
        {.Name = "Field5",
         .Kind = K::Text,
         .Member = &V::Street,
         .Width = kTextWidth,
         .Caption = "Street Address",
         .ShownBy = "bAddressEnabled"},
        {.Name = "Field6",
         .Kind = K::Text,
         .Member = &V::Suburb,
         .Width = kTextWidth,
         .Caption = "Suburb",
         .ShownBy = "bAddressEnabled"},
        {.Name = "State", .Kind = K::Text, .Member = &V::State, .Width = 10, .Caption = "State"},
        {.Name = "Field7",
         .Kind = K::Text,
         .Member = &V::PostCode,
         .Width = kTextWidth,
         .Caption = "Postcode",
         .ShownBy = "bAddressEnabled"},
        {.Name = "Field8",
         .Kind = K::Date,
         .Member = &V::Expiry,
         .Width = kTextWidth,
         .CaptionSetting = "sExpiryCaption",
         .ShownBy = "bExpiryEnabled",
         .DateUse = TDateUse::Expiry},
        {.Name = "Field9",
         .Kind = K::Text,
         .Member = &V::Custom1,
         .Width = kTextWidth,
         .CaptionSetting = "sCustom1Caption",
         .ShownBy = "bCustom1Enabled",
         .Configurable = true},
        {.Name = "Field10",
         .Kind = K::Text,
         .Member = &V::Custom2,
         .Width = kTextWidth,
         .CaptionSetting = "sCustom2Caption",
         .ShownBy = "bCustom2Enabled",
         .Configurable = true},
        {.Name = "Field11",
         .Kind = K::Text,
         .Member = &V::Custom3,
         .Width = kTextWidth,
         .CaptionSetting = "sCustom3Caption",
         .ShownBy = "bCustom3Enabled",
         .Configurable = true},
        {.Name = "DetailsMemo",
         .Kind = K::Text,
         .Member = &V::Memo,
         .CaptionSetting = "sMemoCaption",
         .ShownBy = "bMemoEnabled"},
        {.Name = "Concession",
         .Kind = K::Flag,
         .Member = &V::Concession,
         .Caption = "Concession",
         .ShownBy = "bConcessionEnabled"},
        {.Name = "ParentConsent",
         .Kind = K::Flag,
         .Member = &V::ParentConsent,
         .Caption = "ParentConsent",
         .ShownBy = "bParentPermissionRequired"},
        {.Name = "PhotoConsent",
         .Kind = K::Flag,
         .Member = &V::PhotoConsent,
         .Caption = "PhotoConsent",
         .ShownBy = "bPhotoPermissionRequired"},
        {.Name = "Queued", .Kind = K::Flag, .Member = &V::Queued, .Caption = "Queued", .Entered = false},
        {.Name = "DateOrdered",
         .Kind = K::Date,
         .Member = &V::DateOrdered,
         .Width = 20,
         .Caption = "Last Ordered",
         .Entered = false},
    };
    return columns;
}

// Scans the table from the start; the result points into the static table, so the caller must not
// delete it.
const TPersonColumn* FindPersonColumn(const QString& name)
{
    for (const TPersonColumn& column : PersonColumns()) {
        if (SameName(name, QLatin1String(column.Name)))
            return &column;
    }
    return nullptr;
}

const QString& PersonColumnList()
{
    // The lambda runs once, on the first call, and later calls return the same string.
    static const QString list = [] {
        QStringList names;
        for (const TPersonColumn& column : PersonColumns()) {
            // RecordNo is the only Number column, so the list starts "Field1, Field2" and ends
            // "Queued, DateOrdered".
            if (column.Kind != K::Number)
                names << QLatin1String(column.Name);
        }
        return names.join(QStringLiteral(", "));
    }();
    return list;
}

TPersonValues ReadPersonValues(const std::function<QVariant(const TPersonColumn&)>& stored)
{
    TPersonValues values;
    for (const TPersonColumn& column : PersonColumns()) {
        // The same filter as in PersonColumnList, so a callback may read a statement's results by
        // position: its first call is for Field1, its second for Field2.
        if (column.Kind != K::Number)
            SetStoredValue(values, column, stored(column));
    }
    return values;
}

QVariant StoredValue(const TPersonValues& values, const TPersonColumn& column)
{
    // get_if gives null when the variant holds another type. The double star first follows that
    // pointer to the stored member pointer, then applies it to values. The key matches neither
    // test and ends as a null QVariant.
    if (const auto text = std::get_if<QString V::*>(&column.Member))
        return values.**text;
    if (const auto flag = std::get_if<bool V::*>(&column.Member))
        return values.**flag;
    return QVariant();
}

void SetStoredValue(TPersonValues& values, const TPersonColumn& column, const QVariant& value)
{
    // Dates take this branch too and are kept as text, with no parsing. A null QVariant becomes an
    // empty string here, or false in the flag branch, so a database null leaves no trace.
    if (const auto text = std::get_if<QString V::*>(&column.Member))
        values.** text = value.toString();
    else if (const auto flag = std::get_if<bool V::*>(&column.Member))
        values.** flag = value.toBool();
}

namespace {

// Turns a configured name into a member pointer, or null when the name is unknown or its column is
// not Configurable. Field9 gives Custom1, while Field2 is found but refused.
QString V::*ConfigurableMember(const QString& name)
{
    const TPersonColumn* column = FindPersonColumn(name);
    return column && column->Configurable ? std::get<QString V::*>(column->Member) : nullptr;
}

} // namespace

QString ColumnValue(const TPersonValues& values, const QString& column)
{
    // Null covers both an unknown name and a refused one, so a caller cannot tell either from a
    // column that is empty.
    const auto member = ConfigurableMember(column);
    return member ? values.*member : QString();
}

void SetColumnValue(TPersonValues& values, const QString& column, const QString& text)
{
    // Assigns the text as it is, without trimming or a check against the column's width.
    if (const auto member = ConfigurableMember(column))
        values.*member = text;
}
