/*
 * Sends card orders from a test database through the mail transports and checks what arrives. The
 * receiving end is a local mail server, a raw server that misbehaves on purpose, or a shell script
 * that takes the place of a mail program. Most tests set up the shared configuration, queue people
 * in the Details table, script the answers the prompt will give, and then run the order process.
 * The outcome is read from several places that must agree: the messages received, the people still
 * queued, the order journal and the texts shown to the user. Answers have to be scripted before
 * the run, in the order the questions will come.
 */
#include "ConfigFixture.h"
#include "MailServer.h"
#include "ServerProcess.h"

#include "delivery/cbTransportFactory.h"
#include "interfaces/cbProgress.h"
#include "mail/cbMailTransport.h"
#include "orders/cbCardOrder.h"
#include "LibEnvironment.h"
#include "LibProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>

namespace {

const QString kPassword = QStringLiteral("s3cret-pass");

// The server reports attachments as a JSON object that maps file name to base64 text. A name that
// is not there gives an empty array rather than an error, so a comparison with real content still
// fails.
QByteArray Attachment(const QJsonObject& message, const QString& name)
{
    return QByteArray::fromBase64(message[QStringLiteral("attachments")].toObject()[name].toString().toLatin1());
}

// QJsonObject returns its keys sorted, not in the order the parts were attached. Expected lists
// must therefore be written in sorted order, "1.jpg" before "data1.txt".
QStringList AttachmentNames(const QJsonObject& message)
{
    return message[QStringLiteral("attachments")].toObject().keys();
}

// A value that is not an array converts to an empty array, so a missing field gives an empty list.
QStringList Strings(const QJsonValue& array)
{
    QStringList strings;
    for (const QJsonValue& value : array.toArray())
        strings << value.toString();
    return strings;
}

class MailTransportTest : public ConfigFixture
{
protected:
    // Builds a configuration that can deliver as it stands, so that each test changes just the
    // setting it is about. EXPECT is used here because the ASSERT macros return from the function,
    // which a constructor does not allow.
    MailTransportTest()
    {
        StoreSiteDetails(TEdition::Tessaly);
        config = MakeConfig(TEdition::Tessaly);
        EXPECT_TRUE(config->LoadConfig());
        // Two recipients in one setting, separated by a comma and a space. The tests check that
        // both become separate recipients of the same message.
        config->sQuorrelEmail = QStringLiteral("cards@bureau.test, copies@bureau.test");
        config->sPrintedIDField = QStringLiteral("Field9");
        // The photo is looked up by Field1 while the printed ID comes from Field9. Queue writes
        // the same value to both, so a person with ID "1" has the photo "1.jpg".
        config->sPhotoNameField = QStringLiteral("Field1");
        // With photos and permission optional, a person queued without a photo is still ordered,
        // and the message then carries the data file alone.
        config->bPhotoRequired = false;
        config->bPhotoPermissionRequired = false;
        config->sEmailServer = QStringLiteral("127.0.0.1");
        config->sEmailAddress = QStringLiteral("office@school.test");
        config->sEmailUsername = QStringLiteral("office");
        config->SetEmailPassword(kPassword);
        config->bSMTPTls = true;
        // Makes the client accept the test server's own certificate. Without this file the
        // encrypted connection fails, which one of the failure cases uses by clearing it.
        install.SmtpCAFile = TestCertificate().Certificate;
    }

    // A queued person whose ID names the photo; a photo is stored for them when asked.
    void Queue(const QString& id, bool withPhoto = false)
    {
        // The ID is bound twice, first to Field1 and then to Field9. Queued = 1 is what puts the
        // person into the next run.
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field9, Queued) VALUES (?, 'Smith', "
                                     "'Ann', ?, 1)"),
                      {id, id});
        if (withPhoto) {
            // The file name is appended directly to sPhotoDir, so that setting has to end in a
            // separator.
            QDir().mkpath(config->sPhotoDir);
            // The image's pixels are never filled in, so its content is not known beforehand.
            // Tests compare attachments with the stored file read back from disk.
            QImage(200, 300, QImage::Format_RGB32).save(config->sPhotoDir + id + QStringLiteral(".jpg"));
        }
    }

    // Writes the port into the shared configuration before building the transport, so a test that
    // wants another port must set it after this call. The five-second limit keeps a server that
    // does not answer from stalling the test; tests about timeouts lower it further.
    TcbSmtpTransport Smtp(int port, bool interactive = true)
    {
        config->iSMTPPort = port;
        TcbSmtpTransport transport(*config, install, prompt, interactive);
        transport.SetTimeoutSeconds(5);
        return transport;
    }

    // Makes a new TcbCardOrder for each run, so anything one run knows of an earlier one comes
    // through the database, the configuration or the transport. That is what lets a test send
    // twice and see how the journal affects the second run.
    TcbCardOrder::TResult Send(TcbOrderTransport& transport)
    {
        TcbNoProgress progress;
        return TcbCardOrder(dm, *config, settings.DatabaseDir(), cipher, prompt, clock)
            .ProcessOrders(transport, progress);
    }

    // A row remains when a message may have arrived without being confirmed. Confirmed deliveries
    // and clear refusals leave the count at zero.
    int JournalEntries()
    {
        return dm.CreateQuery(QStringLiteral("SELECT * FROM tblOrderJournal"), true)->RecordCount();
    }

    // The record's order line as the bureau deciphers it from the data file.
    QString OrderLineOf(const QJsonObject& message)
    {
        // The data file holds one enciphered line ending in CR LF. The line end is checked first
        // and then trimmed off, because it is not part of the enciphered text.
        const QByteArray dataFile = Attachment(message, QStringLiteral("data1.txt"));
        EXPECT_TRUE(dataFile.endsWith("\r\n"));
        return cipher.DecryptString(QString::fromLatin1(dataFile.trimmed()));
    }

    // The version is read at run time, so raising the application's version does not break the
    // comparisons.
    QString Subject() const { return QStringLiteral("Tollanby: S100 v") + GetAppVersion(); }

    // A program in a folder of the test's own: a shell script with the given body.
    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = folder.WriteFile(name, "#!/bin/sh\n" + body);
        // setPermissions replaces the whole set, so read and write are named along with execute.
        // Without the execute bit the script could not be started as a program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    std::unique_ptr<TcbConfig> config;
};

} // namespace

