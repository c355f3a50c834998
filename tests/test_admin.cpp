/*
 * Runs the administration tool as a separate process and checks its exit codes, its two output
 * streams and what it leaves on disk. State therefore passes between steps only through files,
 * pipes and a local mail server. A typical database test makes a temporary folder, lets
 * InitDatabase create the database with the tool's own init-db, plants rows or settings with
 * ExecuteOn, runs a command with RunAdmin and reads the result back with FirstRowOn. The exit
 * codes expected are 0 for done, 1 for a failure, 2 for a command given wrongly, and 3 when
 * send-orders or import-photos finished but held something back.
 */
#include "FakeClock.h"
#include "FileSizeLimit.h"
#include "MailServer.h"
#include "ScriptedPrompt.h"
#include "SISDataSource.h"
#include "TestFolder.h"
#include "database/cbSettings.h"
#include "database/dmMain.h"
#include "LibEncrypt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// What one finished run left behind. RunAdmin fills it by position, so the order of the fields
// matters. The two streams stay apart because tests demand results on one and progress or errors
// on the other.
struct TAdminRun
{
    int ExitCode;
    QString Out;
    QString Err;
};

// Runs the tool to its end and returns the exit code with both streams decoded as UTF-8. The input
// is written in one go and then closed, so a command that reads standard input sees its end. A run
// that passes 30 seconds is recorded as a failure, but the calling test goes on.
TAdminRun RunAdmin(const QStringList& arguments, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral(TOLLANBY_ADMIN), arguments);
    process.write(input);
    // Without this a command reading "-" would wait for more input until the time limit. With the
    // default empty input, a command that tries to read gets the end of the input at once.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Runs statements on a database file, outside the program.
void ExecuteOn(const QString& database, const QStringList& statements)
{
    {
        // The connection has a name of its own, so it does not replace the default connection of
        // the test process. FirstRowOn uses the same name, which works because each helper removes
        // it before it returns.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        // SQLite creates a file that does not exist yet when it is opened. The SIS test relies on
        // this to make its source database.
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open());
        // The SQLite driver runs a single statement per exec, so callers pass several as a list.
        // They run in the order of the list, which lets a table be created before rows go into it.
        for (const QString& statement : statements)
            EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
    }
    // The handle and its queries must be gone before the connection is removed, or Qt warns that
    // it is still in use. That is the reason for the inner block.
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
}

// The first row a query gives on a database file, read outside the program.
QVariantList FirstRowOn(const QString& database, const QString& statement)
{
    // Declared outside the block so that the values outlive the connection. The list stays empty
    // when the query gives no row, and callers that read value(0) then get a null QVariant instead
    // of an access out of range.
    QVariantList row;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        // Values are added in the order of the SELECT list, so a test can compare the whole row
        // with a QVariantList. Any further rows are ignored.
        if (query.next())
            for (int column = 0; column < query.record().count(); ++column)
                row << query.value(column);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    return row;
}

// A new Tessaly database for school S1 whose records need no photo.
QString InitDatabase(const TTestFolder& folder)
{
    const QString database = folder.FilePath(QStringLiteral("school.db"));
    // The school code and the organisation are given here because a plain init-db reports exactly
    // these two as still empty. Using the tool itself means that a fault in init-db shows up in
    // the tests that build on it.
    EXPECT_EQ(RunAdmin({QStringLiteral("init-db"), database, QStringLiteral("--edition"), QStringLiteral("Tessaly"),
                        QStringLiteral("--school-code"), QStringLiteral("S1"), QStringLiteral("--organisation"),
                        QStringLiteral("Hillside")})
                  .ExitCode,
              0);
    // Changed directly in the file after the tool has exited, so no other process has the database
    // open. The rows that the order tests insert carry no photo.
    ExecuteOn(database, {QStringLiteral("UPDATE tblSettings SET bPhotoRequired = 0")});
    return database;
}

} // namespace

TEST(Admin, PrintsTheFourPartVersion)
{
    const TAdminRun run = RunAdmin({QStringLiteral("version")});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.trimmed(), QStringLiteral(TOLLANBY_VERSION_TEXT));
    EXPECT_EQ(run.Out.trimmed().split(QLatin1Char('.')).size(), 4);
}

// Each case must exit with 2, write a message that starts with the tool's name, and leave standard
// output empty, so a script that captures the output does not take an error for a result. The test
// creates none of the files the cases name, such as f.csv, so the messages have to come from
// checking the arguments.
TEST(Admin, UsageErrorsNameWhatIsWrongAndExitWithTwo)
{
    struct TCase
    {
        QStringList Arguments;
        // The beginning of the message after the "tollanby-admin: " prefix. Whatever follows it is
        // not compared, so a case may leave off the end of a longer message.
        const char* Says;
    };
    // The two import cases with one --map differ on purpose. Field99 is no column of Details at
    // all, while Field2 is accepted as a column but leaves the mapping without Field1 or Field9,
    // one of which is required.
    for (const TCase& c :
         {TCase{{}, "no command given"}, TCase{{QStringLiteral("frobnicate")}, "unknown command 'frobnicate'"},
          TCase{{QStringLiteral("init-db")}, "init-db: missing PATH"},
          TCase{{QStringLiteral("init-db"), QStringLiteral("a.db"), QStringLiteral("b.db")},
                "init-db: unexpected argument 'b.db'"},
          TCase{{QStringLiteral("send-orders"), QStringLiteral("--bogus")}, "send-orders: Unknown option 'bogus'"},
          TCase{{QStringLiteral("send-orders"), QStringLiteral("--append")},
                "send-orders: --append and --overwrite go with --folder DIR"},
          TCase{{QStringLiteral("order-sheet")}, "order-sheet: give the file to write with --pdf FILE"},
          TCase{{QStringLiteral("import")}, "import: missing FILE"},
          TCase{{QStringLiteral("import"), QStringLiteral("f.csv")}, "import: give a --map TARGET=INDEX"},
          TCase{
              {QStringLiteral("import"), QStringLiteral("f.csv"), QStringLiteral("--map"), QStringLiteral("Field99=1")},
              "import: --map Field99=1: give a column of Details"},
          TCase{
              {QStringLiteral("import"), QStringLiteral("f.csv"), QStringLiteral("--map"), QStringLiteral("Field2=1")},
              "import: map Field1 (the student number) or Field9"},
          TCase{{QStringLiteral("import"), QStringLiteral("f.csv"), QStringLiteral("--map"), QStringLiteral("Field1=0"),
                 QStringLiteral("--delimiter"), QStringLiteral("ab")},
                "import: --delimiter takes one character"},
          TCase{{QStringLiteral("help"), QStringLiteral("nothing")}, "no command 'nothing'"}}) {
        const TAdminRun run = RunAdmin(c.Arguments);
        // The expected message is added to the failure text, because the line number alone would
        // not tell which case of the table failed.
        EXPECT_EQ(run.ExitCode, 2) << c.Says;
        EXPECT_TRUE(run.Err.startsWith(QStringLiteral("tollanby-admin: ") + QLatin1String(c.Says)))
            << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << c.Says;
    }
}

