/*
 * Checks how a config object loads, saves and acts on the single row of tblSettings, with either
 * SQLite or PostgreSQL behind it. Dialog answers are queued on the prompt first, in the order they
 * will be used, because LoadConfig, SaveConfig and the barcode calls run straight through without
 * a user. The expectations then compare three things: the members of the object, the recorded
 * dialogs, and the row itself. The row is read with Stored and altered with Execute, past the
 * config object, so a test sees what really reached the database.
 */
#include "ConfigFixture.h"

#include "config/cbConfigSettings.h"
#include "photos/cbPhotoFiles.h"
#include "records/cbDetails.h"
#include "LibError.h"

#include <QSqlRecord>

namespace {

// A load adds these columns when an older table lacks them, whereas the absence of others, such as
// bAutoLogin, makes it fail. The names are spelled as in the table, capitals included.
const QStringList kLaterColumns = {QStringLiteral("iSMTPPort"),       QStringLiteral("bSMTPtls"),
                                   QStringLiteral("bCustom3Enabled"), QStringLiteral("bCustom3Required"),
                                   QStringLiteral("sCustom3Caption"), QStringLiteral("bLoginEnabled"),
                                   QStringLiteral("sLoginField"),     QStringLiteral("bAskEmailPassword")};

// Returns the type in lower case, or an empty string when the column is not there. On SQLite the
// column name must match in case, since it is compared as a QString; the PostgreSQL branch lowers
// it first.
QString DeclaredType(QSqlDatabase db, const QString& column)
{
    if (EngineOf(db) == TEngine::PostgreSQL) {
        // PostgreSQL folds unquoted names to lower case, hence the lower-case table name and
        // lower(?). For a type that comes from an extension, such as citext, data_type says only
        // USER-DEFINED, so udt_name supplies the real name.
        QSqlQuery query = RunStatement(db,
                                       QStringLiteral("SELECT CASE WHEN data_type = 'USER-DEFINED' THEN udt_name ELSE "
                                                      "data_type END FROM information_schema.columns WHERE "
                                                      "table_name = 'tblsettings' AND column_name = lower(?)"),
                                       {column});
        return query.next() ? query.value(0).toString() : QString();
    }
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA table_info(tblSettings)"));
    while (query.next()) {
        if (query.value(1).toString() == column)
            return query.value(2).toString().toLower();
    }
    return QString();
}

} // namespace

using ConfigTest = ConfigFixture;

TEST_F(ConfigTest, AnEmptyTableLoadsTheDefaultsAsksBothDetailsAndInsertsTheRow)
{
    install.SupportTelephone = QStringLiteral("(08) 1234 5678");
    prompt.AnswerInput(QStringLiteral("S123"));
    prompt.AnswerInput(QStringLiteral("Hillside College"));
    auto config = MakeConfig();
    ASSERT_TRUE(config->LoadConfig());

    // Exactly two dialogs: the questions themselves, with no warning or error between or after
    // them.
    ASSERT_EQ(prompt.Records().size(), 2u);
    EXPECT_EQ(prompt.Records()[0].Title, QStringLiteral("Tollanby"));
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("Please enter your School Code\r(NOT your SIS Code)\r\rPlease "
                                                       "contact Quorrel WA Pty Ltd on:\r(08) 1234 5678 to obtain."));
    EXPECT_EQ(prompt.Records()[1].Text, QStringLiteral("Please enter your Organisation Name"));
    // SaveConfig was not called, so the row comes from LoadConfig alone, defaults such as the
    // brand included.
    EXPECT_EQ(Stored(QStringLiteral("count(*)")).toInt(), 1);
    EXPECT_EQ(Stored(QStringLiteral("sSchoolCode")).toString(), QStringLiteral("S123"));
    EXPECT_EQ(Stored(QStringLiteral("sOrganization")).toString(), QStringLiteral("Hillside College"));
    EXPECT_EQ(Stored(QStringLiteral("sBrand")).toString(), QStringLiteral("Quintrel"));
    EXPECT_EQ(config->sTheme, QStringLiteral("Blue"));
}