// Sends one person with a photo and one without, and checks the envelope, the headers and the
// attachments of each message.
TEST_F(MailTransportTest, EachRecordTravelsInItsOwnMessageOverStartTlsWithALogin)
{
    TMailServer server({});
    Queue(QStringLiteral("1"), true);
    Queue(QStringLiteral("2"));
    TcbSmtpTransport transport = Smtp(server.Port());
    const auto result = Send(transport);
    EXPECT_EQ(result.Ordered, 2);
    EXPECT_TRUE(QueuedIds().isEmpty());
    EXPECT_EQ(JournalEntries(), 0);

    const QList<QJsonObject> messages = server.Messages();
    // Stops here on a wrong count, because messages[0] and messages[1] are read below.
    ASSERT_EQ(messages.size(), 2);
    for (const QJsonObject& message : messages) {
        EXPECT_EQ(message[QStringLiteral("mail_from")].toString(), QStringLiteral("office@school.test"));
        EXPECT_EQ(Strings(message[QStringLiteral("rcpt_tos")]),
                  QStringList({QStringLiteral("cards@bureau.test"), QStringLiteral("copies@bureau.test")}));
        EXPECT_EQ(message[QStringLiteral("subject")].toString(), Subject());
        EXPECT_EQ(message[QStringLiteral("body")].toString(), QString());
        EXPECT_TRUE(message[QStringLiteral("crlf_only")].toBool());
        // In the sender's domain, whatever this computer's name.
        EXPECT_TRUE(message[QStringLiteral("message_id")].toString().endsWith(QStringLiteral("@school.test>")))
            << message[QStringLiteral("message_id")].toString().toStdString();
    }
    EXPECT_TRUE(OrderLineOf(messages[0]).startsWith(QStringLiteral("'1','Smith','Ann',")));
    EXPECT_EQ(AttachmentNames(messages[0]), QStringList({QStringLiteral("1.jpg"), QStringLiteral("data1.txt")}));
    // Comparing enciphered bytes works only because EncryptBytes gives the same output for the
    // same input. A cipher with a random start value would need this check to decipher the
    // attachment instead.
    EXPECT_EQ(Attachment(messages[0], QStringLiteral("1.jpg")),
              cipher.EncryptBytes(folder.ReadFile(QStringLiteral("Photos/1.jpg"))));
    EXPECT_TRUE(OrderLineOf(messages[1]).startsWith(QStringLiteral("'2','Smith','Ann',")));
    // The second message's data file is again called data1.txt: the number starts afresh in each
    // message and does not count the records of the run.
    EXPECT_EQ(AttachmentNames(messages[1]), QStringList{QStringLiteral("data1.txt")});
}