// Help that was asked for is a result: it goes to standard output with exit code 0, whereas the
// usage errors above go to standard error with 2. The general help must be the same text for
// --help and for the help command.
TEST(Admin, HelpAndVersionGoToStandardOutput)
{
    const TAdminRun help = RunAdmin({QStringLiteral("--help")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains(QStringLiteral("TOLLANBY_DATA_DIR")));
    EXPECT_TRUE(help.Out.contains(QStringLiteral("decrypt-file")));
    EXPECT_EQ(RunAdmin({QStringLiteral("help")}).Out, help.Out);

    // Help for one command can be asked for in two ways, and both must reach the text that lists
    // that command's own options.
    for (const QStringList& arguments : {QStringList{QStringLiteral("send-orders"), QStringLiteral("--help")},
                                         QStringList{QStringLiteral("help"), QStringLiteral("send-orders")}}) {
        const TAdminRun command = RunAdmin(arguments);
        EXPECT_EQ(command.ExitCode, 0);
        EXPECT_TRUE(command.Out.contains(QStringLiteral("--resend-unconfirmed"))) << command.Out.toStdString();
    }
    // --help is help, not a text to encipher; after -- it is a text.
    EXPECT_TRUE(RunAdmin({QStringLiteral("encrypt-string"), QStringLiteral("--help")})
                    .Out.startsWith(QStringLiteral("Usage:")));
    // The expected text is enciphered in the test process and compared as a whole, so the cipher
    // has to give the same output for the same text and pass phrase each time.
    EXPECT_EQ(RunAdmin({QStringLiteral("encrypt-string"), QStringLiteral("--"), QStringLiteral("--help")}).Out,
              TcbCipher(QStringLiteral("5613378"), QString()).EncryptString(QStringLiteral("--help")) +
                  QLatin1Char('\n'));
    EXPECT_EQ(RunAdmin({QStringLiteral("--version")}).Out.trimmed(), QStringLiteral(TOLLANBY_VERSION_TEXT));
}

// Takes one database through three steps: init-db creates it, the program's own classes connect to
// it, and a second init-db on the same path must fail without touching it.
TEST(Admin, InitDbMakesADatabaseTheProgramOpensWithoutQuestionsAndNeverOverwrites)
{
    TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("school.db"));
    const TAdminRun created = RunAdmin({QStringLiteral("init-db"), path});
    ASSERT_EQ(created.ExitCode, 0) << created.Err.toStdString();
    // It ends with what to do next, down to the command for any setting still missing.
    EXPECT_TRUE(created.Out.contains(QStringLiteral("Still empty: sSchoolCode, sOrganization")));
    // Comparing the end of the output with the real path filled in proves that the suggested
    // command can be copied and run as it stands.
    EXPECT_TRUE(created.Out.endsWith(QStringLiteral("tollanby-admin config set NAME VALUE --database %1\n").arg(path)));

    TScriptedPrompt prompt;
    TFakeClock clock;
    // The same settings and data module classes the program uses, here with a prompt that has been
    // given no answers.
    TcbSettings settings(folder.Path(), prompt, nullptr);
    settings.SetDatabaseFile(path);
    Tdm dm(settings, prompt, clock);
    EXPECT_TRUE(dm.ConnectDatabase());
    // Closed before the bytes are read below, so the comparison is not disturbed by a connection
    // that is still open.
    dm.CloseDatabase();

    // Taken only after the program has connected and closed, so a later difference could come only
    // from the second init-db.
    const QByteArray before = folder.ReadFile(QStringLiteral("school.db"));
    const TAdminRun again = RunAdmin({QStringLiteral("init-db"), path});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("already exists")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("school.db")), before);
}

// Checks the string commands in three steps: the enciphered text against the cipher class, the way
// back through the tool, and then several lines from standard input, where "-" stands in place of
// the text.
TEST(Admin, EnciphersAndDeciphersStringsWithTheInstalledPassPhrase)
{
    const TAdminRun encrypted = RunAdmin({QStringLiteral("encrypt-string"), QStringLiteral("hello")});
    EXPECT_EQ(encrypted.ExitCode, 0);
    // The cipher itself is checked against openssl; here the tool must use it with the installed pass phrase.
    EXPECT_EQ(encrypted.Out, TcbCipher(QStringLiteral("5613378"), QString()).EncryptString(QStringLiteral("hello")) +
                                 QLatin1Char('\n'));
    const TAdminRun decrypted = RunAdmin({QStringLiteral("decrypt-string"), encrypted.Out.trimmed()});
    EXPECT_EQ(decrypted.Out, QStringLiteral("hello\n"));

    // A text that cannot be deciphered gives exit code 1 and nothing on standard output, so no
    // half result reaches a caller.
    const TAdminRun garbage = RunAdmin({QStringLiteral("decrypt-string"), QStringLiteral("not base64!")});
    EXPECT_EQ(garbage.ExitCode, 1);
    EXPECT_TRUE(garbage.Out.isEmpty());

    // A whole order file, as the run writes it.
    const QByteArray line = encrypted.Out.trimmed().toLatin1();
    // The input lines end in CR LF and the output lines in LF alone. The carriage return must not
    // count as part of the enciphered text, or neither line would decipher.
    const TAdminRun file =
        RunAdmin({QStringLiteral("decrypt-string"), QStringLiteral("-")}, line + "\r\n" + line + "\r\n");
    // Comparing a tuple checks the exit code and the output together, so a failure shows both
    // values.
    EXPECT_EQ(std::tuple(file.ExitCode, file.Out), std::tuple(0, QStringLiteral("hello\nhello\n")));
    const TAdminRun broken =
        RunAdmin({QStringLiteral("decrypt-string"), QStringLiteral("-")}, line + "\r\nnot base64!\r\n");
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_TRUE(broken.Err.contains(QStringLiteral("Line 2: \"not base64!\" is not an enciphered text")))
        << broken.Err.toStdString();
}

