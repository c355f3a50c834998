/*
 * Checks how the data module opens, upgrades, refuses and queries a database, using real SQLite
 * files in a test folder. The fixture builds settings and a Tdm around a scripted prompt and a
 * fixed clock; a test records a path in settings and then calls OpenDatabase or ConnectDatabase.
 * OpenDatabase works on the recorded file, while ConnectDatabase goes on to ask for another when
 * that fails. Where a test needs a file in a special state, it prepares it over a separate named
 * connection, which is closed and removed afterwards. Answers must be queued on prompt before the
 * call that asks.
 */
#include "database/dmMain.h"

#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "database/cbSettings.h"
#include "maintenance/cbNewDatabase.h"
#include "LibError.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

class DatabaseTest : public ::testing::Test
{
protected:
    // Settings gets a callable for making a database, so the admin password and the hashing cost
    // are the test's own choice.
    DatabaseTest()
        : settings(
              folder.Path(), prompt,
              [](const QString& path) { CreateTollanbyDatabase(path, TestAdminPassword, TPasswordCost::Minimal); }),
          dm(settings, prompt, clock, kShortWait)
    {
    }

    static constexpr int kShortWait = 100;

    // A failed ASSERT returns from this helper only; the calling test runs on with its failure
    // recorded.
    void OpenFreshDatabase()
    {
        settings.SetDatabaseFile(folder.CreateDatabase());
        ASSERT_TRUE(dm.OpenDatabase());
    }

    // Gives the first column of the first row. Without rows the result is an invalid QVariant,
    // whose toInt() is 0; a count(*) query is not affected, as it returns a row even for an empty
    // table.
    QVariant Scalar(const QString& statement)
    {
        auto query = dm.CreateQuery(statement, true);
        return query->IsEmpty() ? QVariant() : query->Value(query->FieldNames().first());
    }

    // A database as an older version left it: Details without Field11, tblSettings without the later columns.
    QString CreateOlderDatabase(const QString& name)
    {
        const QString path = folder.FilePath(name);
        {
            // The connection has its own name so it does not replace another one. The inner block
            // ends the lifetime of db and query before removeDatabase, because Qt warns and leaves
            // queries unusable if a connection is removed while still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // The user tables and tblSettings are needed as well: a file holding Details alone is
            // refused as no Tollanby database. The two rows let a test see that an upgrade keeps
            // its data.
            for (const char* statement :
                 {"CREATE TABLE Details (RecordNo INTEGER PRIMARY KEY AUTOINCREMENT, Field1 Varchar(50), "
                  "Field2 Varchar(50), Queued INTEGER NOT NULL DEFAULT 0)",
                  "INSERT INTO Details (Field1, Field2) VALUES ('1001', 'Able')",
                  "INSERT INTO Details (Field1, Field2) VALUES ('1002', 'Baker')",
                  "CREATE TABLE tblSettings (SettingsID INTEGER PRIMARY KEY, sBrand TEXT)",
                  "CREATE TABLE tblUser (UserID INTEGER PRIMARY KEY, Login TEXT)",
                  "CREATE TABLE tblUserType (UserTypeID INTEGER PRIMARY KEY, Name TEXT)"})
                EXPECT_TRUE(query.exec(QString::fromLatin1(statement)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        return path;
    }

    // Members are built in the order declared here, not in that of the initializer list: settings
    // uses folder and prompt, and dm uses settings, prompt and clock. Destruction runs the other
    // way round, so dm goes first and the folder last.
    TTestFolder folder;
    TScriptedPrompt prompt;
    // A time in whole seconds, so it can be compared for equality with one read back from the
    // database.
    TFakeClock clock{QDateTime(QDate(2026, 12, 14), QTime(8, 15, 0))};
    TcbSettings settings;
    Tdm dm;
};

// Makes a file or folder immutable while it lives (chattr +i), which even root cannot write to: a read-only database
// for a test run as root.
class TImmutable
{
public:
    explicit TImmutable(const QString& path) : FPath(path)
    {
        // Waits for chattr to end and checks its exit code. Setting the flag needs the right to do
        // so and a file system that supports it; otherwise the failure is recorded here and the
        // test continues.
        EXPECT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), FPath}), 0) << "chattr failed";
    }
    // The flag has to go before the test folder is deleted, since an immutable file or folder
    // cannot be removed.
    ~TImmutable() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), FPath}); }

