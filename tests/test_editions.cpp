/*
 * Checks the settings an edition starts with and how they mix with those stored in the database. A
 * table drives one test that compares a new configuration with its row. The storage tests write
 * one edition's settings and load them into a configuration made for another, where stored values
 * win and only NULL columns take the default. The last test covers the lookup of edition and theme
 * names.
 */
#include "ConfigFixture.h"

namespace {

struct TEditionCase
{
    const char* Name;
    TEdition Edition;
    const char* Brand;
    // A pointer to a member, read as install.*c.OrderAddress. The row says which address applies,
    // and its value comes from the fixture's install, so two editions can share one.
    QString TcbInstallSettings::*OrderAddress;
    const char* State;
    const char* Theme;
    const char* IDCaption;
    // Stands for four settings at once: address and date of birth, each both enabled and required.
    // An edition that splits them needs separate fields here.
    bool AddressAndDOB;
    const char* Custom1Caption;
    const char* PhotoNameField;
    const char* PhotoNamePrefix;
    // Covers the parent's permission and the photo permission together.
    bool PermissionsRequired;
    const char* UserName;
    bool DefaultPassword; // the installation's default login password, else empty
    bool NetworkPhotos;   // photos on the network drive, else "Photos" in the database folder
};

class EditionTest : public ConfigFixture, public ::testing::WithParamInterface<TEditionCase>
{};

} // namespace