TEST_F(ConfigTest, ThePhotoFolderDefaultsToTheDatabaseFolderAndIsLeftToTheSchoolOnAServer)
{
    auto config = session.CreateConfig(TEdition::Quintrel);
    const bool server = EngineOf(dm.dbcMain()) == TEngine::PostgreSQL;
    // This config was never loaded, so the value is the one it is created with. A server has no
    // local database folder to derive it from and leaves it empty.
    EXPECT_EQ(config->sPhotoDir, server ? QString() : settings.DatabaseDir() + QStringLiteral("Photos/"));
    // Never a photo name relative to wherever the program started.
    config->sPhotoDir.clear();
    EXPECT_EQ(GetPhotoFileName(*config, QStringLiteral("1001")), QString());
    EXPECT_TRUE(MissingPhotoFolder(*config).has_value());
    // The folder is still empty here, so the answer changes only because photos are switched off.
    config->bPhotoEnabled = false;
    EXPECT_FALSE(MissingPhotoFolder(*config).has_value());
}

TEST_F(ConfigTest, AnEmptyRequiredDetailIsExplainedAndAskedAgainAndCancelSaysWhyTheProgramEnds)
{
    // Blanks alone count as no answer. The expected run is question, warning, the same question,
    // then the error after the cancel (std::nullopt), which makes the four records below.
    prompt.AnswerInput(QStringLiteral("  "));
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerInput(std::nullopt);
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(MakeConfig()->LoadConfig());
    ASSERT_EQ(prompt.Records().size(), 4u);
    EXPECT_EQ(prompt.Records()[1].Kind, TMessageKind::Warning);
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(
        QStringLiteral("Please enter your School Code. The card bureau knows your school by it")));
    // No telephone number is set: none is made up.
    EXPECT_TRUE(prompt.Records()[1].Text.endsWith(QStringLiteral("Please contact Quorrel WA Pty Ltd to obtain it.")));
    EXPECT_EQ(prompt.Records()[2].Text, prompt.Records()[0].Text);
    EXPECT_EQ(prompt.Records()[3].Kind, TMessageKind::Error);
    EXPECT_TRUE(prompt.Records()[3].Text.startsWith(QStringLiteral("Tollanby cannot start without your School Code.")));
    // A cancelled start must leave no row behind, or the next load would find one and have a
    // half-filled site to deal with.
    EXPECT_EQ(Stored(QStringLiteral("count(*)")).toInt(), 0);

    // The code is asked for again because the first attempt stored nothing. Cancelling at the
    // second question must also discard the code just given, so the count stays at 0.
    prompt.AnswerInput(QStringLiteral("S123"));
    prompt.AnswerInput(std::nullopt);
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(MakeConfig()->LoadConfig());
    EXPECT_TRUE(
        prompt.Texts().back().startsWith(QStringLiteral("Tollanby cannot start without your Organisation Name.")));
    EXPECT_EQ(Stored(QStringLiteral("count(*)")).toInt(), 0);
}

TEST_F(ConfigTest, AnOlderDatabaseGainsTheLaterColumnsWhichKeepTheirDefaultsUntilSaved)
{
    // With a row that already holds both details the load has nothing to ask, so no answers are
    // queued.
    StoreSiteDetails();
    for (const QString& column : kLaterColumns)
        Execute(QStringLiteral("ALTER TABLE tblSettings DROP COLUMN %1").arg(column));

    auto config = MakeConfig();
    ASSERT_TRUE(config->LoadConfig());
    // The server's text is unbounded and case-insensitive; its yes/no columns are integers.
    const bool server = EngineOf(dm.dbcMain()) == TEngine::PostgreSQL;
    EXPECT_EQ(DeclaredType(dm.dbcMain(), QStringLiteral("iSMTPPort")), QStringLiteral("integer"));
    EXPECT_EQ(DeclaredType(dm.dbcMain(), QStringLiteral("bLoginEnabled")),
              server ? QStringLiteral("integer") : QStringLiteral("bit"));
    // "varchar(20)" is 11 characters long, so left(11) ignores anything declared after it;
    // "citext" is shorter and passes whole.
    EXPECT_EQ(DeclaredType(dm.dbcMain(), QStringLiteral("sLoginField")).left(11),
              server ? QStringLiteral("citext") : QStringLiteral("varchar(20)"));
    EXPECT_EQ(config->sCustom3Caption, QStringLiteral("Login"));
    EXPECT_EQ(config->iSMTPPort, 0);
    // Adding the column leaves NULL in the row; "Login" exists only in the object until the save
    // below.
    EXPECT_TRUE(Stored(QStringLiteral("sCustom3Caption")).isNull());

    // No member was assigned since the load, yet the defaults standing in for NULL are written, so
    // a save must measure changes against the stored row and not against the defaults.
    ASSERT_TRUE(config->SaveConfig());
    EXPECT_EQ(Stored(QStringLiteral("sCustom3Caption")).toString(), QStringLiteral("Login"));
    EXPECT_EQ(Stored(QStringLiteral("bLoginEnabled")).toInt(), 0);
}

