/*
 * Checks the import of SIS students into the Details table, from reading dates and flags to
 * matching, barcodes, ordering and failing rows. Most tests describe students as TStudent values,
 * which RowsOf turns into query rows; Import hands these to a new TcbSISSync and runs it, and
 * StoredOf reads the result back. One test runs RunSync on a real data source instead. Answers for
 * failing rows must be queued before Import, which adds the Ok for the closing summary behind
 * them. Prompt records and progress lines pile up over the imports of one test.
 */
#include "ConfigFixture.h"
#include "SISDataSource.h"

#include "import/cbSISSync.h"
#include "interfaces/cbProgress.h"
#include "photos/cbPhotoFiles.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSqlError>

namespace {

// A student of the SIS: the values the query reads, with its own defaults.
struct TStudent
{
    // The tests name fields with designated initialisers, which must follow the order of
    // declaration here. A field left out keeps its default, so {} is the student Ann Able with
    // number S1.
    QString Surname = QStringLiteral("Able");
    QString First = QStringLiteral("Ann");
    QString Second{};
    QString Third{};
    // A QVariant, so that a test can pass text, a QDate, or a null date such as a driver gives for
    // a value it cannot read.
    QVariant Born = QStringLiteral("25/01/2005");
    QString StuNo = QStringLiteral("S1");
    QString Candidate{};
    // Takes the forms a consent flag may arrive in: a number, text such as N, or null.
    QVariant Photo = -1;
    QString Email{};
    // Not part of a query row. It matters only to TSISDatabase, where the query itself has to
    // filter by it.
    QString RollStatus = QStringLiteral("C");
};

// Rows as the SIS query returns them, in its column order.
QVariantList RowOf(const TStudent& s)
{
    // The position is the meaning: these 16 values must stay in step with the column names in
    // RowsOf. Counted from 0, the date of birth is 4, the student number 5, the photo flag 7, and
    // the three null address lines are 9 to 11.
    return {s.Surname,
            s.First,
            s.Second,
            s.Third,
            s.Born,
            s.StuNo,
            s.Candidate,
            s.Photo,
            QStringLiteral("1 Main St"),
            QVariant(),
            QVariant(),
            QVariant(),
            QStringLiteral("Perth"),
            QStringLiteral("6000"),
            QStringLiteral("Year 7"),
            s.Email};
}

TSISRows RowsOf(const std::vector<TStudent>& students)
{
    TSISRows rows;
    // Same order and number as the values of RowOf; a column added to one must be added to the
    // other at the same place.
    rows.Columns =
        QStringList{"stulegalsurname", "stufirstname",  "stusecondname", "stuthirdname", "studob",   "stureference",
                    "stuexamcandno",   "quintrelphoto", "addline1",      "addline2",     "addline3", "addline4",
                    "addtown",         "addpostcode",   "yrgdesc",       "stuemail"};
    for (const TStudent& student : students)
        rows.Rows.push_back(RowOf(student));
    return rows;
}

// A data source "Tollanby" of the tests' own, on the SQLite ODBC driver, with the SIS tables.
class TSISDatabase
{
public:
    TSISDatabase()
    {
        FDatabase = OpenNewDataSource(QStringLiteral("sis-fixture"));
        EXPECT_TRUE(FDatabase.isOpen());
        for (const QString& statement : SISTables())
            Run(statement);
    }
    ~TSISDatabase()
    {
        // The member is replaced by an empty handle before the connection is removed, because Qt
        // expects no QSqlDatabase object to refer to it any more.
        FDatabase.close();
        FDatabase = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("sis-fixture"));
    }

