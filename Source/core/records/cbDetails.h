#pragma once

#include "person/cbPerson.h"

#include <QString>

class TcbClock;
class TcbConfig;
class TcbQuery;

// The rules that move a person between the Details panel and the person table: telling whether edited values differ
// from the stored row, and writing the differences back.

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

// A stored date of birth split for the lists, read as every date is (a two-digit year counts back from this year); a
// part that names no list entry stays empty.
TDateOfBirthParts SplitDateOfBirth(const QString& stored, const TcbClock& clock);
// The lists' choice as a person value: empty unless all three parts are chosen.
QString JoinDateOfBirth(const TDateOfBirthParts& parts);

// Whether the values differ from the query's current row in a column the record editor enters. A date of birth
// differs when it names another day than the stored one, however that is written.
bool HasDataChanged(const TPersonValues& values, const TcbQuery& query, const TcbClock& clock);

// Writes the differing columns and the consent rules into the query's row, which must be in edit or insert mode.
// The caller posts it unless the result reports an invalid date.
TDetailWrite WriteDetails(TcbQuery& query, const TPersonValues& values, const TDetailPanels& panels,
                          const TcbConfig& config, bool oldPhotoExists, const TcbClock& clock);

// The next automatic barcode: header, the number padded to the configured length, footer. Advances
// iBarcodeLastNumber; the caller stores the configuration.
QString NextBarcode(TcbConfig& config);
