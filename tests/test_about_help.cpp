// The main window's About box and update check, and the help window that F1 opens everywhere.

#include "MainWindowFixture.h"

#include "ModalHelpers.h"
#include "WebServer.h"

#include "udCapture.h"
#include "udHelp.h"
#include "udLasso.h"
#include "LibEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Tests the About box, the help window and the update check through the real main window, with the
// step that opens web addresses replaced: SetUp notes them in opened and answers with
// desktopOpens.
class AboutHelpTest : public MainWindowFixture
{
protected:
    // The help window is one per program: one test's must not take the next test's window activation.
    ~AboutHelpTest() override { delete TfdHelp::Current(); }

    void SetUp() override
    {
        // Exempts loopback from a proxy set in the environment, as the update test reaches its own
        // web server there.
        qputenv("no_proxy", "127.0.0.1,localhost");
        window.OpenUrl = [this](const QUrl& url) {
            // desktopOpens is read at every call, so a test can change the desktop's answer
            // midway.
            opened << url;
            return desktopOpens;
        };
    }

    // A missing label is a failed expectation and an empty string, so the dialog's callback can
    // still go on to close the dialog.
    QString LabelText(QWidget* dialog, const char* name)
    {
        auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }

    void TearDown() override { delete TfdHelp::Current(); }

    template <class TChild>
    static TChild* HelpChild(TfdHelp* help, const char* name)
    {
        auto* child = help->findChild<TChild*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Whether the heading with that anchor is in view.
    static bool SectionShown(TfdHelp* help, const QString& anchor)
    {
        auto* page = HelpChild<QTextBrowser>(help, "txtHelp");
        for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
            // The anchor is looked for in the format of a block's first piece of text.
            const QTextCharFormat format = block.begin().fragment().charFormat();
            if (!format.anchorNames().contains(anchor))
                continue;
            // The layout gives the position within the whole page; taking off the scroll value
            // gives it within the viewport. A heading at 1200 with the page scrolled to 1190 is at
            // 10.
            const int top = qRound(page->document()->documentLayout()->blockBoundingRect(block).top()) -
                            page->verticalScrollBar()->value();
            // The heading's top must leave room for a line of text: with a viewport of 400 and a
            // line of 16, positions 0 to 383 count as shown.
            return top >= 0 && top < page->viewport()->height() - page->fontMetrics().height();
        }
        ADD_FAILURE() << "The help has no section " << anchor.toStdString();
        return false;
    }

    // Types into the search box the way the window system delivers keys: a window that a modal dialog blocks gets none.
    static bool TypesInto(TfdHelp* help, const char* text)
    {
        auto* find = HelpChild<QLineEdit>(help, "edFind");
        // Emptied first, so that the comparison below sees just the keys typed here; if the window
        // is blocked, the box stays empty and the result is false.
        find->clear();
        find->setFocus();
        for (const char* c = text; *c; ++c)
            QTest::keyClick(help->windowHandle(), *c);
        return find->text() == QLatin1String(text);
    }

    // The addresses passed to window.OpenUrl, in order, including those the desktop then failed to
    // open.
    QList<QUrl> opened;
    bool desktopOpens = true;
};

