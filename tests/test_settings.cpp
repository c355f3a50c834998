/*
 * Checks how TcbSettings finds, asks for and records the path of the database. A test makes its
 * settings object through MakeSettings, acts on it, and then compares the object's state with the
 * INI files in the test folder. Questions go to a scripted prompt, so the answers have to be
 * queued, in the order the dialogs will appear, before the call that raises them; Records() then
 * shows what was asked. The creation of a new database is a callback, which lets a test see
 * whether and for which path it was called.
 */
#include "database/cbSettings.h"

#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "maintenance/cbNewDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The creation callback captures the fixture itself, so a TcbSettings made here must not outlive
// the test. As a local of the test body it is destroyed first.
class SettingsTest : public ::testing::Test
{
protected:
    // The path is noted before the creation is tried, so created lists it even if the creation
    // fails. Minimal password cost keeps the new database cheap to make.
    TcbSettings MakeSettings(const QString& dataFolder)
    {
        return TcbSettings(dataFolder, prompt, [this](const QString& path) {
            created << path;
            CreateTollanbyDatabase(path, TestAdminPassword, TPasswordCost::Minimal);
        });
    }

    // Reads the stored path with a QSettings of its own, independent of the TcbSettings under
    // test. A missing file or key gives an empty string.
    QString RecordedFile(const QString& ini = QStringLiteral("Settings.ini")) const
    {
        return QSettings(folder.FilePath(ini), QSettings::IniFormat).value(QStringLiteral("Database/File")).toString();
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    QStringList created;
};

} // namespace

TEST_F(SettingsTest, SetDatabaseFileSplitsOffTheFolder)
{
    TcbSettings settings = MakeSettings(folder.Path());
    // The folder keeps its last separator, and a slash or a backslash ends it on whatever platform
    // the test runs. A bare file name has no folder, which gives an empty string.
    settings.SetDatabaseFile(QStringLiteral("/srv/school/Tollanby.db"));
    EXPECT_EQ(settings.DatabaseDir(), QStringLiteral("/srv/school/"));
    settings.SetDatabaseFile(QStringLiteral("C:\\School\\Tollanby.db"));
    EXPECT_EQ(settings.DatabaseDir(), QStringLiteral("C:\\School\\"));
    settings.SetDatabaseFile(QStringLiteral("Tollanby.db"));
    EXPECT_EQ(settings.DatabaseDir(), QString());
}

TEST_F(SettingsTest, LoadSettingsFallsBackToTheDefaultDatabase)
{
    TcbSettings settings = MakeSettings(folder.Path());
    // No Settings.ini has been written yet: loading still succeeds, and the path is built from the
    // data folder.
    ASSERT_TRUE(settings.LoadSettings());
    EXPECT_EQ(settings.DatabaseFile(), folder.FilePath(QStringLiteral("Tollanby.db")));

    // A bare file name counts as missing.
    folder.WriteFile(QStringLiteral("Settings.ini"), "[Database]\nFile=school.db\n");
    ASSERT_TRUE(settings.LoadSettings());
    EXPECT_EQ(settings.DatabaseFile(), folder.FilePath(QStringLiteral("Tollanby.db")));

    // A path with a folder is taken as it stands. Loading into the same object shows that a new
    // load replaces the path left by the earlier one.
    folder.WriteFile(QStringLiteral("Settings.ini"), "[Database]\nFile=/srv/school/Tollanby.db\n");
    settings.LoadSettings();
    EXPECT_EQ(settings.DatabaseFile(), QStringLiteral("/srv/school/Tollanby.db"));
}

