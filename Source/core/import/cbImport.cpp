#include "cbImport.h"

#include "config/cbConfig.h"
#include "database/cbQuery.h"
#include "database/cbRowBatch.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "interfaces/cbPrompt.h"
#include "orders/cbOrders.h"
#include "photos/cbPhotoFiles.h"
#include "records/cbDetails.h"
#include "LibClock.h"
#include "LibDate.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibFileSync.h"
#include "LibLog.h"
#include "LibString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using M = TImportMapping;

// Which file column feeds each Details column an import writes, in the order it writes them.
struct TTarget
{
    const char* Column;
    int TImportMapping::*Index;
};

constexpr TTarget kTargets[] = {
    {"Field1", &M::iStuNo},         {"Field2", &M::iSurname},     {"Field3", &M::iGivenNames},
    {"Field4", &M::iDOB},           {"Field5", &M::iStreet},      {"Field6", &M::iSuburb},
    {"Field7", &M::iPostCode},      {"State", &M::iState},        {"Field8", &M::iExpiry},
    {"Field9", &M::iCustom1},       {"Field10", &M::iCustom2},    {"Field11", &M::iCustom3},
    {"ParentConsent", &M::iParent}, {"PhotoConsent", &M::iPhoto},
};

// The columns that find a person: the student number, else custom field 1.
const QString kStuNoColumn = QStringLiteral("Field1");
const QString kCustom1Column = QStringLiteral("Field9");

// Looked up once: every row of a file asks for them.
const TPersonColumn& KeyColumn(bool custom1)
{
    static const TPersonColumn& stuNo = *FindPersonColumn(kStuNoColumn);
    static const TPersonColumn& custom = *FindPersonColumn(kCustom1Column);
    return custom1 ? custom : stuNo;
}

const TTarget* TargetOf(const QString& column)
{
    for (const TTarget& target : kTargets)
        if (SameName(column, QLatin1String(target.Column)))
            return &target;
    return nullptr;
}

// Looked up once: every row of a file asks for them.
const TPersonColumn& ColumnOf(const TTarget& target)
{
    static const std::vector<const TPersonColumn*> columns = [] {
        std::vector<const TPersonColumn*> found;
        for (const TTarget& each : kTargets)
            found.push_back(FindPersonColumn(QLatin1String(each.Column)));
        return found;
    }();
    return *columns[static_cast<std::size_t>(&target - kTargets)];
}

const QString& InsertStatement()
{
    static const QString statement = [] {
        QStringList names;
        for (const TTarget& target : kTargets)
            names << QLatin1String(target.Column);
        return QStringLiteral("INSERT INTO Details (%1, Concession, Queued) VALUES (%2?, ?)")
            .arg(names.join(QStringLiteral(", ")), QStringLiteral("?, ").repeated(std::size(kTargets)));
    }();
    return statement;
}

// Rows matched and written together: a few statements for many rows, few enough to write again one by one when the
// database refuses one of them.
constexpr std::size_t kChunkRows = 500;
// Values bound to one statement at most, well within either engine's limit.
constexpr qsizetype kValuesPerStatement = 1000;

// A student number or custom field 1 that can find a person: "0" is how some systems say "none".
bool IsKey(const QString& value)
{
    return !value.isEmpty() && value != QLatin1String("0");
}

// A small file's text: a byte order mark names the encoding; otherwise UTF-8 when the bytes are valid UTF-8, else
// Windows-1252.
QString DecodeText(const QByteArray& bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows1252("windows-1252");
    return windows1252.decode(bytes);
}

QStringList Lines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

bool MapDetailsColumn(TImportMapping& mapping, const QString& column, int index)
{
    const TTarget* target = TargetOf(column);
    if (!target)
        return false;
    mapping.*target->Index = index;
    return true;
}