TEST_P(EditionTest, StartsWithItsOwnDefaults)
{
    const TEditionCase& c = GetParam();
    // LoadConfig is not called, so the values checked are the edition's defaults and nothing from
    // the database.
    const auto config = MakeConfig(c.Edition);
    EXPECT_EQ(config->sBrand, QLatin1String(c.Brand));
    EXPECT_EQ(config->sQuorrelEmail, install.*c.OrderAddress);
    EXPECT_EQ(config->sState, QLatin1String(c.State));
    EXPECT_EQ(config->sTheme, QLatin1String(c.Theme));
    EXPECT_EQ(config->sIDCaption, QLatin1String(c.IDCaption));
    EXPECT_EQ(config->bAddressEnabled, c.AddressAndDOB);
    EXPECT_EQ(config->bAddressRequired, c.AddressAndDOB);
    EXPECT_EQ(config->bDOBEnabled, c.AddressAndDOB);
    EXPECT_EQ(config->bDOBRequired, c.AddressAndDOB);
    EXPECT_EQ(config->sCustom1Caption, QLatin1String(c.Custom1Caption));
    EXPECT_EQ(config->sPhotoNameField, QLatin1String(c.PhotoNameField));
    EXPECT_EQ(config->sPhotoNamePrefix, QLatin1String(c.PhotoNamePrefix));
    EXPECT_EQ(config->bParentPermissionRequired, c.PermissionsRequired);
    EXPECT_EQ(config->bPhotoPermissionRequired, c.PermissionsRequired);
    EXPECT_EQ(config->sUserName, QLatin1String(c.UserName));
    EXPECT_EQ(config->sUserPassword(), c.DefaultPassword ? install.DefaultLoginPassword : QString());
    // The parts are joined without adding a slash, so NetworkRoot and DatabaseDir() are both
    // expected to end in one.
    EXPECT_EQ(config->sPhotoDir, c.NetworkPhotos ? install.NetworkRoot + QStringLiteral("Farrowby/Tollanby/Data/")
                                                 : settings.DatabaseDir() + QStringLiteral("Photos/"));

    // What all editions share.
    EXPECT_TRUE(config->sSchoolCode.isEmpty());
    // The four flags are joined, so a failure says that one of them is off but not which.
    EXPECT_TRUE(config->bShowCard && config->bAutoOrderCards && config->bDeleteRecordEnabled && config->bAutoLogin);
    EXPECT_EQ(config->sPrintedIDField, QStringLiteral("Field9"));
    EXPECT_EQ(config->sExpiryFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(config->iBarcodeIncrement, 1);
    EXPECT_EQ(config->iBarcodeLength, 10);
    EXPECT_EQ(config->sPhotoFormat, QStringLiteral("jpg"));
    EXPECT_TRUE(config->sEmailPassword().isEmpty());
    EXPECT_FALSE(config->bLoginEnabled || config->bSMTPTls);
    EXPECT_EQ(config->iSMTPPort, 0);
    EXPECT_TRUE(config->SiteLogo.isNull());
}

// FarrowbyDET is the one row without a default password and with photos on the network, and it
// shares its order address with Farrowby.
INSTANTIATE_TEST_SUITE_P(
    Editions, EditionTest,
    ::testing::Values(
        TEditionCase{"Tessaly", TEdition::Tessaly, "Tessaly", &TcbInstallSettings::OrderAddressTessaly, "WA", "Blue",
                     "ID", false, "Custom1", "Field1", "", false, "admin", true, false},
        TEditionCase{"Farrowby", TEdition::Farrowby, "Farrowby", &TcbInstallSettings::OrderAddressFarrowby, "ACT",
                     "Blue", "Student Number", true, "Curriculum No", "Field1", "", true, "admin", true, false},
        TEditionCase{"FarrowbyDET", TEdition::FarrowbyDET, "Farrowby D.E.T.", &TcbInstallSettings::OrderAddressFarrowby,
                     "ACT", "Gold", "SRKS Number", true, "STKEY", "Field9", "STUDENT_PIC_", true, "user", false, true},
        TEditionCase{"Quintrel", TEdition::Quintrel, "Quintrel", &TcbInstallSettings::OrderAddressQuintrel, "WA",
                     "Blue", "Student Number", true, "Curriculum No", "Field1", "", true, "admin", true, false}),
    [](const ::testing::TestParamInfo<TEditionCase>& info) { return std::string(info.param.Name); });

using EditionStorageTest = ConfigFixture;

TEST_F(EditionStorageTest, AStartWithoutASwitchKeepsTheStoredEdition)
{
    StoreSiteDetails(TEdition::Tessaly);
    Execute(QStringLiteral("UPDATE tblSettings SET sCustom2Caption = NULL"));
    // Made for an edition other than the stored one, so that defaults can be told from stored
    // values: with Quintrel's defaults the ID caption would be "Student Number" and the address
    // enabled.
    auto config = MakeConfig(TEdition::Quintrel);
    ASSERT_TRUE(config->LoadConfig());
    EXPECT_EQ(config->sBrand, QStringLiteral("Tessaly"));
    EXPECT_EQ(config->sIDCaption, QStringLiteral("ID"));
    EXPECT_FALSE(config->bAddressEnabled);
    // Only a NULL column takes the Quintrel default.
    EXPECT_EQ(config->sCustom2Caption, QStringLiteral("Barcode"));
}

TEST_F(EditionStorageTest, AnEmptyTextIsStoredAsEmptyNotAsAMissingValue)
{
    // Farrowby D.E.T. logs in with an empty password; a later start reads it with Quintrel defaults.
    StoreSiteDetails(TEdition::FarrowbyDET);
    EXPECT_EQ(Stored(QStringLiteral("sUserPassword")).toString(), QString());
    // The text comparison above cannot settle this, because a NULL column also reads as an empty
    // string. Only isNull() tells the two apart.
    EXPECT_FALSE(Stored(QStringLiteral("sUserPassword")).isNull());
    auto config = MakeConfig(TEdition::Quintrel);
    ASSERT_TRUE(config->LoadConfig());
    EXPECT_EQ(config->sUserName, QStringLiteral("user"));
    // Had the empty password been stored as NULL, this load would have filled in Quintrel's
    // default login password and the edition's own login would have changed.
    EXPECT_EQ(config->sUserPassword(), QString());
    EXPECT_EQ(config->sPhotoNamePrefix, QStringLiteral("STUDENT_PIC_"));
}

TEST(EditionNames, NameTheEditionsInAnyCase)
{
    EXPECT_EQ(EditionFromName(QStringLiteral("farrowbydet")), TEdition::FarrowbyDET);
    EXPECT_EQ(EditionFromName(QStringLiteral("Tessaly")), TEdition::Tessaly);
    // The lookup takes the edition's identifier, not the brand text shown to users, so the dotted
    // form finds nothing.
    EXPECT_EQ(EditionFromName(QStringLiteral("Farrowby D.E.T.")), std::nullopt);
    EXPECT_EQ(ThemeSkinName(QStringLiteral("gold")), QStringLiteral("Golden (internal)"));
    EXPECT_EQ(ThemeSkinName(QStringLiteral("Blue")), QStringLiteral("NextAlpha (internal)"));
}
