/*
 * Follows delimited text from raw bytes to stored people, and checks that rows which cannot be
 * trusted end up in the error log under their line numbers. The first tests take the reader alone.
 * The others write a file, load it into a TcbImport, run ImportData with a column mapping and then
 * compare its counters, the Details table and ImportErrors.txt. A single bad row is counted and
 * the import goes on, whereas a broken title line, a log that cannot be written or a database that
 * refuses every write ends it with an ETollanbyError.
 */
#include "ConfigFixture.h"
#include "FileSizeLimit.h"

#include "import/cbDelimitedReader.h"
#include "import/cbImport.h"
#include "interfaces/cbProgress.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>

#include <functional>
#include <map>
#include <random>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace {

// Sets up a database, a configuration and a mapping of the first three file columns. The helpers
// read results back from the table and the log file, not from the engine.
class ImportTest : public ConfigFixture
{
protected:
    ImportTest()
    {
        // Ordering and barcodes are off here, so a test that wants either switches it on itself.
        // The State is what a new person gets when the file gives none.
        config = MakeConfig(TEdition::Tessaly);
        config->sState = QStringLiteral("WA");
        config->sPhotoDir = folder.FilePath(QStringLiteral("Photos/"));
        config->sPhotoNameField = QStringLiteral("Field1");
        config->bAutoOrderCards = false;
        config->bBarcodeGenerate = false;
        EXPECT_TRUE(config->SaveConfig());
        // Mapping entries are file columns counted from 0, and -1 leaves a field out of the
        // import.
        mapping.iStuNo = 0;
        mapping.iSurname = 1;
        mapping.iGivenNames = 2;
    }

    // Imports the text as a comma-delimited file through a new engine, as each wizard run does.
    TcbImport& Import(const QByteArray& text, bool headers = false)
    {
        // Replacing the engine destroys the one before, so a reference returned by an earlier call
        // must not be used after the next Import. The tests read the counters of one run before
        // they start another.
        engine = std::make_unique<TcbImport>(dm, *config, prompt, settings.DatabaseDir(), clock);
        // The counter gives each import a file name of its own: import1.csv, import2.csv and so
        // on.
        EXPECT_TRUE(engine->LoadFile(folder.WriteFile(QStringLiteral("import%1.csv").arg(++files), text)));
        engine->bHasHeaders = headers;
        TcbNoProgress progress;
        engine->ImportData(mapping, progress);
        return *engine;
    }

    // The column name goes into the statement as text because SQL cannot bind a name; the ID is
    // bound. The comparison ignores case, so S123 also finds s123. Without a match the result is
    // an empty QVariant, whose text equals that of an empty field, so a test expecting an empty
    // text does not prove that the person exists.
    QVariant StoredOf(const char* column, const QString& id)
    {
        auto query = dm.CreateQuery(
            QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)), true, {id});
        return query->IsEmpty() ? QVariant() : query->Value(QLatin1String(column));
    }

    int People() { return dm.CreateQuery(QStringLiteral("SELECT RecordNo FROM Details"), true)->RecordCount(); }

    // New people get automatic barcodes in Field10: the header, then the next number padded to the length.
    void NumberBarcodes(const QString& header, int length, int lastNumber = 0)
    {
        // With header B, length 4 and last number 41 the next person gets B0042. The settings are
        // saved because the tests read the counter back from the database. A failed ASSERT here
        // leaves only this helper, not the test that called it.
        config->bBarcodeGenerate = true;
        config->sBarcodeField = QStringLiteral("Field10");
        config->sBarcodeHeader = header;
        config->iBarcodeLength = length;
        config->iBarcodeIncrement = 1;
        config->iBarcodeLastNumber = lastNumber;
        ASSERT_TRUE(config->SaveConfig());
    }

    // Gives one entry per logged row. The pattern's negative look-ahead keeps each line that does
    // not begin with "Import of ", so tests can compare the errors without the file name and time.
    QStringList ErrorLog()
    {
        // Without the line that opens each import's part.
        return QString::fromUtf8(folder.ReadFile(QStringLiteral("ImportErrors.txt")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
            .filter(QRegularExpression(QStringLiteral("^(?!Import of )")));
    }

    std::unique_ptr<TcbConfig> config;
    std::unique_ptr<TcbImport> engine;
    TImportMapping mapping;
    // Also used by tests that write files themselves, so that names within a test do not repeat.
    int files = 0;
};

} // namespace

TEST(DelimitedReader, RecordsAreReadAsRfc4180HasThemAndNameTheirLines)
{
    struct TCase
    {
        QByteArray Text;
        // For a refused record the field list stays empty and is not compared.
        std::vector<std::tuple<QStringList, int, int, bool>> Records; // fields, first and last line, refused
    };
    const std::vector<TCase> cases = {
        {"a,b\n", {{{"a", "b"}, 1, 1, false}}},
        {" a , b ", {{{" a ", " b "}, 1, 1, false}}},
        {"\"Smith, John\",x\r\n\"a\"\"b\",c", {{{"Smith, John", "x"}, 1, 1, false}, {{"a\"b", "c"}, 2, 2, false}}},
        {"a,\n,\n", {{{"a", ""}, 1, 1, false}, {{"", ""}, 2, 2, false}}},
        {"\n\r\na\n\n", {{{"a"}, 3, 3, false}}},
        {"\"Unit 4\r\nBlock B\",x\r\ny,z\r\n", {{{"Unit 4\nBlock B", "x"}, 1, 2, false}, {{"y", "z"}, 3, 3, false}}},
        {"a\rb\r", {{{"a"}, 1, 1, false}, {{"b"}, 2, 2, false}}},
        {"\"ab\"cd,e\nf\n", {{{}, 1, 1, true}, {{"f"}, 2, 2, false}}},
        {"1,\"open\n2,x\n3,y", {{{}, 1, 3, true}}},
        {"a,b\r\n\x1A", {{{"a", "b"}, 1, 1, false}}},
        {"a,b\x1A", {{{"a", "b"}, 1, 1, false}}},
        {"a,\"b\"\x1A", {{{"a", "b"}, 1, 1, false}}},
        {"a,b\x1A\r\n\x1A", {{{"a", "b"}, 1, 1, false}}},
        {"a\x1A,b\n", {{{}, 1, 1, true}}},
        {"a,b\r\n\x1A \r\nc\r\n", {{{"a", "b"}, 1, 1, false}, {{}, 2, 2, true}, {{"c"}, 3, 3, false}}},
        {"a\vb,\"c\fd\"\n", {{{"a\vb", "c\fd"}, 1, 1, false}}},
        {"1,\"open\r\n2,x\r\n", {{{}, 1, 2, true}}},
        {"a\tb,c\n", {{{"a\tb", "c"}, 1, 1, false}}},
    };
    TTestFolder folder;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text.toStdString());
        TcbDelimitedReader reader(folder.WriteFile(QStringLiteral("f.csv"), test.Text), QLatin1Char(','),
                                  QLatin1Char('"'));
        for (const auto& [fields, first, last, refused] : test.Records) {
            const std::optional<TDelimitedRecord> record = reader.Next();
            ASSERT_TRUE(record);
            // A refused record still comes back from Next, with its lines and a non-empty Error.
            // Only the end of the file gives no record.
            EXPECT_EQ(std::tuple(record->FirstLine, record->LastLine, !record->Error.isEmpty()),
                      std::tuple(first, last, refused));
            if (!refused) {
                EXPECT_EQ(record->Fields, fields);
            }
        }
        EXPECT_FALSE(reader.Next());
    }
    // The way back: a value is quoted only if it holds the delimiter, a quote or a line break, so
    // x stays bare.
    EXPECT_EQ(JoinDelimited({"Smith, John", "a\"b", "x", "two\nlines"}, QLatin1Char(','), QLatin1Char('"')),
              QStringLiteral("\"Smith, John\",\"a\"\"b\",x,\"two\nlines\""));
}