    // Writes a student as two rows tied by the same id, one in each table. The id is counted up
    // from 1, so two students may share a student number without clashing here. A permission of 0
    // marks one whom the query must leave out.
    void Add(const TStudent& s, int permission = -1)
    {
        const int id = ++FStudents;
        Run(QStringLiteral("INSERT INTO fStudent VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?)"),
            {id, s.Surname, s.First, s.Second, s.Third, s.Born, s.StuNo, s.Candidate, s.RollStatus, s.Email});
        Run(QStringLiteral("INSERT INTO fstudentudi VALUES (?, ?, ?)"), {id, s.Photo, permission});
    }

private:
    // Values are bound in the order of the question marks. A failing statement fails the test with
    // the driver's text but does not stop it.
    void Run(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery query(FDatabase);
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    QSqlDatabase FDatabase;
    int FStudents = 0;
};

// Keeps the status texts and ignores the rest. Nothing clears Lines, so after a second import it
// still holds the lines of the first, and a check for a text has to allow for that.
class TRecordingProgress final : public TcbProgress
{
public:
    void Start(const QString&, int) override {}
    void SetPosition(int) override {}
    void SetStatus(const QString& status) override { Lines << status; }
    void Finish() override {}
    QStringList Lines;
};

class SISSyncTest : public ConfigFixture
{
protected:
    // Automatic ordering and barcodes start switched off, so that a test sees them only when it
    // turns them on. Photos are named after Field1, the student number: S1 has S1.jpg.
    SISSyncTest()
    {
        config = MakeConfig(TEdition::Quintrel);
        config->sPhotoDir = folder.FilePath(QStringLiteral("Photos/"));
        config->sPhotoNameField = QStringLiteral("Field1");
        config->bAutoOrderCards = false;
        config->bBarcodeGenerate = false;
        EXPECT_TRUE(config->SaveConfig());
    }

    // Each call replaces the sync object, so a reference returned by an earlier Sync or Import is
    // dead afterwards. Read its counts before importing again.
    TcbSISSync& Sync()
    {
        sync = std::make_unique<TcbSISSync>(dm, *config, prompt, settings.DatabaseDir(), clock, progress);
        return *sync;
    }

    // Imports the students as rows read from the SIS, answering the summary.
    TcbSISSync& Import(const std::vector<TStudent>& students)
    {
        TcbSISSync& run = Sync();
        run.SetSISRows(RowsOf(students));
        // Queued after whatever the test has queued already, so the answers for failing rows are
        // used first and this Ok is left for the summary. A run that stops early shows no summary
        // and must not go through here.
        prompt.AnswerMessage(TAnswer::Ok);
        run.ImportSISData();
        return run;
    }

    QString StoredOf(const char* column, const QString& id)
    {
        auto query = dm.CreateQuery(
            QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ? ORDER BY RecordNo").arg(QLatin1String(column)),
            true, {id});
        return query->IsEmpty() ? QStringLiteral("<none>") : query->Value(QLatin1String(column)).toString();
    }

    int People() { return dm.CreateQuery(QStringLiteral("SELECT RecordNo FROM Details"), true)->RecordCount(); }

    std::unique_ptr<TcbConfig> config;
    TRecordingProgress progress;
    // Declared after config and progress, which it was given, and therefore destroyed before them.
    std::unique_ptr<TcbSISSync> sync;
};

} // namespace