// Each row breaks the session in a different way, but all must end alike: the run is halted, the
// undelivered people stay queued and the journal is empty, since in none of them is it in doubt
// whether a message arrived.
TEST_F(MailTransportTest, AFailedSessionHaltsTheRunWithTheRecordQueuedAndSaysWhy)
{
    struct TCase
    {
        const char* Name;
        TMailServer::TOptions Server;
        std::function<void()> Setup;
        QString MessageStart;
        QString Cause;
        // How many of the two queued people get through before the failure. The rest must still be
        // queued, so with 1 delivered, 2 - 1 = 1 remains.
        int Delivered;
    };
    const auto none = [] {};
    // Four rows fail before any message is accepted. In the last one the server takes the first
    // message and refuses the second, so one person is ordered although the run ends as halted.
    const std::vector<TCase> cases = {
        {"wrong password",
         {},
         [this] { config->SetEmailPassword(QStringLiteral("not-it")); },
         QStringLiteral("ERROR. Unable to send email message (the server did not accept the user name or password"),
         QStringLiteral("535"),
         0},
        {"refused connection",
         {},
         [this] { config->iSMTPPort = ClosedPort(); },
         QStringLiteral("ERROR. Unable to connect to SMTP server \"'127.0.0.1'\".\r"),
         QStringLiteral("The server could not be reached or refused the connection"),
         0},
        {"no STARTTLS",
         {false, QString()},
         none,
         QStringLiteral("ERROR. Unable to connect to SMTP server \"'127.0.0.1'\".\r"),
         QStringLiteral("The server does not offer an encrypted connection (STARTTLS)"),
         0},
        {"untrusted certificate",
         {},
         [this] { install.SmtpCAFile.clear(); },
         QStringLiteral("ERROR. Unable to connect to SMTP server \"'127.0.0.1'\".\r"),
         QStringLiteral("certificate could not be verified"),
         0},
        {"message refused",
         {true, QStringLiteral("office"), kPassword, 2},
         none,
         QStringLiteral("ERROR. Unable to send email message (the server answered \"554 5.7.1 Message refused"),
         QString(),
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows share one fixture, so the people, the password and the certificate file that an
        // earlier row changed are put back first. The port needs no such step, because Smtp sets
        // it anew.
        dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
        config->SetEmailPassword(kPassword);
        install.SmtpCAFile = TestCertificate().Certificate;
        TMailServer server(c.Server);
        Queue(QStringLiteral("1"));
        Queue(QStringLiteral("2"));
        TcbSmtpTransport transport = Smtp(server.Port());
        // Must come after Smtp, which would otherwise overwrite the closed port set by the
        // "refused connection" row. This also relies on the transport reading the configuration
        // when it sends, not when it is built.
        c.Setup();
        // Two messages are shown, the error itself and then the notice that the transfer was
        // halted, and each needs an answer.
        prompt.AnswerMessage(TAnswer::Ok);
        prompt.AnswerMessage(TAnswer::Ok);
        const auto result = Send(transport);

        EXPECT_EQ(result.Outcome, TcbCardOrder::TOutcome::Halted);
        EXPECT_EQ(result.Ordered, c.Delivered);
        EXPECT_EQ(server.Messages().size(), c.Delivered);
        EXPECT_EQ(QueuedIds().size(), 2 - c.Delivered);
        EXPECT_EQ(JournalEntries(), 0);
        // The prompt keeps the texts of all earlier rows, so only the last two belong to this run.
        const QStringList texts = prompt.Texts().mid(prompt.Texts().size() - 2);
        EXPECT_TRUE(texts[0].startsWith(c.MessageStart)) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(c.Cause)) << texts[0].toStdString();
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Transfer of card information has been halted.")));
        // Searches every text shown so far, because an error that quotes the session could
        // otherwise put a password on the screen.
        EXPECT_FALSE(prompt.Texts().join(QString()).contains(kPassword));
        EXPECT_FALSE(prompt.Texts().join(QString()).contains(QStringLiteral("not-it")));
    }
}

// When the message has gone out but the answer is missing, the client cannot tell whether the
// bureau has it. The person must then be neither marked as ordered nor sent again automatically,
// as that could print a card twice.
TEST_F(MailTransportTest, AMessageWhoseAnswerNeverComesStaysQueuedUntilTheUserDecides)
{
    Queue(QStringLiteral("1"));
    {
        TMailServer silent({true, QStringLiteral("office"), kPassword, 0, 30});
        TcbSmtpTransport transport = Smtp(silent.Port());
        // Lowers the limit from the five seconds set by Smtp to one, so that the client gives up
        // quickly.
        transport.SetTimeoutSeconds(1);
        prompt.AnswerMessage(TAnswer::Ok);
        prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_EQ(Send(transport).Ordered, 0);
    }
    EXPECT_TRUE(prompt.Texts()[0].startsWith(QStringLiteral("ERROR. Unable to send email message (the server did not "
                                                            "answer in time")));
    EXPECT_TRUE(prompt.Texts()[1].startsWith(QStringLiteral("The card order for Ann Smith (ID: 1) may have reached the "
                                                            "bureau before sending failed.")));
    // The two belong together: the person is still queued, and the journal row records that the
    // order may already have been delivered.
    EXPECT_EQ(JournalEntries(), 1);
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1")});

    // The next run does not send it again unasked.
    TMailServer server({});
    TcbSmtpTransport transport = Smtp(server.Port());
    // No answers are scripted for this run. The journal row alone makes it hold the person back as
    // unconfirmed, and the new server receives nothing.
    const auto again = Send(transport);
    ASSERT_EQ(again.HeldBack.size(), 1u);
    EXPECT_EQ(again.HeldBack[0].Cause, TOrderRejection::TCause::Unconfirmed);
    EXPECT_TRUE(server.Messages().isEmpty());
}

