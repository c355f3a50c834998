/*
 * Brings the people table in line with the student rows an ODBC data source delivers, and can save
 * such rows to a JSON file and load them again. A run goes strictly in order: open both databases,
 * read the whole SIS result into FRows, then import it row by row. Each row is turned into a
 * TSISPerson, planned against the stored people (insert, update or leave alone) and written
 * through a row batch, so a failed row is undone without losing its neighbours. FKeys caches the
 * stored people a block of rows needs, and has to be told of what is written or forgotten when it
 * may be stale. After a failed row the user decides whether the run goes on; rows committed before
 * that stay.
 */
#include "cbSISSync.h"

#include "cbImport.h"
#include "config/cbConfig.h"
#include "database/cbRowBatch.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "interfaces/cbPrompt.h"
#include "orders/cbOrders.h"
#include "photos/cbPhotoFiles.h"
#include "LibDate.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibFileSync.h"
#include "LibLog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Used both as the ODBC data source name and in the message that tells the user which connection
// to set up, so the two cannot drift apart.
const QString kDataSource = QStringLiteral("Tollanby");

// The order of the selected columns is what TColumn counts on, so a column added or moved here
// must be moved there too. The tables are joined by plain equality: a student without a matching
// address, year group or permission row is not in the result at all.
const QString kSISQuery = QStringLiteral(
    "SELECT   st.stulegalsurname,   st.stufirstname,   st.stusecondname,   st.stuthirdname,   st.studob,   "
    "st.stureference,   st.stuexamcandno,   ud.quintrelphoto,   ad.addline1,   ad.addline2,   ad.addline3,   "
    "ad.addline4,   ad.addtown,   ad.addpostcode,   yr.yrgdesc,   st.stuemail FROM fStudent st, faddress ad, "
    "fstudentudi ud, fyeargroup yr WHERE (st.sturollstatus in ('C', 'E'))   AND ad.addrecid = st.stuaddrecid   AND "
    "ud.quintrelpermission = -1   AND ud.stuusturecid = st.sturecid   AND yr.yrgrecid = st.stuyrgrecid");

// The candidates in the order that settles a tie.
const std::vector<TSISDateFormat> kDateFormats = {
    {QStringLiteral("dd/mm/yyyy"), QLatin1Char('/')}, {QStringLiteral("dd-mm-yyyy"), QLatin1Char('-')},
    {QStringLiteral("mm/dd/yyyy"), QLatin1Char('/')}, {QStringLiteral("mm-dd-yyyy"), QLatin1Char('-')},
    {QStringLiteral("yyyy-mm-dd"), QLatin1Char('-')},
};

enum TColumn {
    cSurname = 0,
    cFirstName = 1,
    cSecondName = 2,
    cThirdName = 3,
    cDateOfBirth = 4,
    cStuNo = 5,
    cCandidate = 6,
    cPhoto = 7,
    cStreet = 8,
    cSuburb = 12,
    cPostCode = 13,
    cYearGroup = 14,
    cEmail = 15,
    cColumnCount = 16
};

// Written into a saved file and compared when it is loaded: changing the text makes files saved
// earlier unreadable.
const QString kSavedFormat = QStringLiteral("Tollanby SIS rows");

// Rows whose people are read in a few statements before they are synchronised.
constexpr std::size_t kRowsAhead = 500;

// A row's value, read without a copy: a sync reads each of them for every student. A row loaded from a file may be
// short of values.
const QVariant& ValueOf(const QVariantList& row, int column)
{
    // Static because the function returns a reference, which must still be valid after the call.
    // The other reference points into the row, so it may be used only as long as the row lives.
    static const QVariant missing;
    return column < row.size() ? row.at(column) : missing;
}

// Null, missing and empty values all come back as an empty string, so callers need to test only
// for that.
QString Text(const QVariantList& row, int column)
{
    const QVariant& value = ValueOf(row, column);
    return value.isNull() ? QString() : value.toString();
}

// A value as a failed row's message and the error log name it: enough to find the row, not pages of a value the SIS
// holds by mistake.
QString Abbreviated(const QString& value)
{
    // Counted in UTF-16 units. A value of 80 is returned whole; one of 100 becomes its first 80
    // and an ellipsis, or its first 79 if the 80th is the first half of a surrogate pair.
    constexpr qsizetype kLongest = 80;
    if (value.size() <= kLongest)
        return value;
    // Never half a character beyond the BMP.
    const qsizetype cut = value.at(kLongest - 1).isHighSurrogate() ? kLongest - 1 : kLongest;
    return value.left(cut) + QChar(0x2026);
}

