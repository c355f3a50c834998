/*
 * Runs ReadCommandLine over lists of arguments and checks what it returns, which INI file the
 * settings object ends up using and which database path lands in Settings.ini. Each row of the
 * table runs as a test of its own with a new folder, prompt and settings object, so no row sees
 * what another saved. A separate test covers a switch that follows an INI name, because the shared
 * test body reads only Settings.ini. The last test checks the list of years from DateOfBirthYears.
 */
#include "config/cbStartup.h"

#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "config/cbInstallSettings.h"
#include "database/cbSettings.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Name becomes part of the test's name, so GoogleTest needs it unique and made of letters, digits
// and underscores only.
struct TArgumentCase
{
    const char* Name;
    QStringList Arguments;
    TEdition Edition;
    bool SwitchGiven;
    QString ININame;
    // Relative to the data folder, or the network root when it starts with "net:"; empty: no switch saved.
    QString RecordedDatabase;
};

class CommandLineTest : public ::testing::TestWithParam<TArgumentCase>
{};

QString Expected(const QString& recorded, const TTestFolder& folder, const TcbInstallSettings& install)
{
    // "net:Farrowby/Tollanby/Tollanby.db" loses its first four characters and the rest is joined
    // to NetworkRoot as it stands.
    if (recorded.startsWith(QStringLiteral("net:")))
        return install.NetworkRoot + recorded.mid(4);
    return folder.FilePath(recorded);
}

} // namespace

TEST_P(CommandLineTest, ChoosesTheEditionAndTheSettingsFile)
{
    const TArgumentCase& c = GetParam();
    TTestFolder folder;
    TScriptedPrompt prompt;
    TcbInstallSettings install;
    // The closing slash is needed, because Expected puts no separator between the root and the
    // rest.
    install.NetworkRoot = folder.FilePath(QStringLiteral("net/"));
    TcbSettings settings(folder.Path(), prompt, nullptr);

    const TCommandLine result = ReadCommandLine(c.Arguments, settings, install);

    EXPECT_EQ(result.Edition, c.Edition);
    EXPECT_EQ(result.SwitchGiven, c.SwitchGiven);
    EXPECT_EQ(settings.ININame(), c.ININame);
    // This reads the default file even for rows that end on another INI file.
    const QString recorded = QSettings(folder.FilePath(QStringLiteral("Settings.ini")), QSettings::IniFormat)
                                 .value(QStringLiteral("Database/File"))
                                 .toString();
    // A missing key and an empty value look the same here, and both pass.
    if (c.RecordedDatabase.isEmpty()) {
        EXPECT_TRUE(recorded.isEmpty());
    } else {
        EXPECT_EQ(recorded, Expected(c.RecordedDatabase, folder, install));
        // After "/FarrowbyDET school2.ini" the path stands in Settings.ini, yet DatabaseFile()
        // must still return it with school2.ini in force.
        EXPECT_EQ(settings.DatabaseFile(), recorded);
    }
}

// Length decides some rows: "/other" counts as a switch and "/xyz" does not, "a.INI" counts as a
// file name and "x.in" does not. The row with "/proc" needs that path to exist on the machine
// running the tests, as it does on Linux.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        TArgumentCase{"NoArguments", {}, TEdition::Quintrel, false, "Settings.ini", ""},
        TArgumentCase{"Quintrel", {"/Quintrel"}, TEdition::Quintrel, true, "Settings.ini", "Tollanby.db"},
        TArgumentCase{"Farrowby", {"/FARROWBY"}, TEdition::Farrowby, true, "Settings.ini", "Tollanby.db"},
        TArgumentCase{"FarrowbyDetAnyCase",
                      {"/farrowbydet"},
                      TEdition::FarrowbyDET,
                      true,
                      "Settings.ini",
                      "net:Farrowby/Tollanby/Tollanby.db"},
        TArgumentCase{"TessalyByName", {"/tessaly"}, TEdition::Tessaly, true, "Settings.ini", "Tollanby.db"},
        TArgumentCase{
            "AnyOtherLongSwitchIsTessaly", {"/other"}, TEdition::Tessaly, true, "Settings.ini", "Tollanby.db"},
        TArgumentCase{"ShortSwitchIgnored", {"/xyz"}, TEdition::Quintrel, false, "Settings.ini", ""},
        TArgumentCase{
            "AbsoluteIniPath", {"/home/office/school2.ini"}, TEdition::Quintrel, false, "/home/office/school2.ini", ""},
        TArgumentCase{"AnExistingPathIsNoSwitch", {"/proc"}, TEdition::Quintrel, false, "Settings.ini", ""},
        TArgumentCase{
            "AWordWithAnotherSlashIsNoSwitch", {"/Farrowby/x"}, TEdition::Quintrel, false, "Settings.ini", ""},
        TArgumentCase{"IniName", {"school2.ini"}, TEdition::Quintrel, false, "school2.ini", ""},
        TArgumentCase{"FiveCharacterIni", {"a.INI"}, TEdition::Quintrel, false, "a.INI", ""},
        TArgumentCase{"FourCharacterIniIgnored", {"x.in"}, TEdition::Quintrel, false, "Settings.ini", ""},
        TArgumentCase{
            "LastSwitchWins", {"/Farrowby", "/Quintrel"}, TEdition::Quintrel, true, "Settings.ini", "Tollanby.db"},
        // The switch saves into the settings file in force when it is read.
        TArgumentCase{"SwitchBeforeIniSavesIntoTheDefault",
                      {"/FarrowbyDET", "school2.ini"},
                      TEdition::FarrowbyDET,
                      true,
                      "school2.ini",
                      "net:Farrowby/Tollanby/Tollanby.db"}),
    [](const ::testing::TestParamInfo<TArgumentCase>& info) { return std::string(info.param.Name); });

TEST(CommandLine, SwitchAfterIniSavesIntoTheNamedFile)
{
    TTestFolder folder;
    TScriptedPrompt prompt;
    TcbSettings settings(folder.Path(), prompt, nullptr);
    // Farrowby records a path in the data folder, so default install settings without a network
    // root are enough.
    ReadCommandLine({QStringLiteral("school2.ini"), QStringLiteral("/Farrowby")}, settings, TcbInstallSettings());
    EXPECT_EQ(QSettings(folder.FilePath(QStringLiteral("school2.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("Database/File"))
                  .toString(),
              folder.FilePath(QStringLiteral("Tollanby.db")));
}

TEST(DateOfBirthYears, TwentyOneYearsNewestFirst)
{
    const QStringList years = DateOfBirthYears(QDate(2030, 1, 1));
    // An assertion that stops the test, since first() and last() must not be called on an empty
    // list.
    ASSERT_EQ(years.size(), 21);
    EXPECT_EQ(years.first(), QStringLiteral("2030"));
    // Both ends count: 2030 down to 2010 makes 21 entries.
    EXPECT_EQ(years.last(), QStringLiteral("2010"));
}
