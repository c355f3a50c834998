#pragma once

#include "LibDate.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <variant>
#include <vector>

// A person as one value, and the one table of the Details columns that keep it: reading a row, writing one, the
// search, the imports, the SIS sync and the order line all go through the table.

// A person's values as text, the way the Details panel shows them, the order check reads them and the order line
// carries them.
struct TPersonValues
{
    QString StuNo;      // Field1
    QString Surname;    // Field2
    QString GivenNames; // Field3
    // Field4 as stored; values from the panel hold "day/month number/year" only when all three are chosen.
    QString DateOfBirth;
    QString Street; // Field5
    QString Suburb; // Field6
    QString State;
    QString PostCode; // Field7
    QString Expiry;   // Field8; empty when no date was given
    QString Custom1;  // Field9
    QString Custom2;  // Field10
    QString Custom3;  // Field11
    QString Memo;     // DetailsMemo
    bool Concession = false;
    bool ParentConsent = false;
    bool PhotoConsent = false;
    // The order state, which the record editor shows but never types: queued for a card, and the day of the last
    // order (empty when none was ever ordered).
    bool Queued = false;
    QString DateOrdered;
};

enum class TPersonColumnKind { Number, Text, Date, Flag };

using TPersonMember = std::variant<std::monostate, QString TPersonValues::*, bool TPersonValues::*>;

// One column of Details.
struct TPersonColumn
{
    const char* Name;
    TPersonColumnKind Kind;
    // Where a person value keeps it; nothing for the record's key.
    TPersonMember Member = {};
    // Text and dates: the declared width; 0 for text of any length.
    int Width = 0;
    // The caption the record list shows: a fixed one, or the configuration field that holds it.
    const char* Caption = nullptr;
    const char* CaptionSetting = nullptr;
    // The configuration's yes/no field that shows the column on the form and in the list; none: always shown.
    const char* ShownBy = nullptr;
    // Dates: the century a two-digit year is read in.
    TDateUse DateUse = TDateUse::Birth;
    // The record editor enters it (the key and the order state it does not).
    bool Entered = true;
    // A configuration field may name it: the photo key, the printed ID, the barcode, the login.
    bool Configurable = false;
};

// Every column of Details, the key first, in the table's order.
const std::vector<TPersonColumn>& PersonColumns();

// The column of that name (any letter case); nothing for a name that is no column.
const TPersonColumn* FindPersonColumn(const QString& name);

// The columns that hold a person's values (all but the key), in the table's order, as a statement lists them.
const QString& PersonColumnList();

// A person read from a stored row: the value of each column but the key is asked for in the table's order.
TPersonValues ReadPersonValues(const std::function<QVariant(const TPersonColumn&)>& stored);

// A column's value as it is stored: text, or a flag; null for the key.
QVariant StoredValue(const TPersonValues& values, const TPersonColumn& column);
// Puts a stored value into the column's member, as text or as a flag; nothing for the key.
void SetStoredValue(TPersonValues& values, const TPersonColumn& column, const QVariant& value);

// The value of a column that a configuration field names ("Field1", "Field9", "Field10", "Field11", any case);
// empty for any other name, and writing one changes nothing.
QString ColumnValue(const TPersonValues& values, const QString& column);
void SetColumnValue(TPersonValues& values, const QString& column, const QString& text);
