#pragma once

#include <QString>

class TcbConfig;
class TcbQuery;

// The person record as the Details panel holds it, and the rules that move it between the panel and the
// person query: loading a row, telling whether the panel differs from it, and writing the differences back.

// What the detail controls hold, as text the way the controls show it.
struct TDetailValues
{
    QString StuNo;
    QString Surname;
    QString GivenNames;
    QString DobDay;   // "01" to "31", or empty
    QString DobMonth; // "Jan" to "Dec", or empty
    QString DobYear;
    QString Address;
    QString Suburb;
    QString State;
    int PostCode = 0;
    QString Expiry; // empty when the box holds no date
    QString Custom1;
    QString Custom2;
    QString Custom3;
    QString Memo;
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
    // The photo is named after a column that changed and should be offered for renaming.
    bool RenamePhoto = false;
};

// The month names of the date-of-birth list, "Jan" to "Dec".
const QStringList& MonthNames();

// The current row as the controls show it.
TDetailValues DetailValuesOfRow(const TcbQuery& query);

bool HasDataChanged(const TDetailValues& values, const TcbQuery& query);

// Writes the differing columns and the consent rules into the query's row, which must be in edit or insert mode.
// The caller posts it unless the result reports an invalid date.
TDetailWrite WriteDetails(TcbQuery& query, const TDetailValues& values, const TDetailPanels& panels,
                          const TcbConfig& config, bool oldPhotoExists);

// The next automatic barcode: header, the number padded to the configured length, footer. Advances
// iBarcodeLastNumber; the caller stores the configuration.
QString NextBarcode(TcbConfig& config);