// The steps build on each other: photo.enc, written by the piped run, is the existing file that
// later runs must not replace, and at the end it is deciphered to show that it is still whole.
TEST(Admin, EncryptFileReadsPipesWritesWholeFilesAndReplacesNothingUnasked)
{
    TTestFolder folder;
    // At 30000 bytes the photo is larger than the 10000-byte limit set further down, so that write
    // has to break off part way.
    const QByteArray photo(30000, 'p');
    const QString source = folder.WriteFile(QStringLiteral("photo.jpg"), photo);
    const QString enciphered = folder.FilePath(QStringLiteral("photo.enc"));
    // The string tests fill the first argument of the cipher; this one fills the second, and its
    // EncryptBytes result has to match what encrypt-file writes.
    const TcbCipher cipher(QString(), QStringLiteral("774650"));

    // A source that does not exist must leave no target behind either. If it did, the next run,
    // which gives no --force, would be refused because photo.enc was already there.
    const TAdminRun missing =
        RunAdmin({QStringLiteral("encrypt-file"), folder.FilePath(QStringLiteral("missing.jpg")), enciphered});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("missing.jpg")));

    // From a pipe, read to its end.
    QProcess piped;
    // The file is attached directly as the child's standard input, so RunAdmin, which writes its
    // input from memory, is not used. The tool then opens that input by the path /dev/stdin, which
    // needs a Unix-like system.
    piped.setStandardInputFile(source);
    piped.start(QStringLiteral(TOLLANBY_ADMIN),
                {QStringLiteral("encrypt-file"), QStringLiteral("/dev/stdin"), enciphered});
    ASSERT_TRUE(piped.waitForFinished(30000));
    EXPECT_EQ(piped.exitCode(), 0);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("photo.enc")), cipher.EncryptBytes(photo));

    // Writing a file onto itself would destroy the source while it is being read. The command must
    // refuse this as wrong usage and leave the photo unchanged.
    const TAdminRun onto = RunAdmin({QStringLiteral("encrypt-file"), source, source});
    EXPECT_EQ(onto.ExitCode, 2);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("photo.jpg")), photo);
    // A target that exists is refused as wrong usage, and the message names the option that allows
    // replacing it.
    const TAdminRun existing = RunAdmin({QStringLiteral("encrypt-file"), source, enciphered});
    EXPECT_EQ(existing.ExitCode, 2);
    EXPECT_TRUE(existing.Err.contains(QStringLiteral("--force")));

    // A disk that fills up half way leaves the old file as it was.
    const QByteArray before = folder.ReadFile(QStringLiteral("photo.enc"));
    {
        // The block bounds the life of the limit. It must be over before decrypt-file below writes
        // the 30000-byte photo back.
        const TFileSizeLimit fullDisk(10000);
        EXPECT_EQ(RunAdmin({QStringLiteral("encrypt-file"), QStringLiteral("--force"), source, enciphered}).ExitCode,
                  1);
    }
    EXPECT_EQ(folder.ReadFile(QStringLiteral("photo.enc")), before);

    // Deciphering after the failed overwrite shows that the old file not only has the same bytes
    // but still gives the original photo.
    const TAdminRun back =
        RunAdmin({QStringLiteral("decrypt-file"), enciphered, folder.FilePath(QStringLiteral("back.jpg"))});
    EXPECT_EQ(back.ExitCode, 0);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("back.jpg")), photo);
}

// Covers what init-db puts into tblSettings, the setting of a missing value afterwards with
// config, and the refusal of an edition it does not know.
TEST(Admin, InitDbWritesTheChosenEditionsConfiguration)
{
    TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("det.db"));
    const TAdminRun run =
        RunAdmin({QStringLiteral("init-db"), path, QStringLiteral("--edition"), QStringLiteral("FarrowbyDET"),
                  QStringLiteral("--school-code"), QStringLiteral("D1"), QStringLiteral("--organisation"),
                  QStringLiteral("Farrowby High")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The edition's name on the command line and the stored brand are different texts: FarrowbyDET
    // selects "Farrowby D.E.T.". The user name was not passed, so init-db has to supply it.
    EXPECT_EQ(FirstRowOn(path, QStringLiteral("SELECT sBrand, sSchoolCode, sOrganization, sUserName FROM tblSettings")),
              QVariantList({"Farrowby D.E.T.", "D1", "Farrowby High", "user"}));

    // Without the site details, config is how they get set.
    const QString quintrel = folder.FilePath(QStringLiteral("q.db"));
    ASSERT_EQ(RunAdmin({QStringLiteral("init-db"), quintrel}).ExitCode, 0);
    const TAdminRun set = RunAdmin({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("sSchoolCode"),
                                    QStringLiteral("Q7"), QStringLiteral("--database"), quintrel});
    EXPECT_EQ(set.ExitCode, 0) << set.Err.toStdString();
    EXPECT_EQ(FirstRowOn(quintrel, QStringLiteral("SELECT sSchoolCode FROM tblSettings")), QVariantList({"Q7"}));
    // A refused edition must leave no file. One left behind would make the corrected command fail
    // too, because init-db does not overwrite an existing database.
    const TAdminRun unknown = RunAdmin({QStringLiteral("init-db"), folder.FilePath(QStringLiteral("x.db")),
                                        QStringLiteral("--edition"), QStringLiteral("Nowhere")});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("unknown edition")));
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath(QStringLiteral("x.db"))));
}

