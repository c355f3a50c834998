/*
 * Runs TcbUpdate::CheckForUpdate against local web servers and folders, and checks when it offers
 * an update, what it opens, whether it ends the program and how it reports failure. The fixture
 * hands over a context whose callbacks only record: opened collects the addresses and ended counts
 * the requests to quit. Questions are answered from the scripted prompt, so a test queues its
 * answer before the check that will ask. The last test looks only at the locations built for each
 * edition and runs no check.
 */
#include "ScriptedPrompt.h"
#include "TestFolder.h"
#include "WebServer.h"

#include "update/cbUpdate.h"
#include "LibEnvironment.h"
#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Given without an extension; the file that is read is this name plus ".txt".
const QString kUpdateFile = QStringLiteral("Setup_Tollanby");
const QString kInstaller = QStringLiteral("Setup_Tollanby_Quintrel");
const QString kOffer = QStringLiteral("An update is available.\rDo you wish to exit this application and download "
                                      "the update now?");

// The running version with its last part moved by the step.
QByteArray Neighbour(int step)
{
    QStringList parts = GetAppVersion().split(QLatin1Char('.'));
    parts.last() = QString::number(parts.last().toInt() + step);
    return parts.join(QLatin1Char('.')).toLatin1();
}

class UpdateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A proxy of the machine running the tests must not stand between us and loopback.
        qputenv("no_proxy", "127.0.0.1,localhost");
    }

    TUpdateContext Context()
    {
        // The callbacks hold a pointer to the fixture, so a context must not be used after its
        // test has ended. The 8 is the time limit in seconds, which a test may shorten in its own
        // copy.
        return TUpdateContext{prompt,
                              [this](const QUrl& url) {
                                  // The address is recorded before the result is given, so a
                                  // refused opening shows up in opened too.
                                  opened << url;
                                  return desktopOpens;
                              },
                              [this] { ++ended; }, TestCertificate().Certificate, 8};
    }

    // True means that an update was offered, whatever the user answered. Failures leave as
    // ETollanbyError.
    bool Check(const QString& base) { return TcbUpdate::CheckForUpdate(base, kInstaller, kUpdateFile, Context()); }

    // The failure's message; empty when the check did not fail.
    QString FailureOf(const QString& base)
    {
        // The result of Check is dropped here, so an empty message covers both "offered" and "no
        // update". Exceptions of other types pass through and fail the test.
        try {
            Check(base);
        } catch (const ETollanbyError& error) {
            return error.Message();
        }
        return QString();
    }

    TScriptedPrompt prompt;
    QList<QUrl> opened;
    bool desktopOpens = true;
    int ended = 0;
};

TEST_F(UpdateTest, OnlyAStrictlyNewerFourPartVersionIsOffered)
{
    TWebServer server({});
    const struct
    {
        const char* name;
        QByteArray body;
        bool offered;
    } cases[] = {
        {"the running version", GetAppVersion().toLatin1(), false},
        {"with a line break", GetAppVersion().toLatin1() + "\n", false},
        {"with a Windows line break", GetAppVersion().toLatin1() + "\r\n", false},
        {"an older version", Neighbour(-1), false},
        {"older by number, not by text", "2.9.99.99", false},
        {"a newer version", Neighbour(+1), true},
        {"newer by number, not by text", "2.12.10.0", true},
        {"newer after a byte order mark", "\xEF\xBB\xBF" + Neighbour(+1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), c.body);
        // An answer is queued only where a question is expected, so one left over means that the
        // offer was never made.
        if (c.offered)
            prompt.AnswerMessage(TAnswer::No);
        // The answer is No, yet the result is still true; only the opening and the ending must not
        // happen.
        EXPECT_EQ(Check(server.BaseUrl()), c.offered);
        EXPECT_TRUE(prompt.AllAnswered());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(ended, 0);
    }
    // Each also passes on an empty list; that the offers were made is shown by the loop above.
    EXPECT_THAT(prompt.Texts(), testing::Each(kOffer));
}