private:
    QString FPath;
};

} // namespace

TEST_F(DatabaseTest, ConnectsToTheRecordedDatabaseWithoutQuestions)
{
    settings.SetDatabaseFile(folder.CreateDatabase());
    ASSERT_TRUE(dm.ConnectDatabase());
    EXPECT_TRUE(dm.dbcMain().isOpen());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM tblUserType")).toInt(), 2);
}

TEST_F(DatabaseTest, OlderDatabaseGainsField11AndKeepsItsRows)
{
    settings.SetDatabaseFile(CreateOlderDatabase(QStringLiteral("older.db")));
    ASSERT_TRUE(dm.OpenDatabase());
    auto query = dm.CreateQuery(QStringLiteral("select * from details order by field1"), true);
    // Only Details is behind in a way that opening mends; the later columns of tblSettings are
    // left to AddDBField.
    EXPECT_TRUE(query->HasField(QStringLiteral("Field11")));
    ASSERT_EQ(query->RecordCount(), 2);
    EXPECT_EQ(query->Value(QStringLiteral("field2")).toString(), QStringLiteral("Able"));

    // A second start finds the column and changes nothing.
    dm.CloseDatabase();
    ASSERT_TRUE(dm.OpenDatabase());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM details")).toInt(), 2);
}

// Walks the whole detour of ConnectDatabase: the recorded file fails, the error is confirmed, the
// dialog supplies a good file, and that path replaces the recorded one. The first file must stay
// the same byte for byte, line ends included.
TEST_F(DatabaseTest, AFileThatIsNotATollanbyDatabaseIsRefusedUntouchedAndAnotherIsAskedFor)
{
    const QByteArray notADatabase("Name,Surname\r\n1001,Able\r\n");
    const QString text = folder.WriteFile(QStringLiteral("students.csv"), notADatabase);
    const QString good = folder.CreateDatabase();
    settings.SetDatabaseFile(text);
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerOpenFile(good);

    ASSERT_TRUE(dm.ConnectDatabase());
    EXPECT_EQ(settings.DatabaseFile(), good);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("students.csv")), notADatabase);
    ASSERT_FALSE(prompt.Records().empty());
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Error);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("An error occurred connecting to the database (")));
}