TEST_F(AboutHelpTest, TheAboutBoxShowsTheEditionVersionAndMaker)
{
    Start(QString(), TEdition::FarrowbyDET);
    install.MakerWebAddress = QStringLiteral("https://support.example/tollanby?a=1&b=2");
    QStringList texts;
    // Both flags start with the value that fails the test, so a callback that never ran cannot
    // pass unnoticed.
    bool hasPicture = false;
    bool telephoneShown = true;
    // Set up before the action is triggered, because trigger does not return until the dialog
    // closes. The checks therefore run inside the callback, which ends by clicking the button that
    // closes the box.
    const auto watch = WhenModalShows([&](QWidget* about) {
        texts << about->windowTitle();
        // isVisibleTo asks whether the label itself is hidden within the box, whatever the state
        // of the box on screen.
        telephoneShown = about->findChild<QLabel*>(QStringLiteral("sLabel2"))->isVisibleTo(about);
        for (const char* name : {"Label3", "lblEdition", "lblVersion", "Label5", "sLabel3", "sLabel2"})
            texts << LabelText(about, name);
        hasPicture = !about->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull();

        // A click on the address hands it to the desktop; a desktop that cannot open it is told about.
        auto* link = about->findChild<QLabel*>(QStringLiteral("lblurl"));
        // The link carries just the word web, while the test expects MakerWebAddress to arrive:
        // the address must come from the install settings, its ampersand unchanged.
        emit link->linkActivated(QStringLiteral("web"));
        desktopOpens = false;
        // Queued after the first click, so a message box at that click would find no answer and
        // fail the test.
        prompt.AnswerMessage(TAnswer::Ok);
        emit link->linkActivated(QStringLiteral("web"));
        about->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    Child<QAction>("actAbout")->trigger();

    // The window title comes first, then the labels in the order of the loop above.
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("About Tollanby"), QStringLiteral("Tollanby"),
                           QStringLiteral("Farrowby D.E.T. Edition"), QStringLiteral("Version ") + GetAppVersion(),
                           install.MakerName, install.MakerEmail, install.MakerTelephone}));
    EXPECT_TRUE(hasPicture);
    // No telephone number is set: the line is left out.
    EXPECT_FALSE(telephoneShown);
    // Two clicks give two entries, as the address is noted before the desktop's refusal is
    // returned.
    EXPECT_EQ(opened, QList<QUrl>(2, QUrl(install.MakerWebAddress)));
    EXPECT_THAT(prompt.Texts(),
                testing::ElementsAre(QStartsWith(QStringLiteral("Error : cannot get default browser"))));
}

TEST_F(AboutHelpTest, HelpAndF1ShowOneHelpWindowWhoseContentsJumpToEachSection)
{
    StartShown({});
    Child<QAction>("actHelp")->trigger();
    TfdHelp* help = TfdHelp::Current();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(help));
    EXPECT_EQ(help->Topic(), QStringLiteral("Introduction"));
    EXPECT_TRUE(SectionShown(help, QStringLiteral("Introduction")));
    EXPECT_FALSE(SectionShown(help, QStringLiteral("Users")));

    // The contents are the page's sections, the configuration's pages beneath their section.
    auto* contents = HelpChild<QTreeWidget>(help, "tvContents");
    // Only the top level is collected. IsSupersetOf then asks for three known sections, so further
    // ones may be added to the help without breaking the test.
    QStringList sections;
    for (int i = 0; i < contents->topLevelItemCount(); ++i)
        sections << contents->topLevelItem(i)->text(0);
    EXPECT_THAT(sections, testing::IsSupersetOf({QStringLiteral("Introduction"), QStringLiteral("Users and passwords"),
                                                 QStringLiteral("Configuring Tollanby")}));
    const QList<QTreeWidgetItem*> users = contents->findItems(QStringLiteral("Users and passwords"), Qt::MatchExactly);
    ASSERT_EQ(users.size(), 1);
    // visualItemRect is in viewport coordinates, which is why the click goes to the viewport and
    // not to the tree itself.
    const QRect row = contents->visualItemRect(users[0]);
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(help->Topic(), QStringLiteral("Users"));
    EXPECT_TRUE(SectionShown(help, QStringLiteral("Users")));
    EXPECT_FALSE(SectionShown(help, QStringLiteral("Introduction")));

    // F1 in the main window brings the same window back to the introduction.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    // The same pointer as before shows that F1 reused the window instead of making another.
    EXPECT_EQ(TfdHelp::Current(), help);
    EXPECT_TRUE(SectionShown(help, QStringLiteral("Introduction")));

    // The help's own links stay in the window; an outside address goes to the desktop, which may not open it.
    QList<QUrl> outside;
    // The help window has an OpenUrl of its own, separate from the main window's, so its outside
    // links are collected here and not in opened.
    help->OpenUrl = [&outside](const QUrl& url) {
        outside << url;
        return false;
    };
    auto* page = HelpChild<QTextBrowser>(help, "txtHelp");
    // The signal is emitted directly, which spares the test from finding the link's place on the
    // page.
    emit page->anchorClicked(QUrl(QStringLiteral("#Database")));
    EXPECT_EQ(help->Topic(), QStringLiteral("Database"));
    emit page->anchorClicked(QUrl(QStringLiteral("https://www.postgresql.org/docs/")));
    EXPECT_EQ(outside, QList<QUrl>{QUrl(QStringLiteral("https://www.postgresql.org/docs/"))});
    EXPECT_THAT(HelpChild<QLabel>(help, "lblStatus")->text().toStdString(), testing::HasSubstr("no program to open"));

    QTest::keyClick(help, Qt::Key_Escape);
    // Waits for the window to go, since closing may finish only when events are processed.
    QTRY_VERIFY(TfdHelp::Current() == nullptr);
    // The refused address was reported in the help's status line, so no message box may have been
    // shown.
    EXPECT_TRUE(prompt.Records().empty());
}