// The delimiter is the section sign, the two bytes C2 A7 in UTF-8 and the single byte A7 in
// Windows-1252. Splitting on the byte A7 alone would leave a stray C2 at the end of the first
// field of the UTF-8 file.
TEST(DelimitedReader, ADelimiterBeyondAsciiSplitsUtf8AndWindows1252Alike)
{
    TTestFolder folder;
    for (const QByteArray& bytes : {QByteArray("1\xC2\xA7Zo\xC3\xAB\n"), QByteArray("1\xA7Zo\xEB\n")}) {
        TcbDelimitedReader reader(folder.WriteFile(QStringLiteral("f.csv"), bytes), QChar(0xA7), QLatin1Char('"'));
        EXPECT_EQ(reader.Next().value().Fields, QStringList({"1", "Zoë"}));
    }
}

// Text that is neither yes nor no gives -1, and so does " Y", because this function does not trim.
// The import does accept a padded Y, as the test of dates and consents shows, so the blanks have
// to go before this call.
TEST(ImportText, ConsentTextIsNormalised)
{
    for (const auto& [text, normal] : std::vector<std::pair<const char*, const char*>>{{"yes", "True"},
                                                                                       {"Y", "True"},
                                                                                       {"1", "True"},
                                                                                       {"true", "True"},
                                                                                       {"No", "False"},
                                                                                       {"n", "False"},
                                                                                       {"0", "False"},
                                                                                       {"x", "-1"},
                                                                                       {"", "-1"},
                                                                                       {" Y", "-1"}}) {
        EXPECT_EQ(TcbImport::StrToBoolText(QLatin1String(text)), QLatin1String(normal)) << text;
    }
}

TEST_F(ImportTest, FilesAreReadInTheirEncodingAndAnythingElseIsRefused)
{
    // One engine loads all the files here, which is also what lets the end of the test see what a
    // failed load leaves in place.
    TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
    const QByteArray utf8 = "1,Zoë,Renée\n";
    QStringEncoder toWindows("windows-1252");
    const QByteArray windows = toWindows.encode(QStringLiteral("1,Zoë,Renée\r\n"));
    QStringEncoder toUtf32("UTF-32LE");
    // The mark of UTF-32LE begins with the same FF FE that marks UTF-16LE, so the longer one has
    // to be recognised first. The length 4 is given because the string would otherwise end at its
    // first NUL. The encoder writes no mark of its own by default.
    const QByteArray utf32 = QByteArray("\xFF\xFE\0\0", 4) + toUtf32.encode(QStringLiteral("1,Zoë,Renée\n"));
    // After a byte order mark, a zero-width no-break space is a field's own text, in UTF-32 and in UTF-8 alike.
    const QString spaced = QStringLiteral("\uFEFF1,\uFEFFZoë\n");
    for (const QByteArray& bytes :
         {QByteArray("\xFF\xFE\0\0", 4) + toUtf32.encode(spaced), QByteArray("\xEF\xBB\xBF") + spaced.toUtf8()}) {
        ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("f%1.csv").arg(++files), bytes)));
        EXPECT_EQ(import.GetFileDataAsList(0), QStringList({QStringLiteral("\uFEFF1"), QStringLiteral("\uFEFFZoë")}));
    }
    // The Windows-1252 bytes carry no mark. They are told apart by not being valid UTF-8.
    for (const QByteArray& bytes : {utf8, windows, QByteArray("\xEF\xBB\xBF") + utf8, utf32}) {
        ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("f%1.csv").arg(++files), bytes)));
        EXPECT_EQ(import.GetFileDataAsList(0), QStringList({"1", "Zoë", "Renée"}));
    }

    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(import.LoadFile(folder.FilePath(QStringLiteral("missing.csv"))));
    // Ten bytes are named explicitly because the picture's header holds a NUL, at which the array
    // would otherwise stop after three.
    EXPECT_FALSE(
        import.LoadFile(folder.WriteFile(QStringLiteral("photo.jpg"), QByteArray("\xFF\xD8\xFF\x00\x10JFIF\x00", 10))));
    EXPECT_EQ(prompt.Texts(), QStringList({QStringLiteral("The import file could not be imported (File not found: %1).")
                                               .arg(folder.FilePath(QStringLiteral("missing.csv"))),
                                           QStringLiteral("The import file could not be imported (it is not a text "
                                                          "file: %1).")
                                               .arg(folder.FilePath(QStringLiteral("photo.jpg")))}));
    // What was loaded stays loaded.
    EXPECT_EQ(import.GetFileDataAsList(0).value(1), QStringLiteral("Zoë"));
}

TEST_F(ImportTest, ColumnTitlesComeFromTheFirstLineOrAreNumbered)
{
    TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
    ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("t.csv"), "ID,Surname,Given\n1,Able\n")));
    import.SetupFieldList();
    EXPECT_EQ(import.slFields, QStringList({"File Field 1", "File Field 2", "File Field 3"}));
    import.bHasHeaders = true;
    import.SetupFieldList();
    EXPECT_EQ(import.slFields, QStringList({"ID", "Surname", "Given"}));
    // A column already chosen wins, so 1 stays 1. With -1 the suggested column is taken if the
    // file has it: 2 is the last of three columns, while 7 lies beyond them and leaves the field
    // unmapped.
    EXPECT_EQ(import.AssignFieldList(-1, 2), 2);
    EXPECT_EQ(import.AssignFieldList(1, 2), 1);
    EXPECT_EQ(import.AssignFieldList(-1, 7), -1);
    // A short line reads its missing fields as empty.
    EXPECT_EQ(TcbImport::GetFileFieldValue(import.GetFileDataAsList(1), 2), QString());
}

// The IDs decide between adding and updating: three new people first, then the same three again.
// Read without titles, the file has a fourth record whose ID is the word "ID", which gives one
// addition and four people in all.
TEST_F(ImportTest, TheSameFileInsertsFirstAndUpdatesAfterwards)
{
    const QByteArray file = "ID,Surname,Given\nS1,Able,Ann\nS2,\"Baker, Jr\",Bob\nS3,Cole,Cy\n";
    TcbImport& first = Import(file, true);
    EXPECT_EQ(std::tuple(first.iInsertCount, first.iUpdateCount, first.iErrorCount), std::tuple(3, 0, 0));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S2")).toString(), QStringLiteral("Baker, Jr"));
    EXPECT_EQ(StoredOf("State", QStringLiteral("S1")).toString(), QStringLiteral("WA"));

    TcbImport& again = Import(file, true);
    EXPECT_EQ(std::tuple(again.iInsertCount, again.iUpdateCount, again.iErrorCount), std::tuple(0, 3, 0));
    // Without the title option the title line is a record of its own.
    TcbImport& titles = Import(file);
    EXPECT_EQ(std::tuple(titles.iInsertCount, titles.iUpdateCount), std::tuple(1, 3));
    EXPECT_EQ(People(), 4);
}

