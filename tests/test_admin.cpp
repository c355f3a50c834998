#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "cbSettings.h"
#include "LibEncrypt.h"
#include "dmMain.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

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
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(Admin, PrintsTheFourPartVersion)
{
    const TAdminRun run = RunAdmin({QStringLiteral("version")});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.trimmed(), QStringLiteral(TOLLANBY_VERSION_TEXT));
    EXPECT_EQ(run.Out.trimmed().split(QLatin1Char('.')).size(), 4);
}

TEST(Admin, RejectsAnUnknownCommandOrWrongArguments)
{
    const TAdminRun unknown = RunAdmin({QStringLiteral("frobnicate")});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("unknown command \"frobnicate\"")));
    EXPECT_TRUE(unknown.Out.isEmpty());

    const TAdminRun missing = RunAdmin({QStringLiteral("init-db")});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("init-db PATH")));

    const TAdminRun help = RunAdmin({QStringLiteral("--help")});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains(QStringLiteral("init-db PATH")));
}

TEST(Admin, InitDbMakesADatabaseTheProgramOpensWithoutQuestionsAndNeverOverwrites)
{
    TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("school.db"));
    const TAdminRun created = RunAdmin({QStringLiteral("init-db"), path});
    ASSERT_EQ(created.ExitCode, 0) << created.Err.toStdString();

    TScriptedPrompt prompt;
    TFakeClock clock;
    TcbSettings settings(folder.Path(), prompt, nullptr);
    settings.SetDatabaseFile(path);
    Tdm dm(settings, prompt, clock);
    EXPECT_TRUE(dm.ConnectDatabase());
    dm.CloseDatabase();

    const QByteArray before = folder.ReadFile(QStringLiteral("school.db"));
    const TAdminRun again = RunAdmin({QStringLiteral("init-db"), path});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("already exists")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("school.db")), before);
}

TEST(Admin, EnciphersAndDeciphersStringsWithTheInstalledPassPhrase)
{
    const TAdminRun encrypted = RunAdmin({QStringLiteral("encrypt-string"), QStringLiteral("hello")});
    EXPECT_EQ(encrypted.ExitCode, 0);
    // The cipher itself is checked against openssl; here the tool must use it with the installed pass phrase.
    EXPECT_EQ(encrypted.Out, TcbCipher(QStringLiteral("5613378"), QString()).EncryptString(QStringLiteral("hello")) +
                                 QLatin1Char('\n'));
    const TAdminRun decrypted = RunAdmin({QStringLiteral("decrypt-string"), encrypted.Out.trimmed()});
    EXPECT_EQ(decrypted.Out, QStringLiteral("hello\n"));
}

TEST(Admin, EncryptFileReportsAMissingSource)
{
    TTestFolder folder;
    const TAdminRun run = RunAdmin({QStringLiteral("encrypt-file"), folder.FilePath(QStringLiteral("missing.jpg")),
                                    folder.FilePath(QStringLiteral("out.enc"))});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("missing.jpg")));
}

TEST(Admin, InitDbWritesTheChosenEditionsConfiguration)
{
    TTestFolder folder;
    const QString path = folder.FilePath(QStringLiteral("det.db"));
    const TAdminRun run = RunAdmin({QStringLiteral("init-db"), path, QStringLiteral("--edition"),
                                    QStringLiteral("FarrowbyDET"), QStringLiteral("--school-code"), QStringLiteral("D1"),
                                    QStringLiteral("--organisation"), QStringLiteral("Farrowby High")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("det"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT sBrand, sSchoolCode, sOrganization, sUserName FROM tblSettings")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("Farrowby D.E.T."));
        EXPECT_EQ(query.value(1).toString(), QStringLiteral("D1"));
        EXPECT_EQ(query.value(2).toString(), QStringLiteral("Farrowby High"));
        EXPECT_EQ(query.value(3).toString(), QStringLiteral("user"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("det"));

    const QString quintrel = folder.FilePath(QStringLiteral("q.db"));
    ASSERT_EQ(RunAdmin({QStringLiteral("init-db"), quintrel}).ExitCode, 0);
    const TAdminRun unknown = RunAdmin({QStringLiteral("init-db"), folder.FilePath(QStringLiteral("x.db")),
                                        QStringLiteral("--edition"), QStringLiteral("Nowhere")});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("unknown edition")));
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath(QStringLiteral("x.db"))));
}

TEST(Admin, SendOrdersWritesTheQueueIntoAFolderWithoutQuestions)
{
    TTestFolder folder;
    const QString database = folder.FilePath(QStringLiteral("school.db"));
    ASSERT_EQ(RunAdmin({QStringLiteral("init-db"), database, QStringLiteral("--edition"), QStringLiteral("Tessaly"),
                        QStringLiteral("--school-code"), QStringLiteral("S1"), QStringLiteral("--organisation"),
                        QStringLiteral("Hillside")})
                  .ExitCode,
              0);
    const auto queue = [&database](const QString& values) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("queue"));
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("UPDATE tblSettings SET bPhotoRequired = 0"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES ") + values);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("queue"));
    };
    const QStringList send = {QStringLiteral("send-orders"), QStringLiteral("--folder"), folder.FilePath(QStringLiteral("out")),
                              QStringLiteral("--database"), database};
    queue(QStringLiteral("('1', 'Able', 'Ann', '9', 1)"));
    const TAdminRun first = RunAdmin(send);
    EXPECT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    EXPECT_TRUE(first.Out.contains(QStringLiteral("1 card ordered.")));
    EXPECT_TRUE(first.Err.contains(QStringLiteral("100% (1 of 1)")));
    const QByteArray written = folder.ReadFile(QStringLiteral("out/data.txt"));
    EXPECT_EQ(written.count('\n'), 1);

    queue(QStringLiteral("('2', 'Baker', 'Bob', '8', 1), ('3', 'Cole', '', '7', 1)"));
    const TAdminRun refused = RunAdmin(send);
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("--append")) && refused.Err.contains(QStringLiteral("--overwrite")))
        << refused.Err.toStdString();
    EXPECT_EQ(folder.ReadFile(QStringLiteral("out/data.txt")), written);

    // Cole has no given names: the run finishes, Cole stays queued and is named with the reason.
    const TAdminRun appended = RunAdmin(send + QStringList{QStringLiteral("--append")});
    EXPECT_EQ(appended.ExitCode, 3);
    EXPECT_TRUE(appended.Err.contains(QStringLiteral("not sent: Cole (ID 3) is missing required data: The given names "
                                                     "have not been entered.")))
        << appended.Err.toStdString();
    EXPECT_FALSE(appended.Err.contains(QStringLiteral("Click OK")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("out/data.txt")).count('\n'), 2);

    const TAdminRun unwritable = RunAdmin({QStringLiteral("send-orders"), QStringLiteral("--folder"), database + QStringLiteral("/out"),
                                          QStringLiteral("--database"), database});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_TRUE(unwritable.Err.contains(QStringLiteral("unable to write to output folder")));
}