TEST_F(ConfigTest, AMissingColumnOutsideTheLaterOnesFailsTheLoad)
{
    // Neither column is among kLaterColumns. Each round opens a database of its own, so the column
    // dropped in the first round cannot cause the failure in the second.
    for (const char* column : {"bAutoLogin", "SiteLogo"}) {
        TTestFolder other;
        settings.SetDatabaseFile(other.CreateDatabase());
        ASSERT_TRUE(dm.OpenDatabase());
        StoreSiteDetails();
        Execute(QStringLiteral("ALTER TABLE tblSettings DROP COLUMN %1").arg(QLatin1String(column)));
        prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_FALSE(MakeConfig()->LoadConfig()) << column;
        EXPECT_TRUE(prompt.Records().back().Text.startsWith(QStringLiteral("Config failed to load (")));
        EXPECT_TRUE(prompt.Records().back().Text.contains(QLatin1String(column)));
        // The failed load must not have added the column on its way out.
        EXPECT_FALSE(dm.dbcMain().record(QStringLiteral("tblSettings")).contains(QLatin1String(column)));
        // Closed while the folder that holds the database is still in scope, and before the next
        // round points the settings elsewhere.
        dm.CloseDatabase();
    }
}

TEST_F(ConfigTest, NullColumnsKeepTheirDefaultsAndStoredValuesWin)
{
    StoreSiteDetails();
    // Three columns are set to NULL and must come back as the defaults Blue, 10 and true; the
    // other three hold values that must replace the defaults.
    Execute(QStringLiteral("UPDATE tblSettings SET sTheme = NULL, iBarcodeLength = NULL, bShowCard = NULL, "
                           "sIDCaption = 'Pupil', iBarcodeIncrement = 5, bShowFilter = 1"));
    auto config = MakeConfig();
    ASSERT_TRUE(config->LoadConfig());
    EXPECT_EQ(config->sTheme, QStringLiteral("Blue"));
    EXPECT_EQ(config->iBarcodeLength, 10);
    EXPECT_TRUE(config->bShowCard);
    EXPECT_EQ(config->sIDCaption, QStringLiteral("Pupil"));
    EXPECT_EQ(config->iBarcodeIncrement, 5);
    EXPECT_TRUE(config->bShowFilter);
}

TEST_F(ConfigTest, PasswordsAreStoredEncipheredOnceAndReadBackPlain)
{
    StoreSiteDetails();
    auto first = MakeConfig();
    ASSERT_TRUE(first->LoadConfig());
    // The quote would end an SQL literal if the text were pasted into a statement, and the ë below
    // lies outside ASCII.
    first->SetEmailPassword(QStringLiteral("p@ss'word"));
    first->SetUserPassword(QStringLiteral("Zoë"));
    ASSERT_TRUE(first->SaveConfig());
    // Comparing with a second encryption works because the cipher gives the same result for the
    // same text.
    EXPECT_EQ(Stored(QStringLiteral("sEmailPassword")).toString(), cipher.EncryptString(QStringLiteral("p@ss'word")));

    // A load and save with no change in between. If the load kept the enciphered text, or the save
    // enciphered it again, the third config would not read the plain passwords back.
    auto second = MakeConfig();
    ASSERT_TRUE(second->LoadConfig());
    ASSERT_TRUE(second->SaveConfig());
    auto third = MakeConfig();
    ASSERT_TRUE(third->LoadConfig());
    EXPECT_EQ(third->sEmailPassword(), QStringLiteral("p@ss'word"));
    EXPECT_EQ(third->sUserPassword(), QStringLiteral("Zoë"));
}