TEST_F(ImportTest, KeysMatchIgnoringCaseAndBlanksOrFallBackToCustomFieldOne)
{
    Execute(QStringLiteral(
        "INSERT INTO Details (Field1, Field2, Field9) VALUES ('S123', 'Old', 'X1'), ('K7', 'Kay', 'ABC')"));
    // This column is stored in Field9, the second key that a row without a usable ID is looked up
    // by.
    mapping.iCustom1 = 3;
    // Row 1 finds S123 despite blanks and case, and its spelling replaces the stored one. Row 2
    // has no ID and finds K7 through ABC, leaving K7 as it is. In row 3 the 0 counts as no ID and
    // XYZ is unknown, so a person is added. Rows 4 and 5 have neither key, since 0 is no key in
    // either column. That makes one addition, two updates and two errors.
    TcbImport& import = Import(" s123 ,New,Ann,\n"
                               ",Kay,Kim,ABC\n"
                               "0,Xu,Xi,XYZ\n"
                               ",,,\n"
                               "0,None,,0\n");
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iUpdateCount, import.iErrorCount), std::tuple(1, 2, 2));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("s123")).toString(), QStringLiteral("New"));
    EXPECT_EQ(StoredOf("Field1", QStringLiteral("S123")).toString(), QStringLiteral("s123"));
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("K7")).toString(), QStringLiteral("Kim"));
    EXPECT_EQ(StoredOf("Field9", QStringLiteral("0")).toString(), QStringLiteral("XYZ"));
    EXPECT_EQ(People(), 3);
    EXPECT_EQ(ErrorLog(), QStringList({"Error: Line 4: No data in key field. (Data: ,,,)",
                                       "Error: Line 5: No data in key field. (Data: 0,None,,0)"}));
    // Each import's part of the log says which file and when.
    const QString log = QString::fromUtf8(folder.ReadFile(QStringLiteral("ImportErrors.txt")));
    // The time comes from the clock handed to the engine, so the line can be compared as fixed
    // text.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Import of \"%1\" on 14/03/2026 09:30:\r\nError: Line 4")
                                   .arg(QDir::toNativeSeparators(import.sImportFile))))
        << log.toStdString();
}

TEST_F(ImportTest, AMultiLineCellStaysInItsRecordAndAStrayQuoteIsAnErrorRowNamingItsLines)
{
    Execute(
        QStringLiteral("INSERT INTO Details (Field1, Field2, Field6, Field7) VALUES ('S1', 'Able', 'Old', '9999')"));
    mapping.iStreet = 3;
    mapping.iSuburb = 4;
    mapping.iPostCode = 5;
    TcbImport& import = Import("ID,Surname,Given,Street,Suburb,Postcode\r\n"
                               "S1,Able,Ann,\"Unit 4\r\nBlock B, 22 King St\",Perth,6000\r\n"
                               "S2,Baker,Bob,2 High St,Perth,6001\r\n"
                               "S3,\"Cole,Cy,3 Low St,Perth,6002\r\n"
                               "S4,Dow,Di,4 Mid St,Perth,6003\r\n"
                               "S5,\"Eve\",Ed,5 Top St,Perth,6004\r\n"
                               "S6,Fox,Fay,6 End St,Perth,6005\r\n"
                               "S7,Gale,\"Gus\" Jr,7 St,Perth,6006\r\n"
                               "S8,Hay,Hal,8 St,Perth,6007,extra\r\n"
                               ",Ivy,\"two\r\nlines\",9 St,Perth,6008\r\n",
                               true);
    // The stray quote's three lines count as three rows not imported.
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iUpdateCount, import.iErrorCount), std::tuple(2, 1, 6));
    // The line break inside the cell was CR LF in the file and is stored as a single LF.
    EXPECT_EQ(StoredOf("Field5", QStringLiteral("S1")).toString(), QStringLiteral("Unit 4\nBlock B, 22 King St"));
    EXPECT_EQ(StoredOf("Field6", QStringLiteral("S1")).toString(), QStringLiteral("Perth"));
    EXPECT_EQ(StoredOf("Field7", QStringLiteral("S1")).toString(), QStringLiteral("6000"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S6")).toString(), QStringLiteral("Fox"));
    EXPECT_EQ(People(), 3);
    // One line per row, whatever line breaks the row held.
    EXPECT_EQ(
        ErrorLog(),
        QStringList(
            {"Error: Lines 5 to 7: the quote that opens field 2 on line 5 closes only on line 7, and text follows it (a "
             "\" within a quoted value is written twice); none of its 3 lines was imported (Data: "
             "S3,\"Cole,Cy,3 Low St,Perth,6002\\nS4,Dow,Di,4 Mid St,Perth,6003\\nS5,\"Eve\",Ed,5 Top "
             "St,Perth,6004)",
             "Error: Line 9: text follows the closing quote of field 3 (a \" within a quoted value is written twice) "
             "(Data: S7,Gale,\"Gus\" Jr,7 St,Perth,6006)",
             "Error: Line 10: the row has 7 fields, more than the 6 of the first line (Data: "
             "S8,Hay,Hal,8 St,Perth,6007,extra)",
             "Error: Lines 11 to 12: No data in key field. (Data: ,Ivy,\"two\\nlines\",9 St,Perth,6008)"}));
}

TEST_F(ImportTest, EveryLineAStrayQuoteTookCountsAsNotImportedAndTheQuoteIsNamed)
{
    // A title line and 1,000 rows; the one on line 502 opens a quote it never closes.
    const auto file = [](const QByteArray& last) {
        QByteArray text = "ID,Surname,Given\r\n";
        for (int row = 1; row <= 1000; ++row)
            text += row == 501    ? QByteArray("S501,\"Nick Name,G501\r\n")
                    : row == 1000 ? last
                                  : "S" + QByteArray::number(row) + ",Able,Ann\r\n";
        return text;
    };
    for (const auto& [last, why] : std::vector<std::pair<QByteArray, QString>>{
             {"S1000,Zed,\"Zoe\" Jr\r\n", "the quote that opens field 2 on line 502 closes only on line 1001, and text "
                                          "follows it"},
             {"S1000,Zed,Zoe\r\n", "the quote that opens field 2 on line 502 is never closed"}}) {
        // Both endings lose the same rows: 1 to 500 go in, and 501 to 1000 are within the open
        // quote. In the first, the quote before Zoe closes it and text follows; in the second
        // there is no further quote in the file.
        SCOPED_TRACE(last.toStdString());
        // Both passes share one database and one log, so each starts by emptying them. Otherwise
        // the people of the first would be updated and not added, and its log line would still be
        // there.
        Execute(QStringLiteral("DELETE FROM Details"));
        folder.WriteFile(QStringLiteral("ImportErrors.txt"), QByteArray());
        TcbImport& import = Import(file(last), true);
        EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(500, 500));
        EXPECT_EQ(People(), 500);
        // The 500 rows are counted one by one but logged in a single line.
        ASSERT_EQ(ErrorLog().size(), 1);
        EXPECT_TRUE(ErrorLog()[0].startsWith(QStringLiteral("Error: Lines 502 to 1001: %1 (a \" within a quoted value "
                                                            "is written twice); none of its 500 lines was imported")
                                                 .arg(why)))
            << ErrorLog()[0].left(300).toStdString();
    }
}

TEST_F(ImportTest, AStrayQuoteClosedAtAFieldsEndOnTheNextLineTakesNoRowInSilently)
{
    // An inch mark closes the stray quote: the two lines would read as one person with a row inside a field.
    TcbImport& import = Import("ID,Surname,Given,DOB,C1\r\nS1,Smith,John,01/02/2005,X1\r\nS2,\"Ng,P,1/2/05,X2\r\n"
                               "S3,Li 6\",S,1/2/05,X3\r\nS4,Sur,G4,01/02/2005,X4\r\n",
                               true);
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(2, 2));
    ASSERT_EQ(ErrorLog().size(), 1);
    EXPECT_TRUE(ErrorLog()[0].startsWith(QStringLiteral("Error: Lines 3 to 4: the quote that opens field 2 on line 3 "
                                                        "runs on to line 4 and takes in a whole row's 5 fields")))
        << ErrorLog()[0].toStdString();
    // A cell's own line break, with a comma on each side of it, is still a cell.
    TcbImport& address =
        Import("ID,Surname,Given,Street,C1\r\nS5,Able,Ann,\"Unit 4, Block B\r\n22 King St, Perth\",X5\r\n", true);
    // Split at its commas, the second line of this cell gives three fields, not the five of a
    // whole row as S3's line did above.
    EXPECT_EQ(std::tuple(address.iInsertCount, address.iErrorCount), std::tuple(1, 0));
}