// Sends one queue to a folder in stages: a first run, a run refused because data.txt is already
// there, a run that appends, and a run whose folder cannot be written. Each stage starts from the
// records and the file the previous one left.
TEST(Admin, SendOrdersWritesTheQueueIntoAFolderWithoutQuestions)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    // Takes the row values as ready-made SQL, so one call can queue several records. The last
    // value of each row is the Queued flag.
    const auto queue = [&database](const QString& values) {
        ExecuteOn(database,
                  {QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES ") + values});
    };
    const QStringList send = {QStringLiteral("send-orders"), QStringLiteral("--folder"),
                              folder.FilePath(QStringLiteral("out")), QStringLiteral("--database"), database};
    queue(QStringLiteral("('1', 'Able', 'Ann', '9', 1)"));
    const TAdminRun first = RunAdmin(send);
    EXPECT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    EXPECT_TRUE(first.Out.contains(QStringLiteral("1 card ordered.")));
    // Progress goes to standard error, so standard output holds just the result.
    EXPECT_TRUE(first.Err.contains(QStringLiteral("100% (1 of 1)")));
    const QByteArray written = folder.ReadFile(QStringLiteral("out/data.txt"));
    // Each card ordered is one line of the file, which is what the line counts here and below rely
    // on.
    EXPECT_EQ(written.count('\n'), 1);

    queue(QStringLiteral("('2', 'Baker', 'Bob', '8', 1), ('3', 'Cole', '', '7', 1)"));
    // The file exists and neither --append nor --overwrite was given. The tool must name both
    // options instead of choosing one, and must leave the file alone. The refused run may not take
    // records off the queue either, since the next run still has to send Baker.
    const TAdminRun refused = RunAdmin(send);
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("--append")) && refused.Err.contains(QStringLiteral("--overwrite")))
        << refused.Err.toStdString();
    EXPECT_EQ(folder.ReadFile(QStringLiteral("out/data.txt")), written);

    // Cole has no given names: the run finishes, Cole stays queued and is named with the reason.
    const TAdminRun appended = RunAdmin(send + QStringList{QStringLiteral("--append")});
    // 3 tells a script that the run finished but held something back, which differs from both
    // success and failure.
    EXPECT_EQ(appended.ExitCode, 3);
    EXPECT_TRUE(appended.Err.contains(QStringLiteral("not sent: Cole (ID 3) is missing required data: The given names "
                                                     "have not been entered.")))
        << appended.Err.toStdString();
    // The reason must not carry wording that makes sense only in a dialog.
    EXPECT_FALSE(appended.Err.contains(QStringLiteral("Click OK")));
    // The first run wrote one line for Able and this one adds Baker, which makes 2. Able is not
    // sent again and Cole is held back, so a count of 3 would mean that one of those rules broke.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("out/data.txt")).count('\n'), 2);

    // The folder lies below the database file, which is not a directory, so it cannot be created
    // whatever rights the user has.
    const TAdminRun unwritable = RunAdmin({QStringLiteral("send-orders"), QStringLiteral("--folder"),
                                           database + QStringLiteral("/out"), QStringLiteral("--database"), database});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_TRUE(unwritable.Err.contains(QStringLiteral("unable to write to output folder")));
}

// Draws the queue for review without sending it. The sheet's text is read back from the PDF, and
// the database must be as it was before. The Greek name checks that letters outside Latin survive
// into the text of the PDF.
TEST(Admin, OrderSheetDrawsTheQueueIntoAPrivatePdfAndSendsNothing)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    ExecuteOn(database, {QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES ('1', "
                                        "'Able', 'Ann', '9', 1), ('2', 'Λάμπρου', 'Ελένη', '8', 1), ('3', 'Cole', '', "
                                        "'7', 1)")});
    const QString pdf = folder.FilePath(QStringLiteral("review.pdf"));
    const TAdminRun run =
        RunAdmin({QStringLiteral("order-sheet"), QStringLiteral("--pdf"), pdf, QStringLiteral("--database"), database});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Three records are queued but Cole has no given names, so two cards are drawn and one record
    // is reported as held back. The progress still counts all three. The exit code is 0 here,
    // whereas send-orders gives 3 for a record it holds back.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("2 card(s) on 2 page(s)"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("1 queued record(s) would be held back"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("100% (3 of 3)"))) << run.Err.toStdString();
    // The mask is hexadecimal, as in Qt's permission flags: 0x0070 covers the group and 0x0007
    // everybody else. The owner's bits are not tested.
    EXPECT_EQ(QFileInfo(pdf).permissions() & 0x0077, 0);
    // Needs the pdftotext program on the machine. Its "-" argument sends the text to standard
    // output, and simplified() below turns line breaks and runs of spaces into single spaces, so
    // the words match however the page is laid out.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_TRUE(words.contains(QStringLiteral("Ελένη Λάμπρου"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Cole (ID 3): The given names have not been entered.")));
    // Nothing sent, nothing stamped.
    EXPECT_EQ(FirstRowOn(database, QStringLiteral("SELECT count(*) FROM Details WHERE Queued <> 0 AND (DateOrdered IS "
                                                  "NULL OR DateOrdered = '')"))
                  .value(0)
                  .toInt(),
              3);

    // Any user may write to /tmp, so the command must refuse to put a sheet with personal data
    // there.
    const TAdminRun shared = RunAdmin({QStringLiteral("order-sheet"), QStringLiteral("--pdf"),
                                       QStringLiteral("/tmp/review.pdf"), QStringLiteral("--database"), database});
    EXPECT_EQ(shared.ExitCode, 1);
    EXPECT_TRUE(shared.Err.contains(QStringLiteral("every user of the computer may write")))
        << shared.Err.toStdString();
    const TAdminRun help = RunAdmin({QStringLiteral("order-sheet"), QStringLiteral("--help")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains(QStringLiteral("--pdf FILE")));
}