TEST_F(ConfigTest, AnEmptyEditionOrAddressFallsBackToQuintrel)
{
    StoreSiteDetails(TEdition::Tessaly);
    // These are empty strings, not NULL: both count as missing. The fallback is Quintrel even
    // though the config is made for Tessaly, and the load itself writes the brand back to the row.
    Execute(QStringLiteral("UPDATE tblSettings SET sBrand = '', sQuorrelEmail = ''"));
    auto config = MakeConfig(TEdition::Tessaly);
    ASSERT_TRUE(config->LoadConfig());
    EXPECT_EQ(config->sBrand, QStringLiteral("Quintrel"));
    EXPECT_EQ(config->sQuorrelEmail, install.OrderAddressQuintrel);
    EXPECT_EQ(Stored(QStringLiteral("sBrand")).toString(), QStringLiteral("Quintrel"));
}

TEST_F(ConfigTest, TheSiteLogoIsKeptAsABitmapFile)
{
    StoreSiteDetails();
    auto config = MakeConfig();
    ASSERT_TRUE(config->LoadConfig());
    EXPECT_TRUE(config->SiteLogo.isNull());

    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(QColor(10, 120, 200));
    config->SiteLogo = logo;
    ASSERT_TRUE(config->SaveConfig());
    // "BM" is the signature that opens every Windows bitmap file, so the column holds a complete
    // file and not bare pixels.
    EXPECT_TRUE(Stored(QStringLiteral("SiteLogo")).toByteArray().startsWith("BM"));

    auto reloaded = MakeConfig();
    ASSERT_TRUE(reloaded->LoadConfig());
    EXPECT_EQ(reloaded->SiteLogo.size(), QSize(4, 3));
    EXPECT_EQ(reloaded->SiteLogo.pixelColor(2, 1), QColor(10, 120, 200));

    // Two bytes that are no image must fail the load with a message; an empty column, as at the
    // start of this test, simply gives a null image.
    dm.ExecuteSQL(QStringLiteral("UPDATE tblSettings SET SiteLogo = ?"), {QByteArray("\x01\x02")});
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(MakeConfig()->LoadConfig());
}

TEST_F(ConfigTest, AFailedSaveLeavesTheStoredRowAsItWas)
{
    StoreSiteDetails();
    // LoadConfig is left out on purpose below: it would add bLoginEnabled again and the save would
    // then succeed.
    Execute(QStringLiteral("ALTER TABLE tblSettings DROP COLUMN bLoginEnabled"));
    auto config = MakeConfig();
    config->sSchoolCode = QStringLiteral("S999");
    config->sOrganization = QStringLiteral("Changed");
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(config->SaveConfig());
    EXPECT_TRUE(prompt.Records().back().Text.startsWith(QStringLiteral("Config failed to save (")));
    // The sOrganization column still exists and could have been written, so the old name shows
    // that a save is all or nothing. The object keeps the edited value.
    EXPECT_EQ(Stored(QStringLiteral("sOrganization")).toString(), QStringLiteral("Hillside College"));
    EXPECT_EQ(config->sOrganization, QStringLiteral("Changed"));
}

TEST_F(ConfigTest, ASettingsTableWithoutAKeyOfItsOwnIsWrittenByRowId)
{
    StoreSiteDetails();
    // As a database from an older program has it: the same columns, none of them a key.
    Execute(QStringLiteral("CREATE TABLE tblOld AS SELECT * FROM tblSettings"));
    // The old table has to go before the rename, because its name is still taken; its row is
    // already in tblOld.
    Execute(QStringLiteral("DROP TABLE tblSettings"));
    Execute(QStringLiteral("ALTER TABLE tblOld RENAME TO tblSettings"));
    auto config = MakeConfig();
    ASSERT_TRUE(config->LoadConfig());
    config->sOrganization = QStringLiteral("Renamed College");
    ASSERT_TRUE(config->SaveConfig());
    EXPECT_EQ(Stored(QStringLiteral("sOrganization")).toString(), QStringLiteral("Renamed College"));
    // A count of 1 shows that the save updated the existing row and did not insert a second one.
    auto count = dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM tblSettings"), true);
    EXPECT_EQ(count->Value(QStringLiteral("n")).toInt(), 1);
}