TEST_F(ImportTest, AFileCutOffInItsLastRowLeavesThatPersonAsTheyWere)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES ('S3', 'Brown', 'Cy')"));
    // A last row is taken as cut off when it has no line ending and also fewer fields than the
    // first line. An end mark is no line ending, so the second case is refused like the first.
    // With CR LF the short row counts as complete and its missing given name is stored as empty.
    // With all three fields present, the missing line ending does no harm.
    for (const auto& [last, surname, given, error] :
         std::vector<std::tuple<QByteArray, const char*, const char*, bool>>{
             {"S3,Bro", "Brown", "Cy", true},
             {"S3,Bro\x1A", "Brown", "Cy", true},
             {"S3,Brown,Cyd\x1A", "Brown", "Cyd", false},
             {"S3,Bro\r\n", "Bro", "", false},
             {"S3,Brown,Cyd", "Brown", "Cyd", false}}) {
        SCOPED_TRACE(last.toStdString());
        // Puts S3 back to its starting values. The delete at the end of the pass removes S1 and
        // S2, so that they count as two additions again next time.
        Execute(QStringLiteral("UPDATE Details SET Field2 = 'Brown', Field3 = 'Cy'"));
        folder.WriteFile(QStringLiteral("ImportErrors.txt"), QByteArray());
        TcbImport& import = Import("S1,Able,Ann\r\nS2,Baker,Bob\r\n" + last);
        EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(2, error ? 1 : 0));
        EXPECT_EQ(StoredOf("Field2", QStringLiteral("S3")).toString(), QLatin1String(surname));
        EXPECT_EQ(StoredOf("Field3", QStringLiteral("S3")).toString(), QLatin1String(given));
        EXPECT_EQ(ErrorLog(), error ? QStringList({"Error: Line 3: the file seems cut off here: its last row has no "
                                                   "line ending and 2 of the 3 fields of the first line (import the "
                                                   "file again once it is complete) (Data: S3,Bro)"})
                                    : QStringList());
        Execute(QStringLiteral("DELETE FROM Details WHERE Field1 <> 'S3'"));
    }
    // Empty titles at the end, as exporters write them, are no fields a last row lacks.
    TcbImport& trailing = Import("ID,Surname,Given,,,\r\nS7,Cole,Cy", true);
    EXPECT_EQ(std::tuple(trailing.iInsertCount, trailing.iErrorCount), std::tuple(1, 0));
}

// The encoding is settled row by row, with the file's main encoding as the rule and the exceptions
// named in EncodingNote. An empty note means that no row differed.
TEST_F(ImportTest, EachRowIsReadAsUtf8WhereItIsAndRowsThatAreNotAreNamed)
{
    QStringEncoder toWindows("windows-1252");
    const QByteArray mixed = QByteArray("ID,Surname,Given\n1,Seán,Zoë\n2,") +
                             toWindows.encode(QStringLiteral("Müller")) + ",Jürgen\n3,王,伟\n";
    TcbImport& import = Import(mixed, true);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1")).toString(), QStringLiteral("Seán"));
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("1")).toString(), QStringLiteral("Zoë"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("2")).toString(), QStringLiteral("Müller"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("3")).toString(), QStringLiteral("王"));
    EXPECT_TRUE(import.EncodingNote().contains(QStringLiteral("on line(s) 3;"))) << import.EncodingNote().toStdString();
    EXPECT_EQ(ErrorLog().size(), 1);
    EXPECT_TRUE(ErrorLog().value(0).startsWith(QStringLiteral("Note: 1 row(s) of this UTF-8 file were not UTF-8")));

    // With a byte order mark too; and a character cut by what the log shows of a row is no stray byte.
    const QByteArray marked = "\xEF\xBB\xBFID,Surname,Given\n6,Zo\xC3\xAB,Ann\n7,Zo\xEB,Bob\n";
    // The first byte of é is the last the log keeps, that of ü the last a field keeps.
    const QByteArray wide = "8,Zoë,Ann," + QByteArray(1988, 'x') + "é\n9,Yu,Al," + QByteArray(4095, 'y') + "ü\n";
    // In the wide rows, "8,Zoë,Ann," takes 11 bytes and the x's 1988, so byte 2000 is the first
    // half of é. In the next row byte 4096 of the last field is the first half of ü. Cutting there
    // must not make either row look like Windows-1252, so that file gets no note.
    EXPECT_TRUE(Import(marked, true).EncodingNote().contains(QStringLiteral("on line(s) 3;")));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("7")).toString(), QStringLiteral("Zoë"));
    EXPECT_EQ(Import(wide).EncodingNote(), QString());
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("8")).toString(), QStringLiteral("Zoë"));

    // A file that is Windows-1252 throughout is simply read as such.
    TcbImport& windows = Import(toWindows.encode(QStringLiteral("4,Renée,Zoë\n5,Ærø,Åse\n")));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("5")).toString(), QStringLiteral("Ærø"));
    EXPECT_EQ(windows.EncodingNote(), QString());

    // The file is in the encoding most of its rows are in; the lines of the others are listed up to ten.
    QByteArray mostlyWindows;
    QByteArray mostlyUtf8;
    for (int row = 1; row <= 30; ++row) {
        mostlyWindows += toWindows.encode(QStringLiteral("W%1,Renée,Zoë\n").arg(row));
        mostlyUtf8 += row % 2 ? toWindows.encode(QStringLiteral("U%1,Renée,Zoë\n").arg(row))
                              : QStringLiteral("U%1,Renée,Zoë\n").arg(row).toUtf8();
        if (row == 2)
            mostlyWindows += "W2b,Sean,Zo\xC3\xAB\n";
    }
    // These two break the tie: 17 rows are UTF-8 against 15 that are not. The odd lines up to 19
    // are the ten listed, and 21 to 29 are the "5 more".
    mostlyUtf8 += "U31,Seán,Zoë\nU32,Seán,Zoë\n";
    EXPECT_EQ(Import(mostlyWindows).EncodingNote(),
              QStringLiteral("1 row(s) of this Windows-1252 file were UTF-8 and were read as UTF-8, on line(s) 3; "
                             "please check their accented letters."));
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("W2b")).toString(), QStringLiteral("Zoë"));
    EXPECT_EQ(Import(mostlyUtf8).EncodingNote(),
              QStringLiteral("15 row(s) of this UTF-8 file were not UTF-8 and were read as Windows-1252, on line(s) 1, "
                             "3, 5, 7, 9, 11, 13, 15, 17, 19 and 5 more; please check their accented letters."));
}

TEST_F(ImportTest, KeysMatchWhateverTheCaseOfAnyLetterAndAKeyOfSeveralRecordsIsAnErrorRow)
{
    // Two records whose IDs differ only in case, put straight into the table.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('Ö1', 'Old'), ('ö1', 'Older')"));
    mapping.iCustom1 = 3;
    // The first three rows write one ID as É, as E with a combining accent and as é, giving one
    // addition and two updates. The second literal is split because the digits of 100 would
    // otherwise be read as part of the hex escape. ZOË and Zoë in the second key column add one
    // person and update them. The last row fits both stored records, so it changes neither.
    TcbImport& import = Import("É100,Able,Ann,\n"
                               "E\xCC\x81"
                               "100,Able,Anna,\n"
                               "é100,Able,Annie,\n"
                               "0,Zed,Zoë,ZOË\n"
                               "0,Zed,Zoey,Zoë\n"
                               "ö1,New,Nan,\n");
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iUpdateCount, import.iErrorCount), std::tuple(2, 3, 1));
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("é100")).toString(), QStringLiteral("Annie"));
    EXPECT_EQ(People(), 4);
    EXPECT_EQ(ErrorLog(), QStringList({"Error: Line 6: The ID \"ö1\" belongs to 2 records: \"Ö1\" (Old, ), \"ö1\" "
                                       "(Older, ). Give each of them its own ID, then import this row again. (Data: "
                                       "ö1,New,Nan,)"}));
}

