// A record database on a PostgreSQL server: the address, the login and what a server database cannot do. Runs only
// against the test run's own server.
#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "database/cbEngine.h"
#include "database/cbSettings.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "maintenance/cbMaintenance.h"
#include "maintenance/cbNewDatabase.h"
#include "LibError.h"
#include "LibPassword.h"

#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Another workstation, with its own questions and settings, on the database the address names.
struct TWorkstation
{
    TWorkstation(const QString& dataFolder, const QString& address, const TFakeClock& clock)
        : Settings(dataFolder, Prompt, nullptr), Dm(Settings, Prompt, clock)
    {
        Settings.SetDatabaseFile(address);
    }

    TScriptedPrompt Prompt;
    TcbSettings Settings;
    Tdm Dm;
};

class ServerTest : public ::testing::Test
{
protected:
    ServerTest() : settings(folder.Path(), prompt, nullptr), dm(settings, prompt, clock) {}

    // The test's database, reached as the login given.
    QString AddressAs(const QString& login) const
    {
        return QString(address).replace(QStringLiteral("//tollanby@"), QStringLiteral("//%1@").arg(login));
    }

    // Lets a login of the server use the test's database: all of it, or only reading.
    void Grant(const QString& login, bool write)
    {
        const QString rights = write ? QStringLiteral("ALL") : QStringLiteral("SELECT");
        dm.ExecuteSQL(QStringLiteral("GRANT %1 ON ALL TABLES IN SCHEMA public TO %2").arg(rights, login));
        dm.ExecuteSQL(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(login));
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    TFakeClock clock;
    TcbSettings settings;
    Tdm dm;
    QString address = folder.CreateDatabase();
};

} // namespace

TEST(ServerAddress, IsReadWithItsPartsAndRefusedWithTheFormWhenUnusable)
{
    const TServerAddress full = ParseServerAddress(QStringLiteral("postgresql://clerk@db.school.example:5433/records"));
    EXPECT_EQ(
        std::tuple(full.User, full.Host, full.Port, full.Database),
        std::tuple(QStringLiteral("clerk"), QStringLiteral("db.school.example"), 5433, QStringLiteral("records")));
    const TServerAddress socket = ParseServerAddress(QStringLiteral("postgres:///records?host=/run/postgresql"));
    EXPECT_EQ(std::tuple(socket.User, socket.Host, socket.Port, socket.Database),
              std::tuple(QString(), QStringLiteral("/run/postgresql"), -1, QStringLiteral("records")));
    EXPECT_EQ(ParseServerAddress(QStringLiteral("postgresql://h/d?sslmode=verify-full")).SslMode,
              QStringLiteral("verify-full"));
    EXPECT_TRUE(IsServerAddress(QStringLiteral("PostgreSQL://h/d")));
    EXPECT_FALSE(IsServerAddress(QStringLiteral("/home/office/postgresql/Tollanby.db")));

    for (const char* refused : {"postgresql://clerk:secret@host/records", "postgresql://host/", "postgresql://host",
                                "postgresql://host/records?sslmode=bogus", "postgresql://host/records?password=x",
                                "postgresql://host/a/b", "postgresql://clerk@localhost/records?host=/run/postgresql"}) {
        try {
            ParseServerAddress(QLatin1String(refused));
            ADD_FAILURE() << refused << " was accepted";
        } catch (const ETollanbyError& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("password")) ||
                        error.Message().contains(QStringLiteral("postgresql://user@host:port/database")))
                << error.Message().toStdString();
            EXPECT_FALSE(error.Message().contains(QStringLiteral("secret")));
            EXPECT_FALSE(error.Message().contains(QStringLiteral("\"host\" is not an option")));
        }
    }
}