// Without --folder, and with iTransport set to 1, the orders go to the configured mail server. The
// first run fails because the sender is empty, the second succeeds once it is set.
TEST(Admin, SendOrdersWithoutAFolderMailsTheWayTheConfigurationSaysAndAsksNothing)
{
    TMailServer server({false, QString()});
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    // The server's port is known only once it is running, so it is filled into the settings here.
    ExecuteOn(database,
              {QStringLiteral("UPDATE tblSettings SET iTransport = 1, sEmailServer = '127.0.0.1', iSMTPPort = %1, "
                              "bSMTPtls = 0, sEmailAddress = ''")
                   .arg(server.Port()),
               QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES ('1', 'Able', "
                              "'Ann', '9', 1)")});
    const QStringList send = {QStringLiteral("send-orders"), QStringLiteral("--database"), database};

    const TAdminRun missing = RunAdmin(send);
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("No sender e-mail address is set"))) << missing.Err.toStdString();
    // The missing sender has to be noticed before anything goes out. The record also stays queued,
    // since the next run orders it as 1 card.
    EXPECT_TRUE(server.Messages().isEmpty());

    ExecuteOn(database, {QStringLiteral("UPDATE tblSettings SET sEmailAddress = 'office@school.test'")});
    const TAdminRun sent = RunAdmin(send);
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err.toStdString();
    EXPECT_TRUE(sent.Out.contains(QStringLiteral("1 card ordered.")));
    // An ASSERT, because the next line reads the first message and may not do so when the list is
    // empty.
    ASSERT_EQ(server.Messages().size(), 1);
    EXPECT_EQ(server.Messages()[0][QStringLiteral("mail_from")].toString(), QStringLiteral("office@school.test"));
}

// With bAskEmailPassword on, the password is not kept in the database and has to come with each
// run. The test tries without it, then from standard input, then from a file, and finally checks
// that it was not stored along the way.
TEST(Admin, SendOrdersTakesAnUnstoredPasswordFromAFileOrStandardInputAndSaysHowWithoutIt)
{
    // Kept in a variable of its own because the runs below need the same password the server was
    // started with.
    const TMailServer::TOptions login{false};
    TMailServer server(login);
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    ExecuteOn(database,
              {QStringLiteral("UPDATE tblSettings SET iTransport = 1, sEmailServer = '127.0.0.1', iSMTPPort = "
                              "%1, bSMTPtls = 0, sEmailUsername = 'office', sEmailAddress = "
                              "'office@school.test'")
                   .arg(server.Port())});
    const QStringList config = {QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("--database"),
                                database};
    // This has to be set first. It is what makes the attempt to store a password, the next step,
    // wrong usage.
    ASSERT_EQ(RunAdmin(config + QStringList{QStringLiteral("bAskEmailPassword"), QStringLiteral("1")}).ExitCode, 0);
    const TAdminRun notStored =
        RunAdmin(config + QStringList{QStringLiteral("sEmailPassword"), QStringLiteral("-")}, "s3cret-pass\n");
    EXPECT_EQ(notStored.ExitCode, 2);
    EXPECT_TRUE(notStored.Err.contains(QStringLiteral("not stored while bAskEmailPassword is 1")))
        << notStored.Err.toStdString();

    // Both places marked %1 take the same number, so each queued record gets its own Field1 and
    // Field9.
    const auto queue = [&database](const QString& id) {
        ExecuteOn(database, {QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES "
                                            "('%1', 'Able', 'Ann', '%1', 1)")
                                 .arg(id)});
    };
    const QStringList send = {QStringLiteral("send-orders"), QStringLiteral("--database"), database};
    queue(QStringLiteral("1"));
    // With no password and nobody to ask, the command ends with 2 and names the option to use.
    // Record 1 remains queued and goes out with the next run.
    const TAdminRun without = RunAdmin(send);
    EXPECT_EQ(without.ExitCode, 2);
    EXPECT_TRUE(without.Err.contains(QStringLiteral("give it with --password-file FILE"))) << without.Err.toStdString();
    EXPECT_TRUE(server.Messages().isEmpty());

    // The line end after the password must not become part of it. Here it is LF; the file below
    // uses CR LF to cover that form too.
    const TAdminRun typed = RunAdmin(send + QStringList{QStringLiteral("--password-file"), QStringLiteral("-")},
                                     login.Password.toUtf8() + "\n");
    EXPECT_EQ(typed.ExitCode, 0) << typed.Err.toStdString();
    queue(QStringLiteral("2"));
    const QString file = folder.WriteFile(QStringLiteral("password"), login.Password.toUtf8() + "\r\n");
    const TAdminRun fromFile = RunAdmin(send + QStringList{QStringLiteral("--password-file"), file});
    EXPECT_EQ(fromFile.ExitCode, 0) << fromFile.Err.toStdString();
    // Each of the two successful runs had one record to send, so there are two messages.
    EXPECT_EQ(server.Messages().size(), 2);
    EXPECT_EQ(FirstRowOn(database, QStringLiteral("SELECT sEmailPassword FROM tblSettings")).value(0).toString(),
              QString());
}