TEST_F(ImportTest, AnEndOfFileMarkIsNoPersonAndAValueLongerThanItsColumnIsAnErrorRow)
{
    // The long surname costs only its own row; the people before and after it go in. The lone 0x1A
    // at the end is neither a person nor an error.
    TcbImport& import = Import("1,Able,Ann\r\n2," + QByteArray(10'000'000, 'x') + ",Bob\r\n3,Cole,Cy\r\n\x1A");
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(2, 1));
    EXPECT_EQ(People(), 2);
    ASSERT_EQ(ErrorLog().size(), 1);
    EXPECT_TRUE(ErrorLog()[0].startsWith(
        QStringLiteral("Error: Line 2: The Surname is 10000000 characters long; at most 50 fit.")));
}

// Each of these must be turned away without reading it through, or, for the pipe, without reading
// it at all.
TEST_F(ImportTest, WhatIsNoTextFileIsRefusedFromItsStartSayingWhy)
{
    const QString fifo = folder.FilePath(QStringLiteral("pipe"));
    // Opening a pipe to read waits until somebody writes to it. Nobody does here, so an import
    // that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QFile huge(folder.FilePath(QStringLiteral("huge.csv")));
    // Growing the file by resize makes 2 GiB that read as NUL bytes without writing them. The
    // 64-bit type is needed because shifting a plain int 2 by 30 places does not fit.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64{2} << 30));
    huge.close();
    QDir().mkpath(folder.FilePath(QStringLiteral("Photos")));
    TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
    QStringList expected;
    for (const auto& [path, why] : std::vector<std::pair<QString, const char*>>{
             {folder.FilePath(QStringLiteral("Photos")), "it is a folder, not a file"},
             {fifo, "it is not a file but a device or a pipe"},
             {huge.fileName(), "it is not a text file"}}) {
        prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_FALSE(import.LoadFile(path));
        expected << QStringLiteral("The import file could not be imported (%1: %2).").arg(QLatin1String(why), path);
    }
    EXPECT_EQ(prompt.Texts(), expected);

    // Past the start, a row with a NUL is refused on its own.
    QByteArray text;
    // These rows come to 68,893 bytes, so the NUL lies well past the beginning that decides
    // whether the file is text.
    for (int row = 1; row <= 5000; ++row)
        text += QByteArray::number(row) + ",Able,Ann\n";
    // The length keeps the NUL in the array and leaves off the final line break. The last row
    // still goes in, since it has all three fields and so does not count as cut off.
    TcbImport& late = Import(text + QByteArray("5001,Nu\0ll,Ann\n5002,Cole,Cy\n", 27));
    EXPECT_EQ(std::tuple(late.iInsertCount, late.iErrorCount), std::tuple(5001, 1));
    EXPECT_EQ(ErrorLog(),
              QStringList({"Error: Line 5001: the row holds the control character 0x00 (NUL), so it is not text "
                           "(save the file again as text) (Data: 5001,Nu\\x00ll,Ann)"}));
}

TEST_F(ImportTest, ARowHoldingAControlCharacterIsAnErrorRowNamingItAndIsNeverStored)
{
    TcbImport& import = Import("S1,Able,Ann\r\n"
                               "\x1A \r\n"
                               "\x1AS9,Junk,J\r\n"
                               "S10,Z\x1A"
                               "ed,Ed\r\n"
                               "S11,Tab\tbed,\"Form\ffeed\"\r\n"
                               "S12,\"In \x1A quotes\",Q\r\n");
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(2, 4));
    EXPECT_EQ(People(), 2);
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("S11")).toString(), QStringLiteral("Form\ffeed"));
    const QString why = QStringLiteral("the row holds the control character 0x1A (Ctrl+Z), so it is not text (save the "
                                       "file again as text)");
    EXPECT_EQ(ErrorLog(),
              QStringList({QStringLiteral("Error: Line 2: %1 (Data: \\x1A )").arg(why),
                           QStringLiteral("Error: Line 3: %1 (Data: \\x1AS9,Junk,J)").arg(why),
                           QStringLiteral("Error: Line 4: %1 (Data: S10,Z\\x1Aed,Ed)").arg(why),
                           QStringLiteral("Error: Line 6: %1 (Data: S12,\"In \\x1A quotes\",Q)").arg(why)}));
}

TEST_F(ImportTest, AFileThatTurnsFromTextIntoOtherDataStopsThereKeepingTheRowsBefore)
{
    // A little more than 64 KB of text in rows of 16 bytes, then random bytes.
    QByteArray text;
    // Each row is 16 bytes with its line ending, so 4100 rows make 65,600 bytes, 64 more than 64
    // KB. LoadFile therefore still accepts the file, and the change is met only during the import.
    const int rows = 4100;
    for (int row = 1; row <= rows; ++row)
        text += "T" + QByteArray::number(row).rightJustified(4, '0') + ",Able,Ann\r\n";
    // A fixed seed gives the same bytes on every run and platform, so the outcome does not vary.
    std::mt19937 random(7);
    QByteArray noise;
    for (int byte = 0; byte < 4 << 20; ++byte)
        noise += static_cast<char>(random() & 0xFF);
    TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
    ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("damaged.csv"), text + noise)));
    TcbNoProgress progress;
    try {
        import.ImportData(mapping, progress);
        ADD_FAILURE() << "the import went on";
    } catch (const ETollanbyError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("The import was stopped because from line %1 on the file is no longer "
                                 "text but other data (it may be damaged). The rows before it were "
                                 "imported.")
                      .arg(rows + 1));
    }
    // Stopping does not take back what was done: the counter and the table both hold the rows up
    // to the change.
    EXPECT_EQ(std::tuple(import.iInsertCount, People()), std::tuple(rows, rows));
    EXPECT_EQ(import.GetFileDataAsList(0), QStringList({"T0001", "Able", "Ann"}));
}

