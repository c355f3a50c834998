/*
 * Drives the main window's start-up through FormCreate, with scripted prompts and a fixed clock,
 * and checks which database, brand, title, skin and user it ends up with. Answers are queued
 * before FormCreate runs, because the questions are asked inside it; afterwards the prompt records
 * show what was asked and in what order. Login dialogs are handled by a WhenModalShows callback
 * set up beforehand for the same reason. FormCreate returns false when start-up ends early, as
 * after a cancelled question or an abandoned login.
 */
#include "udMain.h"

#include "MainWindowFixture.h"
#include "maintenance/cbNewDatabase.h"
#include "LibEnvironment.h"

#include "ModalHelpers.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>

#include <sys/stat.h>

namespace {

class MainWindowTest : public MainWindowFixture
{
protected:
    // Freezes the clock at 10:00 on 1 January 2030, which ties the years on offer in cbDOBYear and
    // the login stamp to known values.
    MainWindowTest() { clock.Set(QDateTime(QDate(2030, 1, 1), QTime(10, 0))); }
};

} // namespace

TEST_F(MainWindowTest, StartsOnTheDefaultDatabaseOfTheDataFolder)
{
    // Answers are used up in the order the questions come: School Code first, then the school's
    // name.
    prompt.AnswerInput(QStringLiteral("S100"));
    prompt.AnswerInput(QStringLiteral("Hillside College"));
    ASSERT_TRUE(window.FormCreate({}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorrel WA - Tollanby v%1 for Quintrel").arg(GetAppVersion()));
    EXPECT_EQ(window.SkinName(), QStringLiteral("NextAlpha (internal)"));
    ASSERT_NE(window.Records(), nullptr);
    EXPECT_TRUE(window.Records()->IsOpen());
    auto* years = window.findChild<QComboBox*>(QStringLiteral("cbDOBYear"));
    ASSERT_NE(years, nullptr);
    // Both ends count: 2030 down to 2010 makes 21 entries.
    EXPECT_EQ(years->count(), 21);
    EXPECT_EQ(years->itemText(0), QStringLiteral("2030"));
    EXPECT_EQ(years->itemText(20), QStringLiteral("2010"));
}

TEST_F(MainWindowTest, StartUpNamesTheFoldersThatEveryUserCanRead)
{
    const QString photos = folder.FilePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    // Mode 0755 grants reading to other users explicitly, whatever the umask gave the new folders.
    for (const QString& open : {folder.Path(), photos})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    // The database's folder is named where it has one; the photos inside it are closed with it, so not named again.
    const bool onServer = !TestServerFolder().isEmpty();
    prompt.AnswerMessage(TAnswer::Ok);
    Start();
    QStringList named;
    // Keeps what stands between the first pair of double quotes, which is the folder the message
    // names.
    for (const TScriptedPrompt::TRecord& record : prompt.Records())
        if (record.Text.contains(QStringLiteral("can be read by every user of this computer")))
            named << record.Text.section(QLatin1Char('"'), 1, 1);
    const QStringList expected = onServer ? QStringList{photos} : QStringList{QDir::cleanPath(folder.Path())};
    EXPECT_EQ(named, expected);
}

TEST_F(MainWindowTest, CancellingTheDatabaseDialogEndsStartUp)
{
    settings.SetININame(QStringLiteral("elsewhere.ini"));
    folder.WriteFile(QStringLiteral("elsewhere.ini"), "[Database]\nFile=/no/such/folder/Tollanby.db\n");
    // A database whose folder is gone (a share not connected) is named before any file dialog; Try Again asks again
    // while it is still gone, and the file dialog starts in the data folder, not wherever the program started.
    prompt.AnswerChoice(QStringLiteral("Try Again"));
    prompt.AnswerChoice(QStringLiteral("Choose Another Database"));
    // An empty file name is the cancelled file dialog.
    prompt.AnswerOpenFile(QString());
    EXPECT_FALSE(window.FormCreate({QStringLiteral("elsewhere.ini")}));
    EXPECT_EQ(window.Records(), nullptr);
    // Three prompts in order: the missing folder, the same question after Try Again, then the file
    // dialog.
    ASSERT_EQ(prompt.Records().size(), 3u);
    EXPECT_TRUE(prompt.Records()[0].Text.contains(QStringLiteral("the share may not be connected")));
    EXPECT_EQ(prompt.Records()[1].Text, prompt.Records()[0].Text);
    EXPECT_EQ(prompt.Records()[2].FileOptions.StartFolder, settings.GetDataFolder());
}

TEST_F(MainWindowTest, QuitWhileTheDatabaseFolderIsGoneChangesNothing)
{
    settings.SetININame(QStringLiteral("elsewhere.ini"));
    folder.WriteFile(QStringLiteral("elsewhere.ini"), "[Database]\nFile=/no/such/folder/Tollanby.db\n");
    prompt.AnswerChoice(std::nullopt); // Escape: Quit
    EXPECT_FALSE(window.FormCreate({QStringLiteral("elsewhere.ini")}));
    // Quitting must leave the configured path alone, so that the same database is found once the
    // share is back.
    EXPECT_EQ(settings.DatabaseFile(), QStringLiteral("/no/such/folder/Tollanby.db"));
}

TEST_F(MainWindowTest, CancellingTheSchoolCodeEndsStartUpSayingWhy)
{
    prompt.AnswerInput(std::nullopt);
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(window.FormCreate({}));
    EXPECT_TRUE(prompt.Texts().back().startsWith(QStringLiteral("Tollanby cannot start without your School Code.")));
}

TEST_F(MainWindowTest, TheFarrowbyDetSwitchUsesTheNetworkDatabaseAndReplacesTheConfiguration)
{
    // NetworkRoot is joined without a separator, so it has to end in one. The folder and the
    // database have to be in place before FormCreate, where the switch takes effect.
    QDir().mkpath(install.NetworkRoot + QStringLiteral("Farrowby/Tollanby"));
    const QString networkDatabase = install.NetworkRoot + QStringLiteral("Farrowby/Tollanby/Tollanby.db");
    CreateTollanbyDatabase(networkDatabase, TestAdminPassword, TPasswordCost::Minimal);
    prompt.AnswerInput(QStringLiteral("D200"));
    prompt.AnswerInput(QStringLiteral("Farrowby High"));

    ASSERT_TRUE(window.FormCreate({QStringLiteral("/FARROWBYDET")}));
    EXPECT_EQ(settings.DatabaseFile(), networkDatabase);
    EXPECT_EQ(window.cConfig()->sBrand, QStringLiteral("Farrowby D.E.T."));
    EXPECT_EQ(window.cConfig()->sSchoolCode, QStringLiteral("D200"));
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Quorrel WA - Tollanby v%1 for Farrowby D.E.T.").arg(GetAppVersion()));
    EXPECT_EQ(window.SkinName(), QStringLiteral("Golden (internal)"));
}

TEST_F(MainWindowTest, ASwitchOnADatabaseThatLacksALaterColumnFailsToSave)
{
    dm.OpenDatabase();
    StoreSiteDetails();
    // Without this column the configuration cannot be written, although the database still opens
    // and the questions are still asked.
    Execute(QStringLiteral("ALTER TABLE tblSettings DROP COLUMN sLoginField"));
    dm.CloseDatabase();
    prompt.AnswerInput(QStringLiteral("S100"));
    prompt.AnswerInput(QStringLiteral("Hillside College"));
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(window.FormCreate({QStringLiteral("/Farrowby")}));
    EXPECT_TRUE(prompt.Records().back().Text.startsWith(QStringLiteral("Config failed to save (")));
    // The failed save must not leave the new brand behind: the stored one is still Quintrel.
    EXPECT_EQ(Stored(QStringLiteral("sBrand")).toString(), QStringLiteral("Quintrel"));
}

TEST_F(MainWindowTest, AnActivationRequestDuringLoginShowsNothingOfTheRecords)
{
    // Starts as true so that the test fails if the login dialog never appears and the callback
    // never runs.
    bool windowShown = true;
    const auto watch = WhenModalShows([this, &windowShown](QWidget* login) {
        window.BringToFront();
        windowShown = window.isVisible();
        qobject_cast<QDialog*>(login)->reject();
    });
    ASSERT_TRUE(dm.OpenDatabase());
    StoreSiteDetails();
    // With automatic login off, FormCreate has to open the login dialog, which blocks until the
    // callback rejects it.
    Execute(QStringLiteral("UPDATE tblSettings SET bAutoLogin = 0"));
    dm.CloseDatabase();
    EXPECT_FALSE(window.FormCreate({}));
    EXPECT_FALSE(windowShown);
}

TEST_F(MainWindowTest, BringToFrontRestoresAMinimisedWindow)
{
    dm.OpenDatabase();
    StoreSiteDetails();
    ASSERT_TRUE(window.FormCreate({}));
    window.showMinimized();
    window.BringToFront();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, AutomaticLoginNeedsNoDialogAndStampsTheUser)
{
    Start();
    EXPECT_EQ(session.User()->Login, QStringLiteral("admin"));
    EXPECT_EQ(session.User()->UserTypeID, 1);
    // Queries the database afresh on each call, so the polling below sees the stamp once it is
    // written.
    const auto lastLogin = [this] {
        auto stamp = dm.CreateQuery(QStringLiteral("SELECT LastLogin FROM tblUser WHERE UserID = ?"), true,
                                    {session.User()->UserID});
        return stamp->Value(QStringLiteral("LastLogin")).toDateTime();
    };
    // The stamp waits for the window's first paint: it is not needed for that.
    EXPECT_FALSE(lastLogin().isValid());
    window.show();
    // Painting happens in the event loop, so the stamp is polled for; the frozen clock allows an
    // exact comparison.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastLogin() == clock.Now(); }, 5000));
}

TEST_F(MainWindowTest, AFailedAutomaticLoginFallsBackToThePrefilledDialog)
{
    prompt.AnswerMessage(TAnswer::Ok);
    QString shownLogin;
    const auto watch = WhenModalShows([&shownLogin](QWidget* dialog) {
        // The name must already be filled in and the password empty, so both are read before the
        // callback types anything.
        shownLogin = dialog->findChild<QLineEdit*>(QStringLiteral("edLogin"))->text();
        EXPECT_TRUE(dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->text().isEmpty());
        dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("KELPO"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // The stored password is properly encrypted but wrong, so automatic login gets as far as the
    // password check and fails there. The added quotes complete the SQL text literal.
    Start(QStringLiteral("sUserPassword = '") + cipher.EncryptString(QStringLiteral("stale")) + QLatin1Char('\''));
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("The user password is incorrect. Please try again."));
    EXPECT_EQ(shownLogin, QStringLiteral("admin"));
    EXPECT_EQ(session.User()->Login, QStringLiteral("admin"));
}

TEST_F(MainWindowTest, AbandoningTheLoginEndsStartUp)
{
    const auto watch = WhenModalShows([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    ASSERT_TRUE(dm.OpenDatabase());
    StoreSiteDetails();
    Execute(QStringLiteral("UPDATE tblSettings SET bAutoLogin = 0"));
    dm.CloseDatabase();
    EXPECT_FALSE(window.FormCreate({}));
}

TEST_F(MainWindowTest, TheStatusSaysWhenTheServerConnectionIsNotEncrypted)
{
    // A file never crosses a network; the test server over TCP has no TLS.
    const bool server = !TestServerFolder().isEmpty();
    if (server) {
        // Changed and saved before start-up, so that the window connects over TCP.
        settings.SetDatabaseFile(OverTcp(settings.DatabaseFile()));
        ASSERT_TRUE(settings.SaveSettings());
    }
    StartShown({});
    // A file database expects an empty panel; only the server connection gets the warning.
    EXPECT_EQ(Child<QLabel>("sConnectionPanel")->text(),
              server ? QStringLiteral("Server connection not encrypted") : QString());
}
