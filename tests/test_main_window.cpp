#include "udMain.h"

#include "FakeClock.h"
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "cbInstallSettings.h"
#include "cbSettings.h"
#include "dmMain.h"
#include "Lib/LibEnvironment.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
        : settings(folder.Path(), prompt, nullptr), dm(settings, prompt, clock),
          window(settings, dm, prompt, install, clock)
    {
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    TFakeClock clock{QDateTime(QDate(2030, 1, 1), QTime(10, 0))};
    TcbInstallSettings install;
    TcbSettings settings;
    Tdm dm;
    TfdMain window;
};

} // namespace

TEST_F(MainWindowTest, StartsOnTheDefaultDatabaseOfTheDataFolder)
{
    folder.CreateDatabase();
    ASSERT_TRUE(window.FormCreate({}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorrel WA - Tollanby v%1 for Quintrel").arg(GetAppVersion()));
    ASSERT_NE(window.qryDetails(), nullptr);
    EXPECT_TRUE(window.qryDetails()->Active());
    auto* years = window.findChild<QComboBox*>(QStringLiteral("cbDOBYear"));
    ASSERT_NE(years, nullptr);
    EXPECT_EQ(years->count(), 21);
    EXPECT_EQ(years->itemText(0), QStringLiteral("2030"));
    EXPECT_EQ(years->itemText(20), QStringLiteral("2010"));
}

TEST_F(MainWindowTest, CancellingTheDatabaseDialogEndsStartUp)
{
    prompt.AnswerOpenFile(QString());
    EXPECT_FALSE(window.FormCreate({}));
    EXPECT_EQ(window.qryDetails(), nullptr);
}

TEST_F(MainWindowTest, AnEditionSwitchResetsTheDatabaseLocation)
{
    folder.CreateDatabase();
    settings.SetDatabaseFile(folder.CreateDatabase(QStringLiteral("elsewhere.db")));
    settings.SaveSettings();
    ASSERT_TRUE(window.FormCreate({QStringLiteral("/Farrowby")}));
    EXPECT_EQ(window.Edition(), TEdition::Farrowby);
    EXPECT_EQ(settings.DatabaseFile(), folder.FilePath(QStringLiteral("Tollanby.db")));
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" for Farrowby")));
}

TEST_F(MainWindowTest, BringToFrontRestoresAMinimisedWindow)
{
    folder.CreateDatabase();
    ASSERT_TRUE(window.FormCreate({}));
    window.showMinimized();
    window.BringToFront();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}