// A date of birth that is text, and not blank, takes part in finding the format.
bool IsDateText(const QVariant& value)
{
    // The type decides, not the look of the value: a date the driver delivers as QDate or
    // QDateTime needs no format, and counting it would distort the vote in DetectDateFormat.
    const int type = value.metaType().id();
    return !value.isNull() && type != QMetaType::QDate && type != QMetaType::QDateTime &&
           !value.toString().trimmed().isEmpty();
}

// The order a format names day and month in.
TDayMonthOrder OrderOf(const TSISDateFormat& format)
{
    // A year-first format also yields DayFirst. DateInFormat does not reorder year-first dates, so
    // that answer changes nothing there.
    return format.Format.startsWith(QLatin1Char('m')) ? TDayMonthOrder::MonthFirst : TDayMonthOrder::DayFirst;
}

// The Details columns the sync writes, and those whose change makes a record count as changed.
const QStringList kWrittenColumns = {"Field1",  "Field2", "Field3",        "Field4",       "Field5",
                                     "Field6",  "Field7", "Field8",        "Field9",       "Field10",
                                     "Field11", "State",  "ParentConsent", "PhotoConsent", "Queued"};
// Leaves out Field10, State, ParentConsent and Queued. A record that differs only in one of these
// is still written, because PlanRow compares the written columns, but it is counted as unchanged.
// Someone who merely gets a first barcode therefore does not show up as an updated record.
const QStringList kComparedColumns = {"Field1", "Field2", "Field3", "Field4",  "Field5",      "Field6",
                                      "Field7", "Field8", "Field9", "Field11", "PhotoConsent"};

// The columns of a list, looked up once: every row asks for each of them.
std::vector<const TPersonColumn*> ColumnsOf(const QStringList& names)
{
    // The result keeps the order of the names, which BoundValues relies on to line its values up
    // with the column names in the SQL.
    std::vector<const TPersonColumn*> columns;
    for (const QString& name : names)
        columns.push_back(FindPersonColumn(name));
    return columns;
}

// Looked up at the first call and kept from then on, so the lookup does not depend on the order in
// which globals of different source files are initialised.
const std::vector<const TPersonColumn*>& WrittenColumns()
{
    static const std::vector<const TPersonColumn*> columns = ColumnsOf(kWrittenColumns);
    return columns;
}

// Whether any of the columns holds another value in the one than in the other.
bool Differ(const TPersonValues& one, const TPersonValues& other, const std::vector<const TPersonColumn*>& columns)
{
    // Compares the values in the form StoredValue gives them, the same form BoundValues binds, so
    // a difference counts only if it would reach the database.
    return std::any_of(columns.begin(), columns.end(), [&](const TPersonColumn* column) {
        return StoredValue(one, *column) != StoredValue(other, *column);
    });
}

// Keeps the type as far as the import depends on it. A date becomes an object such as {"date":
// "2010-04-03"} rather than plain text, since otherwise a loaded file would send it through date
// format detection, which real date values skip. Numbers of each listed type become JSON's one
// number type, a double.
QJsonValue ToJson(const QVariant& value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QDate: return QJsonObject{{"date", value.toDate().toString(Qt::ISODate)}};
    case QMetaType::QDateTime: return QJsonObject{{"datetime", value.toDateTime().toString(Qt::ISODate)}};
    default: return value.toString();
    }
}

// The counterpart of ToJson; a new kind of object written there needs a branch here. An object
// without a "date" member is read as a date and time.
QVariant FromJson(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.contains(QLatin1String("date")))
            return QDate::fromString(object.value(QLatin1String("date")).toString(), Qt::ISODate);
        return QDateTime::fromString(object.value(QLatin1String("datetime")).toString(), Qt::ISODate);
    }
    // JSON does not tell 5 from 5.0, so whole numbers come back as integers, as a driver would
    // deliver a key: 1234 gives the integer 1234, while 2.5 stays a double. Below 1e15 a double
    // holds a whole number exactly and the cast to qint64 cannot overflow.
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == std::floor(number) && std::abs(number) < 1e15 ? QVariant(static_cast<qint64>(number))
                                                                       : QVariant(number);
    }
    return value.toVariant();
}

} // namespace

// Column names are stored beside the rows for the reader of the file; the rows themselves are
// plain lists, matched to columns by position.
void SaveSISRows(const TSISRows& rows, const QString& path)
{
    QJsonArray table;
    for (const QVariantList& row : rows.Rows) {
        QJsonArray values;
        for (const QVariant& value : row)
            values.append(ToJson(value));
        table.append(values);
    }
    const QJsonObject document{{"format", kSavedFormat},
                               {"version", 1},
                               {"columns", QJsonArray::fromStringList(rows.Columns)},
                               {"rows", table}};
    WriteFileWhole(path, QJsonDocument(document).toJson(QJsonDocument::Indented));
}