// The point at which the connection fails decides the result. If the whole message was sent and
// only the answer is missing, it may have arrived; if the line broke while the message was still
// going out, it cannot have been accepted.
TEST_F(MailTransportTest, AServerThatMisbehavesIsToldApartFromOneThatMayHaveTakenTheMessage)
{
    // Logging in without encryption is allowed here because the server is on this machine;
    // RequiresTls would demand TLS for a remote host.
    config->bSMTPTls = false;
    struct TCase
    {
        const char* Mode;
        QString Cause;
        bool MayHaveArrived;
    };
    for (const TCase& c : {TCase{"hang", QStringLiteral("the server did not answer in time"), true},
                           TCase{"drop", QStringLiteral("the connection to the server broke off"), false}}) {
        SCOPED_TRACE(c.Mode);
        dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
        // The journal has to be emptied as well, since the row left by the "hang" case would hold
        // back the same ID in the next one.
        dm.ExecuteSQL(QStringLiteral("DELETE FROM tblOrderJournal"));
        Queue(QStringLiteral("1"), true);
        // Far more than the connection holds in its buffers: the drop comes while the message is still going out.
        if (!c.MayHaveArrived)
            dm.ExecuteSQL(QStringLiteral("UPDATE Details SET DetailsMemo = ?"),
                          {QString(20'000'000, QLatin1Char('m'))});
        TServerProcess raw(QStringLiteral("raw_smtp_server.py"), {QStringLiteral("--mode"), QLatin1String(c.Mode)});
        TcbSmtpTransport transport = Smtp(raw.Port());
        transport.SetTimeoutSeconds(3);
        prompt.AnswerMessage(TAnswer::Ok);
        prompt.AnswerMessage(TAnswer::Ok);
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(Send(transport).Ordered, 0);
        // Given up on, the message's answer is not followed by as long a wait for QUIT's.
        if (c.MayHaveArrived) {
            // The limit is three seconds, so one wait ends at about 3000 ms. A second full wait
            // for the reply to QUIT would bring it to about 6000 ms, and 5000 lies between the
            // two.
            EXPECT_LT(waited.elapsed(), 5000);
        }
        const QStringList texts = prompt.Texts().mid(prompt.Texts().size() - 2);
        EXPECT_EQ(texts[0], QStringLiteral("ERROR. Unable to send email message (%1).").arg(c.Cause));
        EXPECT_EQ(texts[1].startsWith(QStringLiteral("The card order for Ann Smith (ID: 1) may have reached")),
                  c.MayHaveArrived);
        // Only the case in doubt leaves a row. After the broken connection the person can simply
        // be sent again.
        EXPECT_EQ(JournalEntries(), c.MayHaveArrived ? 1 : 0);
    }
}

// After a refusal the client still says QUIT, and the server's 221 reply is then the last one on
// the connection. The user must be shown the 530 that explains the failure, not that closing
// reply.
TEST_F(MailTransportTest, AServersRefusalIsNotHiddenByItsGoodbye)
{
    // A server that wants STARTTLS, and a configuration without TLS or login.
    config->bSMTPTls = false;
    TMailServer server({true, QString()});
    Queue(QStringLiteral("1"));
    TcbSmtpTransport transport = Smtp(server.Port());
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_EQ(Send(transport).Ordered, 0);
    // The last text is the halt notice, so the error is the one before it. value() gives an empty
    // string if too few texts were shown, which fails the check below instead of stopping the
    // program.
    const QString said = prompt.Texts().value(prompt.Texts().size() - 2);
    EXPECT_TRUE(said.contains(QStringLiteral("530")) && said.contains(QStringLiteral("turn on TLS")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("221")) || said.contains(QStringLiteral("broke off")));
}

// Only PrepareSmtp is called, so the address is built and checked without a message being sent.
// The scheme stays smtp even with TLS turned on, because encryption begins with STARTTLS on the
// ordinary connection.
TEST_F(MailTransportTest, PortZeroAndMinusOneMeanTheStandardPort)
{
    config->sEmailServer = QStringLiteral("mail.school.test");
    for (const auto& [port, url] :
         std::vector<std::pair<int, QString>>{{0, QStringLiteral("smtp://mail.school.test:25")},
                                              {-1, QStringLiteral("smtp://mail.school.test:25")},
                                              {587, QStringLiteral("smtp://mail.school.test:587")}}) {
        TcbSmtpTransport transport = Smtp(port);
        ASSERT_TRUE(transport.PrepareSmtp());
        EXPECT_EQ(transport.Url(), url);
    }
}

