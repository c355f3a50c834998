#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "cbSettings.h"
#include "dmMain.h"

#include <QProcess>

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
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("unknown command \"frobnicate\"")));
    EXPECT_TRUE(unknown.Out.isEmpty());

    const TAdminRun missing = RunAdmin({QStringLiteral("init-db")});
    EXPECT_EQ(missing.ExitCode, 1);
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