TEST(SISValues, DatesReadUnderAFormatAndFlagsAsTheSISWritesThem)
{
    const TFakeClock clock;
    const TSISDateFormat dayFirst{QStringLiteral("dd/mm/yyyy"), QLatin1Char('/')};
    const TSISDateFormat monthFirst{QStringLiteral("mm-dd-yyyy"), QLatin1Char('-')};
    const TSISDateFormat yearFirst{QStringLiteral("yyyy-mm-dd"), QLatin1Char('-')};
    EXPECT_EQ(ReadSISDate(QStringLiteral("25/01/2005"), dayFirst, clock), QDate(2005, 1, 25));
    // Day and month may have a single digit.
    EXPECT_EQ(ReadSISDate(QStringLiteral("5/1/2005"), dayFirst, clock), QDate(2005, 1, 5));
    EXPECT_EQ(ReadSISDate(QStringLiteral("01-25-2005"), monthFirst, clock), QDate(2005, 1, 25));
    EXPECT_EQ(ReadSISDate(QStringLiteral("2005-01-25"), yearFirst, clock), QDate(2005, 1, 25));
    // In turn: the wrong order and separator, a day that does not exist, a wrong separator, no
    // text, and no year. Each must give no date rather than a guessed one.
    for (const char* text : {"2005-01-25", "31/02/2005", "25.01.2005", "", "25/01"})
        EXPECT_FALSE(ReadSISDate(QLatin1String(text), dayFirst, clock)) << text;
    // The separator fits this format, but the first part is no four-digit year.
    EXPECT_FALSE(ReadSISDate(QStringLiteral("25-01-2005"), yearFirst, clock));

    // Numbers count as true unless they are 0, whether signed, unsigned or written as text. Null,
    // empty text and N in either case are false.
    for (const auto& [value, flag] : std::vector<std::pair<QVariant, bool>>{{-1, true},
                                                                            {1, true},
                                                                            {0, false},
                                                                            {QVariant(), false},
                                                                            {"N", false},
                                                                            {"n", false},
                                                                            {" yes ", true},
                                                                            {"T", true},
                                                                            {"-1", true},
                                                                            {"0", false},
                                                                            {"", false},
                                                                            {2u, true}}) {
        EXPECT_EQ(SISFlag(value), flag) << value.toString().toStdString();
    }
}

TEST_F(SISSyncTest, DatesFollowTheFormatMostRowsUseAndAreStoredDayFirst)
{
    TStudent yearFirst{.Born = QStringLiteral("2005-01-26"), .StuNo = QStringLiteral("S3")};
    TStudent asDate{.Born = QDate(2006, 3, 4), .StuNo = QStringLiteral("S4")};
    // Day first fits two of the three text dates; month first fits none, as neither 25 nor 13 can
    // be a month. S3 is written year first and must still be read, although the format chosen for
    // the run does not fit it. S4 is a date already.
    Import({{.Born = QStringLiteral("25/01/2005")},
            {.Born = QStringLiteral("13/12/2004"), .StuNo = QStringLiteral("S2")},
            yearFirst,
            asDate});
    EXPECT_TRUE(progress.Lines.contains(QStringLiteral("Using dd/mm/yyyy date format")));
    EXPECT_TRUE(progress.Lines.contains(QStringLiteral("Testing date format mm/dd/yyyy: 0 valid records.")));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S1")), QStringLiteral("25/01/2005"));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S3")), QStringLiteral("26/01/2005"));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S4")), QStringLiteral("04/03/2006"));

    // When day and month cannot be told apart, day first wins.
    Import({{.Born = QStringLiteral("02/03/2005"), .StuNo = QStringLiteral("S5")}});
    // Lines still holds the first import, but there this format counted 0, so the 1 comes from
    // this run. 02/03/2005 is valid both ways, as 2 March and as 3 February.
    EXPECT_TRUE(progress.Lines.contains(QStringLiteral("Testing date format mm/dd/yyyy: 1 valid records.")));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S5")), QStringLiteral("02/03/2005"));
    // Month first, when most rows say so.
    Import({{.Born = QStringLiteral("01/25/2005"), .StuNo = QStringLiteral("S6")}});
    // The 25 cannot be a month, so month first is the one slash format that fits, and the value is
    // turned round to 25/01/2005 for storing.
    EXPECT_TRUE(progress.Lines.contains(QStringLiteral("Using mm/dd/yyyy date format")));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S6")), QStringLiteral("25/01/2005"));
}

TEST_F(SISSyncTest, TwoDigitYearsCountBackFromTheYearOfTheProgramsClock)
{
    clock.Set(QDateTime(QDate(2010, 6, 1), QTime(9, 0)));
    // With the clock in 2010, year 08 becomes 2008. Year 15 would be 2015, which is still to come,
    // so it becomes 1915. The 25 and the 31 in second place settle the format as month first.
    Import({{.Born = QStringLiteral("12/25/08")}, {.Born = QStringLiteral("01/31/15"), .StuNo = QStringLiteral("S2")}});
    EXPECT_TRUE(progress.Lines.contains(QStringLiteral("Using mm/dd/yyyy date format")));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S1")), QStringLiteral("25/12/2008"));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S2")), QStringLiteral("31/01/1915"));
}