// Imports the same kind of data twice, first with the mapping on the command line and then with a
// settings file from the wizard, and ends with a file that is not text. The second import updates
// a record the first one made.
TEST(Admin, ImportReadsAMappingOrTheWizardsSavedSettingsAndCountsTheRows)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    // Three rows follow the title line. The second has a comma inside quotes, which may not split
    // the surname. The third has no student number although Field1 is mapped, so it is refused: 2
    // inserted, 1 with errors.
    const QString people = folder.WriteFile(
        QStringLiteral("people.csv"), "ID,Surname,Given,Parent\nS1,Able,Ann,Y\nS2,\"Baker, Jr\",Bob,no\n,No,Key,\n");
    // Columns are counted from 0, so Field1=0 is the ID column. The small letter in field3 checks
    // that the name of a target is matched without regard to case.
    const TAdminRun mapped =
        RunAdmin({QStringLiteral("import"), people, QStringLiteral("--database"), database, QStringLiteral("--headers"),
                  QStringLiteral("--map"), QStringLiteral("Field1=0"), QStringLiteral("--map"),
                  QStringLiteral("Field2=1"), QStringLiteral("--map"), QStringLiteral("field3=2"),
                  QStringLiteral("--map"), QStringLiteral("ParentConsent=3")});
    // A refused row does not make the import fail. The exit code is 0, and the count and the error
    // file tell about the row.
    EXPECT_EQ(mapped.ExitCode, 0) << mapped.Err.toStdString();
    EXPECT_EQ(mapped.Out,
              QStringLiteral("2 new records were inserted.\n0 existing records were updated.\n1 records were "
                             "not imported because they contain errors.\n"));
    EXPECT_TRUE(mapped.Err.contains(QStringLiteral("ImportErrors.txt")));
    // The progress counts the rows read, the refused one too, and not the title line.
    EXPECT_TRUE(mapped.Err.contains(QStringLiteral("tollanby-admin: 100% (3 rows)\n"))) << mapped.Err.toStdString();

    // The wizard's own keys: Field11 is the parent consent there, Field13 custom field 3.
    const QString ini =
        folder.WriteFile(QStringLiteral("ImportWizard.ini"),
                         "[Main]\r\nFilename=C:\\Data\\students.csv\r\nDelimiter=59\r\nRemoveQuotes=1\r\n"
                         "IgnoreFirstLine=1\r\n[Fields]\r\nField1=0\r\nField2=1\r\nField3=2\r\n"
                         "Field4=-1\r\nField11=3\r\nField12=-1\r\nState=-1\r\nField13=4\r\n");
    const QString semicolons =
        folder.WriteFile(QStringLiteral("s.csv"), "ID;Surname;Given;Parent;C3\nS2;Baker;Bo;yes;third\n");
    const TAdminRun saved = RunAdmin({QStringLiteral("import"), semicolons, QStringLiteral("--database"), database,
                                      QStringLiteral("--settings"), ini});
    EXPECT_EQ(saved.ExitCode, 0) << saved.Err.toStdString();
    // S2 is already there from the first import, so its row counts as an update and not as a new
    // record.
    EXPECT_TRUE(saved.Out.startsWith(QStringLiteral("0 new records were inserted.\n1 existing records were updated.")));
    EXPECT_TRUE(saved.Err.contains(QStringLiteral("tollanby-admin: 100% (1 row)\n"))) << saved.Err.toStdString();
    // The given name changes from Bob to Bo and "yes" is stored as 1. The wizard's Field13 lands
    // in the column Field11, so the two sets of names must not be mixed up.
    EXPECT_EQ(
        FirstRowOn(database, QStringLiteral("SELECT Field3, ParentConsent, Field11 FROM Details WHERE Field1 = 'S2'")),
        QVariantList({"Bo", 1, "third"}));

    // The length is given because the data contains zero bytes. Without it the array would end at
    // the first of them, after 3 bytes.
    const QString binary =
        folder.WriteFile(QStringLiteral("photo.csv"), QByteArray("\xFF\xD8\xFF\x00JFIF\x00\x01", 10));
    const TAdminRun refused = RunAdmin({QStringLiteral("import"), binary, QStringLiteral("--database"), database,
                                        QStringLiteral("--map"), QStringLiteral("Field1=0")});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("it is not a text file")));
    EXPECT_TRUE(refused.Out.isEmpty());
}

// Synchronises from a small SIS database whose second row has a blank student number. The first
// full run has to stop there, and the second, told to continue, has to get past it.
TEST(Admin, SisSyncRunsWithoutTheDialogAndStopsAtAFailingRowUnlessToldToGoOn)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    const QString sis = folder.FilePath(QStringLiteral("sis.sqlite"));
    // SISTables() comes first in the list because the inserts need its tables. A student number of
    // one space must be treated like an empty one.
    ExecuteOn(
        sis,
        SISTables() +
            QStringList{
                QStringLiteral(
                    "INSERT INTO fStudent VALUES (1, 'Able', 'Ann', '', '', '25/01/2005', 'S1', '', 'C', 1, 1, '')"),
                QStringLiteral(
                    "INSERT INTO fStudent VALUES (2, 'Blank', 'Bo', '', '', '26/01/2005', ' ', '', 'C', 1, 1, '')"),
                QStringLiteral(
                    "INSERT INTO fStudent VALUES (3, 'Cole', 'Cy', '', '', '27/01/2005', 'S3', '', 'E', 1, 1, '')"),
                QStringLiteral("INSERT INTO fstudentudi VALUES (1, -1, -1), (2, -1, -1), (3, 0, -1)")});
    UseSISDataSource(folder, sis);
    const QStringList sync = {QStringLiteral("sis-sync"), QStringLiteral("--database"), database};

    // The terms must be accepted on the command line. Without that option the command exits with
    // 2, and the later count of one record shows that it stored nothing.
    EXPECT_EQ(RunAdmin(sync).ExitCode, 2);
    const TAdminRun stopped = RunAdmin(sync + QStringList{QStringLiteral("--accept-terms")});
    EXPECT_EQ(stopped.ExitCode, 1);
    EXPECT_TRUE(
        stopped.Out.startsWith(QStringLiteral("Collecting data from Tollanby\nConnecting to the SIS database\n")));
    EXPECT_TRUE(stopped.Err.contains(QStringLiteral("The SIS row has no student number.")))
        << stopped.Err.toStdString();
    // Able, the row before the bad one, stays stored although the run failed. What was done before
    // the stop is not undone.
    EXPECT_EQ(FirstRowOn(database, QStringLiteral("SELECT count(*) FROM Details")).value(0).toInt(), 1);

    // Able is already there and remains the same, the blank row is passed over and Cole is new.
    // That gives 1 inserted, 0 updated and 1 unchanged, and the exit code is 0 in spite of the row
    // left out.
    const TAdminRun through =
        RunAdmin(sync + QStringList{QStringLiteral("--accept-terms"), QStringLiteral("--continue-on-error")});
    EXPECT_EQ(through.ExitCode, 0) << through.Err.toStdString();
    EXPECT_TRUE(through.Err.contains(QStringLiteral("Update complete! 1 new records were inserted, 0 records were "
                                                    "updated and 1 records remained the same.")));
}

