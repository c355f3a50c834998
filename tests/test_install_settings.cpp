#include "cbInstallSettings.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

TEST(InstallSettings, MissingFileKeepsTheBuiltInValues)
{
    TTestFolder folder;
    const TcbInstallSettings settings = TcbInstallSettings::FromFile(folder.FilePath(QStringLiteral("none.ini")));
    EXPECT_EQ(settings.StringPassPhrase, QStringLiteral("5613378"));
    EXPECT_EQ(settings.FilePassPhrase, QStringLiteral("774650"));
    EXPECT_EQ(settings.DefaultLoginPassword, QStringLiteral("kelpo"));
    EXPECT_EQ(settings.NetworkRoot, QStringLiteral("/mnt/s/"));
    EXPECT_TRUE(settings.UpdateBaseURL.endsWith(QStringLiteral("/support/Tollanby/")));
    EXPECT_FALSE(settings.OrderAddressQuintrel.isEmpty());
}

TEST(InstallSettings, InstalledFileOverridesOnlyTheKeysItHolds)
{
    TTestFolder folder;
    const QString path = folder.WriteFile(QStringLiteral("Installation.ini"),
                                          "[Installation]\n"
                                          "OrderAddressQuintrel=cards@bureau.test\n"
                                          "NetworkRoot=/srv/share/\n"
                                          ";SupportTelephone=commented out\n");
    const TcbInstallSettings settings = TcbInstallSettings::FromFile(path);
    EXPECT_EQ(settings.OrderAddressQuintrel, QStringLiteral("cards@bureau.test"));
    EXPECT_EQ(settings.NetworkRoot, QStringLiteral("/srv/share/"));
    EXPECT_EQ(settings.SupportTelephone, TcbInstallSettings().SupportTelephone);
    EXPECT_EQ(settings.StringPassPhrase, QStringLiteral("5613378"));
}

TEST(InstallSettings, ShippedFileChangesNothing)
{
    const TcbInstallSettings shipped = TcbInstallSettings::FromFile(QStringLiteral(TOLLANBY_SOURCE_DIR "/resources/Installation.ini"));
    const TcbInstallSettings builtIn;
    EXPECT_EQ(shipped.OrderAddressTessaly, builtIn.OrderAddressTessaly);
    EXPECT_EQ(shipped.StringPassPhrase, builtIn.StringPassPhrase);
    EXPECT_EQ(shipped.SendmailProgram, builtIn.SendmailProgram);
}
