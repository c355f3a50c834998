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

// A student number or custom field 1 that can find a person: "0" is how some systems say "none".
bool IsKey(const QString& value)
{
    return !value.isEmpty() && value != QLatin1String("0");
}

// The file's text: a byte order mark names the encoding; otherwise UTF-8 when the bytes are valid UTF-8, else
// Windows-1252. Throws for bytes that are no text.
QString DecodeText(const QByteArray& bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    const qsizetype controls = std::count_if(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\x1a';
    });
    if (bytes.contains('\0') || controls * 100 > bytes.size())
        throw ETollanbyError(QStringLiteral("it is not a text file"));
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETollanbyError(
            QStringLiteral("\"%1\" could not be read (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    QString text;
    try {
        text = DecodeText(file.readAll());
    } catch (const ETollanbyError& error) {
        throw ETollanbyError(
            QStringLiteral("\"%1\" cannot be used: %2.").arg(QDir::toNativeSeparators(path), error.Message()));
    }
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

QStringList SplitDelimited(const QString& line, QChar delimiter, QChar quote)
{
    QStringList fields;
    const qsizetype length = line.size();
    qsizetype i = 0;
    while (i < length) {
        QString field;
        if (line[i] == quote) {
            for (++i; i < length; ++i) {
                if (line[i] == quote) {
                    if (i + 1 < length && line[i + 1] == quote) {
                        field += quote;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i];
            }
        } else {
            qsizetype end = line.indexOf(delimiter, i);
            if (end < 0)
                end = length;
            field = line.mid(i, end - i);
            i = end;
        }
        fields << field;
        if (i < length && line[i] == delimiter) {
            ++i;
            if (i == length)
                fields << QString();
        }
    }
    return fields;
}

QString JoinDelimited(const QStringList& fields, QChar delimiter, QChar quote)
{
    QStringList quoted;
    for (QString field : fields) {
        if (field.contains(delimiter) || field.contains(quote))
            field = quote + field.replace(quote, QString(2, quote)) + quote;
        quoted << field;
    }
    return quoted.join(delimiter);
}

std::optional<TStoredPerson> FindStoredPerson(TcbStatements& statements, const QString& column, const QString& key)
{
    const TPersonColumn* keyColumn = FindPersonColumn(column);
    if (!keyColumn)
        throw ETollanbyError(QStringLiteral("\"%1\" is not a column of Details").arg(column));
    QSqlQuery& query = statements.Run(QStringLiteral("SELECT RecordNo, %1 FROM Details WHERE %2 = ? ORDER BY RecordNo "
                                                     "LIMIT 1")
                                          .arg(PersonColumnList(), QLatin1String(keyColumn->Name)),
                                      {key});
    if (!query.next())
        return std::nullopt;
    // Read before the query is let go.
    const auto release = qScopeGuard([&query] { query.finish(); });
    int position = 0;
    TStoredPerson stored{query.value(position++), {}};
    stored.Values = ReadPersonValues([&](const TPersonColumn&) { return query.value(position++); });
    return stored;
}

TcbImport::TcbImport(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir, const TcbClock& clock)
    : FDm(dm), FConfig(config), FPrompt(prompt), FDatabaseDir(IncludeTrailingSeparator(databaseDir)), FClock(clock),
      FStatements(dm.dbcMain())
{
}

QString TcbImport::GetErrorFileName() const
{
    return FDatabaseDir + QStringLiteral("ImportErrors.txt");
}

bool TcbImport::LoadFile(const QString& sFilename)
{
    if (sFilename == sImportFile)
        return false;
    // The reason names the file: the fixed imports read a path the user never chose.
    const auto failure = [&](const QString& reason) {
        return ETollanbyError(QStringLiteral("%1: %2").arg(reason, QDir::toNativeSeparators(sFilename)));
    };
    try {
        QFile file(sFilename);
        if (!QFileInfo(sFilename).isFile())
            throw failure(QStringLiteral("File not found"));
        if (!file.open(QIODevice::ReadOnly))
            throw failure(file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw failure(file.errorString());
        slImportFile = Lines(DecodeText(bytes));
        sImportFile = sFilename;
        return true;
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(QStringLiteral("The import file could not be imported (%1).").arg(error.Message()));
        return false;
    }
}

QStringList TcbImport::GetFileDataAsList(int iRow) const
{
    if (iRow < 0 || iRow >= slImportFile.size())
        return {};
    return SplitDelimited(slImportFile[iRow], chDelimiter, chQuote);
}

QString TcbImport::GetFileFieldValue(const QStringList& slData, int iCol)
{
    return iCol >= 0 && iCol < slData.size() ? slData[iCol] : QString();
}

int TcbImport::GetFileColCount() const
{
    return slImportFile.isEmpty() ? 0 : static_cast<int>(GetFileDataAsList(0).size());
}

void TcbImport::SetupFieldList()
{
    const int count = GetFileColCount();
    const QStringList first = GetFileDataAsList(0);
    slFields.clear();
    for (int column = 0; column < count; ++column)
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
    progress.Start(QStringLiteral("Importing records"), static_cast<int>(slImportFile.size()));
    TcbRowBatch batch(FDm.dbcMain(), FStatements);
    const int first = bHasHeaders && !slImportFile.isEmpty() ? 1 : 0;
    for (int row = first; row < slImportFile.size(); ++row) {
        const QStringList fields = GetFileDataAsList(row);
        // A blank line is no record.
        if (!fields.isEmpty()) {
            const std::optional<QString> failure = batch.WriteRow([&] {
                const TRowResult result = ImportRow(fields, mapping);
                batch.KeepRow(result.Inserted ? iInsertCount : iUpdateCount, result.PhotoRename);
            });
            if (failure) {
                // The failed row's number went back with it.
                FConfig.ReadBarcodeCounter();
                ++iErrorCount;
                try {
                    LogRowError(*failure, fields);
                } catch (const ETollanbyError& error) {
                    batch.CommitAndThrow(ETollanbyError(
                        QStringLiteral("The import was stopped because the error log %1.").arg(error.Message())));
                }
            }
        }
        progress.SetPosition(row + 1);
        if (batch.Due())
            batch.Commit();
    }
    batch.Commit();
    progress.Finish();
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
    return name == kStuNoColumn || name == kCustom1Column ? trimmed : raw;
}

TcbImport::TRowResult TcbImport::ImportRow(const QStringList& fields, const TImportMapping& mapping)
{
    const QString stuNo = GetFileFieldValue(fields, mapping.iStuNo).trimmed();
    const QString custom1 = GetFileFieldValue(fields, mapping.iCustom1).trimmed();
    const bool byCustomKey = !IsKey(stuNo);
    if (byCustomKey && !IsKey(custom1))
        throw ETollanbyError(QStringLiteral("No data in key field."));
    const std::optional<TStoredPerson> stored =
        FindStoredPerson(FStatements, byCustomKey ? kCustom1Column : kStuNoColumn, byCustomKey ? custom1 : stuNo);

    TPersonValues values;
    values.State = FConfig.sState;
    values.Concession = FConfig.bConcessionDefault;
    if (stored)
        values = stored->Values;
    // An update writes only what the file gives; an insert writes every column.
    std::vector<const TTarget*> written;
    for (const TTarget& target : kTargets) {
        const int index = mapping.*target.Index;
        // A record found by custom field 1 keeps its student number.
        const bool keepsStuNo = target.Index == &M::iStuNo && byCustomKey && stored;
        if (index < 0 || keepsStuNo)
            continue;
        SetStoredValue(values, ColumnOf(target), FileValue(ColumnOf(target), GetFileFieldValue(fields, index)));
        written.push_back(&target);
    }

    // A generated barcode is kept for good; only a record without one, in a custom field, gets the next number.
    const TTarget* barcode = FConfig.bBarcodeGenerate ? TargetOf(FConfig.sBarcodeField) : nullptr;
    if (barcode && barcode->Index != &M::iCustom1 && barcode->Index != &M::iCustom2 && barcode->Index != &M::iCustom3)
        barcode = nullptr;
    if (barcode && ColumnValue(values, FConfig.sBarcodeField).trimmed().isEmpty()) {
        const QString kept = stored ? ColumnValue(stored->Values, FConfig.sBarcodeField) : QString();
        SetColumnValue(values, FConfig.sBarcodeField, kept.trimmed().isEmpty() ? IssueBarcode() : kept);
        // The file may have given the column too (empty): it is written once, with the barcode.
        if (std::find(written.begin(), written.end(), barcode) == written.end())
            written.push_back(barcode);
    }

    const QString photo = GetPhotoFileName(FConfig, ColumnValue(values, FConfig.sPhotoNameField));
    // Automatic ordering may queue a record; an import never takes one out of the queue.
    const bool queue = FConfig.bAutoOrderCards && (!stored || stored->Values.DateOrdered.isEmpty()) &&
                       !CanOrder(FConfig, values, photo);

    TRowResult result;
    result.Inserted = !stored;
    QVariantList bound;
    if (!stored) {
        for (const TTarget& target : kTargets)
            bound << StoredValue(values, ColumnOf(target));
        bound << values.Concession << queue;
        FStatements.Run(InsertStatement(), bound);
        return result;
    }
    QStringList assignments;
    for (const TTarget* target : written) {
        assignments << QLatin1String(target->Column) + QStringLiteral(" = ?");
        bound << StoredValue(values, ColumnOf(*target));
    }
    if (queue) {
        assignments << QStringLiteral("Queued = ?");
        bound << true;
    }
    if (!assignments.isEmpty()) {
        bound << stored->RecordNo;
        FStatements.Run(
            QStringLiteral("UPDATE Details SET %1 WHERE RecordNo = ?").arg(assignments.join(QStringLiteral(", "))),
            bound);
    }
    // On a case-sensitive file system a photo must follow its key's change of case.
    const QString storedPhoto = GetPhotoFileName(FConfig, ColumnValue(stored->Values, FConfig.sPhotoNameField));
    if (storedPhoto.compare(photo, Qt::CaseInsensitive) == 0)
        result.PhotoRename = FollowPhoto(storedPhoto, photo);
    return result;
}

QString TcbImport::IssueBarcode()
{
    // Stored with the row, so the number is used up exactly when the row is kept.
    return NextBarcode(FConfig);
}

void TcbImport::LogRowError(const QString& error, const QStringList& fields)
{
    QString oneLine = error;
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    AppendLineToFile(GetErrorFileName(),
                     QStringLiteral("Error: %1 (Data: %2)").arg(oneLine, JoinDelimited(fields, chDelimiter, chQuote)));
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