TEST_F(ImportTest, FilesAsSpreadsheetsAndSchoolSystemsWriteThemGiveTheirPeople)
{
    const QString folderOfFiles = QStringLiteral(TOLLANBY_FIXTURES_DIR "/import/");
    // The manifest lists for each file its delimiter, whether it has titles, which Details column
    // comes from which file column, and the people expected. A further sample needs an entry there
    // and no new code here.
    QFile manifest(folderOfFiles + QStringLiteral("fixtures.json"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QJsonArray fixtures = QJsonDocument::fromJson(manifest.readAll()).array();
    // A manifest that cannot be parsed gives an empty array. Without this check the loop would not
    // run and the test would pass having read nothing.
    ASSERT_FALSE(fixtures.isEmpty());
    for (const QJsonValue& each : fixtures) {
        const QJsonObject fixture = each.toObject();
        SCOPED_TRACE(fixture[QLatin1String("file")].toString().toStdString());
        Execute(QStringLiteral("DELETE FROM Details"));
        TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
        ASSERT_TRUE(import.LoadFile(folderOfFiles + fixture[QLatin1String("file")].toString()));
        import.chDelimiter = fixture[QLatin1String("delimiter")].toString().front();
        import.bHasHeaders = fixture[QLatin1String("titles")].toBool();
        TImportMapping fileMapping;
        const QJsonObject columns = fixture[QLatin1String("map")].toObject();
        // The keys are names of Details columns and the values are file columns from 0. A name
        // that cannot be mapped ends the test here.
        for (auto column = columns.begin(); column != columns.end(); ++column)
            ASSERT_TRUE(MapDetailsColumn(fileMapping, column.key(), column.value().toInt()));
        TcbNoProgress progress;
        import.ImportData(fileMapping, progress);
        EXPECT_EQ(import.iErrorCount, 0) << ErrorLog().join(QLatin1Char('\n')).toStdString();
        const QJsonArray people = fixture[QLatin1String("people")].toArray();
        EXPECT_EQ(People(), people.size());
        for (const QJsonValue& person : people) {
            const QJsonObject values = person.toObject();
            // The people are looked up by Field1, so each one in the manifest has to give it.
            const QString id = values[QLatin1String("Field1")].toString();
            for (auto value = values.begin(); value != values.end(); ++value)
                EXPECT_EQ(StoredOf(value.key().toLatin1().constData(), id).toString(), value.value().toString())
                    << id.toStdString() << " " << value.key().toStdString();
        }
        // The note names at most ten lines, so a fixture can list no more than that for this
        // comparison to hold. An entry without the list expects no note.
        QStringList windowsLines;
        for (const QJsonValue& line : fixture[QLatin1String("windows1252Lines")].toArray())
            windowsLines << QString::number(line.toInt());
        if (windowsLines.isEmpty()) {
            EXPECT_EQ(import.EncodingNote(), QString());
        } else {
            EXPECT_TRUE(import.EncodingNote().contains(QStringLiteral("on line(s) %1;").arg(windowsLines.join(", "))));
        }
    }
}

TEST_F(ImportTest, DatesAndConsentsAreReadWhateverTheirSpelling)
{
    mapping.iDOB = 3;
    mapping.iParent = 4;
    mapping.iExpiry = 5;
    mapping.iState = 6;
    // Day-first and year-first spellings of a date are stored alike as day/month/year, and text
    // that is no date is kept as written. A two-digit year depends on the field: 1/2/30 is 1930 as
    // a birth date and 2030 as an expiry, while 1/2/05 is 2005 even for a birth. A consent of x or
    // nothing is stored as not given.
    Import("1,A,a,01-02-2005,yes,2027-12-31,\n"
           "2,B,b,2005-02-01,Y,31/12/2027,NSW\n"
           "3,C,c,soon-ish,  Y,later,\n"
           "4,D,d,,1,,\n"
           "5,E,e,,x,,\n"
           "6,F,f,,,,\n"
           "7,G,g,1/2/30,,1/2/30,\n"
           "8,H,h,1/2/05,,,\n");
    for (const auto& [id, birth, expiry, consent] :
         std::vector<std::tuple<const char*, const char*, const char*, bool>>{{"1", "01/02/2005", "31/12/2027", true},
                                                                              {"2", "01/02/2005", "31/12/2027", true},
                                                                              {"3", "soon-ish", "later", true},
                                                                              {"4", "", "", true},
                                                                              {"5", "", "", false},
                                                                              {"6", "", "", false},
                                                                              {"7", "01/02/1930", "01/02/2030", false},
                                                                              {"8", "01/02/2005", "", false}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(StoredOf("Field4", QLatin1String(id)).toString(), QLatin1String(birth));
        EXPECT_EQ(StoredOf("Field8", QLatin1String(id)).toString(), QLatin1String(expiry));
        EXPECT_EQ(StoredOf("ParentConsent", QLatin1String(id)).toBool(), consent);
    }
    // The State column is mapped but empty for this person, so the configured one is used; row 2
    // brings its own.
    EXPECT_EQ(StoredOf("State", QStringLiteral("1")).toString(), QStringLiteral("WA"));
    EXPECT_EQ(StoredOf("State", QStringLiteral("2")).toString(), QStringLiteral("NSW"));
}

TEST_F(ImportTest, AnUpdateWritesOnlyWhatTheFileGivesAndKeepsBarcodeAndQueue)
{
    NumberBarcodes(QStringLiteral("B"), 4, 41);
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field5, Field10, State, Concession, "
                           "ParentConsent, PhotoConsent, Queued) VALUES ('S1', 'Able', 'Ann', '1 Main St', 'B0007', "
                           "'QLD', 1, 1, 1, 1)"));
    // The surname is left out of the mapping and the extra column is mapped but blank in both
    // rows. S1 starts with every value and flag set, so anything an update wrongly resets will
    // show.
    mapping.iSurname = -1;
    mapping.iCustom2 = 3;
    TcbImport& import = Import("S1,,Annie,\nS2,,Bob,\n");
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iUpdateCount), std::tuple(1, 1))
        << ErrorLog().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(StoredOf("Field3", QStringLiteral("S1")).toString(), QStringLiteral("Annie"));
    // The State matters here: the configured WA is for new people and must not replace the QLD
    // already stored.
    for (const auto& [column, kept] : std::vector<std::pair<const char*, QVariant>>{
             {"Field2", "Able"}, {"Field5", "1 Main St"}, {"Field10", "B0007"}, {"State", "QLD"}}) {
        EXPECT_EQ(StoredOf(column, QStringLiteral("S1")).toString(), kept.toString()) << column;
    }
    for (const char* flag : {"Concession", "ParentConsent", "PhotoConsent", "Queued"})
        EXPECT_TRUE(StoredOf(flag, QStringLiteral("S1")).toBool()) << flag;
    // Only the new person gets a number, and the counter is stored with it.
    EXPECT_EQ(StoredOf("Field10", QStringLiteral("S2")).toString(), QStringLiteral("B0042"));
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 42);
}

TEST_F(ImportTest, AKeyRepeatedInAFileUpdatesThePersonItsFirstRowAddedAndBarcodesFollowTheFile)
{
    NumberBarcodes(QStringLiteral("B"), 4, config->iBarcodeLastNumber);
    // Makes the database itself refuse any new row with this surname, so the failure comes after
    // the import has accepted the row.
    RefuseRows(QStringLiteral("INSERT"), QStringLiteral("NEW.Field2 = 'Refused'"),
               QStringLiteral("refused by the test"));
    // Enough rows that the repeats fall both beside their first row and far from it.
    const std::map<int, QByteArray> special = {
        {2, "n1,Again,A"}, {4, "R4,Refused,R"}, {300, "N1,Third,T"}, {560, "n1,Fourth,F"}, {580, "n520,Later,L"}};
    QByteArray file;
    for (int row = 1; row <= 600; ++row)
        file += (special.count(row) ? special.at(row) : "N" + QByteArray::number(row) + ",Able,Ann") + "\n";
    TcbImport& import = Import(file);
    // Of 600 rows four repeat an ID and one is refused, which leaves 595 additions. The repeats of
    // N1 are in rows 2, 300 and 560, and row 580 returns to N520.
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iUpdateCount, import.iErrorCount), std::tuple(595, 4, 1));
    EXPECT_EQ(People(), 595);
    auto first =
        dm.CreateQuery(QStringLiteral("SELECT Field1, Field2, Field10 FROM Details WHERE Field1 = 'N1'"), true);
    ASSERT_EQ(first->RecordCount(), 1);
    // The person keeps the barcode of the first row but takes the ID's spelling and the surname
    // from the last one, row 560.
    EXPECT_EQ(std::tuple(first->Value(QStringLiteral("Field1")).toString(),
                         first->Value(QStringLiteral("Field2")).toString(),
                         first->Value(QStringLiteral("Field10")).toString()),
              std::tuple(QStringLiteral("n1"), QStringLiteral("Fourth"), QStringLiteral("B0001")));
    // Numbered in the file's order; the refused row gave its number back.
    for (const auto& [id, barcode] : std::vector<std::pair<const char*, const char*>>{
             {"N3", "B0002"}, {"N5", "B0003"}, {"N301", "B0298"}, {"n520", "B0517"}, {"N600", "B0595"}}) {
        // Row 301 has three rows before it that used no number, 2, 4 and 300, so it gets 298. Row
        // 520 likewise gets 517, which its later update leaves alone. Row 600 has five such rows
        // before it and gets 595.
        EXPECT_EQ(StoredOf("Field10", QLatin1String(id)).toString(), QLatin1String(barcode)) << id;
    }
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 595);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("N520")).toString(), QStringLiteral("Later"));
    EXPECT_EQ(ErrorLog().size(), 1);
}