// Covers config get, set and show: values that are accepted and how they are shown afterwards, the
// password, values and commands that are refused, and barcode settings whose limits depend on each
// other.
TEST(Admin, ConfigGetsAndSetsSettingsByTheEditorsRulesAndNeverShowsAPassword)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    // Adds the command name in front and the database behind, so the cases hold just the action,
    // the name and the value. The input is needed for values read from standard input with "-".
    const auto config = [&database](const QStringList& arguments, const QByteArray& input = QByteArray()) {
        return RunAdmin(QStringList{QStringLiteral("config")} + arguments +
                            QStringList{QStringLiteral("--database"), database},
                        input);
    };
    // Each case is the setting, the value given and the value read back. Some are brought into a
    // standard form: "yes" becomes 1, field10 takes the column's own spelling, and a folder gets
    // its closing slash.
    for (const auto& [name, value, shown] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"sOrganization", "Hillside, Upper School", "Hillside, Upper School"},
             {"iBarcodeLastNumber", "4711", "4711"},
             {"bPhotoRequired", "yes", "1"},
             {"sBarcodeField", "field10", "Field10"},
             {"sPhotoDir", "/srv/photos", "/srv/photos/"}}) {
        EXPECT_EQ(config({"set", name, value}).ExitCode, 0) << name;
        EXPECT_EQ(config({"get", name}).Out, QLatin1String(shown) + QLatin1Char('\n')) << name;
    }

    EXPECT_EQ(config({"set", "sEmailPassword", "-"}, "s3cret pass\n").ExitCode, 0);
    const QString stored =
        FirstRowOn(database, QStringLiteral("SELECT sEmailPassword FROM tblSettings")).value(0).toString();
    EXPECT_NE(stored, QStringLiteral("s3cret pass"));
    // decrypt-string can read the stored password, so config enciphers with the same pass phrase.
    // The line end typed after the password is not stored with it.
    EXPECT_EQ(RunAdmin({QStringLiteral("decrypt-string"), stored}).Out, QStringLiteral("s3cret pass\n"));
    // Asking for the password by name is refused, while show lists the setting with a fixed text
    // in place of the value.
    EXPECT_EQ(config({"get", "sEmailPassword"}).ExitCode, 1);
    EXPECT_TRUE(config({"show"}).Out.contains(QStringLiteral("sEmailPassword=(not shown)\n")));
    EXPECT_FALSE(config({"show"}).Out.contains(QStringLiteral("s3cret")));

    // A value or setting name that is refused gives 1, a wrongly formed command gives 2. A
    // password typed as an argument belongs to the second kind, since it has to come through
    // standard input.
    for (const auto& [arguments, exitCode, message] : std::vector<std::tuple<QStringList, int, const char*>>{
             {{"set", "iSMTPPort", "25x"}, 1, "iSMTPPort takes a whole number"},
             // A negative number is a value for the setting's own check, not an option.
             {{"set", "iSMTPPort", "-1"}, 1, "iSMTPPort takes a whole number from 0 to 65535, not -1"},
             // Settings that could only make bad barcodes: past the column's range is refused, never wrapped.
             {{"set", "iBarcodeIncrement", "0"}, 1, "iBarcodeIncrement takes a whole number from 1 to 2147483647"},
             {{"set", "iBarcodeLength", "1000000"}, 1, "iBarcodeLength takes a whole number from 0 to 50, not 1000000"},
             {{"set", "iBarcodeLastNumber", "2147483648"}, 1, "not 2147483648"},
             {{"set", "sNoSuch", "1"}, 1, "There is no setting \"sNoSuch\". The settings are: sSchoolCode"},
             {{"set", "sPhotoNamePrefix", "../up"}, 1, "may not contain a path separator"},
             {{"set", "sPhotoDir", " "}, 1, "sPhotoDir may not be empty"},
             {{"set", "sPrintedIDField", "Field10"}, 1, "sPrintedIDField takes one of Field1, Field9"},
             {{"set", "sEmailPassword", "plain"}, 2, "type the password on standard input"},
             {{"get"}, 2, "'get' takes a NAME"}}) {
        const TAdminRun run = config(arguments);
        EXPECT_EQ(run.ExitCode, exitCode) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains(QLatin1String(message))) << run.Err.toStdString();
    }
    // Both attempts to change the port were refused, so it still has the value it had before them.
    EXPECT_EQ(config({"get", "iSMTPPort"}).Out, QStringLiteral("0\n"));

    // Stored barcode settings that are wrong twice over are mended one at a time.
    ExecuteOn(database,
              {QStringLiteral("UPDATE tblSettings SET bBarcodeGenerate = 1, sBarcodeHeader = 'HHHHHHHHHHHHHHHHHHHH', "
                              "iBarcodeLength = 50, iBarcodeLastNumber = 2147483647")});
    // The counter must be accepted although the header and the length still do not fit together.
    // If each change demanded that all the settings be right, neither fault could be mended first.
    EXPECT_EQ(config({"set", "iBarcodeLastNumber", "5"}).ExitCode, 0);
    // 60 is over the limit of 50 on its own. 10 is accepted because the header's 20 characters and
    // 10 make 30. 40 would be allowed alone, but with the header it makes 60.
    EXPECT_EQ(config({"set", "iBarcodeLength", "60"}).ExitCode, 1);
    EXPECT_EQ(config({"set", "iBarcodeLength", "10"}).ExitCode, 0);
    EXPECT_EQ(config({"set", "iBarcodeLength", "40"}).ExitCode, 1) << "20 + 40 no longer fit the column";
}

