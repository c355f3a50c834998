/*
 * Checks how installation settings are read from an ini file laid over built-in values. A missing
 * file, or a key the file does not hold, leaves the built-in value, whereas a file that exists but
 * cannot be read throws. Each test reads a path through FromFile and compares the result with
 * literals or with a default-constructed settings object.
 */
#include "config/cbInstallSettings.h"

#include "TestFolder.h"
#include "LibError.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(InstallSettings, MissingFileKeepsTheBuiltInValues)
{
    TTestFolder folder;
    const TcbInstallSettings settings = TcbInstallSettings::FromFile(folder.FilePath(QStringLiteral("none.ini")));
    EXPECT_EQ(settings.StringPassPhrase, QStringLiteral("5613378"));
    EXPECT_EQ(settings.FilePassPhrase, QStringLiteral("774650"));
    EXPECT_EQ(settings.DefaultLoginPassword, QStringLiteral("kelpo"));
    EXPECT_EQ(settings.NetworkRoot, QStringLiteral("/mnt/s/"));
    // Only the end of the address is compared, so its host may change without touching this test.
    EXPECT_TRUE(settings.UpdateBaseURL.endsWith(QStringLiteral("/support/Tollanby/")));
    EXPECT_FALSE(settings.OrderAddressQuintrel.isEmpty());
}

TEST(InstallSettings, InstalledFileOverridesOnlyTheKeysItHolds)
{
    TTestFolder folder;
    const QString path = folder.WriteFile(QStringLiteral("Installation.ini"), "[Installation]\n"
                                                                              "OrderAddressQuintrel=cards@bureau.test\n"
                                                                              "NetworkRoot=/srv/share/\n"
                                                                              ";SupportTelephone=commented out\n");
    const TcbInstallSettings settings = TcbInstallSettings::FromFile(path);
    EXPECT_EQ(settings.OrderAddressQuintrel, QStringLiteral("cards@bureau.test"));
    EXPECT_EQ(settings.NetworkRoot, QStringLiteral("/srv/share/"));
    // The line starting with a semicolon is a comment, so the key keeps its default.
    EXPECT_EQ(settings.SupportTelephone, TcbInstallSettings().SupportTelephone);
    EXPECT_EQ(settings.StringPassPhrase, QStringLiteral("5613378"));
}

// The byte order mark must not hide the first section header, and a key in another section must
// not count. Spaces around the equals sign and a pair of outer quotes are dropped. Commas, a
// semicolon within a value and a trailing backslash are kept; QSettings' own ini format would give
// some of these a special meaning.
TEST(InstallSettings, ValuesAreTakenAsWritten)
{
    TTestFolder folder;
    const QString path =
        folder.WriteFile(QStringLiteral("Installation.ini"), "\xEF\xBB\xBF[Other]\r\n"
                                                             "MakerEmail=not this section\r\n"
                                                             "[Installation]\r\n"
                                                             "MakerName = Quorrel WA Pty Ltd, Perth\r\n"
                                                             "MakerTelephone=(08) 9000 0000; ext 12\r\n"
                                                             "NetworkRoot=S:\\\r\n"
                                                             "UpdateBaseURL=\"https://updates.example/ok,v2/\"\r\n");
    const TcbInstallSettings settings = TcbInstallSettings::FromFile(path);
    EXPECT_EQ(settings.MakerName, QStringLiteral("Quorrel WA Pty Ltd, Perth"));
    EXPECT_EQ(settings.MakerTelephone, QStringLiteral("(08) 9000 0000; ext 12"));
    EXPECT_EQ(settings.NetworkRoot, QStringLiteral("S:\\"));
    EXPECT_EQ(settings.UpdateBaseURL, QStringLiteral("https://updates.example/ok,v2/"));
    EXPECT_EQ(settings.MakerEmail, TcbInstallSettings().MakerEmail);
}

// Falling back quietly would run the program with pass phrases other than the installed ones, so
// this case must throw and not act like a missing file.
TEST(InstallSettings, AFileThatIsThereButCannotBeReadIsAnError)
{
    TTestFolder folder;
    // A folder where the file should be cannot be read by anybody, root included.
    QDir().mkpath(folder.FilePath(QStringLiteral("Installation.ini")));
    try {
        TcbInstallSettings::FromFile(folder.FilePath(QStringLiteral("Installation.ini")));
        ADD_FAILURE() << "the built-in pass phrases were used";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("The installation settings ")))
            << error.Message().toStdString();
    }
}

// The shipped file repeats built-in values, so a default changed in one place has to be changed in
// the other as well. Three keys are compared. The source folder macro must expand to a string
// literal, as it is joined to the path at compile time.
TEST(InstallSettings, ShippedFileChangesNothing)
{
    const TcbInstallSettings shipped =
        TcbInstallSettings::FromFile(QStringLiteral(TOLLANBY_SOURCE_DIR "/resources/Installation.ini"));
    const TcbInstallSettings builtIn;
    EXPECT_EQ(shipped.OrderAddressTessaly, builtIn.OrderAddressTessaly);
    EXPECT_EQ(shipped.StringPassPhrase, builtIn.StringPassPhrase);
    EXPECT_EQ(shipped.SendmailProgram, builtIn.SendmailProgram);
}