TEST_F(SISSyncTest, RecordsAreMatchedByStudentNumberThenByAnEightCharacterCandidateNumber)
{
    // The stored records cover the cases in turn: a number differing from the row only in case, a
    // candidate number of eight characters, one of seven, and a number held by two records.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('S100', 'Old')"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field9) VALUES ('OLD7', 'Cole', 'CAND0008')"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field9) VALUES ('OLD8', 'Dane', 'CAND007')"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('D1', 'Twin one')"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('D1', 'Twin two')"));
    QDir().mkpath(config->sPhotoDir);
    // The photo carries the old key, so the import has to rename it when the record gets its new
    // number.
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(config->sPhotoDir + QStringLiteral("OLD7.jpg")));
    // For the refused row of D1; the run goes on to its summary.
    prompt.AnswerMessage(TAnswer::Yes);
    const TcbSISSync& run = Import(
        {{.Surname = QStringLiteral("Old"), .StuNo = QStringLiteral("s100")},
         {.Surname = QStringLiteral("Cole"), .StuNo = QStringLiteral("S7"), .Candidate = QStringLiteral("CAND0008")},
         {.Surname = QStringLiteral("Dane"), .StuNo = QStringLiteral("S8"), .Candidate = QStringLiteral("CAND007")},
         {.Surname = QStringLiteral("Twin"), .StuNo = QStringLiteral("D1")}});
    // All four rows count as found. Dane is added, Old and Cole are changed, and the refused Twin
    // appears in none of the other counts.
    EXPECT_EQ(std::tuple(run.Counts().Found, run.Counts().Added, run.Counts().Changed, run.Counts().Unchanged),
              std::tuple(4, 1, 2, 0));
    // The case of the key counts as a change.
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("s100")), QStringLiteral("Old"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S7")), QStringLiteral("Cole"));
    // The old key is gone, so Cole's record was given the new number and not copied to a second
    // record.
    EXPECT_EQ(StoredOf("Field1", QStringLiteral("OLD7")), QStringLiteral("<none>"));
    // Its photo follows the new key.
    EXPECT_EQ(QDir(config->sPhotoDir).entryList(QDir::Files), QStringList{QStringLiteral("S7.jpg")});
    // A seven-character candidate number finds nobody: a new record.
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("OLD8")), QStringLiteral("Dane"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S8")), QStringLiteral("Dane"));
    // Two records of one number are never taken for each other: the row is refused, naming both.
    EXPECT_TRUE(prompt.Records()[0].Text.contains(
        QStringLiteral("The Student Number \"D1\" belongs to 2 records: \"D1\" (Twin one, ), \"D1\" (Twin two, ).")));
    // Both still have their own surname: the refused row, which says just Twin, was written to
    // neither.
    auto twins =
        dm.CreateQuery(QStringLiteral("SELECT Field2 FROM Details WHERE Field1 = 'D1' ORDER BY RecordNo"), true);
    EXPECT_EQ(twins->ValueAt(0, QStringLiteral("Field2")).toString(), QStringLiteral("Twin one"));
    EXPECT_EQ(twins->ValueAt(1, QStringLiteral("Field2")).toString(), QStringLiteral("Twin two"));

    // The same rows again change nothing.
    const TcbSISSync& again = Import({{.Surname = QStringLiteral("Old"), .StuNo = QStringLiteral("s100")}});
    // The counts belong to the new sync object and cover its single row. This time the stored key
    // is s100 already, so nothing differs.
    EXPECT_EQ(std::tuple(again.Counts().Added, again.Counts().Changed, again.Counts().Unchanged), std::tuple(0, 0, 1));
    EXPECT_EQ(prompt.Records().back().Text, QStringLiteral("Update complete! 0 new records were inserted, 0 records "
                                                           "were updated and 1 records remained the same."));
}