TEST_F(AboutHelpTest, TheSearchFindsTextOnwardsAndBackAndSaysWhenTheHelpHasNone)
{
    StartShown({});
    Child<QAction>("actHelp")->trigger();
    TfdHelp* help = TfdHelp::Current();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    auto* find = HelpChild<QLineEdit>(help, "edFind");
    auto* page = HelpChild<QTextBrowser>(help, "txtHelp");
    auto* status = HelpChild<QLabel>(help, "lblStatus");
    // Both helpers read the page's cursor anew at every call: found gives the selected match, at
    // its position in the document.
    const auto found = [page] { return page->textCursor().selectedText(); };
    const auto at = [page] { return page->textCursor().selectionStart(); };

    // Typing alone already searches, and capitals find the lower-case text, so case does not
    // matter.
    QTest::keyClicks(find, QStringLiteral("TOLLANBY-ADMIN"));
    EXPECT_EQ(found(), QStringLiteral("tollanby-admin"));
    const int first = at();
    QTest::keyClick(find, Qt::Key_Return);
    const int second = at();
    EXPECT_GT(second, first);
    // Return and F3 both move on. Three matches are passed on the way forward, and Shift+F3 must
    // then return to the second of them.
    QTest::keyClick(find, Qt::Key_F3);
    EXPECT_GT(at(), second);
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(at(), second);
    EXPECT_EQ(found(), QStringLiteral("tollanby-admin"));
    EXPECT_TRUE(status->text().isEmpty());

    // The search began at the section shown (the introduction); before it is the page's own list of sections, and
    // before that, round the page, the last place.
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(at(), first);
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    // This match lies before the place where the search began, so it was not the first one found.
    EXPECT_LT(at(), first);
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    // Going back from the top of the page continues at its end, so the position jumps beyond the
    // second match and the status line says so.
    EXPECT_GT(at(), second);
    EXPECT_THAT(status->text().toStdString(), testing::HasSubstr("from the end"));

    // After a jump the search starts at the section shown, not where it last found.
    help->ShowTopic(QStringLiteral("Users"));
    // Cleared after the jump, so that the typing below is a new search and not more letters added
    // to the old one.
    find->clear();
    QTest::keyClicks(find, QStringLiteral("password"));
    EXPECT_TRUE(SectionShown(help, QStringLiteral("Users")));
    EXPECT_EQ(found(), QStringLiteral("password"));

    find->clear();
    // The keys arrive one by one and the search follows them, so the status checked below is the
    // one for the complete word.
    QTest::keyClicks(find, QStringLiteral("qwxz"));
    EXPECT_EQ(status->text(), QStringLiteral("Not found: \"qwxz\""));
    EXPECT_TRUE(prompt.Records().empty());
}