// The host name becomes part of a URL, where a slash would start a path and an @ would turn the
// text before it into a user name. Such names must be refused before a URL is built from them.
TEST_F(MailTransportTest, AHostNameThatIsNotOneIsRefused)
{
    for (const QString& host : {QStringLiteral("mail.school.test/evil"), QStringLiteral("two words"),
                                QStringLiteral("user@mail.school.test")}) {
        config->sEmailServer = host;
        prompt.AnswerMessage(TAnswer::Ok);
        TcbSmtpTransport transport = Smtp(25);
        EXPECT_FALSE(transport.PrepareSmtp()) << host.toStdString();
        EXPECT_TRUE(prompt.Texts().last().contains(QStringLiteral("is not a valid host name")));
    }
}

// Without a user name there is no password to protect, so the setting alone decides. With one, TLS
// is required even if the setting is off, unless the host is this machine by name or by its IPv4
// or IPv6 loopback address. A private network address still counts as remote.
TEST_F(MailTransportTest, APasswordCrossesTheNetworkOnlyEncryptedExceptOnThisMachine)
{
    struct TCase
    {
        bool Tls;
        const char* User;
        const char* Host;
        bool Required;
    };
    for (const TCase& c : {TCase{false, "", "mail.school.test", false}, TCase{true, "", "mail.school.test", true},
                           TCase{false, "office", "mail.school.test", true}, TCase{false, "office", "10.0.0.2", true},
                           TCase{false, "office", "127.0.0.1", false}, TCase{false, "office", "localhost", false},
                           TCase{false, "office", "::1", false}}) {
        EXPECT_EQ(TcbSmtpTransport::RequiresTls(c.Tls, QLatin1String(c.User), QLatin1String(c.Host)), c.Required)
            << c.User << "@" << c.Host;
    }
}