TEST(ServerAddress, AServerElsewhereIsReachedEncryptedUnlessTheAddressOrPgsslmodeSaysOtherwise)
{
    struct TCase
    {
        const char* Address;
        const char* Environment;
        const char* Mode;
        // $PGHOST, which libpq uses when the address names no host.
        const char* EnvironmentHost = "";
    };
    for (const TCase& c : std::vector<TCase>{
             {"postgresql://clerk@db.school.example/records", "", "require"},
             {"postgresql://clerk@10.1.2.3:5433/records", "", "require"},
             {"postgresql://clerk@[fe80::1]/records", "", "require"},
             {"postgresql://clerk@db.school.example/records?sslmode=verify-full", "", "verify-full"},
             {"postgresql://clerk@db.school.example/records?sslmode=disable", "", "disable"},
             {"postgresql://clerk@db.school.example/records?sslmode=prefer", "require", "prefer"},
             // libpq reads $PGSSLMODE itself when the connection names no mode.
             {"postgresql://clerk@db.school.example/records", "disable", ""},
             {"postgresql://clerk@localhost/records", "", ""},
             {"postgresql://clerk@LocalHost/records", "", ""},
             {"postgresql://clerk@127.0.0.1/records", "", ""},
             {"postgresql://clerk@127.4.5.6/records", "", ""},
             {"postgresql://clerk@[::1]:5432/records", "", ""},
             {"postgresql://clerk@/records?host=/run/postgresql", "", ""},
             {"postgresql:///records", "", ""},
             {"postgresql://clerk@localhost/records?sslmode=require", "", "require"},
             {"postgresql://clerk@/records", "", "require", "db.school.example"},
             {"postgresql://clerk@/records", "", "", "/run/postgresql"},
             {"postgresql://clerk@/records?host=/run/postgresql,db.school.example", "", "require"},
         }) {
        EXPECT_EQ(EffectiveSslMode(ParseServerAddress(QLatin1String(c.Address)), QLatin1String(c.Environment),
                                   QLatin1String(c.EnvironmentHost)),
                  QLatin1String(c.Mode))
            << c.Address << " with PGSSLMODE=" << c.Environment << " PGHOST=" << c.EnvironmentHost;
    }
}

TEST_F(ServerTest, AServerWithoutTlsIsRefusedWhenTheAddressAsksForItNamingBothWaysOut)
{
    const QString tcp = OverTcp(address);
    settings.SetDatabaseFile(tcp + QStringLiteral("?sslmode=require"));
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(dm.OpenDatabase());
    const QString told = prompt.Texts().value(0);
    EXPECT_TRUE(told.contains(QStringLiteral("does not offer encrypted connections (TLS)"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("set up TLS on the server")));
    EXPECT_TRUE(told.contains(QStringLiteral("?sslmode=prefer or ?sslmode=disable")));

    // Loopback is this machine: no TLS is asked for, and the connection says it is not encrypted. The socket's is not
    // a network connection at all.
    for (const auto& [location, unencrypted] : std::vector<std::pair<QString, bool>>{
             {tcp, true}, {tcp + QStringLiteral("?sslmode=prefer"), true}, {address, false}}) {
        settings.SetDatabaseFile(location);
        ASSERT_TRUE(dm.OpenDatabase()) << location.toStdString();
        EXPECT_EQ(dm.UnencryptedServerConnection(), unencrypted) << location.toStdString();
    }
}

TEST_F(ServerTest, ThePasswordIsAskedOnceKeptForReconnectingAndAskedAgainWhenWrong)
{
    settings.SetDatabaseFile(address);
    ASSERT_TRUE(dm.OpenDatabase());
    Grant(QStringLiteral("clerk"), true);

    TWorkstation office(folder.Path(), AddressAs(QStringLiteral("clerk")), clock);
    TScriptedPrompt& clerkPrompt = office.Prompt;
    Tdm& clerk = office.Dm;
    clerkPrompt.AnswerInput(QStringLiteral("wrong"));
    clerkPrompt.AnswerInput(QStringLiteral("clerk-test-password"));
    ASSERT_TRUE(clerk.OpenDatabase());
    ASSERT_EQ(clerkPrompt.Records().size(), 2u);
    EXPECT_TRUE(clerkPrompt.Records()[0].Masked);
    EXPECT_EQ(clerkPrompt.Records()[0].Text, QStringLiteral("The database server asks for the password of clerk."));
    EXPECT_EQ(clerkPrompt.Records()[1].Text,
              QStringLiteral("The database server did not accept the password of clerk."));
    clerk.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1) VALUES ('1')"));

    // Reconnecting asks nothing; the password is in no file.
    clerk.CloseDatabase();
    ASSERT_TRUE(clerk.OpenDatabase());
    EXPECT_EQ(clerkPrompt.Records().size(), 2u);
    EXPECT_FALSE(folder.ReadFile(QStringLiteral("Settings.ini")).contains("clerk-test-password"));
    // A login that does not own the tables does not try to add to them at each start.
    EXPECT_FALSE(folder.ReadFile(QStringLiteral("tollanby.log")).contains("must be owner"));

    // Cancelling the question gives up with the reason.
    TScriptedPrompt cancelling;
    Tdm another(office.Settings, cancelling, clock);
    cancelling.AnswerInput(std::nullopt);
    cancelling.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(another.OpenDatabase());
    EXPECT_TRUE(cancelling.Texts().value(1).contains(QStringLiteral("no password was given for clerk")));
}