TEST_F(AboutHelpTest, F1InTheConfigurationEditorOpensTheHelpOfThePageShown)
{
    StartShown({});
    QStringList topics;
    // Walks through the editor's tabs while it is open and notes the help topic for each; Cancel
    // at the end lets the trigger call below return.
    const auto watch = WhenModalShows([&](QWidget* editor) {
        auto* pages = editor->findChild<QTabWidget*>(QStringLiteral("pcPages"));
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            // The editor's F1, whichever window the help's own activation left active.
            for (QShortcut* key : editor->findChildren<QShortcut*>()) {
                // The shortcut is recognised by its key sequence, the platform's standard one for
                // help, and activated by signal, which does not depend on the active window.
                if (key->key() == QKeySequence(QKeySequence::HelpContents))
                    emit key->activated();
            }
            TfdHelp* help = TfdHelp::Current();
            // Leaves the loop rather than asserting: an assertion would return from the callback
            // before Cancel is clicked and leave the editor open. The shortened topic list fails
            // the comparison afterwards.
            if (!help)
                break;
            topics << help->Topic();
            EXPECT_TRUE(SectionShown(help, help->Topic())) << help->Topic().toStdString();
        }
        editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    Child<QAction>("actConfigure")->trigger();

    // One topic per tab, in tab order; a new, removed or moved tab changes this list.
    EXPECT_EQ(topics, (QStringList{"ConfigureSystem", "ConfigurePhotos", "ConfigureCardOrders", "ConfigureAppearance",
                                   "ConfigureLogin", "ConfigureAdvanced"}));
}

// How a dialog is reached from the main window, and the section F1 in it opens.
struct TDialogHelp
{
    // The dialog's object name, compared when it shows, so that a row cannot pass on another
    // dialog.
    const char* Dialog;
    const char* Topic;
    // Opens the dialog and returns when it has closed.
    std::function<void()> Open;
};

TEST_F(AboutHelpTest, F1InEachDialogOpensItsSectionInAHelpWindowThatCanBeUsedWhileTheDialogWaits)
{
    StartShown({});
    // Turns an action's name into such a function; the action is looked up when the function runs,
    // not when the table is built.
    const auto trigger = [this](const char* action) { return [this, action] { Child<QAction>(action)->trigger(); }; };
    const TDialogHelp dialogs[] = {
        {"fdAbout", "About", trigger("actAbout")},
        {"feDatabase", "Database", trigger("actDatabase")},
        {"fdImportWizard", "Import", trigger("actImportWizard")},
        {"fdBulkOrder", "BulkOrder", trigger("actQueueAll")},
        {"feUserLogin", "Login", trigger("actLogout")},
        {"feUserPassword", "ChangePassword", trigger("actChangePass")},
        {"fdUser", "UserAccounts", trigger("actUsers")},
        {"fdSelectSource", "Capture",
         [this] {
             // Opened directly instead of through an action, with the main window as parent.
             TfdSelectSource sources({}, &window);
             sources.exec();
         }},
    };
    // Declared outside the loop because the callback sets it and the checks after the dialog has
    // closed read it.
    TfdHelp* help = nullptr;
    for (const TDialogHelp& row : dialogs) {
        SCOPED_TRACE(row.Dialog);
        const auto watch = WhenModalShows([&](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName(), QLatin1String(row.Dialog));
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            QTest::keyClick(dialog, Qt::Key_F1);
            help = TfdHelp::Current();
            if (help) {
                EXPECT_EQ(help->Topic(), QLatin1String(row.Topic));
                EXPECT_TRUE(SectionShown(help, help->Topic()));
                // The dialog is still modal at this point, so keys that arrive prove the help
                // window is not blocked by it.
                EXPECT_TRUE(TypesInto(help, "Passw"));
            }
            // The expectations above do not return on failure, so this line is reached and the
            // modal loop ends in any case.
            static_cast<QDialog*>(dialog)->reject();
        });
        row.Open();
        // The window outlives the dialog, one for the program.
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(TfdHelp::Current(), help);
        EXPECT_TRUE(help->isVisible());
    }
}