// Clears all the account settings and checks that they are asked for in a fixed order, stored, and
// used for the same send.
TEST_F(MailTransportTest, MissingSettingsAreAskedForSavedAtOnceAndUsed)
{
    TMailServer server({false});
    config->sEmailServer.clear();
    config->sEmailAddress.clear();
    config->sEmailUsername.clear();
    config->SetEmailPassword(QString());
    config->bSMTPTls = false;
    // Stores the emptied settings first, so the values found in the database later can only have
    // come from the answers.
    ASSERT_TRUE(config->SaveConfig());
    Queue(QStringLiteral("1"));
    // An empty host name is not accepted and the question is repeated, which is why the host
    // appears twice in the expected list. The remaining answers must follow in the order of the
    // questions.
    prompt.AnswerInput(QString());
    prompt.AnswerInput(QStringLiteral("127.0.0.1"));
    prompt.AnswerInput(QStringLiteral("office"));
    prompt.AnswerInput(kPassword);
    prompt.AnswerInput(QStringLiteral("typed@school.test"));
    TcbSmtpTransport transport = Smtp(server.Port());
    EXPECT_EQ(Send(transport).Ordered, 1);

    QStringList questions;
    for (const auto& record : prompt.Records()) {
        EXPECT_EQ(record.Title, QStringLiteral("SMTP Email"));
        // The password must be the only question whose input is hidden.
        EXPECT_EQ(record.Masked, record.Text == QStringLiteral("Please enter your email password"));
        questions << record.Text;
    }
    EXPECT_EQ(questions,
              QStringList({"Please enter the host name of your SMTP/email server",
                           "Please enter the host name of your SMTP/email server", "Please enter your email username",
                           "Please enter your email password", "Please enter your email address"}));
    EXPECT_EQ(Stored(QStringLiteral("sEmailServer")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Stored(QStringLiteral("sEmailUsername")).toString(), QStringLiteral("office"));
    EXPECT_EQ(Stored(QStringLiteral("sEmailAddress")).toString(), QStringLiteral("typed@school.test"));
    // The stored value must differ from the typed password and yet decipher to it, which shows
    // that it is saved enciphered.
    EXPECT_NE(Stored(QStringLiteral("sEmailPassword")).toString(), kPassword);
    EXPECT_EQ(cipher.DecryptString(Stored(QStringLiteral("sEmailPassword")).toString()), kPassword);
    ASSERT_EQ(server.Messages().size(), 1);
    EXPECT_EQ(server.Messages()[0][QStringLiteral("mail_from")].toString(), QStringLiteral("typed@school.test"));
}

TEST_F(MailTransportTest, AnUnstoredPasswordIsAskedAtTheFirstSendKeptForTheSessionAndAskedAgainWhenRefused)
{
    // Turned on over a stored password: the row forgets it.
    ASSERT_TRUE(config->SaveConfig());
    // Makes sure there is a stored password to begin with; otherwise finding none after the next
    // save would prove nothing.
    ASSERT_FALSE(Stored(QStringLiteral("sEmailPassword")).toString().isEmpty());
    config->bAskEmailPassword = true;
    ASSERT_TRUE(config->SaveConfig());
    EXPECT_EQ(Stored(QStringLiteral("sEmailPassword")).toString(), QString());
    EXPECT_EQ(config->sEmailPassword(), QString());

    TMailServer server({});
    Queue(QStringLiteral("1"));
    Queue(QStringLiteral("2"));
    // The first answer is refused by the server and leads to a second question within the same
    // run. Both people are then ordered, so a mistyped password does not halt the transfer.
    prompt.AnswerInput(QStringLiteral("mistyped"));
    prompt.AnswerInput(kPassword);
    {
        TcbSmtpTransport transport = Smtp(server.Port());
        EXPECT_EQ(Send(transport).Ordered, 2);
    }
    ASSERT_EQ(prompt.Records().size(), 2u);
    for (const auto& record : prompt.Records())
        EXPECT_TRUE(record.Masked) << qPrintable(record.Text);
    EXPECT_TRUE(prompt.Texts()[0].startsWith(QStringLiteral("Please enter the email password of \"office\"")));
    EXPECT_TRUE(prompt.Texts()[1].startsWith(QStringLiteral("The server did not accept the user name or password.\r")));

    // Later sends of the session use it without asking; it never reaches the database.
    Queue(QStringLiteral("3"));
    {
        // This is a new transport with the same configuration object, so the password has to
        // outlive the transport that asked for it.
        TcbSmtpTransport transport = Smtp(server.Port());
        EXPECT_EQ(Send(transport).Ordered, 1);
    }
    // Still two, the wrong and the right entry from the first run: nothing was asked this time.
    EXPECT_EQ(prompt.Records().size(), 2u);
    EXPECT_EQ(server.Messages().size(), 3);
    EXPECT_EQ(Stored(QStringLiteral("sEmailPassword")).toString(), QString());

    // The next session has none, and where nobody can be asked that is an error.
    auto next = MakeConfig(TEdition::Tessaly);
    ASSERT_TRUE(next->LoadConfig());
    EXPECT_TRUE(next->bAskEmailPassword);
    EXPECT_EQ(next->sEmailPassword(), QString());
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSmtpTransport unattended(*next, install, prompt, false);
    EXPECT_FALSE(unattended.PrepareSmtp());
    EXPECT_EQ(prompt.Texts().back(),
              QStringLiteral("The e-mail password of the user \"office\" is not stored, and nobody can be asked for "
                             "it here."));
}

// nullopt means the user cancelled, unlike an empty entry, which only repeats the question.
// Cancelling halts the run and leaves the person queued.
TEST_F(MailTransportTest, CancellingTheHostPromptEndsTheSendWithNothingSaved)
{
    config->sEmailServer.clear();
    ASSERT_TRUE(config->SaveConfig());
    Queue(QStringLiteral("1"));
    prompt.AnswerInput(std::nullopt);
    TcbSmtpTransport transport = Smtp(25);
    EXPECT_EQ(Send(transport).Outcome, TcbCardOrder::TOutcome::Halted);
    EXPECT_EQ(Stored(QStringLiteral("sEmailServer")).toString(), QString());
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1")});
}

// With interactive set to false the missing address must end in an error message instead of an
// input question, and before any connection is tried.
TEST_F(MailTransportTest, WithoutSomeoneToAskAMissingSettingIsAnError)
{
    config->sEmailAddress.clear();
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSmtpTransport transport = Smtp(25, false);
    EXPECT_FALSE(transport.PrepareSmtp());
    EXPECT_TRUE(prompt.Texts()[0].startsWith(QStringLiteral("No sender e-mail address is set")));
}

// Runs a real msmtp behind the sendmail setting, so the recipients and the message pass through an
// actual mail program before they reach the server.
TEST_F(MailTransportTest, TheDesktopMailSystemGetsTheMessageThroughSendmail)
{
    TMailServer server({});
    const QString settings = folder.WriteFile(
        QStringLiteral("msmtprc"),
        QStringLiteral("account default\nhost 127.0.0.1\nport %1\nauth on\nuser office\npassword %2\ntls on\n"
                       "tls_starttls on\ntls_trust_file %3\nfrom office@school.test\n")
            .arg(server.Port())
            .arg(kPassword, TestCertificate().Certificate)
            .toUtf8());
    // msmtp refuses a configuration file that holds a password if other users can read it.
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    // exec makes msmtp's exit status the script's own, and "$@" hands on the arguments unchanged,
    // even those containing spaces.
    install.SendmailProgram = Script(QStringLiteral("sendmail"), "exec msmtp -C '" + settings.toUtf8() + "' \"$@\"\n");
    Queue(QStringLiteral("1"), true);
    const auto transport = CreateOrderTransport(static_cast<int>(TTransport::Outlook), {*config, install, prompt, {}});
    EXPECT_EQ(Send(*transport).Ordered, 1);

    ASSERT_EQ(server.Messages().size(), 1);
    const QJsonObject message = server.Messages()[0];
    // This way of sending puts a line of text in the body, whereas messages sent directly over
    // SMTP have an empty one.
    EXPECT_EQ(message[QStringLiteral("body")].toString().trimmed(), QStringLiteral("Cards to be printed"));
    EXPECT_EQ(Strings(message[QStringLiteral("rcpt_tos")]),
              QStringList({QStringLiteral("cards@bureau.test"), QStringLiteral("copies@bureau.test")}));
    EXPECT_EQ(message[QStringLiteral("subject")].toString(), Subject());
    EXPECT_EQ(AttachmentNames(message), QStringList({QStringLiteral("1.jpg"), QStringLiteral("data1.txt")}));
    EXPECT_TRUE(OrderLineOf(message).startsWith(QStringLiteral("'1','Smith','Ann',")));
}

// Before sending, the transport asks the mail system about the address with -bv. A refusal stops
// the order, an answer that names a route counts as enough, and a program whose success says
// nothing about delivery has its order accepted with a remark in the summary.
TEST_F(MailTransportTest, OnlyAMailSystemThatCanSayItDeliversIsTrustedWithoutAWord)
{
    // Saves the message read from standard input in a file beside the script. Whether that file
    // exists shows whether anything was really handed over.
    const QByteArray takes = "cat > \"$(dirname \"$0\")/sent\"\n";
    struct TCase
    {
        const char* Name;
        QByteArray Verify; // what the mail system does with -bv ADDRESS
        int Ordered;
        QString Said;
    };
    const TCase cases[] = {
        {"exim4", "echo \"$2 is undeliverable: Mailing to remote domains not supported\"; exit 2\n", 0,
         QStringLiteral("cannot deliver to the card bureau's address: cards@bureau.test is undeliverable: Mailing to "
                        "remote domains not supported")},
        {"exim4", "echo \"$2\"; echo '  router = dnslookup, transport = remote_smtp'; exit 0\n", 1,
         QStringLiteral("The card order process has finished. 1 card ordered.")},
        {"postfix-sendmail", "exit 0\n", 1,
         QStringLiteral("handed to this computer's mail system (%1), which does not confirm delivery")},
    };
    for (const TCase& c : cases) {
        // Two rows have the same program name, so the script text is added to tell them apart in a
        // failure report.
        SCOPED_TRACE(c.Name + std::string(c.Verify.constData()));
        dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
        Queue(QStringLiteral("1"));
        // Removes the earlier row's "sent" file and its link. QFile::link does not replace an
        // existing file, so a link left behind would make the next row fail.
        QDir(folder.FilePath(QStringLiteral("mta"))).removeRecursively();
        QDir().mkpath(folder.FilePath(QStringLiteral("mta")));
        // The mail system's program, and "sendmail" as a link to it, as Debian installs them.
        const QString program = Script(QStringLiteral("mta/") + QLatin1String(c.Name),
                                       "if [ \"$1\" = -bv ]; then " + c.Verify + "fi\n" + takes);
        install.SendmailProgram = folder.FilePath(QStringLiteral("mta/sendmail"));
        ASSERT_TRUE(QFile::link(program, install.SendmailProgram));
        TcbSendmailTransport transport(*config, install, prompt);
        // Only the undeliverable address leads to a message that needs an answer.
        if (c.Ordered == 0)
            prompt.AnswerMessage(TAnswer::Ok);
        const auto result = Send(transport);
        EXPECT_EQ(result.Ordered, c.Ordered);
        EXPECT_EQ(QFile::exists(folder.FilePath(QStringLiteral("mta/sent"))), c.Ordered == 1);
        // A refusal is shown to the user as an error, while the remark about unconfirmed delivery
        // is part of the run's summary.
        const QString said = c.Ordered == 0 ? prompt.Texts().last() : result.Summary;
        // The expected path is that of the program the link points to, not of the link itself.
        EXPECT_TRUE(said.contains(c.Said.arg(program))) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("does not confirm")), QLatin1String(c.Name) != "exim4");
    }
}