TEST_F(UpdateTest, AnAnswerThatIsNoVersionIsAnErrorAndNeverAnOffer)
{
    TWebServer server({});
    // These have too few or too many parts, a leading letter, or no version at all. "99999.0.0.0"
    // has four numeric parts but is still refused, so an oversized number cannot pass for a newer
    // version.
    for (const QByteArray& body : {QByteArray("<html><body>Blocked by the school's web filter</body></html>"),
                                   QByteArray(), QByteArray("2.12.7"), QByteArray("2.12.7.45.1"),
                                   QByteArray("v2.12.7.46"), QByteArray("99999.0.0.0"), QByteArray(8000, '1')}) {
        SCOPED_TRACE(body.left(40).toStdString());
        server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), body);
        EXPECT_THAT(FailureOf(server.BaseUrl()),
                    QStartsWith(QStringLiteral("The update information at %1Setup_Tollanby.txt is not a version number")
                                    .arg(server.BaseUrl())));
    }
    // A long page is named by its beginning.
    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), "<html>" + QByteArray(100000, ' ') + "</html>");
    EXPECT_THAT(FailureOf(server.BaseUrl()), QContains(QStringLiteral("It begins \"<html>")));
    EXPECT_TRUE(prompt.Records().empty());
}

TEST_F(UpdateTest, YesOpensTheDownloadPageAndEndsTheProgram)
{
    TWebServer server({});
    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), Neighbour(+1));
    // The scheme is told by its name in any case.
    const QString base = server.BaseUrl().replace(QStringLiteral("https"), QStringLiteral("HTTPS"));

    prompt.AnswerMessage(TAnswer::Yes);
    EXPECT_TRUE(Check(base));
    // QUrl turns the scheme into lower case, so the address compares equal however it was written.
    // What opens is the base location, not the information file.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(base)});
    EXPECT_EQ(ended, 1);

    // A desktop that cannot open it keeps the program running and says what to do.
    desktopOpens = false;
    prompt.AnswerMessage(TAnswer::Yes);
    EXPECT_THAT(FailureOf(base), QContains(QStringLiteral("Please open it yourself")));
    // Still 1 from the first half: the failed opening must not end the program.
    EXPECT_EQ(ended, 1);
}

TEST_F(UpdateTest, ServerFailuresAreHttpFailedWithTheirCause)
{
    TWebServer server({});
    // The delay has to outlast the limit of one second set in the loop below.
    TWebServer slow({.Https = true, .Hang = 3});
    TWebServer plain({.Https = false, .Hang = 0});
    // The plain server offers a newer version, so the failure can only come from the scheme and
    // not from a missing file.
    plain.WriteFile(QStringLiteral("Setup_Tollanby.txt"), Neighbour(+1));
    // The expected texts are beginnings only. Where nothing listens, the text stops at the bracket
    // and leaves the cause open.
    const struct
    {
        const char* name;
        QString base;
        QString expected;
    } cases[] = {
        // The reason phrase is the server's own ("File not found"), not a table's.
        {"no information file", server.BaseUrl(), QStringLiteral("HTTP Failed (404: File not found)")},
        {"nothing listens", QStringLiteral("https://127.0.0.1:%1/").arg(ClosedPort()), QStringLiteral("HTTP Failed (")},
        {"no answer in time", slow.BaseUrl(), QStringLiteral("HTTP Failed (Operation timed out")},
        {"plain http", plain.BaseUrl(),
         QStringLiteral("The update address %1Setup_Tollanby.txt is not secure").arg(plain.BaseUrl())},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/"),
         QStringLiteral("The update location ftp://127.0.0.1/Setup_Tollanby.txt is neither")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each row, with a short limit so that the slow server does not hold up the
        // run.
        TUpdateContext context = Context();
        context.TimeoutSeconds = 1;
        try {
            TcbUpdate::CheckForUpdate(c.base, kInstaller, kUpdateFile, context);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "the check did not fail";
        } catch (const ETollanbyError& error) {
            EXPECT_THAT(error.Message(), QStartsWith(c.expected));
        }
    }
    EXPECT_TRUE(prompt.Records().empty());
}

TEST_F(UpdateTest, AServerCertificateMustBeTrusted)
{
    TWebServer server({});
    server.WriteFile(QStringLiteral("Setup_Tollanby.txt"), Neighbour(+1));
    TUpdateContext context = Context();
    // The test certificate is the only thing taken away. Server and version are as in the tests
    // that succeed, so the failure must come from the certificate check.
    context.CAFile.clear();
    try {
        TcbUpdate::CheckForUpdate(server.BaseUrl(), kInstaller, kUpdateFile, context);
        ADD_FAILURE() << "an untrusted server was believed";
    } catch (const ETollanbyError& error) {
        EXPECT_THAT(error.Message(), testing::AllOf(QStartsWith(QStringLiteral("HTTP Failed (")),
                                                    QContains(QStringLiteral("certificate"))));
    }
}

