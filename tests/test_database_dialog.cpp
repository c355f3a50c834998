/*
 * Drives the TfeDatabase window through its widgets, found by object name, while answers queued
 * beforehand on the scripted prompt take the user's place. The window works on the same settings
 * and prompt as the fixture, so the tests can compare what was asked, what the running session
 * uses now, and what a freshly loaded settings object would use. Answers have to be queued before
 * a button is clicked, because click() runs the handler before it returns. The parameterized test
 * at the end runs the repair tool while another program holds the database.
 */
#include "ConfigFixture.h"
#include "OtherPrograms.h"
#include "ueDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

class DatabaseDialogTest : public ConfigFixture
{
protected:
    std::unique_ptr<TfeDatabase> Open() { return Open(dm); }
    std::unique_ptr<TfeDatabase> Open(Tdm& database)
    {
        // The callback captures this, so the window has to be destroyed before the fixture. The
        // tests keep to that by holding the returned pointer in a local variable.
        auto dialog = std::make_unique<TfeDatabase>(TDatabaseContext{database, settings, prompt, clock,
                                                                     folder.FilePath(QStringLiteral("Photos/")),
                                                                     [this] { ++refreshed; }},
                                                    nullptr);
        // Needed for the visibility checks: isVisible() is false for a window that was never
        // shown, so a test expecting the window to close would pass without it closing.
        dialog->show();
        return dialog;
    }

    // The database the settings file names, as the next start reads it.
    QString NextStartDatabase()
    {
        // A second settings object on the same folder picks up what was stored there, so a name
        // changed only in the memory of settings does not show up here.
        TcbSettings next(folder.Path(), prompt, nullptr);
        next.LoadSettings();
        return next.DatabaseFile();
    }

    // Counts calls of the callback given to the window. GoogleTest builds a new fixture object for
    // each test, so it starts at 0 every time.
    int refreshed = 0;
};

} // namespace

TEST_F(DatabaseDialogTest, SaveWithTheSameFileAsksNothing)
{
    auto dialog = Open();
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("feDB"));
    // Edited and put back: Save is on, the name is the same.
    const QString name = file->text();
    file->setText(name + QStringLiteral("x"));
    file->setText(name);
    dialog->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    // No answer was queued for this click; an empty record list shows that neither the cancel nor
    // the restart question came up.
    EXPECT_TRUE(prompt.Records().empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(NextStartDatabase(), settings.DatabaseFile());
}

TEST_F(DatabaseDialogTest, CancelAnsweredNoStoresTheNewFileForTheNextStart)
{
    const QString running = settings.DatabaseFile();
    const QString other = folder.FilePath(QStringLiteral("other.db"));
    auto dialog = Open();
    // Typed with the platform's separators but expected back below with Qt's forward slashes. The
    // two forms differ on Windows only.
    dialog->findChild<QLineEdit*>(QStringLiteral("feDB"))->setText(QDir::toNativeSeparators(other));
    prompt.AnswerMessage(TAnswer::No); // Cancel changes? No: save
    prompt.AnswerMessage(TAnswer::No); // exit now? No
    dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    // Comparing the whole list pins the wording and the order of the two questions, and also that
    // no third one followed.
    EXPECT_EQ(prompt.Texts(), QStringList({"Cancel changes?", "The new database will become active the next time you "
                                                              "run Tollanby.\rDo you wish to exit Tollanby now?"}));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->ExitRequested());
    EXPECT_EQ(NextStartDatabase(), other);
    // This session goes on with the database it has.
    EXPECT_EQ(settings.DatabaseFile(), running);
}

