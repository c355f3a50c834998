#pragma once

#include "cbDelimitedReader.h"
#include "cbPersonKeys.h"
#include "database/cbQuery.h"
#include "person/cbPerson.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class TcbClock;
class TcbConfig;
class TcbProgress;
class TcbPrompt;
class TcbRowBatch;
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

// The fields joined again as one line, a field holding the delimiter, the quote or a line break in quotes with its
// quotes doubled.
QString JoinDelimited(const QStringList& fields, QChar delimiter, QChar quote);

// Throws ETollanbyError naming the column, by its caption, when the value is longer than the column holds: neither
// engine keeps to the declared width. The length is the value's whole length where the value was cut short.
void RequireWidth(const TcbConfig& config, const TPersonColumn& column, const QString& value, qint64 length = -1);

// The import engine: offers a delimited text file's columns for mapping, and imports its rows into the person table,
// matching existing people by student number or custom field 1. The file is read as a stream, record by record; only
// its start is held, for the preview. Rows that fail are counted and described in the error log; they leave nothing
// half-written, and the rows before them stay imported.
class TcbImport
{
public:
    // Dates are read by the clock's year.
    TcbImport(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir, const TcbClock& clock);
    ~TcbImport();

    QString sImportFile;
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
    // False, with the reason told, when the path names no text file; false without a word for the file already
    // loaded. Reads the file's start only.
    bool LoadFile(const QString& sFilename);
    // The fields of record iRow of the file's start, split with the delimiter as it is now; none past the preview.
    // A value too long to show is cut short. A file that can no longer be read shows nothing.
    QStringList GetFileDataAsList(int iRow);
    static QString GetFileFieldValue(const QStringList& slData, int iCol);
    int GetFileColCount();
    // The first lines of the file as they stand, each cut short where it is too long to show.
    QStringList PreviewLines();
    // How many records or lines the preview holds at most.
    static constexpr int PreviewLength = 100;
    // The column titles: the first line's fields when it holds titles, otherwise "File Field 1" and so on.
    void SetupFieldList();
    // Which title a mapping box shows once it holds slFields: the one it showed, or the default when it showed none;
    // -1 for an index the file has no column for.
    int AssignFieldList(int selectedIndex, int iDefaultIndex) const;
    // "True" for TRUE, 1, YES and Y; "False" for FALSE, 0, NO and N (any case); "-1" for anything else.
    static QString StrToBoolText(const QString& value);

    // Imports every data row and sets the three counts. Throws ETollanbyError, with the rows before kept, when the
    // file or the error log cannot be read or written or the database as a whole refuses (locked, read-only, full).
    void ImportData(const TImportMapping& mapping, TcbProgress& progress);
    // After an import of a file in which some rows beyond ASCII were UTF-8 and others were not (read as Windows-1252):
    // says which of them are not in the encoding most are in, by their lines, for the summary; empty otherwise.
    QString EncodingNote() const;
    // After an import: whether the file's size or modification time changed while it was read, so that it may have been
    // imported in part.
    bool FileChangedWhileRead() const { return FFileChanged; }
    // What the summary says beyond the counts: that the file changed while it was read, and the encoding note.
    QStringList SummaryNotes() const;

private:
    struct TPreview;
    struct TRowResult
    {
        bool Inserted = false;
        // A photo renamed with its key; undone when the row's batch is not committed.
        std::optional<std::pair<QString, QString>> PhotoRename;
    };
    // What a row makes of its person: the person as stored before it (none: a new one), the values it writes, which
    // of the import's columns it writes on an update (a bit per column, in the import's order), and whether it queues.
    struct TRowPlan
    {
        std::optional<TStoredPerson> Stored;
        TPersonValues Values;
        quint32 Written = 0;
        bool Queue = false;
        QString Photo;
    };
    // A person a row of the chunk writes, in the order the rows came.
    struct TPendingPerson
    {
        // Negative for a new person.
        qint64 RecordNo = 0;
        TPersonValues Values;
        quint32 Written = 0;
        bool Queue = false;
    };
    struct TRowFailure
    {
        QString Message;
        int Rows = 1;
    };

    const TPreview& Preview();
    // The first line's fields: all of them, and up to the last that holds something.
    struct TColumns
    {
        qsizetype All = 0;
        qsizetype Filled = 0;
    };
    // Why the record cannot be imported at all, whatever the database holds.
    std::optional<TRowFailure> CheckRecord(const TDelimitedRecord& record, TColumns columns) const;
    // Imports the records a chunk at a time: their people read in a few statements and written in a few more. When
    // the database refuses those writes, the chunk is taken back and its rows are imported one by one.
    void ImportChunk(const std::vector<TDelimitedRecord>& chunk, const TImportMapping& mapping, TColumns columns,
                     TcbRowBatch& batch);
    void PrefetchKeys(const std::vector<TDelimitedRecord>& chunk, const TImportMapping& mapping);
    std::optional<TRowFailure> PlanChunkRow(const TDelimitedRecord& record, const TImportMapping& mapping,
                                            TColumns columns, TcbRowBatch& batch);
    void Pend(TRowPlan&& plan);
    void WritePending();
    // One record on its own, in a savepoint of its own.
    void ImportRecord(const TDelimitedRecord& record, const TImportMapping& mapping, TColumns columns,
                      TcbRowBatch& batch);
    TRowPlan PlanRow(const TDelimitedRecord& record, const TImportMapping& mapping);
    TRowResult ImportRow(const TDelimitedRecord& record, const TImportMapping& mapping);
    // A photo whose key changed only its letter case, renamed with it.
    static std::optional<std::pair<QString, QString>> FollowStoredPhoto(const TcbConfig& config, const TRowPlan& plan);
    // Counts and logs the failed row; the error that stops the import when the log cannot be written.
    std::optional<ETollanbyError> LogFailure(const TRowFailure& failure, const TDelimitedRecord& record);
    // A file's text as the column stores it.
    QVariant FileValue(const TPersonColumn& column, const QString& raw) const;
    QString IssueBarcode();
    void NoteEncoding(const TDelimitedRecord& record);
    void LogRowError(const QString& error, const TDelimitedRecord& record);
    // Appends to the error log, under a line that names this import's file and time the first time.
    void LogLine(const QString& line);

    Tdm& FDm;
    TcbConfig& FConfig;
    TcbPrompt& FPrompt;
    QString FDatabaseDir;
    const TcbClock& FClock;
    TcbStatements FStatements;
    TcbPersonKeys FKeys;
    std::unique_ptr<TPreview> FPreview;
    // Rows beyond ASCII read as Windows-1252 and as UTF-8: how many, and the first lines of the first ones.
    struct TEncodingRows
    {
        int Count = 0;
        std::vector<int> Lines;
    };
    TEncodingRows FWindows1252;
    TEncodingRows FUtf8;
    bool FLogStarted = false;
    bool FFileChanged = false;
    std::vector<TPendingPerson> FPending;
    std::unordered_set<qint64> FPendingRecords;
};