TEST_F(SISSyncTest, EveryColumnIsWrittenAndTheEmailGivesItsLocalPart)
{
    // The three students differ in e-mail and photo flag: an address with a local part, a text
    // without an at sign, and none; then the flag as -1, as N and as null.
    Import({{.Second = QStringLiteral("Bea"), .Email = QStringLiteral("ann.able@school.wa")},
            {.StuNo = QStringLiteral("S2"), .Photo = QStringLiteral("N"), .Email = QStringLiteral("no-at-sign")},
            {.StuNo = QStringLiteral("S3"), .Photo = QVariant()}});
    // Field3 joins the first and second names. The rows have no column for State or ParentConsent,
    // so those two values are supplied by the import and not copied.
    for (const auto& [column, value] : std::vector<std::pair<const char*, const char*>>{{"Field2", "Able"},
                                                                                        {"Field3", "Ann Bea"},
                                                                                        {"Field5", "1 Main St"},
                                                                                        {"Field6", "Perth"},
                                                                                        {"Field7", "6000"},
                                                                                        {"Field8", "Year 7"},
                                                                                        {"Field11", "ann.able"},
                                                                                        {"State", "WA"},
                                                                                        {"ParentConsent", "1"},
                                                                                        {"PhotoConsent", "1"}}) {
        EXPECT_EQ(StoredOf(column, QStringLiteral("S1")), QLatin1String(value)) << column;
    }
    // Without an at sign there is no local part, and the field stays empty instead of taking the
    // whole text.
    EXPECT_EQ(StoredOf("Field11", QStringLiteral("S2")), QString());
    EXPECT_EQ(StoredOf("PhotoConsent", QStringLiteral("S2")), QStringLiteral("0"));
    // A missing flag counts as no consent, the same as N.
    EXPECT_EQ(StoredOf("PhotoConsent", QStringLiteral("S3")), QStringLiteral("0"));
}

TEST_F(SISSyncTest, BarcodesAreKeptOrIssuedAndTheCounterIsStored)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field10) VALUES ('S1', '00012345')"));
    // Blanks alone are no barcode: with generation switched off they are replaced by NULL, while
    // the real code of S1 is left as it is.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field10) VALUES ('S2', '  ')"));
    Import({{}, {.StuNo = QStringLiteral("S2")}});
    EXPECT_EQ(StoredOf("Field10", QStringLiteral("S1")), QStringLiteral("00012345"));
    EXPECT_TRUE(dm.CreateQuery(QStringLiteral("SELECT Field10 FROM Details WHERE Field1 = 'S2'"), true)
                    ->Value(QStringLiteral("Field10"))
                    .isNull());

    config->bBarcodeGenerate = true;
    config->sBarcodeHeader = QStringLiteral("Q");
    config->sBarcodeFooter = QStringLiteral("Z");
    config->iBarcodeLastNumber = 41;
    config->iBarcodeIncrement = 2;
    ASSERT_TRUE(config->SaveConfig());
    // S1 has a code and uses up no number. S2 gets 41 + 2 = 43 and the new S3 gets 45, each
    // between the header Q and the footer Z.
    Import({{}, {.StuNo = QStringLiteral("S2")}, {.StuNo = QStringLiteral("S3")}});
    EXPECT_EQ(StoredOf("Field10", QStringLiteral("S1")), QStringLiteral("00012345"));
    EXPECT_EQ(StoredOf("Field10", QStringLiteral("S2")), QStringLiteral("Q43Z"));
    EXPECT_EQ(StoredOf("Field10", QStringLiteral("S3")), QStringLiteral("Q45Z"));
    // The counter holds the last number issued, not the next free one. It has to be right in the
    // object and in the stored configuration, or a later run would issue 43 again.
    EXPECT_EQ(config->iBarcodeLastNumber, 45);
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 45);
}

