#pragma once

#include "database/cbQuery.h"
#include "person/cbPerson.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class TcbClock;
class TcbConfig;
class TcbProgress;
class TcbPrompt;
class Tdm;

// Which file column feeds each field of a person: zero-based column indexes, -1 for a field the file does not give.
struct TImportMapping
{
    int iStuNo = -1;
    int iSurname = -1;
    int iGivenNames = -1;
    int iStreet = -1;
    int iSuburb = -1;
    int iState = -1;
    int iPostCode = -1;
    int iDOB = -1;
    int iCustom1 = -1;
    int iCustom2 = -1;
    int iCustom3 = -1;
    int iParent = -1;
    int iPhoto = -1;
    int iExpiry = -1;
};

// Maps the Details column (Field1 to Field11, State, ParentConsent, PhotoConsent; any case) to the file column;
// false for a name that is none of them.
bool MapDetailsColumn(TImportMapping& mapping, const QString& column, int index);

// What "ImportWizard.ini" presets: its Fields keys are the wizard's own (Field11 parent consent, Field12 photo
// consent, Field13 custom field 3).
struct TImportWizardSettings
{
    QString Filename;
    std::optional<QChar> Delimiter;
    bool IgnoreFirstLine = false;
    TImportMapping Mapping;
};
// Throws ETollanbyError when the file cannot be read or the delimiter is not a character code.
TImportWizardSettings ReadImportWizardSettings(const QString& iniPath);
// Writes every key in the wizard's order, the delimiter as its decimal code; throws ETollanbyError when it cannot.
void WriteImportWizardSettings(const QString& iniPath, const TImportWizardSettings& settings);

// The Farrowby D.E.T. sync: the department's student file under the network root, imported with its fixed columns,
// then every record without a student number removed; the user is told the counts. False when the file could not be
// loaded (the user has been told why).
bool ImportFarrowbyStudents(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir,
                            const TcbClock& clock, const QString& networkRoot, TcbProgress& progress);

// Splits one line of a delimited file: fields end at the delimiter only, blanks are data; a field that begins with
// the quote runs to the next lone quote (two quotes stand for one) and what follows it up to the delimiter is a
// field of its own; a line that ends with the delimiter has an empty last field, an empty line has none.
QStringList SplitDelimited(const QString& line, QChar delimiter, QChar quote);
// The fields joined again, a field holding the delimiter or the quote in quotes with its quotes doubled.
QString JoinDelimited(const QStringList& fields, QChar delimiter, QChar quote);

// A person as stored: the record's key and its values.
struct TStoredPerson
{
    QVariant RecordNo;
    TPersonValues Values;
};

// The oldest person whose column ("Field1", "Field9") holds the key, compared without regard to case; nothing when
// nobody's does. Throws ETollanbyError.
std::optional<TStoredPerson> FindStoredPerson(TcbStatements& statements, const QString& column, const QString& key);

// The import engine: holds a delimited text file in memory, offers its columns for mapping, and imports its rows
// into the person table, matching existing people by student number or custom field 1. Rows that fail are counted
// and described in the error log; they leave nothing half-written, and the rows before them stay imported.
class TcbImport
{
public:
    // Dates are read by the clock's year.
    TcbImport(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir, const TcbClock& clock);

    QString sImportFile;
    QStringList slImportFile;
    QStringList slFields;
    QStringList slDataRow;
    bool bHasHeaders = false;
    QChar chDelimiter = QLatin1Char(',');
    QChar chQuote = QLatin1Char('"');
    int iInsertCount = 0;
    int iUpdateCount = 0;
    int iErrorCount = 0;

    // The database folder's "ImportErrors.txt".
    QString GetErrorFileName() const;
    // False, with the reason told, when the file cannot be read or is not text; false without a word for the file
    // already loaded.
    bool LoadFile(const QString& sFilename);
    // The fields of line iRow; none past the end.
    QStringList GetFileDataAsList(int iRow) const;
    static QString GetFileFieldValue(const QStringList& slData, int iCol);
    int GetFileColCount() const;
    // The column titles: the first line's fields when it holds titles, otherwise "File Field 1" and so on.
    void SetupFieldList();
    // Which title a mapping box shows once it holds slFields: the one it showed, or the default when it showed none;
    // -1 for an index the file has no column for.
    int AssignFieldList(int selectedIndex, int iDefaultIndex) const;
    // "True" for TRUE, 1, YES and Y; "False" for FALSE, 0, NO and N (any case); "-1" for anything else.
    static QString StrToBoolText(const QString& value);

    // Imports every data row and sets the three counts. Throws ETollanbyError, with the rows before kept, when the
    // error log cannot be written or the database as a whole refuses (locked, read-only, full).
    void ImportData(const TImportMapping& mapping, TcbProgress& progress);

private:
    struct TRowResult
    {
        bool Inserted = false;
        // A photo renamed with its key; undone when the row's batch is not committed.
        std::optional<std::pair<QString, QString>> PhotoRename;
    };

    TRowResult ImportRow(const QStringList& fields, const TImportMapping& mapping);
    // A file's text as the column stores it.
    QVariant FileValue(const TPersonColumn& column, const QString& raw) const;
    QString IssueBarcode();
    void LogRowError(const QString& error, const QStringList& fields);

    Tdm& FDm;
    TcbConfig& FConfig;
    TcbPrompt& FPrompt;
    QString FDatabaseDir;
    const TcbClock& FClock;
    TcbStatements FStatements;
};