TEST_F(DatabaseDialogTest, MoveDatabaseWorksOnTheCopyAndSaysWhereThePhotosStay)
{
    const QString server = folder.FilePath(QStringLiteral("server"));
    QDir().mkpath(server);
    auto dialog = Open();
    prompt.AnswerMessage(TAnswer::Yes); // continue?
    prompt.AnswerFolder(server);
    prompt.AnswerMessage(TAnswer::Ok); // where it is now
    dialog->findChild<QPushButton*>(QStringLiteral("btnMoveDatabase"))->click();
    // Only the file name is taken from the stored setting; the folder is the chosen one. The
    // comparisons below therefore still fail if the stored path does not point into server.
    const QString moved = QDir(server).absoluteFilePath(QFileInfo(NextStartDatabase()).fileName());
    EXPECT_EQ(settings.DatabaseFile(), moved);
    EXPECT_EQ(NextStartDatabase(), moved);
    EXPECT_EQ(refreshed, 1);
    // The copy is in use at once: the last word is where things are, and no question of a restart follows.
    ASSERT_EQ(prompt.Records().size(), 3u);
    EXPECT_TRUE(prompt.Records()[2].Text.contains(QStringLiteral("Photos were not moved: they stay in")));
    EXPECT_FALSE(dialog->ExitRequested());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("feDB"))->text(), QDir::toNativeSeparators(moved));
}

TEST_F(DatabaseDialogTest, MoveDatabaseIntoItsOwnFolderIsRefusedWithoutAskingToReplaceIt)
{
    const QString running = settings.DatabaseFile();
    auto dialog = Open();
    prompt.AnswerMessage(TAnswer::Yes); // continue?
    // Picks the folder the database is already in, so source and target of the copy would be the
    // same file.
    prompt.AnswerFolder(QFileInfo(running).path());
    prompt.AnswerMessage(TAnswer::Ok); // refused
    dialog->findChild<QPushButton*>(QStringLiteral("btnMoveDatabase"))->click();
    // Confirmation, folder choice and refusal make three. A question about replacing the file
    // would have been a fourth.
    ASSERT_EQ(prompt.Records().size(), 3u);
    EXPECT_EQ(prompt.Records()[2].Kind, TMessageKind::Error);
    EXPECT_TRUE(prompt.Records()[2].Text.startsWith(
        QStringLiteral("The database is in \"%1\" already.").arg(QDir::toNativeSeparators(QFileInfo(running).path()))))
        << prompt.Records()[2].Text.toStdString();
    EXPECT_EQ(settings.DatabaseFile(), running);
}

TEST_F(DatabaseDialogTest, AServerAddressIsStoredForTheNextStartAndAServerHasNoFileTools)
{
    const QString address = QStringLiteral("postgresql://clerk@db.school.example:5433/records");
    {
        // The block ends the first window before the setting changes, so the second window is
        // built with the address in place.
        auto dialog = Open();
        // For a database file the label is not merely hidden but does not exist, hence the null
        // check.
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblServer")), nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("feDB"))->setText(address);
        prompt.AnswerMessage(TAnswer::No);
        dialog->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        EXPECT_EQ(NextStartDatabase(), address);
    }
    // Gives the running session the address, which the Save above left for the next start only.
    settings.SetDatabaseFile(address);
    auto dialog = Open();
    for (const char* name : {"btnExploreDB", "btnMoveDatabase"})
        EXPECT_FALSE(dialog->findChild<QPushButton*>(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"btnRepair", "btnDelete"})
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QLatin1String(name))->isEnabled()) << name;
    const auto* note = dialog->findChild<QLabel*>(QStringLiteral("lblServer"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("The database is on a database server")));
}

namespace {

// One way of holding the database, with the prompts expected for it. Name becomes part of the
// generated test name, so it must be unique among the cases and made of letters and digits.
struct THoldCase
{
    const char* Name;
    THoldingProgram::THold Hold;
    // The prompts the tool shows: a reader lets it ask; a writer keeps it from counting what it would remove.
    std::vector<TMessageKind> Prompts;
    // The last prompt's first line, before what holds the tool up; none when the cause is all it says.
    const char* Headline;
};

class DatabaseDialogHoldTest : public DatabaseDialogTest, public ::testing::WithParamInterface<THoldCase>
{};

} // namespace