TEST_F(AboutHelpTest, TheHelpGoesBackToTheDialogBeneathWhenANestedOneClosesAndServesTheCropEditorToo)
{
    StartShown({});
    const auto watch = WhenModalShows([&](QWidget* users) {
        // Registered inside the outer callback, just before the action that opens the second
        // dialog, so it meets that one and not the user list.
        const auto nested = WhenModalShows([&](QWidget* addUser) {
            EXPECT_EQ(addUser->objectName(), QStringLiteral("feUser"));
            EXPECT_TRUE(QTest::qWaitForWindowActive(addUser));
            // The help is opened from the inner dialog, which then closes; the outer one still
            // waits, and the help must survive and accept keys.
            QTest::keyClick(addUser, Qt::Key_F1);
            static_cast<QDialog*>(addUser)->reject();
        });
        users->findChild<QAction*>(QStringLiteral("actAdd"))->trigger();
        TfdHelp* help = TfdHelp::Current();
        EXPECT_NE(help, nullptr);
        if (help) {
            EXPECT_TRUE(help->isVisible());
            EXPECT_TRUE(TypesInto(help, "Login"));
        }
        static_cast<QDialog*>(users)->reject();
    });
    Child<QAction>("actUsers")->trigger();
    ASSERT_NE(TfdHelp::Current(), nullptr);
    EXPECT_TRUE(TfdHelp::Current()->isVisible());

    // The crop editor is shown without a modal loop, so the test drives it directly and needs no
    // callback.
    window.fdLasso()->show();
    window.fdLasso()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.fdLasso()));
    QTest::keyClick(window.fdLasso(), Qt::Key_F1);
    EXPECT_EQ(TfdHelp::Current()->Topic(), QStringLiteral("Crop"));
    EXPECT_TRUE(TypesInto(TfdHelp::Current(), "Save"));
    window.fdLasso()->hide();
}

TEST_F(AboutHelpTest, CheckForUpdatesTellsTheLatestOffersANewerAndReportsFailures)
{
    // The default options give https with the test certificate; naming that certificate as the CA
    // file below is what lets the update check accept the server.
    TWebServer server({});
    install.UpdateBaseURL = server.BaseUrl();
    install.UpdateCAFile = TestCertificate().Certificate;
    StartShown({});
    QAction* check = Child<QAction>("actUpdate");

    // The offered version equals the running one; the line break at its end must not count as a
    // difference.
    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), GetAppVersion().toLatin1() + "\n");
    prompt.AnswerMessage(TAnswer::Ok);
    check->trigger();

    // A first number of 65535 puts the offer above the running version.
    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), "65535.0.0.0");
    // No: back to work with nothing more said.
    prompt.AnswerMessage(TAnswer::No);
    check->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(opened.isEmpty());

    // The folder does not exist on the server, so the request is answered with 404.
    install.UpdateBaseURL = server.BaseUrl() + QStringLiteral("missing/");
    prompt.AnswerMessage(TAnswer::Ok);
    check->trigger();

    window.cConfig()->sBrand = QStringLiteral("Acme");
    prompt.AnswerMessage(TAnswer::Ok);
    check->trigger();

    // One message per check, in the order of the four checks above.
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre(QStringLiteral("You are running the latest version of Tollanby."),
                                                     QStartsWith(QStringLiteral("An update is available.")),
                                                     QStartsWith(QStringLiteral("HTTP Failed (404: File not found)")),
                                                     QStartsWith(QStringLiteral("Invalid brand"))));
    EXPECT_EQ(prompt.Records().back().Kind, TMessageKind::Error);

    // Yes: the download page opens and the program ends.
    window.cConfig()->sBrand = QStringLiteral("Quintrel");
    install.UpdateBaseURL = server.BaseUrl();
    prompt.AnswerMessage(TAnswer::Yes);
    check->trigger();
    // Exactly one entry: none of the earlier checks opened a page.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server.BaseUrl())});
    EXPECT_FALSE(window.isVisible());
}

} // namespace