TEST_F(MailTransportTest, ASendmailThatFailsLeavesTheOrderForTheUserToDecide)
{
    // Reading all of standard input before failing keeps the sender from meeting a closed pipe, so
    // the exit status and the error text are what gets reported.
    install.SendmailProgram = Script(QStringLiteral("sendmail"), "cat >/dev/null; echo 'relay refused' >&2; exit 75\n");
    Queue(QStringLiteral("1"));
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSendmailTransport transport(*config, install, prompt);
    EXPECT_EQ(Send(transport).Ordered, 0);
    EXPECT_TRUE(prompt.Texts()[0].contains(QStringLiteral("exit status 75: relay refused")));
    // A program that fails after taking the message may still have passed it on, so the order is
    // recorded as in doubt and the person stays queued.
    EXPECT_EQ(JournalEntries(), 1);
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1")});
}

// A mail program that never ends would hold the run, and the window, for ever.
TEST(MailProgram, OneThatHangsIsStoppedAtItsTimeLimitAndCountsAsFailed)
{
    // The limit of 300 ms is far below the 60 seconds the program would run. It shows as "0
    // seconds" in the text because the time is given in whole seconds.
    const TProgramRun run =
        RunAndWait(QStringLiteral("sleep"), {QStringLiteral("60")}, QByteArray(), std::chrono::milliseconds(300));
    EXPECT_TRUE(run.Started);
    EXPECT_FALSE(run.Succeeded);
    EXPECT_TRUE(run.Failure.startsWith(QStringLiteral("it had not finished after 0 seconds")))
        << run.Failure.toStdString();
}