TEST_F(ImportTest, AutomaticOrderingMayQueueButNeverUnqueues)
{
    config->bAutoOrderCards = true;
    // Switches the other requirements off, so that the photo alone decides whether a card may be
    // ordered.
    for (bool* rule : {&config->bDOBRequired, &config->bAddressRequired, &config->bCustom1Required,
                       &config->bCustom2Required, &config->bCustom3Required, &config->bMemoRequired,
                       &config->bParentPermissionRequired, &config->bPhotoPermissionRequired})
        *rule = false;
    config->bPhotoEnabled = true;
    config->bPhotoRequired = true;
    // S1 is queued already, and S3 has a date ordered but is not queued. These are the two states
    // that automatic ordering has to leave as they are.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ('S1', 'Able', 'Ann', 1)"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, DateOrdered) VALUES ('S3', 'Cole', 'Cy', "
                           "'01/03/2026')"));
    Import("S1,Able,Ann\nS2,Baker,Bob\n");
    // Nobody has a photo, so nobody may be ordered: S1 stays queued all the same, S2 is not queued.
    EXPECT_TRUE(StoredOf("Queued", QStringLiteral("S1")).toBool());
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("S2")).toBool());

    // Not saved: the next engine is given this same configuration object and sees the change at
    // once.
    config->bPhotoRequired = false;
    Import("S2,Baker,Bob\nS3,Cole,Cy\n");
    EXPECT_TRUE(StoredOf("Queued", QStringLiteral("S2")).toBool());
    // Ordered before: it is not ordered again by itself.
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("S3")).toBool());
}

// The photo's file name comes from Field1, so when an update changes the ID's spelling the file
// has to be renamed as well. On a file system that tells case apart the person would otherwise
// lose the photo.
TEST_F(ImportTest, AKeyThatChangesOnlyItsCaseTakesThePhotoAlong)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('S123', 'Able')"));
    QDir().mkpath(config->sPhotoDir);
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(config->sPhotoDir + QStringLiteral("S123.jpg")));
    Import("s123,Able,Ann\n");
    EXPECT_TRUE(QFileInfo::exists(config->sPhotoDir + QStringLiteral("s123.jpg")));
    // Compares against the listed names, which keep their case, to show that the file was renamed
    // and not copied.
    EXPECT_FALSE(QDir(config->sPhotoDir).entryList(QDir::Files).contains(QStringLiteral("S123.jpg")));
}

TEST_F(ImportTest, ABarcodeThatWouldNotFitItsColumnRefusesTheRowRatherThanBeingStored)
{
    // Length 0 means no padding. A one-digit number would still fit, making 50 characters, but
    // after 9 comes 10, which makes 51. Both rows fail because the first does not use up the 10
    // and the second tries it again.
    NumberBarcodes(QString(49, QLatin1Char('H')), 0, 9);
    TcbImport& import = Import("1,Able,Ann\n2,Baker,Bo\n");
    // 49 + "10": one character too many for the column, so no number is used up either.
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(0, 2));
    EXPECT_EQ(People(), 0);
    ASSERT_EQ(ErrorLog().size(), 2);
    EXPECT_TRUE(ErrorLog()[0].contains(QStringLiteral("the next barcode would be 51"))) << ErrorLog()[0].toStdString();
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 9);
}

TEST_F(ImportTest, ARowTheDatabaseRefusesLeavesNothingBehindAndTheOthersGoIn)
{
    NumberBarcodes(config->sBarcodeHeader, 3, config->iBarcodeLastNumber);
    RefuseRows(QStringLiteral("INSERT"), QStringLiteral("NEW.Field2 = 'Refused'"),
               QStringLiteral("refused by the test"));
    // Row 1 gets 001. Row 2 takes 002 but is refused, so the number is free again and goes to row
    // 3, and the stored counter ends at 2 and not at 3.
    TcbImport& import = Import("1,Able,Ann\n2,Refused,Rob\n3,Cole,Cy\n");
    EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount), std::tuple(2, 1));
    EXPECT_EQ(People(), 2);
    EXPECT_EQ(StoredOf("Field10", QStringLiteral("3")).toString(), QStringLiteral("002"));
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 2);
    ASSERT_EQ(ErrorLog().size(), 1);
    // The text given to RefuseRows comes back inside the message, so the log tells the user what
    // the database said.
    EXPECT_TRUE(
        ErrorLog()[0].startsWith(QStringLiteral("Error: Line 2: The database reported an error (refused by the test")));
    EXPECT_TRUE(ErrorLog()[0].endsWith(QStringLiteral("(Data: 2,Refused,Rob)")));
}

TEST_F(ImportTest, AnErrorLogThatCannotBeWrittenEndsTheImportKeepingTheRowsBefore)
{
    // A folder under the log's name cannot be opened for writing, not even by root, for whom
    // removing the write permission would change nothing.
    QDir().mkpath(folder.FilePath(QStringLiteral("ImportErrors.txt")));
    TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
    // The second row has no key and so needs the log. The import stops there, and the third row is
    // not reached although nothing is wrong with it.
    ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("f.csv"), "1,Able,Ann\n,,\n3,Cole,Cy\n")));
    TcbNoProgress progress;
    try {
        import.ImportData(mapping, progress);
        FAIL() << "the import went on";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("The import was stopped because the error log")));
    }
    EXPECT_EQ(import.iInsertCount, 1);
    EXPECT_EQ(People(), 1);
}

TEST_F(ImportTest, ATitleLineThatIsMalformedOrTakesInTheRowsStopsTheImportBeforeAnyRow)
{
    // The title line is read as a record like any other, so a stray quote in it can take in
    // people. In the third file the quote closes at the very end: by the quoting rules that is one
    // title record holding both people, and an import that went on would find no rows and report
    // nothing wrong.
    for (const auto& [file, why] : std::vector<std::pair<QByteArray, const char*>>{
             {"StuNo,\"Surname,Given\nS1,Able,Ann\nS2,Baker,Bob\n",
              "it cannot be read: the quote that opens field 2 on line 1 is never closed"},
             {"StuNo,\"Sur\"name,Given\nS1,Able,Ann\n", "it cannot be read: text follows the closing quote of field 2"},
             {"StuNo,\"Surname,Given\nS1,Able,Ann\nS2,Baker,Bob\"\n",
              "it cannot be read: the quote that opens field 2 on line 1 runs on to line 3"},
             // Closed at a field's end on a later line, as an inch mark would be.
             {"StuNo,\"Surname,Given,DOB,C1\nS1,Smith 6\",John,01/02/2005,X1\nS2,Baker,Bob,01/02/2005,X2\n",
              "it cannot be read: the quote that opens field 2 on line 1 runs on to line 2 and takes in a whole row's "
              "5 fields"},
             {"StuNo,Sur\x1Aname,Given\nS1,Able,Ann\n",
              "it cannot be read: the row holds the control character 0x1A"}}) {
        SCOPED_TRACE(file.toStdString());
        TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
        ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("t%1.csv").arg(++files), file)));
        import.bHasHeaders = true;
        TcbNoProgress progress;
        try {
            import.ImportData(mapping, progress);
            ADD_FAILURE() << "the import went on";
        } catch (const ETollanbyError& error) {
            EXPECT_TRUE(error.Message().startsWith(
                QStringLiteral("The import was stopped at the file's title line, because ") + QLatin1String(why)))
                << error.Message().toStdString();
            EXPECT_TRUE(error.Message().endsWith(QStringLiteral("Nothing was imported: correct the title line, or "
                                                                "import the file without titles.")));
        }
        // The stop comes before the first row, so even the rows after a title that is broken only
        // on its own line, as in the second file, are not stored.
        EXPECT_EQ(std::tuple(import.iInsertCount, import.iErrorCount, People()), std::tuple(0, 0, 0));
    } // A spreadsheet's title may hold a line break.
    TcbImport& titled = Import("StuNo,\"Sur\r\nname\",Given\r\nS1,Able,Ann\r\n", true);
    EXPECT_EQ(std::tuple(titled.iInsertCount, titled.iErrorCount), std::tuple(1, 0));
}

namespace {

// Changes the file being imported once, when the first row is done.
class TChangingProgress final : public TcbProgress
{
public:
    // Takes the change to make. An empty function is not expected here; the case without a change
    // passes one that does nothing.
    explicit TChangingProgress(std::function<void()> change) : FChange(std::move(change)) {}
    void Start(const QString&, int) override {}
    void SetPosition(int) override
    {
        // The stored function is cleared before it runs, so the later calls, one for each further
        // position, find it empty and do nothing. Calling an empty std::function would throw.
        if (FChange)
            std::exchange(FChange, nullptr)();
    }
    void SetStatus(const QString&) override {}
    void Finish() override {}

private:
    std::function<void()> FChange;
};

} // namespace