TEST_F(SISSyncTest, AutomaticOrderingQueuesWhoMayBeOrderedAndLeavesOrderedRecordsAlone)
{
    config->bAutoOrderCards = true;
    config->bPhotoRequired = true;
    // With the other requirements off, the photo alone decides whether a student may be ordered.
    for (bool* rule : {&config->bCustom1Required, &config->bCustom2Required, &config->bCustom3Required,
                       &config->bMemoRequired, &config->bAddressRequired})
        *rule = false;
    QDir().mkpath(config->sPhotoDir);
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(config->sPhotoDir + QStringLiteral("S1.jpg")));
    // S3 has no photo either, but it has an order date.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Queued, DateOrdered) VALUES ('S3', 1, '01/02/2026')"));
    Import({{}, {.StuNo = QStringLiteral("S2")}, {.StuNo = QStringLiteral("S3")}});
    EXPECT_EQ(StoredOf("Queued", QStringLiteral("S1")), QStringLiteral("1"));
    // No photo.
    EXPECT_EQ(StoredOf("Queued", QStringLiteral("S2")), QStringLiteral("0"));
    // Judged by the photo rule S3 would drop to 0 like S2; as it was ordered before, its mark
    // stays.
    EXPECT_EQ(StoredOf("Queued", QStringLiteral("S3")), QStringLiteral("1"));
}

TEST_F(SISSyncTest, AFailingRowNamesAnOverlongValueByItsStartOnly)
{
    // This emoji takes two UTF-16 units, so the surname is 100000 units long. It shows that the
    // value is shortened and that the cut does not split a pair.
    const QString huge = QStringLiteral("😀").repeated(50000);
    prompt.AnswerMessage(TAnswer::Yes);
    Import({{.Surname = huge, .StuNo = QStringLiteral("S9")}});
    const QString log = QString::fromUtf8(folder.ReadFile(QStringLiteral("Error.log")));
    EXPECT_LT(log.size(), 1000);
    // The shortened value is 40 whole emoji, or 80 units, followed by an ellipsis; the short
    // values after it are given in full.
    EXPECT_TRUE(log.contains(QStringLiteral("Data: ") + QStringLiteral("😀").repeated(40) + QChar(0x2026) +
                             QStringLiteral(" Ann 25/01/2005 S9")))
        << log.left(300).toStdString();
    // The message to the user has to stay short as well, not just the log.
    EXPECT_LT(prompt.Records().front().Text.size(), 1000);
}

TEST_F(SISSyncTest, AFailingRowIsLoggedAndTheUserChoosesToGoOnOrStop)
{
    // Makes the database itself refuse the insert, so the failure arises during the write and not
    // in the import's own checks.
    RefuseRows(QStringLiteral("INSERT"), QStringLiteral("NEW.Field2 = 'Refused'"),
               QStringLiteral("refused by the test"));
    // Two good rows enclose two bad ones: S2 is refused by the database, and the third has a
    // student number of blanks only. S4 shows that the run goes on after both.
    const std::vector<TStudent> students = {{},
                                            {.Surname = QStringLiteral("Refused"), .StuNo = QStringLiteral("S2")},
                                            {.StuNo = QStringLiteral("  ")},
                                            {.StuNo = QStringLiteral("S4")}};
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerMessage(TAnswer::Yes);
    const TcbSISSync& run = Import(students);
    EXPECT_EQ(std::tuple(run.Counts().Added, People()), std::tuple(2, 2));
    // Two errors and the summary. A good row raises no message.
    ASSERT_EQ(prompt.Records().size(), 3u);
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Error);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(
        QStringLiteral("There was an error importing details for Refused, Ann\rError message was: An error occurred "
                       "importing data into Tollanby (")));
    EXPECT_TRUE(prompt.Records()[0].Text.endsWith(QStringLiteral("Do you wish to continue importing?")));
    EXPECT_TRUE(prompt.Records()[1].Text.contains(QStringLiteral("The SIS row has no student number.")));
    const QStringList log = QString::fromUtf8(folder.ReadFile(QStringLiteral("Error.log")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One log line for each failing row.
    ASSERT_EQ(log.size(), 2);
    // Empty values keep their place: the two blanks after S2 enclose the empty candidate number,
    // and the blanks at the end stand for empty values too.
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("Data: Refused Ann 25/01/2005 S2  1 Main St Perth 6000 Year 7   ")));

    // No: the run stops with the row's text, the rows before it kept, no summary.
    Execute(QStringLiteral("DELETE FROM Details"));
    // Set up by hand, since Import would queue an Ok for a summary that does not come here.
    TcbSISSync& stopped = Sync();
    stopped.SetSISRows(RowsOf(students));
    prompt.AnswerMessage(TAnswer::No);
    try {
        // The No turns the row's failure into an exception that leaves the import, so reaching the
        // next line is itself an error.
        stopped.ImportSISData();
        FAIL() << "the run went on";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("An error occurred importing data into Tollanby (")));
    }
    // S1 was written before the failure and is not rolled back; S4 was never reached.
    EXPECT_EQ(People(), 1);
    EXPECT_FALSE(prompt.Records().back().Text.startsWith(QStringLiteral("Update complete!")));
}