TEST_F(DatabaseTest, AnSqliteFileWithoutTheTablesIsNoTollanbyDatabase)
{
    QString path = folder.FilePath(QStringLiteral("other.sqlite"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        // The file is valid SQLite and even has a Details table, so a readable file with one
        // familiar name is not enough.
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Details (x)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    settings.SetDatabaseFile(path);
    prompt.AnswerMessage(TAnswer::Ok);
    // No file is queued for a dialog, as OpenDatabase reports the failure and returns. The
    // connection must be closed again after the refusal.
    EXPECT_FALSE(dm.OpenDatabase());
    EXPECT_TRUE(prompt.Records()[0].Text.contains(QStringLiteral("is not a Tollanby database")));
    EXPECT_FALSE(dm.dbcMain().isOpen());
}

TEST_F(DatabaseTest, CancellingTheDialogAfterAFailedConnectionGivesUp)
{
    settings.SetDatabaseFile(folder.WriteFile(QStringLiteral("broken.db"), "not a database"));
    prompt.AnswerMessage(TAnswer::Ok);
    // An empty path stands for a cancelled dialog.
    prompt.AnswerOpenFile(QString());
    EXPECT_FALSE(dm.ConnectDatabase());
}

// AddDBField has three outcomes: true when the column was added, false for a name it does not
// handle, such as bAutoLogin, and an exception when the column already exists.
TEST_F(DatabaseTest, AddDBFieldAddsOnlyTheLaterConfigurationColumns)
{
    settings.SetDatabaseFile(CreateOlderDatabase(QStringLiteral("older.db")));
    ASSERT_TRUE(dm.OpenDatabase());

    EXPECT_TRUE(dm.AddDBField(QStringLiteral("bLoginEnabled")));
    EXPECT_TRUE(dm.AddDBField(QStringLiteral("iSMTPPort")));
    // Written in lower case on purpose: the name is matched without regard to case.
    EXPECT_TRUE(dm.AddDBField(QStringLiteral("scustom3caption")));
    EXPECT_FALSE(dm.AddDBField(QStringLiteral("bAutoLogin")));

    const QSqlRecord columns = dm.dbcMain().record(QStringLiteral("tblSettings"));
    EXPECT_TRUE(columns.contains(QStringLiteral("bLoginEnabled")));
    EXPECT_TRUE(columns.contains(QStringLiteral("iSMTPPort")));
    EXPECT_TRUE(columns.contains(QStringLiteral("scustom3caption")));
    EXPECT_FALSE(columns.contains(QStringLiteral("bAutoLogin")));
    // Adding a column twice is an error the caller sees.
    EXPECT_THROW(dm.AddDBField(QStringLiteral("bLoginEnabled")), ETollanbyError);
}

TEST_F(DatabaseTest, FreeQueryClosesAndClearsAndIgnoresAnEmptyVariable)
{
    OpenFreshDatabase();
    // FreeQuery takes the pointer by reference and leaves it null, so a variable that never held a
    // query can be passed too.
    std::unique_ptr<TcbQuery> empty;
    Tdm::FreeQuery(empty);
    EXPECT_EQ(empty, nullptr);

    auto query = dm.CreateQuery(QStringLiteral("SELECT * FROM tblUser"), true);
    EXPECT_TRUE(query->Active());
    Tdm::FreeQuery(query);
    EXPECT_EQ(query, nullptr);

    auto unopened = dm.CreateQuery(QStringLiteral("SELECT * FROM tblUser"), false);
    EXPECT_FALSE(unopened->Active());
}

// Some of these statements are not plain SQLite: it has no Now() function and rejects DELETE *, so
// the data module has to provide for both. Anyone changing how statements are passed on must keep
// these forms working.
TEST_F(DatabaseTest, TheSqlTheProgramReliesOnWorks)
{
    OpenFreshDatabase();
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Queued) VALUES (?, ?, ?)"),
                  {QStringLiteral("1001"), QStringLiteral("O'Brien"), true});
    // Queued is left out, so this row relies on the column's default of 0, while the first row
    // binds a boolean true that must count as <> 0.
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2) VALUES ('1002', 'GAMMA')"));

    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM details WHERE queued <> 0")).toInt(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM details WHERE Queued = 0")).toInt(), 1);
    // SQLite compares text with = by exact case unless a column or expression says otherwise, so
    // this holds only if the database ignores case for Field2. LIKE ignores case for ASCII letters
    // by default.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT field1 FROM details WHERE field2 = 'gamma'")).toString(),
              QStringLiteral("1002"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT field1 FROM details WHERE field2 LIKE 'gam%'")).toString(),
              QStringLiteral("1002"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT field1 FROM details WHERE field2 = 'o''brien'")).toString(),
              QStringLiteral("1001"));

    // Now() must take its time from the clock given to dm, or the next comparison would fail. The
    // bound ADMIN also has to match the stored admin.
    dm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET LastLogin = Now() WHERE Login = ?"), {QStringLiteral("ADMIN")});
    EXPECT_EQ(Scalar(QStringLiteral("SELECT LastLogin FROM tblUser WHERE Login = 'admin'")).toDateTime(), clock.Now());

    dm.ExecuteSQL(QStringLiteral("DELETE * FROM Details"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM details")).toInt(), 0);
}

TEST_F(DatabaseTest, AFailedStatementReachesTheCaller)
{
    OpenFreshDatabase();
    EXPECT_THROW(dm.ExecuteSQL(QStringLiteral("UPDATE NoSuchTable SET x = 1")), ETollanbyError);
    auto query = dm.CreateQuery(QStringLiteral("SELECT * FROM details"), false);
    // The query was created unopened; the faulty statement arrives only with OpenQuery, which
    // throws rather than leaving an empty result.
    EXPECT_THROW(dm.OpenQuery(*query, QStringLiteral("SELECT nothing FROM nowhere")), ETollanbyError);
}

TEST(NewDatabase, HasTheUserTypesAndDefaultUsersAndRefusesAnExistingFile)
{
    TTestFolder folder;
    const QString path = folder.CreateDatabase();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT Login, UserTypeID, Passwd FROM tblUser ORDER BY UserID")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("admin"));
        EXPECT_EQ(query.value(1).toInt(), 1);
        // The prefix marks an encoded Argon2id hash, so the column holds no readable password.
        EXPECT_TRUE(query.value(2).toString().startsWith(QStringLiteral("$argon2id$")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("user"));
        EXPECT_EQ(query.value(1).toInt(), 2);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT Name FROM tblUserType ORDER BY UserTypeID")));
        QStringList types;
        while (query.next())
            types << query.value(0).toString();
        EXPECT_EQ(types, QStringList({QStringLiteral("Administrator"), QStringLiteral("User")}));
        // Ties the column list to the table: a column added to ConfigColumns but absent from a new
        // database is named here.
        for (const TConfigColumn& column : ConfigColumns())
            EXPECT_TRUE(db.record(QStringLiteral("tblSettings")).contains(QLatin1String(column.Name))) << column.Name;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // Read before the second attempt, to show that the refusal comes before anything in the
    // existing file is changed.
    const QByteArray before = folder.ReadFile(QStringLiteral("Tollanby.db"));
    EXPECT_THROW(CreateTollanbyDatabase(path, QString(), TPasswordCost::Minimal), ETollanbyError);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Tollanby.db")), before);
}

TEST_F(DatabaseTest, ALockedDatabaseSaysSoAndOffersToTryAgain)
{
    const QString path = folder.CreateDatabase();
    settings.SetDatabaseFile(path);
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path);
        ASSERT_TRUE(locker.open());
        // An exclusive transaction on a second connection keeps other connections from using the
        // file until the ROLLBACK.
        ASSERT_TRUE(QSqlQuery(locker).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Yes leads to a second attempt, which fails and asks again; No ends it. That is why
        // exactly two messages are expected.
        prompt.AnswerMessage(TAnswer::Yes);
        prompt.AnswerMessage(TAnswer::No);
        EXPECT_FALSE(dm.OpenDatabase());
        ASSERT_EQ(prompt.Records().size(), 2u);
        EXPECT_EQ(prompt.Records()[0].Text,
                  QStringLiteral("The database \"%1\" is locked by another program, so it cannot be opened now.\rTry "
                                 "again?")
                      .arg(path));
        EXPECT_EQ(prompt.Records()[0].Buttons, TButtons::YesNo);
        QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    // The same dm opens the file once the lock is gone, so the failed attempts left nothing in the
    // way.
    EXPECT_TRUE(dm.OpenDatabase());
}

TEST_F(DatabaseTest, AReadOnlyDatabaseFileOrFolderIsToldInWordsAndLeftUnchanged)
{
    // The database sits in a subfolder so that the folder can be made immutable without touching
    // the rest of the test folder.
    const QString path = folder.CreateDatabase(QStringLiteral("school/Tollanby.db"));
    const QByteArray before = folder.ReadFile(QStringLiteral("school/Tollanby.db"));
    settings.SetDatabaseFile(path);
    // In the second round the file itself stays writable, but nothing can be created beside it,
    // such as the journal SQLite needs for writing.
    for (const QString& locked : {path, folder.FilePath(QStringLiteral("school"))}) {
        const TImmutable readOnly(locked);
        prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_FALSE(dm.OpenDatabase());
        const QString text = prompt.Records().back().Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("The database \"%1\" cannot be used.\r").arg(path)))
            << text.toStdString();
        // The two cases can fail at different points, so either wording is accepted.
        EXPECT_TRUE(text.contains(QStringLiteral("read-only")) || text.contains(QStringLiteral("could not be written")))
            << text.toStdString();
    }
    EXPECT_EQ(folder.ReadFile(QStringLiteral("school/Tollanby.db")), before);
    // Both flags were cleared as readOnly left the loop body, so the file can be opened normally.
    EXPECT_TRUE(dm.OpenDatabase());
}
