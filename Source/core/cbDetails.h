#pragma once

#include <QString>

class TcbConfig;
class TcbQuery;

// The person record as one value, and the rules that move it between the Details panel and the person table:
// reading a row, telling whether edited values differ from it, and writing the differences back.

// A person's values as text, the way the Details panel shows them and the order check reads them.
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
};

// Which detail panels are shown; hidden panels are not written.
struct TDetailPanels
{
    bool DOB = false;
    bool Address = false;
    bool Expiry = false;
    bool Custom1 = false;
    bool Custom2 = false;
    bool Custom3 = false;
    bool Memo = false;
};

// The outcome of writing the panel into the row.
struct TDetailWrite
{
    // Set when the date of birth is impossible: the message to show; the row was not posted.
    QString InvalidDateMessage;
    // The photo is named after a column that changed and may be renamed to match.
    bool RenamePhoto = false;
};

// The three lists of the date of birth: a day "01".."31", a month name "Jan".."Dec", the year; each may be empty.
struct TDateOfBirthParts
{
    QString Day;
    QString Month;
    QString Year;
};

// A stored date of birth split for the lists: the first of "/", "-", "\" and " " separates day, month and year; a
// part that names no list entry stays empty.
TDateOfBirthParts SplitDateOfBirth(const QString& stored);
// The lists' choice as a person value: empty unless all three parts are chosen.
QString JoinDateOfBirth(const TDateOfBirthParts& parts);

// The person values of the query's current row.
TPersonValues PersonValuesOfRow(const TcbQuery& query);

// The value of a column that a configuration field names ("Field1", "Field9", "Field10", "Field11", any case);
// empty for any other name, and writing one changes nothing.
QString ColumnValue(const TPersonValues& values, const QString& column);
void SetColumnValue(TPersonValues& values, const QString& column, const QString& text);

bool HasDataChanged(const TPersonValues& values, const TcbQuery& query);

// Writes the differing columns and the consent rules into the query's row, which must be in edit or insert mode.
// The caller posts it unless the result reports an invalid date.
TDetailWrite WriteDetails(TcbQuery& query, const TPersonValues& values, const TDetailPanels& panels,
                          const TcbConfig& config, bool oldPhotoExists);

// The next automatic barcode: header, the number padded to the configured length, footer. Advances
// iBarcodeLastNumber; the caller stores the configuration.
QString NextBarcode(TcbConfig& config);