TEST_F(SettingsTest, AUserWithoutSettingsOfTheirOwnGetsTheMachinesDatabase)
{
    TTestFolder machine;
    machine.WriteFile(QStringLiteral("Settings.ini"), "[Database]\nFile=/srv/shared/Tollanby.db\n");
    // Stands in for the machine-wide settings folder. The environment belongs to the whole
    // process, so the variable is removed at the end; otherwise later tests would pick up this
    // folder's database.
    qputenv("TOLLANBY_CONFIG_DIR", machine.Path().toLocal8Bit());
    TcbSettings settings = MakeSettings(folder.Path());
    settings.LoadSettings();
    EXPECT_EQ(settings.DatabaseFile(), QStringLiteral("/srv/shared/Tollanby.db"));

    // Their own choice is saved as theirs and comes first from then on.
    settings.SetDatabaseFile(QStringLiteral("/home/clerk/Tollanby.db"));
    ASSERT_TRUE(settings.SaveSettings());
    settings.LoadSettings();
    EXPECT_EQ(settings.DatabaseFile(), QStringLiteral("/home/clerk/Tollanby.db"));
    // The save must go to the user's folder alone: the machine's file still has the exact bytes
    // written above.
    EXPECT_EQ(machine.ReadFile(QStringLiteral("Settings.ini")), "[Database]\nFile=/srv/shared/Tollanby.db\n");
    qunsetenv("TOLLANBY_CONFIG_DIR");
}

// A view setting is the user's own; storing it must not make the machine's database someone else's choice.
TEST_F(SettingsTest, AUsersListSettingKeepsTheMachinesDatabase)
{
    TTestFolder machine;
    machine.WriteFile(QStringLiteral("Settings.ini"), "[Database]\nFile=/srv/shared/Tollanby.db\n");
    qputenv("TOLLANBY_CONFIG_DIR", machine.Path().toLocal8Bit());
    TcbSettings settings = MakeSettings(folder.Path());
    EXPECT_TRUE(settings.ListShowsNames());
    // This creates a Settings.ini for the user that holds no database path. The load after it must
    // therefore fall back for the missing value, not merely for a missing file.
    ASSERT_TRUE(settings.SetListShowsNames(false));
    settings.LoadSettings();
    EXPECT_EQ(settings.DatabaseFile(), QStringLiteral("/srv/shared/Tollanby.db"));
    // A second object on the same folder can know the value only from storage, not from the first
    // object's memory.
    EXPECT_FALSE(MakeSettings(folder.Path()).ListShowsNames());
    EXPECT_EQ(machine.ReadFile(QStringLiteral("Settings.ini")), "[Database]\nFile=/srv/shared/Tollanby.db\n");
    qunsetenv("TOLLANBY_CONFIG_DIR");
}

TEST_F(SettingsTest, SaveSettingsWritesTheChosenSettingsFile)
{
    TcbSettings settings = MakeSettings(folder.Path());
    // The INI name is relative to the data folder, and it replaces the default name: no
    // Settings.ini may appear beside it.
    settings.SetININame(QStringLiteral("school2.ini"));
    settings.SetDatabaseFile(QStringLiteral("/srv/school/Tollanby.db"));
    ASSERT_TRUE(settings.SaveSettings());
    EXPECT_EQ(RecordedFile(QStringLiteral("school2.ini")), QStringLiteral("/srv/school/Tollanby.db"));
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath(QStringLiteral("Settings.ini"))));
}

TEST_F(SettingsTest, SaveSettingsReportsAMissingDataFolderAndKeepsThePath)
{
    // The folder is named but not made. Saving must report this instead of creating the folder,
    // and the path in memory must survive the failure.
    const QString missing = folder.FilePath(QStringLiteral("absent/"));
    TcbSettings settings = MakeSettings(missing);
    settings.SetDatabaseFile(QStringLiteral("/srv/school/Tollanby.db"));
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(settings.SaveSettings());
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Error);
    EXPECT_TRUE(
        prompt.Records()[0].Text.startsWith(QStringLiteral("An error occurred saving settings to the INI file (")));
    EXPECT_TRUE(prompt.Records()[0].Text.endsWith(QStringLiteral(").")));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(settings.DatabaseFile(), QStringLiteral("/srv/school/Tollanby.db"));
}

TEST_F(SettingsTest, LocateDatabaseAcceptsAnExistingFileWithoutAsking)
{
    const QString database = folder.CreateDatabase();
    TcbSettings settings = MakeSettings(folder.Path());
    settings.SetDatabaseFile(database);
    // False means that the user is asked only if the file is missing. No answer is queued, and
    // since nothing was chosen, nothing is saved either.
    EXPECT_TRUE(settings.LocateDatabase(false));
    EXPECT_TRUE(prompt.Records().empty());
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath(QStringLiteral("Settings.ini"))));
}

