#pragma once

#include "cbPersonKeys.h"
#include "database/cbOdbcRows.h"
#include "database/cbQuery.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class TcbClock;
class TcbConfig;
class TcbProgress;
class TcbPrompt;
class Tdm;

// The students the School Information System returns, read whole: the columns by position, as the query names them.
using TSISRows = TQueryRows;

// Saves the rows, each value with its type, as a JSON file that LoadSISRows reads back. Throws ETollanbyError.
void SaveSISRows(const TSISRows& rows, const QString& path);
TSISRows LoadSISRows(const QString& path);

// How the SIS writes dates of birth: a format such as "dd/mm/yyyy" and its separator.
struct TSISDateFormat
{
    QString Format;
    QChar Separator;
};

// The text as a date written the format's way (its separator, and its order of day, month and year), or nothing.
// Two-digit years count back from the clock's year.
std::optional<QDate> ReadSISDate(const QString& text, const TSISDateFormat& format, const TcbClock& clock);

// The SIS photo flag: a non-zero number, or Y, YES, T, TRUE, 1, -1 in any case; anything else, NULL included, is
// false.
bool SISFlag(const QVariant& value);

struct TSISCounts
{
    int Found = 0;
    int Added = 0;
    int Changed = 0;
    int Unchanged = 0;
};

// One synchronisation of the person table from the SIS through the ODBC data source "Tollanby".
class TcbSISSync
{
public:
    // Status lines and counters go to the progress and the listener as they change; messages and the continue
    // question go to the prompt.
    TcbSISSync(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir, const TcbClock& clock,
               TcbProgress& progress, std::function<void(const TSISCounts&)> countsChanged = {});
    ~TcbSISSync();

    // Connects, reads the SIS and imports it. Throws ETollanbyError with the message for the user when a step fails
    // or the user stops at a failing row.
    void RunSync();
    void OpenDatabases();
    void OpenSISQuery();
    void ImportSISData();

    const TSISRows& SISRows() const { return FRows; }
    void SetSISRows(TSISRows rows) { FRows = std::move(rows); }
    const TSISCounts& Counts() const { return FCounts; }
    const QStringList& StatusLines() const { return FStatus; }
    QString ErrorLogFileName() const;

private:
    struct TSISPerson;
    // What a row makes of its person: the person as stored (none: a new one), the values to write, and whether
    // anything is to be written at all.
    struct TSISPlan
    {
        std::optional<TStoredPerson> Stored;
        TPersonValues Values;
        QString Photo;
        bool IssueBarcode = false;
        bool Write = true;
    };

    void AddStatus(const QString& text);
    // The format most of the rows' text dates are written in, each format's count told in the status.
    std::optional<TSISDateFormat> DetectDateFormat();
    TSISPerson ReadRow(const QVariantList& row, const std::optional<TSISDateFormat>& format) const;
    // Reads the people of the rows from..to at once; false when they could not be read, and each row reads its own.
    bool ReadAhead(std::size_t from, std::size_t to);
    // The row's failure, or nothing when it was kept.
    std::optional<QString> SyncRow(const TSISPerson& person, bool readAhead, class TcbRowBatch& batch);
    // Finds the row's person and works out its values; the barcode, when one is to be issued, is left to WriteRow.
    TSISPlan PlanRow(const TSISPerson& person);
    // The photo and the queue flag, once the barcode is known.
    void Complete(TSISPlan& plan) const;
    // The statement's values in the written columns' order; throws ETollanbyError for a value too wide for its column.
    QVariantList BoundValues(const TPersonValues& values) const;
    void WriteRow(TSISPlan plan, class TcbRowBatch& batch);
    QString IssueBarcode();
    // Logs the failed row and asks whether to go on; throws the row's error text when the user stops.
    void AskToContinue(const QString& error, const TSISPerson& person);
    void ShowCounts();

    Tdm& FDm;
    TcbConfig& FConfig;
    TcbPrompt& FPrompt;
    QString FDatabaseDir;
    const TcbClock& FClock;
    TcbProgress& FProgress;
    std::function<void(const TSISCounts&)> FCountsChanged;
    QString FConnectionName;
    TcbStatements FStatements;
    TcbPersonKeys FKeys;
    TSISRows FRows;
    // The run's student numbers, case folded: all of the SIS's, and those imported so far.
    QSet<QString> FSISNumbers;
    QSet<QString> FImportedNumbers;
    TSISCounts FCounts;
    QStringList FStatus;
    // The barcode the row's person already had, for its error text.
    QString FBarcode;
};