TEST_F(SISSyncTest, ASyncReadsTheDataSourceAndItsDatesAsDates)
{
    TSISDatabase sis;
    // Four students, of whom the query may return two: LEFT has a roll status other than C, and
    // NOPERM has permission 0. S2 stays in although its photo flag is 0, as that flag affects the
    // consent and not the selection.
    sis.Add({.Born = QDate(2005, 1, 25)});
    sis.Add({.StuNo = QStringLiteral("S2"), .Photo = 0});
    sis.Add({.StuNo = QStringLiteral("LEFT"), .RollStatus = QStringLiteral("L")});
    sis.Add({.StuNo = QStringLiteral("NOPERM")}, 0);
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSISSync& run = Sync();
    run.RunSync();
    EXPECT_EQ(run.SISRows().Rows.size(), 2u);
    EXPECT_EQ(run.Counts().Added, 2);
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S1")), QStringLiteral("25/01/2005"));
    EXPECT_EQ(StoredOf("PhotoConsent", QStringLiteral("S2")), QStringLiteral("0"));
    // The first four lines fix the order of the steps: Tollanby's own data is collected before the
    // SIS is connected and queried.
    EXPECT_EQ(progress.Lines.mid(0, 4), QStringList({"Collecting data from Tollanby", "Connecting to the SIS database",
                                                     "Collecting data from SIS", "SIS query opened"}));

    // Saved and loaded back, the rows are the same, types included.
    const QString saved = folder.FilePath(QStringLiteral("SISImport.txt"));
    // The saved file has to keep the types as well as the text, or a date of birth loaded from it
    // would be compared as something else.
    SaveSISRows(run.SISRows(), saved);
    const TSISRows loaded = LoadSISRows(saved);
    EXPECT_EQ(loaded.Columns, run.SISRows().Columns);
    ASSERT_EQ(loaded.Rows.size(), 2u);
    // Surname, date of birth, student number and photo flag, by their place in the query.
    for (int column : {0, 4, 5, 7})
        EXPECT_EQ(loaded.Rows[0][column], run.SISRows().Rows[0][column]) << column;
    // Column 9 is the second address line; a null must come back as null and not as empty text.
    EXPECT_TRUE(loaded.Rows[0][9].isNull());
}

TEST(SISRowsFile, AFileThatIsNoSavedResultIsRefusedByName)
{
    TTestFolder folder;
    // Three ways to be wrong: no JSON at all, JSON without the format mark, and the right mark
    // with a row that is a number instead of a list.
    for (const QByteArray& content : {QByteArray("not json"), QByteArray("{\"rows\": []}"),
                                      QByteArray("{\"format\": \"Tollanby SIS rows\", \"rows\": [1]}")}) {
        const QString path = folder.WriteFile(QStringLiteral("SISImport.txt"), content);
        try {
            LoadSISRows(path);
            FAIL() << content.toStdString();
        } catch (const ETollanbyError& error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("\"%1\" is not a saved SIS result").arg(path)));
        }
    }
}