TEST_F(SettingsTest, LocateDatabaseAsksForAMissingFileAndRecordsTheChoice)
{
    const QString other = folder.CreateDatabase(QStringLiteral("other.db"));
    TcbSettings settings = MakeSettings(folder.Path());
    settings.SetDatabaseFile(folder.FilePath(QStringLiteral("gone.db")));
    prompt.AnswerOpenFile(other);

    EXPECT_TRUE(settings.LocateDatabase(false));
    EXPECT_EQ(settings.DatabaseFile(), other);
    EXPECT_EQ(RecordedFile(), other);

    const TFileDialogOptions& dialog = prompt.Records()[0].FileOptions;
    EXPECT_EQ(dialog.Title, QStringLiteral("Database File"));
    EXPECT_EQ(dialog.FileName, QStringLiteral("Tollanby"));
    // The missing file lies in the data folder, so this value does not tell which of the two the
    // dialog starts from.
    EXPECT_EQ(dialog.StartFolder, folder.Path());
    EXPECT_EQ(dialog.Filters,
              QStringList({QStringLiteral("All files (*)"), QStringLiteral("Tollanby Databases (*.db)")}));
    // Filters are counted from 0, so 1 selects the Tollanby databases.
    EXPECT_EQ(dialog.SelectedFilter, 1);
    // A name that does not exist yet must be allowed, since that is how the user asks for a new
    // database.
    EXPECT_FALSE(dialog.MustExist);
}

TEST_F(SettingsTest, LocateDatabaseForcedAsksEvenForAnExistingFile)
{
    const QString database = folder.CreateDatabase();
    TcbSettings settings = MakeSettings(folder.Path());
    settings.SetDatabaseFile(database);
    // An empty file name is a cancelled dialog. The call then fails although the current file
    // exists, and nothing is recorded.
    prompt.AnswerOpenFile(QString());
    EXPECT_FALSE(settings.LocateDatabase(true));
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath(QStringLiteral("Settings.ini"))));
}

TEST_F(SettingsTest, ChoosingANewNameOffersANewDatabase)
{
    TcbSettings settings = MakeSettings(folder.Path());
    settings.SetDatabaseFile(folder.FilePath(QStringLiteral("gone.db")));
    const QString fresh = folder.FilePath(QStringLiteral("fresh.db"));
    prompt.AnswerOpenFile(fresh);
    prompt.AnswerMessage(TAnswer::No); // the dialog comes back
    prompt.AnswerOpenFile(fresh);
    prompt.AnswerMessage(TAnswer::Yes);

    EXPECT_TRUE(settings.LocateDatabase(false));
    // The path is listed once, so the No given first did not reach the callback.
    EXPECT_EQ(created, QStringList{fresh});
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    EXPECT_EQ(RecordedFile(), fresh);
    EXPECT_EQ(prompt.Records()[1].Kind, TMessageKind::Confirmation);
    EXPECT_TRUE(prompt.Records()[1].Text.contains(QStringLiteral("create a new, empty Tollanby database")));
}

TEST_F(SettingsTest, ANewDatabaseThatCannotBeMadeIsReportedAndTheDialogComesBack)
{
    TcbSettings settings = MakeSettings(folder.Path());
    settings.SetDatabaseFile(folder.FilePath(QStringLiteral("gone.db")));
    // The parent folders do not exist, and SQLite does not make them. The records are then 0 the
    // file dialog, 1 the confirmation, 2 the error and 3 the second dialog, which is cancelled to
    // end the loop.
    prompt.AnswerOpenFile(folder.FilePath(QStringLiteral("no/such/folder/new.db")));
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerOpenFile(QString());

    EXPECT_FALSE(settings.LocateDatabase(false));
    EXPECT_EQ(prompt.Records()[2].Kind, TMessageKind::Error);
    EXPECT_TRUE(prompt.Records()[2].Text.contains(QStringLiteral("could not be created")));
}