TEST_F(ServerTest, ALoginThatMayOnlyReadIsToldSoAtOnce)
{
    settings.SetDatabaseFile(address);
    ASSERT_TRUE(dm.OpenDatabase());
    Grant(QStringLiteral("reader"), false);
    TWorkstation reader(folder.Path(), AddressAs(QStringLiteral("reader")), clock);
    reader.Prompt.AnswerInput(QStringLiteral("reader-test-password"));
    reader.Prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(reader.Dm.OpenDatabase());
    EXPECT_TRUE(reader.Prompt.Texts().value(1).contains(QStringLiteral("This login may only read the records")))
        << reader.Prompt.Texts().value(1).toStdString();
}

TEST_F(ServerTest, AServerDatabaseThatCannotBeUsedAtTheStartIsOfferedAgainByItsAddress)
{
    settings.SetDatabaseFile(address);
    ASSERT_TRUE(dm.OpenDatabase());
    Grant(QStringLiteral("reader"), false);
    Grant(QStringLiteral("clerk"), true);
    TWorkstation office(folder.Path(), AddressAs(QStringLiteral("reader")), clock);
    office.Prompt.AnswerInput(QStringLiteral("reader-test-password"));
    office.Prompt.AnswerMessage(TAnswer::Ok);
    // A slip in the corrected address is told, and the question comes again.
    office.Prompt.AnswerInput(QStringLiteral("postgresql://clerk:pw@/x"));
    office.Prompt.AnswerMessage(TAnswer::Ok);
    office.Prompt.AnswerInput(AddressAs(QStringLiteral("clerk")));
    office.Prompt.AnswerInput(QStringLiteral("clerk-test-password"));
    ASSERT_TRUE(office.Dm.ConnectDatabase());
    EXPECT_EQ(office.Prompt.Records()[2].DefaultValue, AddressAs(QStringLiteral("reader")));
    EXPECT_TRUE(office.Prompt.Records()[3].Text.contains(QStringLiteral("must not hold the password")));
    EXPECT_EQ(office.Settings.DatabaseFile(), AddressAs(QStringLiteral("clerk")));
}

TEST_F(ServerTest, AnEmptyDatabaseOrAnUnreachableServerIsToldInWords)
{
    settings.SetDatabaseFile(address);
    ASSERT_TRUE(dm.OpenDatabase());
    dm.ExecuteSQL(QStringLiteral("DROP TABLE tblUser"));
    dm.CloseDatabase();
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(dm.OpenDatabase());
    EXPECT_TRUE(prompt.Texts().value(0).contains(QStringLiteral("is not a Tollanby database")))
        << prompt.Texts().value(0).toStdString();

    settings.SetDatabaseFile(QStringLiteral("postgresql://tollanby@/records?host=") +
                             folder.FilePath(QStringLiteral("nowhere")));
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(dm.OpenDatabase());
    EXPECT_TRUE(prompt.Texts().value(1).startsWith(QStringLiteral("An error occurred connecting to the database (the "
                                                                  "server cannot be reached at that address")))
        << prompt.Texts().value(1).toStdString();
}