// Builds the result in a local value, so a file refused halfway leaves the caller with an
// exception and no partial rows. The number of values in a row is not checked here: ValueOf treats
// the ones a short row lacks as null.
TSISRows LoadSISRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETollanbyError(
            QStringLiteral("\"%1\" could not be opened (%2).").arg(QDir::toNativeSeparators(path), file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject object = document.object();
    // Returns the exception instead of throwing it, so that each place that gives up shows its own
    // throw.
    const auto refuse = [&path](const QString& why) {
        return ETollanbyError(QStringLiteral("\"%1\" is not a saved SIS result (%2). Choose a file that Export to File "
                                             "wrote.")
                                  .arg(QDir::toNativeSeparators(path), why));
    };
    if (parseError.error != QJsonParseError::NoError)
        throw refuse(parseError.errorString());
    if (object.value(QLatin1String("format")).toString() != kSavedFormat ||
        !object.value(QLatin1String("rows")).isArray())
        throw refuse(QStringLiteral("it holds something else"));
    TSISRows rows;
    for (const QJsonValue& column : object.value(QLatin1String("columns")).toArray())
        rows.Columns << column.toString();
    for (const QJsonValue& row : object.value(QLatin1String("rows")).toArray()) {
        if (!row.isArray())
            throw refuse(QStringLiteral("a row is not a list of values"));
        QVariantList values;
        for (const QJsonValue& value : row.toArray())
            values << FromJson(value);
        rows.Rows.push_back(std::move(values));
    }
    return rows;
}

namespace {

// The date of a day-first reading of the text, when the text is written the format's way: its separator, and the year
// where it says. Reading once and reordering spares an import five readings of every row.
std::optional<QDate> DateInFormat(std::optional<TTextDate> dayFirst, const TSISDateFormat& format)
{
    // The separator and the place of the year must both agree with the format. So "03-04-2010" is
    // no match for dd/mm/yyyy, and "2010-04-03" matches yyyy-mm-dd but not dd-mm-yyyy, although
    // the separator is the same.
    if (!dayFirst || dayFirst->Separator != format.Separator ||
        dayFirst->YearFirst != format.Format.startsWith(QLatin1Char('y')))
        return std::nullopt;
    // The reading took the first number as the day, so a month-first format needs the two
    // exchanged. "03/04/2010" arrives as day 3, month 4 and becomes 4 March for mm/dd/yyyy;
    // "25/12/2010" would become month 25, which the validity check below rejects. The argument is
    // a copy, so the caller can test the same reading against the next format.
    if (!dayFirst->YearFirst && OrderOf(format) == TDayMonthOrder::MonthFirst)
        std::swap(dayFirst->Day, dayFirst->Month);
    const QDate date = dayFirst->Date();
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

// Strict where the import is lenient: text with another separator or year position gives nothing,
// even if it is a readable date.
std::optional<QDate> ReadSISDate(const QString& text, const TSISDateFormat& format, const TcbClock& clock)
{
    return DateInFormat(ReadTextDate(text, TDateUse::Birth, clock, TDayMonthOrder::DayFirst), format);
}

// Numbers and text follow different rules. A numeric value is true when it is anything but zero,
// so -1 and 2 both count; text is true only when it is one of the listed words, ignoring case and
// surrounding blanks, so "-1" and "yes" count but "2" does not. Null is false.
bool SISFlag(const QVariant& value)
{
    if (value.isNull())
        return false;
    bool number = false;
    const double numeric = value.toDouble(&number);
    const int type = value.metaType().id();
    if (type != QMetaType::QString && type != QMetaType::QByteArray && number)
        return numeric != 0;
    static const QStringList yes = {"Y", "YES", "T", "TRUE", "1", "-1"};
    return yes.contains(value.toString().trimmed().toUpper());
}

// One SIS row in the form the import works with. DateKnown is false only when the driver delivered
// a date value that is not valid; PlanRow then keeps a stored date of birth instead of blanking
// it.
struct TcbSISSync::TSISPerson
{
    QString Surname, GivenNames, DateOfBirth, StuNo, Candidate, Street, Suburb, PostCode, YearGroup, Email, EmailName;
    bool Photo = false;
    bool DateKnown = true;
};

// Opens nothing yet. The random part of the connection name keeps two syncs in one process from
// replacing each other's connection, because Qt keeps connections in a table by name.
TcbSISSync::TcbSISSync(Tdm& dm, TcbConfig& config, TcbPrompt& prompt, const QString& databaseDir, const TcbClock& clock,
                       TcbProgress& progress, std::function<void(const TSISCounts&)> countsChanged)
    : FDm(dm), FConfig(config), FPrompt(prompt), FDatabaseDir(IncludeTrailingSeparator(databaseDir)), FClock(clock),
      FProgress(progress), FCountsChanged(std::move(countsChanged)),
      FConnectionName(QStringLiteral("sis-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      FStatements(dm.dbcMain()), FKeys(dm.dbcMain(), FStatements, config)
{
}

// The connection exists only if OpenDatabases got that far, hence the test. The false keeps Qt
// from reopening it just to close it. The database object is a temporary that is gone before
// removeDatabase, which needs the connection to be out of use.
TcbSISSync::~TcbSISSync()
{
    if (QSqlDatabase::contains(FConnectionName)) {
        QSqlDatabase::database(FConnectionName, false).close();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

// Plain joining works because the constructor gave the folder its trailing separator.
QString TcbSISSync::ErrorLogFileName() const
{
    return FDatabaseDir + QStringLiteral("Error.log");
}

// FStatus keeps the whole history, while the progress display is handed just the latest line.
void TcbSISSync::AddStatus(const QString& text)
{
    FStatus << text;
    FProgress.SetStatus(text);
}

void TcbSISSync::ShowCounts()
{
    if (FCountsChanged)
        FCountsChanged(FCounts);
}

// Each step needs the one before: the query runs on the connection OpenDatabases adds, and the
// import works on the rows the query left in FRows. An exception ends the run at that step, so a
// failed connection or query changes no people.
void TcbSISSync::RunSync()
{
    OpenDatabases();
    OpenSISQuery();
    ImportSISData();
}

void TcbSISSync::OpenDatabases()
{
    AddStatus(QStringLiteral("Collecting data from Tollanby"));
    try {
        // A small read that proves the people table can be reached before the slower SIS
        // connection is tried. The row itself is not used; finish releases the statement.
        FStatements.Run(QStringLiteral("SELECT RecordNo FROM Details LIMIT 1")).finish();
    } catch (const ETollanbyError& error) {
        throw ETollanbyError(QStringLiteral("An error occurred initializing the sync (%1)").arg(error.Message()));
    }
    AddStatus(QStringLiteral("Connecting to the SIS database"));
    // The user name and password are the data source's own.
    QSqlDatabase sis = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FConnectionName);
    sis.setDatabaseName(kDataSource);
    if (!sis.open())
        throw ETollanbyError(
            QStringLiteral(
                "An error occurred connecting to the SIS database (%1).\r\rPlease try again after confirming "
                "that you have an ODBC connection called \"%2\" that is setup to use the \"schadm\" "
                "account to connect to your SIS database.")
                .arg(sis.lastError().text().trimmed(), kDataSource));
}

void TcbSISSync::OpenSISQuery()
{
    AddStatus(QStringLiteral("Collecting data from SIS"));
    TSISRows rows;
    try {
        rows = ReadOdbcRows(QSqlDatabase::database(FConnectionName, false), kSISQuery);
    } catch (const ETollanbyError& error) {
        throw ETollanbyError(
            QStringLiteral("An error occurred collecting data from the SIS database (%1)").arg(error.Message()));
    }
    // Rows are read by position, so a narrower result would quietly turn its last columns into
    // blanks and overwrite stored data with them. Extra columns do no harm.
    if (rows.Columns.size() < cColumnCount)
        throw ETollanbyError(
            QStringLiteral("An error occurred collecting data from the SIS database (the query gave %1 "
                           "columns instead of %2)")
                .arg(rows.Columns.size())
                .arg(cColumnCount));
    FRows = std::move(rows);
    AddStatus(QStringLiteral("SIS query opened"));
}

// Lets the text dates vote: each is read once, then tested against each candidate format. If no
// date has a day above 12, "03/04/2010" fits dd/mm/yyyy and mm/dd/yyyy equally; the first of the
// best counts wins, which is dd/mm/yyyy. Nothing is returned when the best format fits fewer than
// half of the text dates: of 10, 5 are enough and 4 are not.
std::optional<TSISDateFormat> TcbSISSync::DetectDateFormat()
{
    std::vector<int> counts(kDateFormats.size());
    // Dates the driver delivers as dates, and blanks, say nothing about how the SIS writes them.
    int textDates = 0;
    for (const QVariantList& row : FRows.Rows) {
        if (!IsDateText(ValueOf(row, cDateOfBirth)))
            continue;
        ++textDates;
        const std::optional<TTextDate> reading =
            ReadTextDate(Text(row, cDateOfBirth), TDateUse::Birth, FClock, TDayMonthOrder::DayFirst);
        for (std::size_t format = 0; format < kDateFormats.size(); ++format)
            if (DateInFormat(reading, kDateFormats[format]))
                ++counts[format];
    }
    for (std::size_t format = 0; format < kDateFormats.size(); ++format)
        AddStatus(QStringLiteral("Testing date format %1: %2 valid records.")
                      .arg(kDateFormats[format].Format)
                      .arg(counts[format]));
    const int best = *std::max_element(counts.begin(), counts.end());
    if (best < textDates / 2) {
        AddStatus(QStringLiteral("ERROR: Unknown date format in data"));
        return std::nullopt;
    }
    return kDateFormats.at(static_cast<std::size_t>(std::find(counts.begin(), counts.end(), best) - counts.begin()));
}

// Only reads and converts; whether the row is acceptable, such as one with a blank student number,
// is for PlanRow to decide.
TcbSISSync::TSISPerson TcbSISSync::ReadRow(const QVariantList& row, const std::optional<TSISDateFormat>& format) const
{
    TSISPerson person;
    person.Surname = Text(row, cSurname);
    // Trimmed after each join so that a missing name leaves no double blank: "Ann", nothing and
    // "Lee" give "Ann Lee". Blanks inside a single name stay.
    person.GivenNames = ((Text(row, cFirstName) + QLatin1Char(' ') + Text(row, cSecondName)).trimmed() +
                         QLatin1Char(' ') + Text(row, cThirdName))
                            .trimmed();
    const QVariant& born = ValueOf(row, cDateOfBirth);
    if (born.metaType().id() == QMetaType::QDate || born.metaType().id() == QMetaType::QDateTime) {
        // A date the driver could not read says nothing: a stored date of birth is kept.
        person.DateKnown = born.toDate().isValid();
        person.DateOfBirth = person.DateKnown ? born.toDate().toString(ShortDateFormat) : QString();
    } else {
        // In the order the detected format names day and month, whatever the separator.
        person.DateOfBirth = StoredDateText(Text(row, cDateOfBirth), TDateUse::Birth, FClock,
                                            format ? OrderOf(*format) : TDayMonthOrder::DayFirst);
    }
    // Keys are compared as the file import compares them: without blanks around them.
    person.StuNo = Text(row, cStuNo).trimmed();
    person.Candidate = Text(row, cCandidate).trimmed();
    person.Photo = SISFlag(ValueOf(row, cPhoto));
    person.Street = Text(row, cStreet);
    person.Suburb = Text(row, cSuburb);
    person.PostCode = Text(row, cPostCode);
    person.YearGroup = Text(row, cYearGroup);
    person.Email = Text(row, cEmail);
    // An address without an @ gives an empty name, not the whole text.
    const qsizetype at = person.Email.indexOf(QLatin1Char('@'));
    person.EmailName = at < 0 ? QString() : person.Email.left(at);
    return person;
}

// Works through FRows in blocks of up to 500 rows, whose people are read together. Of 1200 rows
// without a failure, blocks start at 0, 500 and 1000. A failed row is reported and the rest go on
// if the user agrees; otherwise AskToContinue throws, which also skips the removal and the closing
// message at the end.
void TcbSISSync::ImportSISData()
{
    FCounts = TSISCounts{static_cast<int>(FRows.Rows.size())};
    ShowCounts();
    if (FRows.Rows.empty()) {
        const QString none = QStringLiteral("No Quintrel-enabled student records were located in the SIS database");
        AddStatus(none);
        FPrompt.Message(TMessageKind::Information, QString(), none, TButtons::Ok);
        return;
    }
    AddStatus(QStringLiteral("Importing %1 student records").arg(FRows.Rows.size()));
    // Stays empty when the dates came as date values or no format fitted well enough; ReadRow then
    // reads text dates day first.
    std::optional<TSISDateFormat> format;
    if (std::none_of(FRows.Rows.begin(), FRows.Rows.end(),
                     [](const QVariantList& row) { return IsDateText(ValueOf(row, cDateOfBirth)); })) {
        AddStatus(QStringLiteral("The dates of birth came as date values: no date format is needed"));
    } else {
        format = DetectDateFormat();
        AddStatus(format
                      ? QStringLiteral("Using %1 date format").arg(format->Format)
                      : QStringLiteral("Using local date format (%1)").arg(QLocale().dateFormat(QLocale::ShortFormat)));
    }
    // FSISNumbers must hold the numbers of the whole result before the first row is planned,
    // because a candidate match has to know whether a later row still uses the record's number.
    // FImportedNumbers starts empty and grows as rows are planned.
    FSISNumbers.clear();
    FImportedNumbers.clear();
    for (const QVariantList& row : FRows.Rows)
        FSISNumbers.insert(Text(row, cStuNo).trimmed().toCaseFolded());
    FProgress.Start(QStringLiteral("Importing student records"), static_cast<int>(FRows.Rows.size()));
    TcbRowBatch batch(FDm.dbcMain(), FStatements);
    // The rows from here on have their people read ahead; none: each row reads its own.
    std::size_t aheadFrom = 0;
    std::size_t aheadTo = 0;
    for (std::size_t index = 0; index < FRows.Rows.size(); ++index) {
        // True at the first row, at the end of a block and after a failed row. If the read fails,
        // aheadFrom moves to the end of the block, so its rows are synchronised as not read ahead.
        if (index >= aheadTo) {
            // Read outside any transaction, so that a failed read spoils no rows.
            batch.Commit();
            aheadFrom = index;
            aheadTo = std::min(FRows.Rows.size(), index + kRowsAhead);
            if (!ReadAhead(aheadFrom, aheadTo))
                aheadFrom = aheadTo;
        }
        TSISPerson person = ReadRow(FRows.Rows[index], format);
        // Cleared for each row, so that a row failing before its barcode is known is not reported
        // with the one of the row before.
        FBarcode.clear();
        AddStatus(QStringLiteral("Importing %1 %2 (%3)").arg(person.GivenNames, person.Surname, person.StuNo));
        const std::optional<QString> failure = SyncRow(person, index >= aheadFrom, batch);
        ShowCounts();
        if (failure) {
            // The failed row's number went back with it.
            FConfig.ReadBarcodeCounter();
            // Nothing stays uncommitted while the user decides.
            batch.Commit();
            AskToContinue(*failure, person);
            // Others may have changed people meanwhile.
            aheadTo = index + 1;
        }
        FProgress.SetPosition(static_cast<int>(index + 1));
        // Several rows share a transaction; the batch decides when enough of them have gathered.
        if (batch.Due())
            batch.Commit();
    }
    FKeys.Forget();
    batch.Commit();
    FProgress.Finish();
    ShowCounts();
    try {
        FDm.ExecuteSQL(QStringLiteral("DELETE * FROM Details where (field1 is null) or (trim(field1) = '')"));
    } catch (const ETollanbyError& error) {
        // The sync itself went through; the next one removes them.
        AddStatus(QStringLiteral("Records without a student number could not be removed (%1)").arg(error.Message()));
    }
    FPrompt.Message(TMessageKind::Information, QString(),
                    QStringLiteral("Update complete! %1 new records were inserted, %2 records were updated and %3 "
                                   "records remained the same.")
                        .arg(FCounts.Added)
                        .arg(FCounts.Changed)
                        .arg(FCounts.Unchanged),
                    TButtons::Ok);
}

// Uses up a number from the counter, so call it only while the row is being written inside the
// batch: there a failure takes the number back too. A header "A", number 1234 and footer "B" give
// "A1234B", without padding.
QString TcbSISSync::IssueBarcode()
{
    // Stored with the row, so a number is used up exactly when its row is kept.
    return FConfig.sBarcodeHeader + QString::number(FConfig.IssueBarcodeNumber()) + FConfig.sBarcodeFooter;
}

// Loads the people for rows from up to, but not including, to. Returns false, with nothing kept,
// when the database refused this read but may still accept others; an error that would refuse
// everything is passed on, since trying row by row would only repeat it.
bool TcbSISSync::ReadAhead(std::size_t from, std::size_t to)
{
    FKeys.Forget();
    QStringList stuNos;
    QStringList candidates;
    for (std::size_t index = from; index < to; ++index) {
        // As ReadRow reads the keys.
        if (const QString stuNo = Text(FRows.Rows[index], cStuNo).trimmed(); !stuNo.isEmpty())
            stuNos << stuNo;
    }
    const TPersonColumn& stuNoColumn = *FindPersonColumn(QStringLiteral("Field1"));
    try {
        // Has to come before the loop, which asks the loaded people who was not found by number.
        FKeys.Prefetch(stuNoColumn, stuNos);
        // Only a student not found by number is looked for by candidate number.
        for (std::size_t index = from; index < to; ++index) {
            const QString stuNo = Text(FRows.Rows[index], cStuNo).trimmed();
            const QString candidate = Text(FRows.Rows[index], cCandidate).trimmed();
            // The same conditions as in PlanRow, which looks for a candidate number only if it has
            // 8 characters and the student number found nobody. Change one and the other must
            // follow, or PlanRow asks for people that were not loaded.
            if (candidate.size() == 8 && !stuNo.isEmpty() && FKeys.Find(stuNoColumn, stuNo).empty())
                candidates << candidate;
        }
        FKeys.Prefetch(*FindPersonColumn(QStringLiteral("Field9")), candidates);
    } catch (const EDatabaseError& error) {
        if (error.RefusesEverything())
            throw;
        // Each row reads its own people, and tells what went wrong.
        FKeys.Forget();
        return false;
    }
    return true;
}

// Returns nothing on success and the error message if the row failed. Rows read ahead are planned
// outside the batch's write, so an unchanged one is merely counted. For other rows the planning
// itself reads the database, so it runs inside the write and is undone with it; such a row is
// written even if nothing differs.
std::optional<QString> TcbSISSync::SyncRow(const TSISPerson& person, bool readAhead, TcbRowBatch& batch)
{
    // A row whose people were read ahead reads nothing more: one that writes nothing needs no savepoint.
    if (readAhead) {
        std::optional<TSISPlan> plan;
        try {
            plan = PlanRow(person);
        } catch (const ETollanbyError& error) {
            return error.Message();
        }
        if (!plan->Write) {
            batch.CountRow(FCounts.Unchanged);
            return std::nullopt;
        }
        return batch.WriteRow([&] { WriteRow(*plan, batch); });
    }
    return batch.WriteRow([&] { WriteRow(PlanRow(person), batch); });
}

// Decides what the row does without writing to the database. It does record the student number and
// the barcode in members, so it may be called only once per row: a second call would reject the
// row as a duplicate of itself.
TcbSISSync::TSISPlan TcbSISSync::PlanRow(const TSISPerson& person)
{
    if (person.StuNo.isEmpty())
        throw ETollanbyError(QStringLiteral("The SIS row has no student number."));
    // Two SIS rows must not become one person.
    if (FImportedNumbers.contains(person.StuNo.toCaseFolded()))
        throw ETollanbyError(QStringLiteral("The student number %1 is on an earlier SIS row too; this row was not "
                                            "imported. Please correct the student numbers in the SIS.")
                                 .arg(person.StuNo));
    // Recorded before the row is known to succeed, so a later row with the same number is refused
    // even if this one fails.
    FImportedNumbers.insert(person.StuNo.toCaseFolded());
    TSISPlan plan;
    std::optional<TStoredPerson>& stored = plan.Stored;
    stored = FKeys.FindOne(*FindPersonColumn(QStringLiteral("Field1")), person.StuNo);
    // Follows a student whose number changed. If the record with candidate number 12345678 has
    // student number 1001 and the SIS now says 2001, the record is taken over and re-keyed,
    // provided no SIS row has 1001. If one does, this row becomes a new person.
    if (!stored && person.Candidate.size() == 8) {
        // A record whose student number the SIS still uses belongs to that student, not to this one.
        std::optional<TStoredPerson> byCandidate =
            FKeys.FindOne(*FindPersonColumn(QStringLiteral("Field9")), person.Candidate);
        if (byCandidate && !FSISNumbers.contains(byCandidate->Values.StuNo.trimmed().toCaseFolded()))
            stored = std::move(byCandidate);
    }

    TPersonValues& values = plan.Values;
    values.StuNo = person.StuNo;
    values.Surname = person.Surname;
    values.GivenNames = person.GivenNames;
    // An unreadable date leaves a stored one alone; a new person has nothing to keep and gets the
    // empty text.
    values.DateOfBirth = person.DateKnown || !stored ? person.DateOfBirth : stored->Values.DateOfBirth;
    values.Street = person.Street;
    values.Suburb = person.Suburb;
    values.PostCode = person.PostCode;
    values.Expiry = person.YearGroup;
    values.Custom1 = person.Candidate;
    values.Custom3 = person.EmailName;
    values.State = QStringLiteral("WA");
    values.ParentConsent = true;
    values.PhotoConsent = person.Photo;
    const QString storedBarcode = stored ? stored->Values.Custom2.trimmed() : QString();
    // A barcode issued for this row goes back if the row fails, so the error text names only one the person has.
    FBarcode = storedBarcode;
    values.Custom2 = storedBarcode;
    // A stored barcode is kept even when generating is on; a number is drawn only for a person
    // without one.
    plan.IssueBarcode = storedBarcode.isEmpty() && FConfig.bBarcodeGenerate;
    // The photo name and the order check may depend on the barcode, which does not exist yet.
    // WriteRow issues it and then calls Complete itself.
    if (plan.IssueBarcode)
        return plan;
    // Before the comparison, because Queued is one of the written columns and gets its value here.
    Complete(plan);
    // A person the SIS gives as stored is left as it is.
    plan.Write = !stored || Differ(stored->Values, values, WrittenColumns());
    return plan;
}

// Fills in what follows from the other values, so they must be final, barcode included.
void TcbSISSync::Complete(TSISPlan& plan) const
{
    TPersonValues& values = plan.Values;
    const std::optional<TStoredPerson>& stored = plan.Stored;
    plan.Photo = GetPhotoFileName(FConfig, ColumnValue(values, FConfig.sPhotoNameField));
    // Queued is worked out afresh only while automatic ordering is on and the person has no order
    // date; it is then set exactly when CanOrder refuses. Otherwise the stored value is carried
    // over, and a new person gets false.
    const bool decides = FConfig.bAutoOrderCards && (!stored || stored->Values.DateOrdered.isEmpty());
    values.Queued = decides ? !CanOrder(FConfig, values, plan.Photo) : stored && stored->Values.Queued;
}

// One value per written column, in the order of kWrittenColumns, from which both SQL statements
// are built. The width check comes before any statement runs.
QVariantList TcbSISSync::BoundValues(const TPersonValues& values) const
{
    QVariantList bound;
    for (const TPersonColumn* column : WrittenColumns()) {
        bound << StoredValue(values, *column);
        RequireWidth(FConfig, *column, bound.back().toString());
    }
    // Without a barcode the column stays empty (null).
    bound[kWrittenColumns.indexOf(QStringLiteral("Field10"))] =
        values.Custom2.isEmpty() ? QVariant() : QVariant(values.Custom2);
    return bound;
}

// Takes the plan by value because a barcode issued here is added to it. It has to run inside the
// batch's WriteRow, so that the barcode number, the record and the counts stand or fall together.
void TcbSISSync::WriteRow(TSISPlan plan, TcbRowBatch& batch)
{
    if (plan.IssueBarcode) {
        plan.Values.Custom2 = IssueBarcode();
        Complete(plan);
    }
    const TPersonValues& values = plan.Values;
    const QVariantList bound = BoundValues(values);
    if (!plan.Stored) {
        // The 15 written columns need 15 placeholders: the first "?" and 14 times ", ?". The new
        // record's number is taken from the insert itself, so that FKeys can know the person under
        // it.
        const QVariant recordNo = FStatements
                                      .Run(QStringLiteral("INSERT INTO Details (%1) VALUES (?%2)")
                                               .arg(kWrittenColumns.join(QStringLiteral(", ")),
                                                    QStringLiteral(", ?").repeated(kWrittenColumns.size() - 1)),
                                           bound)
                                      .lastInsertId();
        batch.KeepRow(FCounts.Added);
        FKeys.Written(recordNo, values);
        return;
    }
    const TPersonValues& old = plan.Stored->Values;
    static const std::vector<const TPersonColumn*> compared = ColumnsOf(kComparedColumns);
    // Affects only which count goes up; the update below runs either way.
    const bool changed = Differ(old, values, compared);
    // By the record's own number: a shared or re-keyed student number must not reach any other record.
    FStatements.Run(QStringLiteral("UPDATE Details SET %1 = ? WHERE RecordNo = ?")
                        .arg(kWrittenColumns.join(QStringLiteral(" = ?, "))),
                    bound + QVariantList{plan.Stored->RecordNo});
    // The old photo name comes from the stored values and the new one from the plan, so a change
    // in the configured photo-name field's value can be followed by the photo.
    batch.KeepRow(changed ? FCounts.Changed : FCounts.Unchanged,
                  FollowPhoto(GetPhotoFileName(FConfig, ColumnValue(old, FConfig.sPhotoNameField)), plan.Photo));
    // Told only of a row kept, so that what was read ahead stays as stored.
    FKeys.Written(plan.Stored->RecordNo, values);
}

// Logs the failed row first and asks second, so the entry exists whatever the answer. A log that
// cannot be written ends the sync, because failures would otherwise go unrecorded.
void TcbSISSync::AskToContinue(const QString& error, const TSISPerson& person)
{
    QStringList data;
    for (const QString& value :
         {person.Surname, person.GivenNames, person.DateOfBirth, person.StuNo, person.Candidate, person.Street,
          person.Suburb, person.PostCode, person.YearGroup, FBarcode, person.Email, person.EmailName})
        data << Abbreviated(value);
    const QString text = QStringLiteral("An error occurred importing data into Tollanby (%1)\r\rData: ").arg(error) +
                         data.join(QLatin1Char(' '));
    // The message uses "\r" between its lines; blanks in their place keep one failure on one line
    // of the log.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    try {
        AppendLineToFile(ErrorLogFileName(), line);
    } catch (const ETollanbyError& failure) {
        throw ETollanbyError(QStringLiteral("The sync was stopped because the error log %1.").arg(failure.Message()));
    }
    const TAnswer answer =
        FPrompt.Message(TMessageKind::Error, QString(),
                        QStringLiteral("There was an error importing details for ") + Abbreviated(person.Surname) +
                            QStringLiteral(", ") + Abbreviated(person.GivenNames) + QStringLiteral("\r") +
                            QStringLiteral("Error message was: ") + text + QStringLiteral("\r") +
                            QStringLiteral("Do you wish to continue importing?"),
                        TButtons::YesNo);
    // Anything but a clear Yes stops the run. The caller has already committed the earlier rows,
    // so they are kept.
    if (answer != TAnswer::Yes)
        throw ETollanbyError(text);
}