TEST_F(SISSyncTest, SISDataThatWouldMergeStudentsOrLoseADateIsRefusedOrKept)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('K1', '01/01/2001')"));
    // For the one row that fails, the second with DUP1.
    prompt.AnswerMessage(TAnswer::Yes);
    // Trimmed and compared without case, " dup1 " is the number of the first row again. Cand B
    // shares an eight-character candidate number with Cand A, whose record this same run has just
    // made, so matching by it would overwrite her. The last row has blanks around K1 and a null
    // date.
    Import({{.Surname = QStringLiteral("First"), .StuNo = QStringLiteral("DUP1")},
            {.Surname = QStringLiteral("Second"), .StuNo = QStringLiteral(" dup1 ")},
            {.Surname = QStringLiteral("Cand A"),
             .StuNo = QStringLiteral("C001"),
             .Candidate = QStringLiteral("12345678")},
            {.Surname = QStringLiteral("Cand B"),
             .StuNo = QStringLiteral("C002"),
             .Candidate = QStringLiteral("12345678")},
            {.Born = QDate(), .StuNo = QStringLiteral(" K1 ")}});
    EXPECT_TRUE(
        prompt.Records()[0].Text.contains(QStringLiteral("The student number dup1 is on an earlier SIS row too")));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("DUP1")), QStringLiteral("First"));
    // Two students sharing a candidate number stay two people.
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("C001")), QStringLiteral("Cand A"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("C002")), QStringLiteral("Cand B"));
    // The key is matched without its blanks, and a date the driver could not read keeps the stored one.
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("K1")), QStringLiteral("01/01/2001"));
    // K1 from before, then DUP1, C001 and C002. The refused row added nobody.
    EXPECT_EQ(People(), 4);
}

TEST_F(SISSyncTest, AFailingRowNamesItsBarcodeAndDatesThatCameAsDatesNeedNoFormat)
{
    config->bBarcodeGenerate = true;
    config->sBarcodeHeader = QStringLiteral("Q");
    config->iBarcodeLastNumber = 41;
    ASSERT_TRUE(config->SaveConfig());
    // S1 exists with a barcode, so the first failing row is an update, while the second, S3, would
    // be a new person.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field10) VALUES ('S1', 'B777')"));
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerMessage(TAnswer::Yes);
    // The first two surnames have 60 characters and fail, which uses up the two Yes answers. The
    // third row is good and shows what the failures left behind.
    Import({{.Surname = QString(60, QLatin1Char('x')), .Born = QDate(2005, 1, 25)},
            {.Surname = QString(60, QLatin1Char('y')), .Born = QDate(2007, 3, 27), .StuNo = QStringLiteral("S3")},
            {.Born = QDate(2006, 2, 26), .StuNo = QStringLiteral("S2")}});
    EXPECT_TRUE(prompt.Records()[0].Text.contains(QStringLiteral(
        "(The Surname is 60 characters long; at most 50 fit. Please shorten it, then import it again.)")));
    // The barcode follows the year group in the data text, here the code that S1 has stored.
    EXPECT_TRUE(prompt.Records()[0].Text.contains(QStringLiteral(" S1  1 Main St Perth 6000 Year 7 B777 ")));
    // The number issued for the failed new person went back, to the next one: that row names none.
    const QString issued = StoredOf("Field10", QStringLiteral("S2"));
    EXPECT_FALSE(issued.isEmpty());
    // Two blanks after the year group: the place of the barcode is empty, since the number was
    // taken back.
    EXPECT_TRUE(prompt.Records()[1].Text.contains(QStringLiteral(" S3  1 Main St Perth 6000 Year 7  ")))
        << prompt.Records()[1].Text.toStdString();
    EXPECT_FALSE(prompt.Records()[1].Text.contains(issued));
    // The failed update left the stored record as it was, with no surname.
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S1")), QString());
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("S2")), QStringLiteral("26/02/2006"));
    EXPECT_TRUE(progress.Lines.contains(QStringLiteral("The dates of birth came as date values: no date format is "
                                                       "needed")));
    // Looks at the lines about date formats together: none may announce a chosen format, as no
    // date came as text.
    EXPECT_FALSE(
        progress.Lines.filter(QStringLiteral("date format")).join(QString()).contains(QStringLiteral("Using")));
}