TEST_P(DatabaseDialogHoldTest, CompactAndRepairKeepsTheWindowMovingAndSaysWhatHoldsItUp)
{
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field4) VALUES ('1', '5/6/04')"));
    Tdm quick(settings, prompt, clock, 1500);
    ASSERT_TRUE(quick.OpenDatabase());
    // The hold must be in place before the click and last until the tool has given up, so this
    // object has to outlive the click.
    THoldingProgram other(settings.DatabaseFile(), GetParam().Hold);
    auto dialog = Open(quick);
    auto* repair = dialog->findChild<QPushButton*>(QStringLiteral("btnRepair"));
    const auto* status = dialog->findChild<QLabel*>(QStringLiteral("lblStatus"));
    // Queues one answer for each expected prompt, in order: the Reading case gets Yes for its
    // warning and Ok for its error, the Writing case a single Ok.
    for (const TMessageKind kind : GetParam().Prompts)
        prompt.AnswerMessage(kind == TMessageKind::Warning ? TAnswer::Yes : TAnswer::Ok);

    // The event loop's heartbeat while the tool works, and what the window shows meanwhile.
    int beats = 0;
    // The two flags work in opposite directions: waitShown turns true at the first beat that sees
    // the waiting text and stays so, while toolsTaken turns false at the first beat that finds
    // either button enabled.
    bool waitShown = false;
    bool toolsTaken = true;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // The lambda holds the local variables by reference, so the timer must not fire after they are
    // gone; it is stopped right after the click.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++beats;
        waitShown =
            waitShown || (status->isVisible() && status->text().contains(QStringLiteral("Waiting for another")));
        toolsTaken = toolsTaken && !repair->isEnabled() &&
                     !dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->isEnabled();
    });
    heartbeat.start();
    // Returns when the tool has finished, so the beats counted come from events processed while
    // the handler was still running.
    repair->click();
    heartbeat.stop();

    // Work that kept the event loop waiting would let no beat through before it ended.
    EXPECT_GT(beats, 2);
    EXPECT_TRUE(waitShown);
    // Without a single beat this flag would still be true from its starting value; the check on
    // beats is what gives it meaning.
    EXPECT_TRUE(toolsTaken);
    EXPECT_TRUE(repair->isEnabled());
    // Repair comes back on, but Save must not come on with it, since nothing in the window was
    // edited.
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("btnSave"))->isEnabled());
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(dialog->findChild<QProgressBar*>(QStringLiteral("pbProgress"))->isVisible());
    std::vector<TMessageKind> kinds;
    for (const TScriptedPrompt::TRecord& record : prompt.Records())
        kinds.push_back(record.Kind);
    EXPECT_EQ(kinds, GetParam().Prompts);
    const QString told = prompt.Records().back().Text;
    EXPECT_TRUE(told.startsWith(QLatin1String(GetParam().Headline))) << told.toStdString();
    // The wording depends on the kind of database in use. With a session number, say 42, the
    // message has to name session 42; with 0 there is no server session and it has to speak of the
    // open file.
    EXPECT_TRUE(told.contains(other.ServerSession() != 0
                                  ? QStringLiteral("session %1 of tollanby").arg(other.ServerSession())
                                  : QStringLiteral("Another program has the database file open")))
        << told.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Holds, DatabaseDialogHoldTest,
                         ::testing::Values(THoldCase{"Reading",
                                                     THoldingProgram::THold::Reading,
                                                     {TMessageKind::Warning, TMessageKind::Error},
                                                     "The database could not be compacted or repaired.\r"},
                                           THoldCase{
                                               "Writing", THoldingProgram::THold::Writing, {TMessageKind::Error}, ""}),
                         [](const ::testing::TestParamInfo<THoldCase>& info) { return std::string(info.param.Name); });