TEST_F(ServerTest, ALostConnectionFailsTheWorkInHandInWordsAndTheNextReconnects)
{
    settings.SetDatabaseFile(address);
    ASSERT_TRUE(dm.OpenDatabase());
    const auto cutOff = [this] { EndServerSession(dm.dbcMain()); };
    const auto insert = [this](const char* id) {
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1) VALUES (?)"), {QLatin1String(id)});
    };
    cutOff();
    try {
        insert("1");
        ADD_FAILURE() << "a statement on a lost connection succeeded";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Kind(), EDatabaseError::TKind::CannotOpen);
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("The connection to the database server was lost")))
            << error.Message().toStdString();
    }
    insert("2");

    // What was prepared before the loss is prepared again on the new session.
    TcbStatements statements(dm.dbcMain());
    const QString add = QStringLiteral("INSERT INTO Details (Field1) VALUES (?)");
    statements.Run(add, {QStringLiteral("6")});
    cutOff();
    EXPECT_THROW(statements.Run(add, {QStringLiteral("7")}), EDatabaseError);
    statements.Run(add, {QStringLiteral("8")});

    // A transaction is not carried on in a new session: the rest of it fails too, and none of it is stored.
    {
        TcbTransaction transaction(dm.dbcMain());
        insert("3");
        cutOff();
        EXPECT_THROW(insert("4"), EDatabaseError);
        EXPECT_THROW(insert("5"), EDatabaseError);
    }
    auto stored = dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details ORDER BY Field1"), true);
    QStringList ids;
    for (int row = 0; row < stored->RecordCount(); ++row)
        ids << stored->ValueAt(row, QStringLiteral("Field1")).toString();
    EXPECT_EQ(ids, QStringList({"2", "6", "8"}));
}

TEST_F(ServerTest, TheTablesAreMadeOnceAndWorkOnTheServerHasNoFolderOfItsOwn)
{
    settings.SetDatabaseFile(address);
    EXPECT_EQ(settings.DatabaseDir(), folder.Path());
    ASSERT_TRUE(dm.OpenDatabase());
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1) VALUES ('1')"));
    EXPECT_THROW(CreateTollanbyDatabase(address, QString(), TPasswordCost::Minimal), ETollanbyError);
    auto count = dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM Details"), true);
    EXPECT_EQ(count->Value(QStringLiteral("n")).toInt(), 1);

    // Wider than the declared Varchar(10): the server's text columns are unbounded, as SQLite never enforced widths.
    dm.ExecuteSQL(QStringLiteral("UPDATE Details SET State = ?"), {QString(200, QLatin1Char('x'))});

    EXPECT_THROW(MoveDatabase(dm, settings, folder.Path(), true), ETollanbyError);
    TcbNoProgress progress;
    const TRepairResult repaired = CompactAndRepair(dm, clock, progress);
    EXPECT_TRUE(repaired.CompactionFailure.isEmpty()) << repaired.CompactionFailure.toStdString();
    EXPECT_EQ(repaired.Integrity, QStringLiteral("ok"));

    // A login that does not own the tables is told so, not that they were compacted.
    Grant(QStringLiteral("clerk"), true);
    TWorkstation clerk(folder.Path(), AddressAs(QStringLiteral("clerk")), clock);
    clerk.Prompt.AnswerInput(QStringLiteral("clerk-test-password"));
    ASSERT_TRUE(clerk.Dm.OpenDatabase());
    const TRepairResult refused = CompactAndRepair(clerk.Dm, clock, progress);
    EXPECT_TRUE(refused.CompactionFailure.contains(QStringLiteral("only the owner of the tables")))
        << refused.CompactionFailure.toStdString();
}