// Prepare alone has to notice the missing program, and its message names the setting to correct.
TEST_F(MailTransportTest, AMissingSendmailIsSaidBeforeAnythingIsSent)
{
    install.SendmailProgram = folder.FilePath(QStringLiteral("no-such-sendmail"));
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSendmailTransport transport(*config, install, prompt);
    EXPECT_FALSE(transport.Prepare());
    EXPECT_TRUE(prompt.Texts()[0].contains(QStringLiteral("SendmailProgram")));
}

TEST_F(MailTransportTest, TheSendUtilityGetsItsFourSwitchesAndTheFiles)
{
    // The script writes its records into this folder and does not create it. It numbers its calls
    // by counting the files that begin with "call", so the copies, named like "1-data1.txt", do
    // not disturb the count. Its last line tests the number: 1 and 2 succeed, while 3 gives exit
    // status 1.
    QDir().mkpath(folder.FilePath(QStringLiteral("program/received")));
    // Records each call's arguments, one per line, and keeps the files it was given; fails on its third call.
    Script(
        QStringLiteral("program/OutlookSendMail"),
        "here=$(dirname \"$0\")\n"
        "n=$(ls \"$here/received\" | grep -c '^call')\n"
        "n=$((n + 1))\n"
        "printf '%s\\n' \"$@\" > \"$here/received/call$n\"\n"
        "for a in \"$@\"; do case \"$a\" in /d=*|/p=*) cp \"${a#/?=}\" \"$here/received/$n-$(basename \"${a#/?=}\")\";; esac; done\n"
        "[ $n -lt 3 ]\n");
    Queue(QStringLiteral("1"), true);
    Queue(QStringLiteral("2"));
    Queue(QStringLiteral("3"));
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSendUtilityTransport transport(*config, prompt, folder.FilePath(QStringLiteral("program")));
    EXPECT_EQ(Send(transport).Ordered, 2);

    // Reads back the arguments of the n-th call, one per line. A switch that was left out shows as
    // a shorter list.
    const auto call = [this](int n) {
        return QString::fromUtf8(folder.ReadFile(QStringLiteral("program/received/call%1").arg(n)))
            .split('\n', Qt::SkipEmptyParts);
    };
    const QStringList first = call(1);
    ASSERT_EQ(first.size(), 4);
    // The setting has a space after the comma, but the utility is given the addresses without it.
    EXPECT_EQ(first[0], QStringLiteral("/t=cards@bureau.test,copies@bureau.test"));
    EXPECT_EQ(first[1], QStringLiteral("/s=") + Subject());
    EXPECT_TRUE(first[2].startsWith(QStringLiteral("/d=")) && first[2].endsWith(QStringLiteral("/data1.txt")));
    EXPECT_TRUE(first[3].startsWith(QStringLiteral("/p=")) && first[3].endsWith(QStringLiteral("/1.jpg")));
    // The script's copy is compared because the file handed to the utility no longer exists once
    // the run is over.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("program/received/1-1.jpg")),
              cipher.EncryptBytes(folder.ReadFile(QStringLiteral("Photos/1.jpg"))));
    EXPECT_TRUE(cipher
                    .DecryptString(
                        QString::fromLatin1(folder.ReadFile(QStringLiteral("program/received/1-data1.txt")).trimmed()))
                    .startsWith(QStringLiteral("'1','Smith'")));
    EXPECT_EQ(call(2).size(), 3); // no photo, no /p=
    // mid(3) cuts off the "/d=" and leaves the path. The temporary data file must be gone after
    // the run.
    EXPECT_FALSE(QFileInfo::exists(first[2].mid(3)));

    // The third call failed: that record stays queued, noted as possibly sent.
    EXPECT_TRUE(prompt.Texts()[0].contains(QStringLiteral("reported a failure (exit status 1)")));
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("3")});
    EXPECT_EQ(JournalEntries(), 1);
}

// The folder is never created, so the utility cannot be found. The text is compared in full, and
// any change to its wording has to be made here too.
TEST_F(MailTransportTest, AMissingSendUtilityIsSaidAsBefore)
{
    prompt.AnswerMessage(TAnswer::Ok);
    TcbSendUtilityTransport transport(*config, prompt, folder.FilePath(QStringLiteral("empty")));
    EXPECT_FALSE(transport.PrepareOutlook64());
    EXPECT_EQ(prompt.Texts()[0],
              QStringLiteral("Error unable to locate Outlook 64Bit Send Utility. Please re-install the software"));
}