TEST_F(ConfigTest, ASaveWritesOnlyWhatChangedSoAnotherWorkstationsChangesSurvive)
{
    StoreSiteDetails();
    // Both load before either saves, so the first config still holds the old organisation name
    // when its turn comes. Writing its whole row would undo the other's change.
    auto here = MakeConfig();
    auto there = MakeConfig();
    ASSERT_TRUE(here->LoadConfig());
    ASSERT_TRUE(there->LoadConfig());
    there->sOrganization = QStringLiteral("Renamed College");
    ASSERT_TRUE(there->SaveConfig());
    here->sCardLine2 = QStringLiteral("Line two");
    ASSERT_TRUE(here->SaveConfig());
    EXPECT_EQ(Stored(QStringLiteral("sOrganization")).toString(), QStringLiteral("Renamed College"));
    EXPECT_EQ(Stored(QStringLiteral("sCardLine2")).toString(), QStringLiteral("Line two"));

    // Nothing changed: nothing is written, so even a database that takes no writes is fine.
    RefuseWrites(true);
    // This also shows that a successful save renews what the config compares against; otherwise
    // sCardLine2 would still count as changed and be written again.
    EXPECT_TRUE(here->SaveConfig());
    RefuseWrites(false);
}

TEST_F(ConfigTest, BarcodeNumbersAreCountedInTheDatabaseSoWorkstationsNeverShareOne)
{
    StoreSiteDetails();
    Execute(QStringLiteral("UPDATE tblSettings SET iBarcodeLastNumber = 4711, iBarcodeIncrement = 2"));
    auto here = MakeConfig();
    auto there = MakeConfig();
    ASSERT_TRUE(here->LoadConfig());
    ASSERT_TRUE(there->LoadConfig());
    // Both configs loaded 4711 and the increment is 2. The second one still gets 4715 and not
    // 4713, because the step is taken from the stored counter and not from the loaded copy.
    EXPECT_EQ(here->IssueBarcodeNumber(), 4713);
    EXPECT_EQ(there->IssueBarcodeNumber(), 4715);
    EXPECT_EQ(here->IssueBarcodeNumber(), 4717);
    // A later save of another setting leaves the counter where the database has it.
    there->sCardLine3 = QStringLiteral("Line three");
    // This config last issued 4715. Were that saved along with the card line, the counter would go
    // back and 4717 would be issued twice.
    ASSERT_TRUE(there->SaveConfig());
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 4717);
}