namespace {

struct TAdminRun
{
    int ExitCode;
    QString Out;
    QString Err;
};

TAdminRun RunAdmin(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(TOLLANBY_ADMIN), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST_F(ServerTest, InitDbWarnsOfADatabaseThatFoldsLetterCaseForAToZOnly)
{
    for (const auto& [options, warned] : std::vector<std::pair<QString, bool>>{
             {QString(), false}, {QStringLiteral("TEMPLATE template0 LC_CTYPE 'C' LC_COLLATE 'C'"), true}}) {
        const TAdminRun created = RunAdmin({QStringLiteral("init-db"), folder.CreateEmptyServerDatabase(options),
                                            QStringLiteral("--edition"), QStringLiteral("Tessaly")});
        EXPECT_EQ(created.ExitCode, 0) << created.Err.toStdString();
        EXPECT_EQ(created.Err.contains(QStringLiteral("folds letter case for A to Z only")), warned)
            << created.Err.toStdString();
    }
}

TEST_F(ServerTest, MigrateCopiesAFileWithItsKeysAndChangesNothingInIt)
{
    const QString file = folder.FilePath(QStringLiteral("school.db"));
    CreateTollanbyDatabase(file, QStringLiteral("secret"), TPasswordCost::Minimal);
    {
        TcbSettings fileSettings(folder.Path(), prompt, nullptr);
        fileSettings.SetDatabaseFile(file);
        Tdm fileDm(fileSettings, prompt, clock);
        ASSERT_TRUE(fileDm.OpenDatabase());
        // Row 12's given names are bytes, as SQLite keeps whatever a column is given; the program reads them as text.
        for (const char* row : {"(5, '1001', 'Zoë', NULL, 1, NULL)", "(9, '1002', 'O''Brien', 'Pat', 0, '01/02/2026')",
                                "(12, '1003', NULL, x'C3896C616E', 0, NULL)"})
            fileDm.ExecuteSQL(
                QStringLiteral("INSERT INTO Details (RecordNo, Field1, Field2, Field3, Queued, DateOrdered) "
                               "VALUES ") +
                QString::fromUtf8(row));
        fileDm.ExecuteSQL(
            QStringLiteral("INSERT INTO tblSettings (sSchoolCode, bPhotoRequired, SiteLogo) VALUES (?, ?, ?)"),
            {QStringLiteral("S1"), 1, QByteArray("\x00\x01\xff", 3)});
        fileDm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET LastLogin = Now() WHERE Login = 'admin'"));
        fileDm.ExecuteSQL(QStringLiteral("INSERT INTO tblOrderJournal (RecordNo, Transport, Destination, StartOffset, "
                                         "OrderLine, OrderDate) VALUES (5, 2, '/orders/data.txt', 120, 'line', "
                                         "'01/02/2026')"));
    }
    const QByteArray before = folder.ReadFile(QStringLiteral("school.db"));
    const QString target = folder.CreateEmptyServerDatabase();

    const TAdminRun migrated =
        RunAdmin({QStringLiteral("migrate"), QStringLiteral("--from"), file, QStringLiteral("--to"), target});
    ASSERT_EQ(migrated.ExitCode, 0) << migrated.Err.toStdString();
    EXPECT_TRUE(migrated.Out.contains(QStringLiteral("Details: 3 row(s)"))) << migrated.Out.toStdString();
    EXPECT_TRUE(migrated.Out.contains(QStringLiteral("tblOrderJournal: 1 row(s)")));
    EXPECT_TRUE(migrated.Out.contains(QStringLiteral("Photos are not copied")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("school.db")), before);

    settings.SetDatabaseFile(target);
    ASSERT_TRUE(dm.OpenDatabase());
    const auto value = [this](const QString& statement) {
        auto query = dm.CreateQuery(statement, true);
        return query->IsEmpty() ? QVariant() : query->Value(query->FieldNames().value(0));
    };
    EXPECT_EQ(value(QStringLiteral("SELECT RecordNo FROM Details WHERE Field2 = 'ZOË'")).toInt(), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT DateOrdered FROM Details WHERE RecordNo = 9")).toString(),
              QStringLiteral("01/02/2026"));
    EXPECT_EQ(value(QStringLiteral("SELECT Field3 FROM Details WHERE RecordNo = 12")).toString(),
              QStringLiteral("Élan"));
    EXPECT_EQ(value(QStringLiteral("SELECT SiteLogo FROM tblSettings")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(value(QStringLiteral("SELECT LastLogin FROM tblUser WHERE Login = 'admin'")).toDateTime(), clock.Now());
    EXPECT_TRUE(PasswordMatches(QStringLiteral("secret"),
                                value(QStringLiteral("SELECT Passwd FROM tblUser WHERE Login = 'admin'")).toString()));
    // New rows get keys past the copied ones.
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1) VALUES ('1004')"));
    EXPECT_EQ(value(QStringLiteral("SELECT RecordNo FROM Details WHERE Field1 = '1004'")).toInt(), 13);

    // Never into a database that holds records already, nor from a file that is not a Tollanby database.
    const TAdminRun again =
        RunAdmin({QStringLiteral("migrate"), QStringLiteral("--from"), file, QStringLiteral("--to"), target});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("already holds Tollanby's tables"))) << again.Err.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Details")).toInt(), 4);

    const QString empty = folder.CreateEmptyServerDatabase();
    const QString other = folder.WriteFile(QStringLiteral("notes.db"), "not a database");
    const TAdminRun refused =
        RunAdmin({QStringLiteral("migrate"), QStringLiteral("--from"), other, QStringLiteral("--to"), empty});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("Nothing was stored on the server"))) << refused.Err.toStdString();
    EXPECT_EQ(folder.ReadFile(QStringLiteral("notes.db")), QByteArray("not a database"));

    // An address that cannot be used is wrong usage.
    const TAdminRun misaddressed =
        RunAdmin({QStringLiteral("migrate"), QStringLiteral("--from"), file, QStringLiteral("--to"),
                  QString(empty).replace(QStringLiteral("//tollanby@"), QStringLiteral("//tollanby:pw@"))});
    EXPECT_EQ(misaddressed.ExitCode, 2);
    EXPECT_TRUE(misaddressed.Err.contains(QStringLiteral("must not hold the password")))
        << misaddressed.Err.toStdString();
}