TEST_F(UpdateTest, AFolderIsReadTheSameWay)
{
    TTestFolder folder;
    // Without the information file there is no update.
    EXPECT_FALSE(Check(folder.Path()));

    folder.WriteFile(QStringLiteral("Setup_Tollanby.txt"), GetAppVersion().toLatin1() + "\r\n");
    // The same folder written as a file URL must give the same result as its plain path.
    EXPECT_FALSE(Check(QUrl::fromLocalFile(folder.Path()).toString()));

    folder.WriteFile(QStringLiteral("Setup_Tollanby.txt"), Neighbour(+1));
    prompt.AnswerMessage(TAnswer::Yes);
    EXPECT_TRUE(Check(folder.Path()));
    // A folder is opened as a file URL, and opened holds one entry because only this check was
    // answered with Yes.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder.Path())});
    // The closing separator may be left out of the setting.
    prompt.AnswerMessage(TAnswer::No);
    // Path() ends with a separator, which chopped(1) takes off.
    EXPECT_TRUE(Check(folder.Path().chopped(1)));

    folder.WriteFile(QStringLiteral("Setup_Tollanby.txt"), "Page not available");
    EXPECT_THAT(FailureOf(folder.Path()), QContains(QStringLiteral("is not a version number")));

    // A pipe would never answer, a broken link is a mistake: errors, never a wait or "the latest version".
    TTestFolder odd;
    // Opening a pipe for reading blocks until something writes to it, so the kind of file must be
    // known before it is opened. Without the pipe the folder would merely lack its information
    // file and the next line would test nothing, hence the assertion.
    ASSERT_EQ(mkfifo(qPrintable(odd.FilePath(QStringLiteral("Setup_Tollanby.txt"))), 0600), 0);
    EXPECT_THAT(FailureOf(odd.Path()), QContains(QStringLiteral("is not a readable file")));
    TTestFolder broken;
    // The target is never created. QFile::exists follows links and reports false here, so a bare
    // existence test would take this for a folder without an update.
    QFile::link(broken.FilePath(QStringLiteral("gone.txt")), broken.FilePath(QStringLiteral("Setup_Tollanby.txt")));
    EXPECT_THAT(FailureOf(broken.Path()), QContains(QStringLiteral("is not a readable file")));
    EXPECT_THAT(FailureOf(QString()), QStartsWith(QStringLiteral("No update location is set.")));

    // A folder that cannot be reached is an error, never "the latest version".
    EXPECT_THAT(FailureOf(folder.FilePath(QStringLiteral("unplugged/"))),
                QStartsWith(QStringLiteral("The update folder %1 cannot be reached")
                                .arg(QDir::toNativeSeparators(folder.FilePath(QStringLiteral("unplugged"))))));
}

TEST(UpdateLocations, EveryEditionReadsTheSameInformationFile)
{
    const struct
    {
        const char* brand;
        const char* installer;
    } editions[] = {
        {"Tessaly", "Setup_Tollanby_Tessaly"},
        {"FARROWBY", "Setup_Tollanby_Farrowby"},
        {"farrowby d.e.t.", "Setup_Tollanby_Farrowby_DET"},
        {"Quintrel", "Setup_Tollanby_Quintrel"},
    };
    TScriptedPrompt prompt;
    // No check runs in this test, so the callbacks and the certificate file can stay empty.
    const TUpdateContext context{prompt, {}, {}, QString(), 8};
    const QString base = QStringLiteral("https://updates.example/support/Tollanby/");
    for (const auto& edition : editions) {
        SCOPED_TRACE(edition.brand);
        // Case does not matter, but "farrowby d.e.t." must not be taken for plain Farrowby.
        const QString installer = InstallerNameOfBrand(QLatin1String(edition.brand));
        EXPECT_EQ(installer, QLatin1String(edition.installer));
        TcbUpdate update(context, GetAppVersion());
        update.SetLocations(base, installer, kUpdateFile);
        EXPECT_EQ(update.UpdateCheck(), base + QStringLiteral("Setup_Tollanby.txt"));
        // One package serves every edition here.
        EXPECT_EQ(update.InstallProgram(), base);
    }
    try {
        // An unknown brand must throw and not fall back to some edition's installer.
        InstallerNameOfBrand(QStringLiteral("Acme"));
        ADD_FAILURE() << "an unknown edition had an installer";
    } catch (const ETollanbyError& error) {
        EXPECT_THAT(error.Message(), QStartsWith(QStringLiteral("Invalid brand")));
    }
}

} // namespace