// Kills compact-repair in the middle of its work, checks that the database can still be read, and
// then requires a second run to finish everything the first left undone.
TEST(Admin, CompactRepairKilledHalfWayLeavesNothingThatARerunDoesNotMend)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    // A quarter without a student number, every date of birth to be rewritten.
    ExecuteOn(database,
              {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                              "INSERT INTO Details (Field1, Field4) SELECT CASE WHEN i % 4 = 0 THEN '' ELSE "
                              "'S' || i END, '5/6/04' FROM n")});
    // Counts the records still in need of repair, with either an empty number or the date in its
    // short form. It must be 0 at the end.
    const QString changed = QStringLiteral("SELECT count(*) FROM Details WHERE Field1 = '' OR Field4 = '5/6/04'");
    QProcess run;
    // Started directly, since RunAdmin waits for the end of the run and could not stop it half
    // way.
    run.start(QStringLiteral(TOLLANBY_ADMIN),
              {QStringLiteral("compact-repair"), QStringLiteral("--database"), database});
    // Killed as a power cut would stop it, once a tenth of the records are repaired.
    QByteArray progress;
    QElapsedTimer waited;
    waited.start();
    // Ends when the 10% mark has been seen, when the tool has stopped by itself, or after 30
    // seconds. The output is collected in one buffer because the mark may arrive split over two
    // reads.
    while (!progress.contains("tollanby-admin: 10% (") && run.state() != QProcess::NotRunning &&
           waited.elapsed() < 30000) {
        run.waitForReadyRead(100);
        progress += run.readAllStandardError();
    }
    // The process gets no chance to tidy up or to finish a transaction, unlike with terminate().
    run.kill();
    ASSERT_TRUE(run.waitForFinished(5000));
    // Without the mark the run was not stopped where the test needs it, and the checks below would
    // prove nothing about an interruption.
    ASSERT_TRUE(progress.contains("tollanby-admin: 10% (")) << progress.toStdString();

    // SQLite answers with the single row "ok" when the file is sound. Opening it also makes SQLite
    // recover from any journal the killed process left behind.
    EXPECT_EQ(FirstRowOn(database, QStringLiteral("PRAGMA integrity_check")).value(0).toString(), QStringLiteral("ok"));
    const TAdminRun rerun = RunAdmin({QStringLiteral("compact-repair"), QStringLiteral("--database"), database});
    EXPECT_EQ(rerun.ExitCode, 0) << rerun.Err.toStdString();
    EXPECT_EQ(FirstRowOn(database, changed).value(0).toInt(), 0);
    // The 5000 records without a number are gone, and each of the 15000 others has its date of
    // 5/6/04 written out as 05/06/2004.
    EXPECT_EQ(FirstRowOn(database, QStringLiteral("SELECT count(*) FROM Details WHERE Field4 = '05/06/2004'"))
                  .value(0)
                  .toInt(),
              15000);
}

// Runs the same photo folder four times: as a dry run, for storing, again with the stored photos
// kept, and with replacing asked for. The wrong options come last.
TEST(Admin, ImportPhotosPrintsThePlanStoresWhatItCanAndNamesWhatItHeldBack)
{
    TTestFolder folder;
    const QString database = InitDatabase(folder);
    const QString photos = folder.FilePath(QStringLiteral("photos/"));
    // Photos are to be named after Field1. One number has leading zeros, so that 42.jpg has to
    // find the record 0042.
    ExecuteOn(database,
              {QStringLiteral("UPDATE tblSettings SET sPhotoDir = '%1', sPhotoNameField = 'Field1'").arg(photos),
               QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES ('0042', 'Able', 'Ann'), "
                              "('43', 'Baker', 'Bob')")});
    QImage picture(300, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString source = folder.FilePath(QStringLiteral("day/"));
    QDir().mkpath(source);
    // The capital letters in 43.JPG check that the file type is recognised in either case. No
    // record has the number 99, so that photo must be held back.
    for (const char* name : {"42.jpg", "43.JPG", "99.jpg"})
        ASSERT_TRUE(picture.save(source + QLatin1String(name), "JPEG"));
    // The picture is one plain colour, so there is no face to crop to.
    const QStringList command = {QStringLiteral("import-photos"), source, QStringLiteral("--no-face-crop"),
                                 QStringLiteral("--database"), database};

    // A dry run prints the plan and gives the same code 3 for the held back photo as the real run,
    // but stores no file.
    const TAdminRun dry = RunAdmin(command + QStringList{QStringLiteral("--dry-run")});
    EXPECT_EQ(dry.ExitCode, 3) << dry.Err.toStdString();
    EXPECT_TRUE(dry.Out.contains(QStringLiteral("New photo (2): Import"))) << dry.Out.toStdString();
    EXPECT_TRUE(dry.Out.contains(QStringLiteral("  42.jpg: Able, Ann (0042)")));
    EXPECT_TRUE(dry.Err.contains(QStringLiteral("held back: 99.jpg: nobody's photo name is \"99\"")))
        << dry.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(photos + QStringLiteral("0042.jpg")));

    const TAdminRun stored = RunAdmin(command);
    EXPECT_EQ(stored.ExitCode, 3);
    // The held back photo is not part of the total, which is why this says 2 of 2 and not 2 of 3.
    EXPECT_TRUE(stored.Out.contains(QStringLiteral("2 of 2 photos were stored."))) << stored.Out.toStdString();
    // The file is named after the record, 0042, and not after the source, 42. The picture keeps
    // its 3 to 4 shape when it is scaled down: 329 times 0.75 is 246.75, rounded to 247.
    EXPECT_EQ(QImage(photos + QStringLiteral("0042.jpg")).size(), QSize(247, 329));

    // Stored photos are kept unless replacing is asked for; the one held back is named each time.
    QFile::remove(source + QStringLiteral("99.jpg"));
    // With 99.jpg removed nothing is held back, so the code is 0. Keeping the photos already
    // stored is what happens without --replace and does not count as holding back.
    const TAdminRun kept = RunAdmin(command);
    EXPECT_EQ(kept.ExitCode, 0) << kept.Err.toStdString();
    EXPECT_TRUE(kept.Out.contains(QStringLiteral("Replaces a stored photo (2): Keep the stored photo")));
    const TAdminRun replaced = RunAdmin(command + QStringList{QStringLiteral("--replace"), QStringLiteral("always")});
    EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err.toStdString();
    EXPECT_TRUE(replaced.Out.contains(QStringLiteral("To put one back")));

    // An unknown word for --replace, a pattern with a name the command does not know, and a
    // mapping file that does not exist are all wrong usage, so each must end with 2.
    for (const QStringList& wrong : {QStringList{QStringLiteral("--replace"), QStringLiteral("sometimes")},
                                     QStringList{QStringLiteral("--pattern"), QStringLiteral("{Name}")},
                                     QStringList{QStringLiteral("--mapping"), folder.FilePath(QStringLiteral("none"))}})
        EXPECT_EQ(RunAdmin(command + wrong).ExitCode, 2) << wrong.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(RunAdmin({QStringLiteral("import-photos"), folder.FilePath(QStringLiteral("nowhere"))}).ExitCode, 2);
}