// Older versions and other workstations may have stored any integer: none of them may issue an unsound barcode.
TEST_F(ConfigTest, StoredBarcodeSettingsThatCannotMakeASoundBarcodeIssueNone)
{
    StoreSiteDetails();
    // Each pair holds the assignment that spoils the row and a piece of the message expected for
    // it. In the last one the header has 13 characters, and 13 + 40 = 53 exceeds the limit of 50.
    for (const auto& [stored, says] : std::vector<std::pair<const char*, const char*>>{
             {"iBarcodeIncrement = 0", "iBarcodeIncrement takes a whole number from 1 to 2147483647, not 0."},
             {"iBarcodeIncrement = -5", "not -5"},
             {"iBarcodeLength = -10", "iBarcodeLength takes a whole number from 0 to 50, not -10."},
             {"iBarcodeLength = 1000000", "not 1000000"},
             {"iBarcodeLastNumber = -3", "iBarcodeLastNumber takes a whole number from 0"},
             {"iBarcodeLastNumber = 2147483647", "the barcode numbers have run out"},
             {"iBarcodeLength = 40, sBarcodeHeader = 'NORTH-CAMPUS-'",
              "the next barcode would be 53 characters long"}}) {
        // Every setting that a case may change is put back to a sound value first, so that only
        // the one under test can cause the refusal.
        Execute(QStringLiteral("UPDATE tblSettings SET bBarcodeGenerate = 1, iBarcodeLastNumber = 41, "
                               "iBarcodeIncrement = 1, iBarcodeLength = 10, sBarcodeHeader = 'S'"));
        Execute(QStringLiteral("UPDATE tblSettings SET ") + QLatin1String(stored));
        // Read after the change, since two of the cases alter the counter itself.
        const int before = Stored(QStringLiteral("iBarcodeLastNumber")).toInt();
        auto config = MakeConfig();
        // Unsound values do not stop the load; they are refused only when a barcode is wanted.
        ASSERT_TRUE(config->LoadConfig());
        try {
            NextBarcode(*config);
            ADD_FAILURE() << stored;
        } catch (const ETollanbyError& refused) {
            EXPECT_TRUE(refused.Message().startsWith(QStringLiteral("No barcode could be issued: ")))
                << refused.Message().toStdString();
            EXPECT_TRUE(refused.Message().contains(QLatin1String(says))) << refused.Message().toStdString();
        }
        // A refused barcode must not use up a number.
        EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), before) << stored;
    }
}

TEST_F(ConfigTest, ACounterAnotherWorkstationBroughtToItsEndIsNeverWrappedOrCut)
{
    StoreSiteDetails();
    Execute(QStringLiteral("UPDATE tblSettings SET bBarcodeGenerate = 1, iBarcodeLastNumber = 41, "
                           "iBarcodeIncrement = 1, iBarcodeLength = 0, sBarcodeField = 'Field10', "
                           "sBarcodeHeader = '%1'")
                .arg(QString(45, QLatin1Char('H'))));
    auto config = MakeConfig();
    ASSERT_TRUE(config->LoadConfig());
    // The loaded counter 41 plus 1 gives 42. Length 0 adds no padding, so the barcode is 45 + 2 =
    // 47 characters and fits.
    EXPECT_EQ(NextBarcode(*config), QString(45, QLatin1Char('H')) + QStringLiteral("42"));

    // The config is not loaded again, so its own copy of the counter is out of date. The next
    // number is 100000, whose six digits make 51 characters, and this shows only once the stored
    // counter is consulted.
    Execute(QStringLiteral("UPDATE tblSettings SET iBarcodeLastNumber = 99999"));
    EXPECT_THROW(NextBarcode(*config), ETollanbyError) << "45 + 6 characters do not fit the column of 50";
    // The largest 32-bit integer: one more would overflow, so the call must throw and leave the
    // counter where it is.
    Execute(QStringLiteral("UPDATE tblSettings SET iBarcodeLastNumber = 2147483647"));
    EXPECT_THROW(NextBarcode(*config), ETollanbyError);
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toLongLong(), 2147483647);
}

TEST_F(ConfigTest, EditionsFixTheirOwnSettings)
{
    StoreSiteDetails(TEdition::Quintrel);
    auto config = MakeConfig(TEdition::Quintrel);
    ASSERT_TRUE(config->LoadConfig());
    // Whether a setting may be changed depends on the edition: Quintrel refuses this one and the
    // expiry caption, but accepts bDOBRequired.
    EXPECT_THROW(SetSetting(*config, QStringLiteral("bAddressEnabled"), QStringLiteral("0")), ETollanbyError);
    EXPECT_NO_THROW(SetSetting(*config, QStringLiteral("bDOBRequired"), QStringLiteral("1")));
    EXPECT_THROW(SetSetting(*config, QStringLiteral("sExpiryCaption"), QStringLiteral("Valid until")), ETollanbyError);
    // Here the value decides and not the setting: 4 is refused for this edition, while 2 is
    // accepted and arrives as an integer.
    EXPECT_THROW(SetSetting(*config, QStringLiteral("iTransport"), QStringLiteral("4")), ETollanbyError);
    SetSetting(*config, QStringLiteral("iTransport"), QStringLiteral("2"));
    EXPECT_EQ(config->iTransport, 2);
}