TEST_F(ImportTest, AFileThatChangesWhileItIsReadIsSaidToHaveChangedAndToBeImportedAgain)
{
    const QByteArray text = "S1,Able,Ann\nS2,Baker,Bob\nS3,Cole,Cy\n";
    const QString path = folder.WriteFile(QStringLiteral("growing.csv"), text);
    // Rewrites the file under its own path. The QFile closes when the lambda ends, so the new
    // bytes are on their way to the file before the import reads on. Its result must be void for
    // ASSERT_TRUE to be allowed.
    const auto rewrite = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // The cases change the size upwards, downwards and not at all. For the shrunken file, 12 bytes
    // are exactly the first row with its line break, so what is left still looks like a complete
    // file.
    for (const auto& [name, change] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"nothing", [] {}},
             {"grows", [&] { rewrite(text + "S4,Dow,Di\n"); }},
             {"shrinks", [&] { rewrite(text.left(12)); }},
             {"same size, rewritten later", [&] {
                  // The same bytes go back in, so neither the size nor the content differs and
                  // only the time can tell. It is set a minute ahead because a rewrite this soon
                  // might otherwise get the same time stamp. setFileTime works only on an open
                  // file.
                  rewrite(text);
                  QFile file(path);
                  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                  file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
              }}}) {
        SCOPED_TRACE(name);
        // Undoes the change of the pass before, so each engine loads the same three rows.
        rewrite(text);
        folder.WriteFile(QStringLiteral("ImportErrors.txt"), QByteArray());
        TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
        ASSERT_TRUE(import.LoadFile(path));
        TChangingProgress progress(change);
        import.ImportData(mapping, progress);
        // name is a plain char pointer, and comparing it directly with a literal would compare
        // addresses, not text.
        const bool changed = std::string_view(name) != "nothing";
        EXPECT_EQ(import.FileChangedWhileRead(), changed);
        const QString note = QStringLiteral("The file changed while it was read, so it may have been imported in part: "
                                            "import it again once it is complete.");
        EXPECT_EQ(import.SummaryNotes(), changed ? QStringList{note} : QStringList());
        // The note also goes to the log when no row failed, so it can still be found once the
        // summary is closed.
        EXPECT_EQ(ErrorLog(), changed ? QStringList{QStringLiteral("Note: ") + note} : QStringList());
    }
}

TEST_F(ImportTest, ADatabaseThatRefusesEveryWriteEndsTheImportAtOnce)
{
    // One row the database refuses is an error row, as tested above with RefuseRows. When no write
    // works at all, counting each row as an error would only fill the log, so the import has to
    // throw instead.
    TcbImport import(dm, *config, prompt, settings.DatabaseDir(), clock);
    ASSERT_TRUE(import.LoadFile(folder.WriteFile(QStringLiteral("f.csv"), "1,Able,Ann\n2,Baker,Bob\n")));
    // Switched on only after loading, so that it is the import that meets the refusal. It is
    // switched off again before the checks.
    RefuseWrites(true);
    TcbNoProgress progress;
    EXPECT_THROW(import.ImportData(mapping, progress), ETollanbyError);
    RefuseWrites(false);
    EXPECT_EQ(import.iErrorCount, 0);
    EXPECT_FALSE(QFileInfo::exists(import.GetErrorFileName()));
}

TEST_F(ImportTest, TheFarrowbyImportReadsItsFixedFileAndRemovesRecordsWithoutANumber)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, PhotoConsent) VALUES ('S1', 'Old', 1)"));
    // A number of blanks and no number at all are both removed, while S1 has one and is updated.
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('  ', 'Nobody')"));
    Execute(QStringLiteral("INSERT INTO Details (Field2) VALUES ('Nobody either')"));
    // The columns have a fixed order in this file, so no mapping is passed in. The path lies below
    // the network root the fixture hands to the import.
    QDir().mkpath(install.NetworkRoot + QStringLiteral("Farrowby/Tollanby/Data"));
    folder.WriteFile(QStringLiteral("net/Farrowby/Tollanby/Data/FarrowbyStudentDetails.csv"),
                     "Number,Surname,Given,Street,Suburb,State,Postcode,Born,Class\n"
                     "S1,Able,Ann,1 Main St,Perth,WA,6000,2010-03-01,7B\n"
                     "S2,Baker,Bob,2 High St,Perth,WA,6001,02/04/2011,8C\n");
    TcbNoProgress progress;
    prompt.AnswerMessage(TAnswer::Ok);
    ASSERT_TRUE(
        ImportFarrowbyStudents(dm, *config, prompt, settings.DatabaseDir(), clock, install.NetworkRoot, progress));

    // S1 was there and S2 is new. The two records without a number are gone, and the closing
    // message does not mention them.
    EXPECT_EQ(People(), 2);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("S1")).toString(), QStringLiteral("Able"));
    // The file has no column for this consent, so the update must leave it as it was.
    EXPECT_TRUE(StoredOf("PhotoConsent", QStringLiteral("S1")).toBool());
    for (const auto& [column, value] : std::vector<std::pair<const char*, const char*>>{{"Field5", "2 High St"},
                                                                                        {"Field6", "Perth"},
                                                                                        {"State", "WA"},
                                                                                        {"Field7", "6001"},
                                                                                        {"Field4", "02/04/2011"},
                                                                                        {"Field9", "8C"}}) {
        EXPECT_EQ(StoredOf(column, QStringLiteral("S2")).toString(), QLatin1String(value)) << column;
    }
    EXPECT_EQ(prompt.Texts(), QStringList({"Import complete.\r\r* 1 new record(s) were added.\r* 1 existing record(s) "
                                           "were updated."}));
}

TEST_F(ImportTest, WithoutItsFileTheFarrowbyImportSaysSoAndChangesNothing)
{
    // This record has no number and would be removed by a successful import. Finding it still
    // there shows that nothing is removed unless the file could be read.
    Execute(QStringLiteral("INSERT INTO Details (Field2) VALUES ('Nobody')"));
    TcbNoProgress progress;
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(
        ImportFarrowbyStudents(dm, *config, prompt, settings.DatabaseDir(), clock, install.NetworkRoot, progress));
    EXPECT_EQ(People(), 1);
    EXPECT_EQ(prompt.Texts(),
              QStringList({QStringLiteral("The import file could not be imported (File not found: %1).")
                               .arg(install.NetworkRoot + QStringLiteral("Farrowby/Tollanby/Data/"
                                                                         "FarrowbyStudentDetails.csv"))}));
}

TEST_F(ImportTest, SavedSettingsAreWrittenWholeOrNotAtAll)
{
    const QString ini = folder.FilePath(QStringLiteral("ImportWizard.ini"));
    // The first write has no limit and leaves a complete file to compare with.
    WriteImportWizardSettings(ini, {QStringLiteral("first.csv"), QLatin1Char(';'), true, mapping});
    const QByteArray before = folder.ReadFile(QStringLiteral("ImportWizard.ini"));
    {
        // As a full disk would, part way through the file.
        TFileSizeLimit full(16);
        // The limit holds only within this block. The earlier file can survive a write that fails
        // half way only if the new text does not go straight over it.
        EXPECT_THROW(WriteImportWizardSettings(ini, {QStringLiteral("second.csv"), QLatin1Char(','), false, mapping}),
                     ETollanbyError);
    }
    EXPECT_EQ(folder.ReadFile(QStringLiteral("ImportWizard.ini")), before);
    // Read back through the program's own reader as well, to show that the surviving file can
    // still be used.
    EXPECT_EQ(ReadImportWizardSettings(ini).Filename, QStringLiteral("first.csv"));
}