TEST_F(ServerTest, AClerkWithoutRightsIsToldSoAndTheGrantCommandGivesAClerksOrAReadersRights)
{
    settings.SetDatabaseFile(address);
    ASSERT_TRUE(dm.OpenDatabase());
    qputenv("PGPASSWORD", "clerk-test-password");
    const QString clerkAddress = AddressAs(QStringLiteral("clerk"));

    // Neither the program nor tollanby-admin calls the database a stranger's.
    TWorkstation office(folder.Path(), clerkAddress, clock);
    office.Prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(office.Dm.OpenDatabase());
    const QString told = office.Prompt.Texts().value(0);
    EXPECT_TRUE(told.contains(QStringLiteral("The login \"clerk\" has no rights to the records on this server: it may "
                                             "not read details")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("tollanby-admin grant clerk --database")));
    EXPECT_FALSE(told.contains(QStringLiteral("not a Tollanby database")));
    const TAdminRun shown =
        RunAdmin({QStringLiteral("config"), QStringLiteral("show"), QStringLiteral("--database"), clerkAddress});
    EXPECT_EQ(shown.ExitCode, 1);
    EXPECT_TRUE(shown.Err.contains(QStringLiteral("has no rights to the records"))) << shown.Err.toStdString();

    // Only the tables' owner grants.
    const TAdminRun byClerk =
        RunAdmin({QStringLiteral("grant"), QStringLiteral("reader"), QStringLiteral("--database"), clerkAddress});
    EXPECT_EQ(byClerk.ExitCode, 1);
    const TAdminRun unknown =
        RunAdmin({QStringLiteral("grant"), QStringLiteral("nobody"), QStringLiteral("--database"), address});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("The server has no login \"nobody\"")))
        << unknown.Err.toStdString();
    // The owner's own rights are never taken back.
    const TAdminRun toOwner = RunAdmin({QStringLiteral("grant"), QStringLiteral("tollanby"),
                                        QStringLiteral("--read-only"), QStringLiteral("--database"), address});
    EXPECT_EQ(toOwner.ExitCode, 1);
    EXPECT_TRUE(toOwner.Err.contains(QStringLiteral("owns the tables"))) << toOwner.Err.toStdString();

    const auto grant = [this](const char* login, bool readOnly) {
        QStringList arguments = {QStringLiteral("grant"), QLatin1String(login), QStringLiteral("--database"), address};
        if (readOnly)
            arguments << QStringLiteral("--read-only");
        const TAdminRun granted = RunAdmin(arguments);
        EXPECT_EQ(granted.ExitCode, 0) << granted.Err.toStdString();
    };
    grant("clerk", false);
    ASSERT_TRUE(office.Dm.OpenDatabase()) << office.Prompt.Texts().join(QLatin1Char('\n')).toStdString();
    office.Dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1) VALUES ('1')"));
    office.Dm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET LastLogin = Now() WHERE Login = 'admin'"));
    office.Dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
    // An import reads each new row's key back from its sequence.
    for (const auto& [setting, value] : {std::pair{"sSchoolCode", "S100"}, std::pair{"sOrganization", "Hillside"}})
        EXPECT_EQ(RunAdmin({QStringLiteral("config"), QStringLiteral("set"), QLatin1String(setting),
                            QLatin1String(value), QStringLiteral("--database"), address})
                      .ExitCode,
                  0);
    const TAdminRun imported =
        RunAdmin({QStringLiteral("import"), QStringLiteral("--map"), QStringLiteral("Field1=0"),
                  QStringLiteral("--map"), QStringLiteral("Field2=1"), QStringLiteral("--database"), clerkAddress,
                  folder.WriteFile(QStringLiteral("one.csv"), "2001,Able\n")});
    EXPECT_EQ(imported.ExitCode, 0) << imported.Err.toStdString();
    EXPECT_TRUE(imported.Out.contains(QStringLiteral("1 new records were inserted"))) << imported.Out.toStdString();
    // A table the owner makes later, as an upgrade does, is the clerk's to use too.
    dm.ExecuteSQL(QStringLiteral("CREATE TABLE tblLater (Id integer)"));
    office.Dm.ExecuteSQL(QStringLiteral("INSERT INTO tblLater VALUES (1)"));

    // A reader may read and change nothing; the program, which writes at every start, tells it so.
    grant("clerk", true);
    grant("reader", true);
    for (const char* login : {"clerk", "reader"}) {
        qputenv("PGPASSWORD", QByteArray(login) + "-test-password");
        TWorkstation reader(folder.Path(), AddressAs(QLatin1String(login)), clock);
        reader.Prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_FALSE(reader.Dm.OpenDatabase());
        EXPECT_TRUE(reader.Prompt.Texts().value(0).contains(QStringLiteral("This login may only read the records")))
            << login << ": " << reader.Prompt.Texts().value(0).toStdString();
        const QString failure = OnOwnConnection(QStringLiteral("QPSQL"), [&](QSqlDatabase& read) {
            OpenServerConnection(read, ParseServerAddress(AddressAs(QLatin1String(login))));
            QSqlQuery query(read);
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM tblLater"))) << login;
            EXPECT_FALSE(query.exec(QStringLiteral("INSERT INTO Details (Field1) VALUES ('2')"))) << login;
        });
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    qunsetenv("PGPASSWORD");
}