namespace {

// The wizard's keys in the order it writes them; from Field11 on they are not the Details columns.
const std::vector<std::pair<const char*, int TImportMapping::*>>& WizardKeys()
{
    static const std::vector<std::pair<const char*, int TImportMapping::*>> keys = {
        {"Field1", &M::iStuNo},   {"Field2", &M::iSurname},  {"Field3", &M::iGivenNames}, {"Field4", &M::iDOB},
        {"Field5", &M::iStreet},  {"Field6", &M::iSuburb},   {"Field7", &M::iPostCode},   {"Field8", &M::iExpiry},
        {"Field9", &M::iCustom1}, {"Field10", &M::iCustom2}, {"Field11", &M::iParent},    {"Field12", &M::iPhoto},
        {"State", &M::iState},    {"Field13", &M::iCustom3}};
    return keys;
}

// A Windows INI file's values by "section/key" in lower case, as written: no quoting or escapes, so a path with
// backslashes or commas reads back as it stands.
std::map<QString, QString> IniValues(const QString& path)
{
    try {
        CheckTextFile(path);
    } catch (const ETollanbyError& error) {
        throw ETollanbyError(
            QStringLiteral("\"%1\" cannot be used: %2.").arg(QDir::toNativeSeparators(path), error.Message()));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETollanbyError(
            QStringLiteral("\"%1\" could not be read (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QString text = DecodeText(file.readAll());
    std::map<QString, QString> values;
    QString section;
    for (const QString& line : Lines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
        else if (const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
                 equals > 0 && !trimmed.startsWith(QLatin1Char(';')))
            values[section + QLatin1Char('/') + trimmed.left(equals).trimmed().toLower()] =
                trimmed.mid(equals + 1).trimmed();
    }
    return values;
}

QString ValueOr(const std::map<QString, QString>& values, const QString& key, const QString& otherwise)
{
    const auto found = values.find(key.toLower());
    return found == values.end() ? otherwise : found->second;
}

} // namespace

TImportWizardSettings ReadImportWizardSettings(const QString& iniPath)
{
    const std::map<QString, QString> ini = IniValues(iniPath);
    TImportWizardSettings settings;
    settings.Filename = ValueOr(ini, QStringLiteral("Main/Filename"), QString());
    const QString delimiter = ValueOr(ini, QStringLiteral("Main/Delimiter"), QString());
    if (!delimiter.isEmpty()) {
        bool ok = false;
        const uint code = delimiter.toUInt(&ok);
        if (!ok || code == 0 || code > 0xFFFF)
            throw ETollanbyError(QStringLiteral("\"%1\" is not a valid delimiter character code in \"%2\"")
                                     .arg(delimiter, QDir::toNativeSeparators(iniPath)));
        settings.Delimiter = QChar(static_cast<char16_t>(code));
    }
    settings.IgnoreFirstLine = ValueOr(ini, QStringLiteral("Main/IgnoreFirstLine"), QStringLiteral("0")).toInt() != 0;
    for (const auto& [key, index] : WizardKeys()) {
        bool ok = false;
        const int column =
            ValueOr(ini, QStringLiteral("Fields/") + QLatin1String(key), QStringLiteral("-1")).toInt(&ok);
        settings.Mapping.*index = ok ? column : -1;
    }
    return settings;
}

void WriteImportWizardSettings(const QString& iniPath, const TImportWizardSettings& settings)
{
    QStringList lines = {QStringLiteral("[Main]"),
                         QStringLiteral("Filename=") + settings.Filename,
                         QStringLiteral("Delimiter=%1").arg(settings.Delimiter.value_or(QLatin1Char(',')).unicode()),
                         QStringLiteral("RemoveQuotes=1"),
                         QStringLiteral("IgnoreFirstLine=%1").arg(settings.IgnoreFirstLine ? 1 : 0),
                         QString(),
                         QStringLiteral("[Fields]")};
    for (const auto& [key, index] : WizardKeys())
        lines << QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(settings.Mapping.*index);
    try {
        WriteFileWhole(iniPath, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    } catch (const ETollanbyError& error) {
        throw ETollanbyError(QStringLiteral("The import settings could not be saved: %1 The settings saved before are "
                                            "unchanged.")
                                 .arg(error.Message()));
    }
}

QString JoinDelimited(const QStringList& fields, QChar delimiter, QChar quote)
{
    QStringList quoted;
    for (QString field : fields) {
        if (field.contains(delimiter) || field.contains(quote) || field.contains(QLatin1Char('\n')) ||
            field.contains(QLatin1Char('\r')))
            field = quote + field.replace(quote, QString(2, quote)) + quote;
        quoted << field;
    }
    return quoted.join(delimiter);
}

void RequireWidth(const TcbConfig& config, const TPersonColumn& column, const QString& value, qint64 length)
{
    const qint64 whole = std::max<qint64>(length, value.size());
    if (column.Width > 0 && whole > column.Width)
        throw ETollanbyError(QStringLiteral("The %1 is %2 characters long; at most %3 fit. Please shorten it, then "
                                            "import it again.")
                                 .arg(PersonFieldLabel(config, column))
                                 .arg(whole)
                                 .arg(column.Width));
}

// The start of the file, as the wizard shows it: its first records split with one delimiter, and its first lines.
struct TcbImport::TPreview
{
    QChar Delimiter;
    QChar Quote;
    std::vector<QStringList> Records;
    QStringList Lines;
};

namespace {

// How much of a value or a line the preview shows.
constexpr qsizetype kShownLength = 500;

QString Shown(const QString& text)
{
    return text.size() > kShownLength ? text.left(kShownLength) + QChar(0x2026) : text;
}

// A file's first records, or lines when neither delimiter nor quote can occur in it.
std::vector<QStringList> FirstRecords(const QString& path, QChar delimiter, QChar quote)
{
    std::vector<QStringList> records;
    TcbDelimitedReader reader(path, delimiter, quote);
    while (records.size() < TcbImport::PreviewLength) {
        std::optional<TDelimitedRecord> record;
        try {
            record = reader.Next();
        } catch (const ETollanbyError&) {
            // What could be read is shown; the import itself says why the rest cannot be.
            break;
        }
        if (!record)
            break;
        QStringList fields;
        // A record that cannot be split is shown as it stands.
        for (const QString& field : record->Error.isEmpty() ? record->Fields : QStringList{record->Text})
            fields << Shown(field);
        records.push_back(fields);
    }
    return records;
}

QString LinesOf(const TDelimitedRecord& record)
{
    return record.FirstLine == record.LastLine
               ? QStringLiteral("Line %1").arg(record.FirstLine)
               : QStringLiteral("Lines %1 to %2").arg(record.FirstLine).arg(record.LastLine);
}

ETollanbyError TitleLineError(const QString& why)
{
    return ETollanbyError(QStringLiteral("The import was stopped at the file's title line, because %1. Nothing was "
                                         "imported: correct the title line, or import the file without titles.")
                              .arg(why));
}

// The lines listed for the summary and the log; beyond them only the count is given.
constexpr std::size_t kListedLines = 10;
constexpr int kProgressSteps = 1000;
// How much of a refused row the error log shows.
constexpr qsizetype kLoggedRow = 2000;

} // namespace

TcbImport::TcbImport(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir, const TcbClock& clock)
    : FDm(dm), FConfig(config), FPrompt(prompt), FDatabaseDir(IncludeTrailingSeparator(databaseDir)), FClock(clock),
      FStatements(dm.dbcMain()), FKeys(dm.dbcMain(), FStatements, config)
{
}

TcbImport::~TcbImport() = default;

QString TcbImport::GetErrorFileName() const
{
    return FDatabaseDir + QStringLiteral("ImportErrors.txt");
}

bool TcbImport::LoadFile(const QString& sFilename)
{
    if (sFilename == sImportFile)
        return false;
    try {
        CheckTextFile(sFilename);
    } catch (const ETollanbyError& error) {
        // The reason names the file: the fixed imports read a path the user never chose.
        FPrompt.ShowError(QStringLiteral("The import file could not be imported (%1: %2).")
                              .arg(error.Message(), QDir::toNativeSeparators(sFilename)));
        return false;
    }
    sImportFile = sFilename;
    FPreview.reset();
    return true;
}

const TcbImport::TPreview& TcbImport::Preview()
{
    if (!FPreview) {
        FPreview = std::make_unique<TPreview>();
        try {
            // Neither a NUL delimiter nor a NUL quote occurs in text: each record is a line.
            for (const QStringList& line : FirstRecords(sImportFile, QChar(0), QChar(0)))
                FPreview->Lines << line.value(0);
        } catch (const ETollanbyError&) {
            // Shown empty; the import itself says why the file cannot be read.
        }
    }
    if (FPreview->Records.empty() || FPreview->Delimiter != chDelimiter || FPreview->Quote != chQuote) {
        FPreview->Delimiter = chDelimiter;
        FPreview->Quote = chQuote;
        try {
            FPreview->Records = FirstRecords(sImportFile, chDelimiter, chQuote);
        } catch (const ETollanbyError&) {
            FPreview->Records.clear();
        }
    }
    return *FPreview;
}

QStringList TcbImport::GetFileDataAsList(int iRow)
{
    if (sImportFile.isEmpty() || iRow < 0)
        return {};
    const std::vector<QStringList>& records = Preview().Records;
    return iRow < static_cast<int>(records.size()) ? records[static_cast<std::size_t>(iRow)] : QStringList();
}

QString TcbImport::GetFileFieldValue(const QStringList& slData, int iCol)
{
    return iCol >= 0 && iCol < slData.size() ? slData[iCol] : QString();
}

int TcbImport::GetFileColCount()
{
    return static_cast<int>(GetFileDataAsList(0).size());
}

QStringList TcbImport::PreviewLines()
{
    return sImportFile.isEmpty() ? QStringList() : Preview().Lines;
}

void TcbImport::SetupFieldList()
{
    const QStringList first = GetFileDataAsList(0);
    slFields.clear();
    for (int column = 0; column < first.size(); ++column)
        slFields << (bHasHeaders ? first[column] : QStringLiteral("File Field %1").arg(column + 1));
}

int TcbImport::AssignFieldList(int selectedIndex, int iDefaultIndex) const
{
    const int index = selectedIndex >= 0 ? selectedIndex : iDefaultIndex;
    return index < slFields.size() ? index : -1;
}

QString TcbImport::StrToBoolText(const QString& value)
{
    const QString upper = value.toUpper();
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("1") || upper == QLatin1String("YES") ||
        upper == QLatin1String("Y"))
        return QStringLiteral("True");
    if (upper == QLatin1String("FALSE") || upper == QLatin1String("0") || upper == QLatin1String("NO") ||
        upper == QLatin1String("N"))
        return QStringLiteral("False");
    return QStringLiteral("-1");
}

void TcbImport::ImportData(const TImportMapping& mapping, TcbProgress& progress)
{
    iInsertCount = 0;
    iUpdateCount = 0;
    iErrorCount = 0;
    FWindows1252 = {};
    FUtf8 = {};
    FLogStarted = false;
    FFileChanged = false;
    TcbDelimitedReader reader(sImportFile, chDelimiter, chQuote);
    progress.SetDone(0);
    progress.Start(QStringLiteral("Importing records"), kProgressSteps);
    TcbRowBatch batch(FDm.dbcMain(), FStatements);
    // The first line says how many columns the file has, whether it holds their titles or data.
    std::optional<qsizetype> columns;
    // Up to the last that holds something: an exporter's empty columns at the end are not missing from a last row.
    qsizetype filledColumns = 0;
    std::pair<int, int> titleLines;
    int records = 0;
    std::vector<TDelimitedRecord> chunk;
    const auto importChunk = [&] {
        if (!chunk.empty())
            ImportChunk(chunk, mapping, {*columns, filledColumns}, batch);
        chunk.clear();
    };
    for (;;) {
        std::optional<TDelimitedRecord> record;
        try {
            record = reader.Next();
        } catch (const ETollanbyError& error) {
            importChunk();
            batch.CommitAndThrow(
                ETollanbyError(QStringLiteral("The import was stopped because %1. The rows before it were imported.")
                                   .arg(error.Message())));
        }
        if (!record)
            break;
        const bool titles = !columns && bHasHeaders;
        // Its columns would be wrong, and a quote in it could take every row for a title.
        if (titles && !record->Error.isEmpty())
            throw TitleLineError(QStringLiteral("it cannot be read: %1").arg(record->Error));
        if (titles)
            titleLines = {record->FirstLine, record->LastLine};
        else
            ++records;
        if (!columns) {
            columns = record->Fields.size();
            reader.ExpectFields(*columns);
            for (qsizetype index = 0; index < record->Fields.size(); ++index)
                if (!record->Fields[index].trimmed().isEmpty())
                    filledColumns = index + 1;
        }
        if (!titles) {
            NoteEncoding(*record);
            chunk.push_back(std::move(*record));
        }
        progress.SetDone(records);
        if (reader.Size() > 0)
            progress.SetPosition(static_cast<int>(reader.BytesRead() * kProgressSteps / reader.Size()));
        if (chunk.size() >= kChunkRows) {
            importChunk();
            if (batch.Due())
                batch.Commit();
        }
    }
    importChunk();
    batch.Commit();
    // Titles may hold line breaks (a spreadsheet's cell may), but titles that take in the whole file hold a stray quote.
    if (titleLines.second > titleLines.first && records == 0)
        throw TitleLineError(QStringLiteral("it runs over lines %1 to %2 and no row follows it (a quote in it is not "
                                            "closed where it should be)")
                                 .arg(titleLines.first)
                                 .arg(titleLines.second));
    FFileChanged = reader.Changed();
    for (const QString& note : SummaryNotes())
        LogLine(QStringLiteral("Note: %1").arg(note));
    progress.Finish();
}

std::optional<TcbImport::TRowFailure> TcbImport::CheckRecord(const TDelimitedRecord& record, TColumns columns) const
{
    if (!record.Error.isEmpty()) {
        // A quote that took the lines after it may have taken rows: each line counts as one not imported.
        if (record.QuoteUnsure && record.LastLine > record.FirstLine) {
            const int rows = record.LastLine - record.FirstLine + 1;
            return TRowFailure{record.Error + QStringLiteral("; none of its %1 lines was imported").arg(rows), rows};
        }
        return TRowFailure{record.Error};
    }
    if (!record.Ended && record.Fields.size() < columns.Filled)
        // Written whole, it would empty the fields the file lost.
        return TRowFailure{QStringLiteral("the file seems cut off here: its last row has no line ending and %1 of the "
                                          "%2 fields of the first line (import the file again once it is complete)")
                               .arg(record.Fields.size())
                               .arg(columns.Filled)};
    if (std::any_of(record.Fields.begin() + std::min(columns.All, record.Fields.size()), record.Fields.end(),
                    [](const QString& field) { return !field.trimmed().isEmpty(); }))
        // More values than columns: a value holding the delimiter outside quotes would shift every later one.
        return TRowFailure{QStringLiteral("the row has %1 fields, more than the %2 of the first line")
                               .arg(record.Fields.size())
                               .arg(columns.All)};
    return std::nullopt;
}

std::optional<ETollanbyError> TcbImport::LogFailure(const TRowFailure& failure, const TDelimitedRecord& record)
{
    iErrorCount += failure.Rows;
    try {
        LogRowError(failure.Message, record);
    } catch (const ETollanbyError& error) {
        return ETollanbyError(QStringLiteral("The import was stopped because the error log %1.").arg(error.Message()));
    }
    return std::nullopt;
}

void TcbImport::ImportRecord(const TDelimitedRecord& record, const TImportMapping& mapping, TColumns columns,
                             TcbRowBatch& batch)
{
    std::optional<TRowFailure> failure = CheckRecord(record, columns);
    if (!failure) {
        if (const std::optional<QString> refused = batch.WriteRow([&] {
                const TRowResult result = ImportRow(record, mapping);
                batch.KeepRow(result.Inserted ? iInsertCount : iUpdateCount, result.PhotoRename);
            })) {
            failure = TRowFailure{*refused};
            // The failed row's number went back with it.
            FConfig.ReadBarcodeCounter();
        }
    }
    if (failure)
        if (const std::optional<ETollanbyError> stop = LogFailure(*failure, record))
            batch.CommitAndThrow(*stop);
}

void TcbImport::ImportChunk(const std::vector<TDelimitedRecord>& chunk, const TImportMapping& mapping, TColumns columns,
                            TcbRowBatch& batch)
{
    // The rows before the end are matched and their people written together; the failures are returned.
    const auto writeTogether = [&](std::size_t end) {
        std::vector<std::pair<std::size_t, TRowFailure>> failures;
        batch.BeginChunk();
        PrefetchKeys(chunk, mapping);
        for (std::size_t index = 0; index < end; ++index)
            if (std::optional<TRowFailure> failure = PlanChunkRow(chunk[index], mapping, columns, batch))
                failures.emplace_back(index, std::move(*failure));
        WritePending();
        return failures;
    };
    const auto takeBack = [&] {
        batch.DropChunk();
        FKeys.Forget();
        FPending.clear();
        FPendingRecords.clear();
        // The chunk's numbers went back with it.
        FConfig.ReadBarcodeCounter();
    };
    try {
        // Logged once the writes went through: a row the database then refuses is tried again on its own, and the
        // rows after it see what it left.
        for (const auto& [index, failure] : writeTogether(chunk.size())) {
            const std::optional<ETollanbyError> stop = LogFailure(failure, chunk[index]);
            if (!stop)
                continue;
            // Only the rows before the one that could not be logged are kept.
            takeBack();
            try {
                writeTogether(index);
                batch.EndChunk();
                FKeys.Forget();
            } catch (const EDatabaseError&) {
                takeBack();
            }
            batch.CommitAndThrow(*stop);
        }
        batch.EndChunk();
        FKeys.Forget();
    } catch (const EDatabaseError& error) {
        takeBack();
        if (error.RefusesEverything())
            batch.CommitAndThrow(error);
        for (const TDelimitedRecord& record : chunk)
            ImportRecord(record, mapping, columns, batch);
    }
}

void TcbImport::PrefetchKeys(const std::vector<TDelimitedRecord>& chunk, const TImportMapping& mapping)
{
    QStringList stuNos;
    QStringList custom1s;
    for (const TDelimitedRecord& record : chunk) {
        const QString stuNo = GetFileFieldValue(record.Fields, mapping.iStuNo).trimmed();
        if (IsKey(stuNo))
            stuNos << stuNo;
        else if (const QString custom1 = GetFileFieldValue(record.Fields, mapping.iCustom1).trimmed(); IsKey(custom1))
            custom1s << custom1;
    }
    FKeys.Prefetch(KeyColumn(false), stuNos);
    FKeys.Prefetch(KeyColumn(true), custom1s);
}

std::optional<TcbImport::TRowFailure> TcbImport::PlanChunkRow(const TDelimitedRecord& record,
                                                              const TImportMapping& mapping, TColumns columns,
                                                              TcbRowBatch& batch)
{
    if (std::optional<TRowFailure> failure = CheckRecord(record, columns))
        return failure;
    // A person that an earlier row of the chunk writes is written first, so that each row's write reaches the
    // database as it would on its own; the rest of the chunk reads its people as it goes.
    const QString stuNo = GetFileFieldValue(record.Fields, mapping.iStuNo).trimmed();
    if (IsKey(stuNo) ? FKeys.Touches(KeyColumn(false), stuNo)
                     : FKeys.Touches(KeyColumn(true), GetFileFieldValue(record.Fields, mapping.iCustom1).trimmed())) {
        WritePending();
        FKeys.Forget();
    }
    const auto plan = [&](bool savepoint) {
        TRowPlan planned = PlanRow(record, mapping);
        // A person found again that the checks above missed: the chunk is written again row by row.
        if (FPendingRecords.contains(planned.Stored ? planned.Stored->RecordNo.toLongLong() : 0))
            throw EDatabaseError(EDatabaseError::TKind::Other, QStringLiteral("a person twice in one chunk"));
        const std::optional<std::pair<QString, QString>> rename = FollowStoredPhoto(FConfig, planned);
        int& counter = planned.Stored ? iUpdateCount : iInsertCount;
        if (savepoint)
            batch.KeepRow(counter, rename);
        else
            batch.CountRow(counter, rename);
        Pend(std::move(planned));
    };
    // A number is issued in the database at once: a row that then fails gives it back with its own savepoint.
    if (FConfig.bBarcodeGenerate) {
        const std::optional<QString> refused = batch.WriteRow([&] { plan(true); }, true);
        if (!refused)
            return std::nullopt;
        FConfig.ReadBarcodeCounter();
        return TRowFailure{*refused};
    }
    try {
        plan(false);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const ETollanbyError& error) {
        return TRowFailure{error.Message()};
    }
    return std::nullopt;
}

void TcbImport::Pend(TRowPlan&& plan)
{
    const qint64 recordNo =
        plan.Stored ? plan.Stored->RecordNo.toLongLong() : -1 - static_cast<qint64>(FPending.size());
    FPendingRecords.insert(recordNo);
    FKeys.Pending(recordNo, plan.Values, plan.Stored ? &plan.Stored->Values : nullptr);
    FPending.push_back({recordNo, std::move(plan.Values), plan.Written, plan.Queue});
}

void TcbImport::WritePending()
{
    const auto placeholders = [](const TPersonColumn& column) {
        return column.Kind == TPersonColumnKind::Flag ? QStringLiteral("CAST(? AS INTEGER)") : QStringLiteral("?");
    };
    // New people in the order they came, so that their numbers follow the file.
    std::vector<const TPendingPerson*> added;
    // Updates by what they write.
    std::map<std::pair<quint32, bool>, std::vector<const TPendingPerson*>> changed;
    for (const TPendingPerson& pending : FPending) {
        if (pending.RecordNo < 0)
            added.push_back(&pending);
        else if (pending.Written != 0 || pending.Queue)
            changed[{pending.Written, pending.Queue}].push_back(&pending);
    }
    // In parts of a power of two rows each: a few shapes of statement, each prepared once.
    const auto inParts = [](const std::vector<const TPendingPerson*>& people, qsizetype perRow, const auto& write) {
        std::size_t most = 1;
        while (static_cast<qsizetype>(most * 2) * perRow <= kValuesPerStatement)
            most *= 2;
        for (std::size_t from = 0; from < people.size();) {
            std::size_t rows = most;
            while (rows > people.size() - from)
                rows /= 2;
            write(std::vector<const TPendingPerson*>(people.begin() + from, people.begin() + from + rows));
            from += rows;
        }
    };
    if (!added.empty()) {
        QStringList names;
        QStringList row;
        for (const TTarget& target : kTargets) {
            names << QLatin1String(target.Column);
            row << placeholders(ColumnOf(target));
        }
        row << QStringLiteral("CAST(? AS INTEGER)") << QStringLiteral("CAST(? AS INTEGER)");
        const QString values = QLatin1Char('(') + row.join(QStringLiteral(", ")) + QLatin1Char(')');
        inParts(added, row.size(), [&](const std::vector<const TPendingPerson*>& part) {
            QVariantList bound;
            for (const TPendingPerson* pending : part) {
                for (const TTarget& target : kTargets)
                    bound << StoredValue(pending->Values, ColumnOf(target));
                bound << pending->Values.Concession << pending->Queue;
            }
            FStatements.Execute(
                QStringLiteral("INSERT INTO Details (%1, Concession, Queued) VALUES %2")
                    .arg(names.join(QStringLiteral(", ")),
                         QStringList(static_cast<qsizetype>(part.size()), values).join(QStringLiteral(", "))),
                bound);
        });
    }
    for (const auto& [what, people] : changed) {
        const auto& [written, queue] = what;
        QStringList names{QStringLiteral("RecordNo")};
        QStringList row{QStringLiteral("CAST(? AS INTEGER)")};
        QStringList assignments;
        std::vector<const TTarget*> targets;
        for (std::size_t index = 0; index < std::size(kTargets); ++index) {
            if (!(written & (1u << index)))
                continue;
            const TTarget& target = kTargets[index];
            targets.push_back(&target);
            names << QLatin1String(target.Column);
            row << placeholders(ColumnOf(target));
            assignments << QStringLiteral("%1 = s.%1").arg(QLatin1String(target.Column));
        }
        if (queue)
            assignments << QStringLiteral("Queued = 1");
        const QString values = QLatin1Char('(') + row.join(QStringLiteral(", ")) + QLatin1Char(')');
        inParts(people, row.size(), [&](const std::vector<const TPendingPerson*>& part) {
            QVariantList bound;
            for (const TPendingPerson* pending : part) {
                bound << pending->RecordNo;
                for (const TTarget* target : targets)
                    bound << StoredValue(pending->Values, ColumnOf(*target));
            }
            FStatements.Execute(
                QStringLiteral("WITH s (%1) AS (VALUES %2) UPDATE Details SET %3 FROM s WHERE Details.RecordNo = "
                               "s.RecordNo")
                    .arg(names.join(QStringLiteral(", ")),
                         QStringList(static_cast<qsizetype>(part.size()), values).join(QStringLiteral(", ")),
                         assignments.join(QStringLiteral(", "))),
                bound);
        });
    }
    FPending.clear();
    FPendingRecords.clear();
}

std::optional<std::pair<QString, QString>> TcbImport::FollowStoredPhoto(const TcbConfig& config, const TRowPlan& plan)
{
    if (!plan.Stored)
        return std::nullopt;
    // On a case-sensitive file system a photo must follow its key's change of case.
    const QString storedPhoto = GetPhotoFileName(config, ColumnValue(plan.Stored->Values, config.sPhotoNameField));
    if (storedPhoto.compare(plan.Photo, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return FollowPhoto(storedPhoto, plan.Photo);
}

QVariant TcbImport::FileValue(const TPersonColumn& column, const QString& raw) const
{
    const QString trimmed = raw.trimmed();
    if (column.Kind == TPersonColumnKind::Flag)
        return StrToBoolText(trimmed) == QLatin1String("True");
    if (column.Kind == TPersonColumnKind::Date)
        return StoredDateText(trimmed, column.DateUse, FClock);
    const QLatin1String name(column.Name);
    if (name == QLatin1String("State"))
        return trimmed.isEmpty() ? FConfig.sState : raw;
    // A key is stored in one form of its letters (É as one character, not E and an accent), so that the server's
    // index finds it again whichever form a later file has.
    return name == kStuNoColumn || name == kCustom1Column ? trimmed.normalized(QString::NormalizationForm_C) : raw;
}

TcbImport::TRowPlan TcbImport::PlanRow(const TDelimitedRecord& record, const TImportMapping& mapping)
{
    const QStringList& fields = record.Fields;
    const QString stuNo = GetFileFieldValue(fields, mapping.iStuNo).trimmed();
    const QString custom1 = GetFileFieldValue(fields, mapping.iCustom1).trimmed();
    const bool byCustomKey = !IsKey(stuNo);
    if (byCustomKey && !IsKey(custom1))
        throw ETollanbyError(QStringLiteral("No data in key field."));
    const TPersonColumn& keyColumn = KeyColumn(byCustomKey);
    TRowPlan plan;
    plan.Stored = FKeys.FindOne(keyColumn, byCustomKey ? custom1 : stuNo);
    const std::optional<TStoredPerson>& stored = plan.Stored;

    TPersonValues& values = plan.Values;
    values.State = FConfig.sState;
    values.Concession = FConfig.bConcessionDefault;
    if (stored)
        values = stored->Values;
    // An update writes only what the file gives; an insert writes every column.
    for (const TTarget& target : kTargets) {
        const int index = mapping.*target.Index;
        // A record found by custom field 1 keeps its student number.
        const bool keepsStuNo = target.Index == &M::iStuNo && byCustomKey && stored;
        if (index < 0 || keepsStuNo)
            continue;
        const TPersonColumn& column = ColumnOf(target);
        SetStoredValue(values, column, FileValue(column, GetFileFieldValue(fields, index)));
        RequireWidth(FConfig, column, StoredValue(values, column).toString(), record.Lengths.value(index, -1));
        plan.Written |= 1u << (&target - kTargets);
    }

    // A generated barcode is kept for good; only a record without one, in a custom field, gets the next number.
    const TTarget* barcode = FConfig.bBarcodeGenerate ? TargetOf(FConfig.sBarcodeField) : nullptr;
    if (barcode && barcode->Index != &M::iCustom1 && barcode->Index != &M::iCustom2 && barcode->Index != &M::iCustom3)
        barcode = nullptr;
    if (barcode && ColumnValue(values, FConfig.sBarcodeField).trimmed().isEmpty()) {
        const QString kept = stored ? ColumnValue(stored->Values, FConfig.sBarcodeField) : QString();
        SetColumnValue(values, FConfig.sBarcodeField, kept.trimmed().isEmpty() ? IssueBarcode() : kept);
        RequireWidth(FConfig, ColumnOf(*barcode), ColumnValue(values, FConfig.sBarcodeField));
        // The file may have given the column too (empty): it is written once, with the barcode.
        plan.Written |= 1u << (barcode - kTargets);
    }

    plan.Photo = GetPhotoFileName(FConfig, ColumnValue(values, FConfig.sPhotoNameField));
    // Automatic ordering may queue a record; an import never takes one out of the queue.
    plan.Queue = FConfig.bAutoOrderCards && (!stored || stored->Values.DateOrdered.isEmpty()) &&
                 !CanOrder(FConfig, values, plan.Photo);
    return plan;
}

TcbImport::TRowResult TcbImport::ImportRow(const TDelimitedRecord& record, const TImportMapping& mapping)
{
    const TRowPlan plan = PlanRow(record, mapping);
    TRowResult result;
    result.Inserted = !plan.Stored;
    QVariantList bound;
    if (!plan.Stored) {
        for (const TTarget& target : kTargets)
            bound << StoredValue(plan.Values, ColumnOf(target));
        bound << plan.Values.Concession << plan.Queue;
        FKeys.Written(FStatements.Run(InsertStatement(), bound).lastInsertId(), plan.Values);
        return result;
    }
    QStringList assignments;
    for (std::size_t index = 0; index < std::size(kTargets); ++index) {
        if (!(plan.Written & (1u << index)))
            continue;
        assignments << QLatin1String(kTargets[index].Column) + QStringLiteral(" = ?");
        bound << StoredValue(plan.Values, ColumnOf(kTargets[index]));
    }
    if (plan.Queue) {
        assignments << QStringLiteral("Queued = ?");
        bound << true;
    }
    if (!assignments.isEmpty()) {
        bound << plan.Stored->RecordNo;
        FStatements.Run(
            QStringLiteral("UPDATE Details SET %1 WHERE RecordNo = ?").arg(assignments.join(QStringLiteral(", "))),
            bound);
        FKeys.Written(plan.Stored->RecordNo, plan.Values);
    }
    result.PhotoRename = FollowStoredPhoto(FConfig, plan);
    return result;
}

QString TcbImport::IssueBarcode()
{
    // Stored with the row, so the number is used up exactly when the row is kept.
    return NextBarcode(FConfig);
}

void TcbImport::NoteEncoding(const TDelimitedRecord& record)
{
    // Rows of ASCII are both; only the others say which the file is.
    if (!record.Windows1252 && std::all_of(record.Fields.begin(), record.Fields.end(), IsAscii))
        return;
    TEncodingRows& rows = record.Windows1252 ? FWindows1252 : FUtf8;
    if (rows.Lines.size() < kListedLines)
        rows.Lines.push_back(record.FirstLine);
    ++rows.Count;
}

QString TcbImport::EncodingNote() const
{
    // A file in one encoding throughout is simply read as such.
    if (FWindows1252.Count == 0 || FUtf8.Count == 0)
        return {};
    // The file is in the encoding most of its rows are in; the others are named.
    const bool windows1252 = FWindows1252.Count > FUtf8.Count;
    const TEncodingRows& others = windows1252 ? FUtf8 : FWindows1252;
    QStringList lines;
    for (const int line : others.Lines)
        lines << QString::number(line);
    QString listed = lines.join(QStringLiteral(", "));
    if (others.Count > static_cast<int>(others.Lines.size()))
        listed += QStringLiteral(" and %1 more").arg(others.Count - static_cast<int>(others.Lines.size()));
    return (windows1252
                ? QStringLiteral("%1 row(s) of this Windows-1252 file were UTF-8 and were read as UTF-8, on "
                                 "line(s) %2; please check their accented letters.")
                : QStringLiteral("%1 row(s) of this UTF-8 file were not UTF-8 and were read as Windows-1252, on "
                                 "line(s) %2; please check their accented letters."))
        .arg(others.Count)
        .arg(listed);
}

QStringList TcbImport::SummaryNotes() const
{
    QStringList notes;
    if (FFileChanged)
        notes << QStringLiteral("The file changed while it was read, so it may have been imported in part: import it "
                                "again once it is complete.");
    if (const QString note = EncodingNote(); !note.isEmpty())
        notes << note;
    return notes;
}

void TcbImport::LogRowError(const QString& error, const TDelimitedRecord& record)
{
    QString oneLine = error;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString data = record.Error.isEmpty() ? JoinDelimited(record.Fields, chDelimiter, chQuote) : record.Text;
    if (data.size() > kLoggedRow)
        data = data.left(kLoggedRow) + QStringLiteral("…");
    // One line per row: a line break the row holds is written as \n, and any other control character, which may end
    // or garble text for a reader (NUL, Ctrl+Z), by its code, as \x1A.
    data.replace(QStringLiteral("\r\n"), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    data.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QString shown;
    for (const QChar c : std::as_const(data))
        shown += c.unicode() < 0x20 && c != QLatin1Char('\t') ? QStringLiteral("\\x") + ControlCode(c) : QString(c);
    LogLine(QStringLiteral("Error: %1: %2 (Data: %3)").arg(LinesOf(record), oneLine, shown));
}

void TcbImport::LogLine(const QString& line)
{
    if (!std::exchange(FLogStarted, true))
        AppendLineToFile(GetErrorFileName(), QStringLiteral("Import of \"%1\" on %2:")
                                                 .arg(QDir::toNativeSeparators(sImportFile),
                                                      FClock.Now().toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
    AppendLineToFile(GetErrorFileName(), line);
}

bool ImportFarrowbyStudents(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir,
                            const TcbClock& clock, const QString& networkRoot, TcbProgress& progress)
{
    TcbImport import(dm, config, prompt, databaseDir, clock);
    if (!import.LoadFile(IncludeTrailingSeparator(networkRoot) +
                         QStringLiteral("Farrowby/Tollanby/Data/FarrowbyStudentDetails.csv")))
        return false;
    import.bHasHeaders = true;
    const TImportMapping mapping{.iStuNo = 0,
                                 .iSurname = 1,
                                 .iGivenNames = 2,
                                 .iStreet = 3,
                                 .iSuburb = 4,
                                 .iState = 5,
                                 .iPostCode = 6,
                                 .iDOB = 7,
                                 .iCustom1 = 8};
    try {
        import.ImportData(mapping, progress);
    } catch (const ETollanbyError& error) {
        prompt.ShowError(error.Message());
    }
    QString summary = QStringLiteral("Import complete.\r\r* %1 new record(s) were added.\r* %2 existing record(s) were "
                                     "updated.")
                          .arg(import.iInsertCount)
                          .arg(import.iUpdateCount);
    for (const QString& note : import.SummaryNotes())
        summary += QStringLiteral("\r* ") + note;
    try {
        dm.ExecuteSQL(QStringLiteral("DELETE * FROM Details where (field1 is null) or (trim(field1) = '')"));
    } catch (const ETollanbyError& error) {
        // The sync itself went through; the next one removes them.
        summary +=
            QStringLiteral("\r* Records without a student number could not be removed (%1).").arg(error.Message());
    }
    if (import.iErrorCount > 0)
        summary = QStringLiteral("%1\r* %2 error(s) occurred during the update.\r\rDetails of the import errors can be "
                                 "found in file %3")
                      .arg(summary)
                      .arg(import.iErrorCount)
                      .arg(QDir::toNativeSeparators(import.GetErrorFileName()));
    prompt.Message(TMessageKind::Information, QString(), summary, TButtons::Ok);
    return true;
}
