// The main window's About box, help and update check.

#include "MainWindowFixture.h"

#include "ModalHelpers.h"
#include "WebServer.h"

#include "LibEnvironment.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

namespace {

class AboutHelpTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        window.OpenUrl = [this](const QUrl& url) {
            opened << url;
            return desktopOpens;
        };
    }

    QString LabelText(QWidget* dialog, const char* name)
    {
        auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }

    QList<QUrl> opened;
    bool desktopOpens = true;
};

TEST_F(AboutHelpTest, TheAboutBoxShowsTheEditionVersionAndMaker)
{
    Start(QString(), TEdition::FarrowbyDET);
    install.MakerWebAddress = QStringLiteral("https://support.example/tollanby?a=1&b=2");
    QStringList texts;
    bool hasPicture = false;
    bool telephoneShown = true;
    const auto watch = WhenModalShows([&](QWidget* about) {
        texts << about->windowTitle();
        telephoneShown = about->findChild<QLabel*>(QStringLiteral("sLabel2"))->isVisibleTo(about);
        for (const char* name : {"Label3", "lblEdition", "lblVersion", "Label5", "sLabel3", "sLabel2"})
            texts << LabelText(about, name);
        hasPicture = !about->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull();

        // A click on the address hands it to the desktop; a desktop that cannot open it is told about.
        auto* link = about->findChild<QLabel*>(QStringLiteral("lblurl"));
        emit link->linkActivated(QStringLiteral("web"));
        desktopOpens = false;
        prompt.AnswerMessage(TAnswer::Ok);
        emit link->linkActivated(QStringLiteral("web"));
        about->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    Child<QAction>("actAbout")->trigger();

    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("About Tollanby"), QStringLiteral("Tollanby"),
                           QStringLiteral("Farrowby D.E.T. Edition"), QStringLiteral("Version ") + GetAppVersion(),
                           install.MakerName, install.MakerEmail, install.MakerTelephone}));
    EXPECT_TRUE(hasPicture);
    // No telephone number is set: the line is left out.
    EXPECT_FALSE(telephoneShown);
    EXPECT_EQ(opened, QList<QUrl>(2, QUrl(install.MakerWebAddress)));
    EXPECT_THAT(prompt.Texts(),
                testing::ElementsAre(QStartsWith(QStringLiteral("Error : cannot get default browser"))));
}

TEST_F(AboutHelpTest, HelpAndF1OpenTheIntroductionOfTheProgramsHelpFile)
{
    StartShown({});
    Child<QAction>("actHelp")->trigger();
    QTest::keyClick(&window, Qt::Key_F1);

    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("Introduction"));
    QFile help(opened[0].toLocalFile());
    ASSERT_TRUE(help.open(QIODevice::ReadOnly)) << opened[0].toString().toStdString();
    EXPECT_TRUE(help.readAll().contains("id=\"Introduction\""));

    desktopOpens = false;
    prompt.AnswerMessage(TAnswer::Ok);
    Child<QAction>("actHelp")->trigger();
    EXPECT_THAT(prompt.Texts(), testing::ElementsAre(QContains(QStringLiteral("please open it in a web browser"))));
}

TEST_F(AboutHelpTest, F1InTheConfigurationEditorOpensTheHelpOfThePageShown)
{
    StartShown({});
    QStringList topics;
    const auto watch = WhenModalShows([&](QWidget* editor) {
        auto* pages = editor->findChild<QTabWidget*>(QStringLiteral("pcPages"));
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QTest::keyClick(pages->currentWidget(), Qt::Key_F1);
        }
        editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    Child<QAction>("actConfigure")->trigger();

    ASSERT_EQ(opened.size(), 6);
    QFile help(opened[0].toLocalFile());
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QByteArray text = help.readAll();
    for (const QUrl& url : opened) {
        topics << url.fragment();
        EXPECT_TRUE(text.contains("id=\"" + url.fragment().toUtf8() + '"')) << url.fragment().toStdString();
    }
    EXPECT_EQ(topics, (QStringList{"ConfigureSystem", "ConfigurePhotos", "ConfigureCardOrders", "ConfigureAppearance",
                                   "ConfigureLogin", "ConfigureAdvanced"}));
}

TEST_F(AboutHelpTest, CheckForUpdatesTellsTheLatestOffersANewerAndReportsFailures)
{
    TWebServer server({});
    install.UpdateBaseURL = server.BaseUrl();
    install.UpdateCAFile = TestCertificate().Certificate;
    StartShown({});
    QAction* check = Child<QAction>("actUpdate");

    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), GetAppVersion().toLatin1() + "\n");
    prompt.AnswerMessage(TAnswer::Ok);
    check->trigger();

    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), "65535.0.0.0");
    // No: back to work with nothing more said.
    prompt.AnswerMessage(TAnswer::No);
    check->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(opened.isEmpty());

    install.UpdateBaseURL = server.BaseUrl() + QStringLiteral("missing/");
    prompt.AnswerMessage(TAnswer::Ok);
    check->trigger();

    window.cConfig()->sBrand = QStringLiteral("Acme");
    prompt.AnswerMessage(TAnswer::Ok);
    check->trigger();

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
    EXPECT_EQ(opened, QList<QUrl>{QUrl(server.BaseUrl())});
    EXPECT_FALSE(window.isVisible());
}

} // namespace
