/*
 * Sends card orders to the bureau over one of three routes: an SMTP session, a sendmail program or
 * a separate send utility. Each route has a prepare step that must succeed before its send step:
 * it checks the settings, shows the user what is wrong, and leaves recipients, subject and the
 * route's own values in fields that the sends then read. The two mail routes share one message
 * builder, while the utility gets the same order data as files. A send answers delivered, failed,
 * or uncertain when the order may have gone out in spite of an error.
 */
#include "cbMailTransport.h"

#include "cbSmtpClient.h"
#include "config/cbConfig.h"
#include "config/cbInstallSettings.h"
#include "interfaces/cbPrompt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibFileModes.h"
#include "LibProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>

#include <chrono>

namespace {

const QString kSmtpTitle = QStringLiteral("SMTP Email");
const QString kDataFileName = QStringLiteral("data1.txt");

// The mail attachment and the utility's file both take their bytes from here, so the bureau gets
// the same data by each route: the order line in Latin-1, one byte a character, ended by CR LF.
QByteArray DataFile(const TOrderPackage& package)
{
    return package.OrderLine.toLatin1() + "\r\n";
}

bool IsLoopback(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// Pascal's quoting: in single quotes, with single quotes doubled.
QString QuotedStr(QString text)
{
    // O'Brien becomes 'O''Brien'. The replacement changes the text in place, which is why the
    // parameter is a copy.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A rough check of form, not of existence: "a@b" passes, while "@b", "a@" and "Bureau <a@b>" do
// not. Only a bare address will do, without a display name.
bool LooksLikeAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // A missing @ gives -1, so the first test covers both that and an @ with nothing before it.
    if (at <= 0 || at == address.size() - 1)
        return false;
    return std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('<') || c == QLatin1Char('>');
    });
}

} // namespace

// ---- shared ----

TcbMailTransport::TcbMailTransport(const TcbConfig& config, TcbPrompt& prompt) : FRunConfig(config), FPrompt(prompt)
{
}

// Loading comes first in the preparation, so a missing module ends the run before the user has
// answered questions for nothing. Only SMTP passes true, since the sendmail route needs the writer
// but not the sender. The exception stops here and becomes a message and a false.
bool TcbMailTransport::LoadMailModules(bool sender)
{
    try {
        RequireMailWriter();
        if (sender)
            RequireMailSender();
        return true;
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return false;
    }
}

// Fixes the subject and recipients for the whole run, so a later change of the configuration
// reaches the messages only after another preparation. All three routes call it.
bool TcbMailTransport::PrepareRunValues()
{
    FSubject = QStringLiteral("Tollanby: %1 v%2").arg(FRunConfig.sSchoolCode, GetAppVersion());
    FRecipients = SplitRecipients(FRunConfig.sQuorrelEmail);
    if (FRecipients.isEmpty()) {
        FPrompt.ShowError(QStringLiteral("The card bureau's order address is not set, so card orders cannot be sent by "
                                         "e-mail.\rPlease enter it in the configuration screen."));
        return false;
    }
    // The check stops at the first bad recipient, so the user gets one message, and a single bad
    // address keeps the whole run from starting.
    return std::all_of(FRecipients.begin(), FRecipients.end(), [this](const QString& recipient) {
        return CheckAddress(recipient, QStringLiteral("card bureau's order address"));
    });
}

// Tells the user about a bad address itself, so callers just return false. The second argument
// completes the sentence after "The", as in "The sender address ...".
bool TcbMailTransport::CheckAddress(const QString& address, const QString& what)
{
    if (LooksLikeAddress(address))
        return true;
    FPrompt.ShowError(QStringLiteral("The %1 \"%2\" is not an e-mail address.\rPlease correct it in the configuration "
                                     "screen.")
                          .arg(what, address));
    return false;
}

TMailMessage TcbMailTransport::Message(const TOrderPackage& package, const QString& sender, const QString& body) const
{
    // The data file is always the first attachment. A photo follows only when it has a name; the
    // name decides, not whether there is any content.
    TMailMessage message{sender, FRecipients, FSubject, body, {{kDataFileName, DataFile(package)}}};
    if (!package.PhotoName.isEmpty())
        message.Attachments.push_back({package.PhotoName, package.Photo});
    return message;
}

// ---- SMTP ----

TcbSmtpTransport::TcbSmtpTransport(TcbConfig& config, const TcbInstallSettings& install, TcbPrompt& prompt,
                                   bool interactive)
    : TcbMailTransport(config, prompt), FConfig(config), FInstall(install), FInteractive(interactive)
{
}

int TcbSmtpTransport::Kind() const
{
    return static_cast<int>(TTransport::Smtp);
}

bool TcbSmtpTransport::RequiresTls(bool tlsSetting, const QString& user, const QString& host)
{
    return tlsSetting || (!user.isEmpty() && !IsLoopback(host));
}

// Asks until something is typed, and saves it at once; false when the user cancels, or where nobody can be asked.
bool TcbSmtpTransport::AskUntilGiven(QString& field, const QString& question, const QString& missing)
{
    // A setting that holds only blanks counts as missing. One that is given is left exactly as it
    // stands, outer blanks included.
    if (!field.trimmed().isEmpty())
        return true;
    if (!FInteractive) {
        FPrompt.ShowError(missing + QStringLiteral("\rPlease set it in the configuration screen."));
        return false;
    }
    for (;;) {
        const std::optional<QString> answer = FPrompt.InputText(kSmtpTitle, question, QString(), false);
        if (!answer)
            return false;
        if (!answer->trimmed().isEmpty()) {
            // The field is a reference to a member of the configuration, so assigning it before
            // saving is what gets the answer stored.
            field = answer->trimmed();
            FConfig.SaveConfig();
            return true;
        }
    }
}

// Asks once; an answer is saved at once, a cancel leaves the setting as it was.
void TcbSmtpTransport::AskOnce(const QString& question, bool masked, const std::function<void(const QString&)>& store)
{
    // The answer goes through a callback rather than a reference because the password is stored by
    // a setter, not by assigning a field. An empty answer is treated like a cancel, and the caller
    // isn't told which happened, so it has to read the setting again.
    const std::optional<QString> answer = FPrompt.InputText(kSmtpTitle, question, QString(), masked);
    if (answer && !answer->isEmpty()) {
        store(*answer);
        FConfig.SaveConfig();
    }
}

// The password that is not stored: kept in memory until the program ends; false when the user cancels.
bool TcbSmtpTransport::AskSessionPassword(const QString& why)
{
    // The reason is put in front of the question: it is empty the first time and says the login
    // was refused on a repeat.
    const std::optional<QString> answer =
        FPrompt.InputText(kSmtpTitle,
                          why + QStringLiteral("Please enter the email password of \"%1\" (it is kept until "
                                               "Tollanby closes, and not stored)")
                                    .arg(FConfig.sEmailUsername),
                          QString(), true);
    // An empty password counts as a cancel, so success means there is something to log in with.
    if (!answer || answer->isEmpty())
        return false;
    FConfig.SetSessionEmailPassword(*answer);
    return true;
}

// The order matters: the modules and the bureau's address are checked before any question, the
// host must be known before the TLS decision, and the user name before the password is asked for.
// Answers saved on the way stay saved even when a later step fails.
bool TcbSmtpTransport::PrepareSmtp()
{
    if (!LoadMailModules(true) || !PrepareRunValues())
        return false;
    if (!AskUntilGiven(FConfig.sEmailServer, QStringLiteral("Please enter the host name of your SMTP/email server"),
                       QStringLiteral("No SMTP server is set for sending card orders.")))
        return false;
    if (!PrepareUrl())
        return false;
    // The user name is optional: a cancel leaves it empty and the preparation goes on without a
    // login.
    if (FConfig.sEmailUsername.isEmpty() && FInteractive)
        AskOnce(QStringLiteral("Please enter your email username"), false,
                [this](const QString& answer) { FConfig.sEmailUsername = answer; });
    FUser = FConfig.sEmailUsername;
    // Without a user name there is no login, so no password to ask for.
    if (!FUser.isEmpty() && FConfig.sEmailPassword().isEmpty()) {
        if (!FInteractive) {
            // The two messages differ because the remedy does: a password that is set to be asked
            // for cannot be supplied in an unattended run, while one that is merely missing can be
            // entered in the configuration.
            FPrompt.ShowError(FConfig.bAskEmailPassword
                                  ? QStringLiteral("The e-mail password of the user \"%1\" is not stored, and "
                                                   "nobody can be asked for it here.")
                                        .arg(FUser)
                                  : QStringLiteral("No e-mail password is set for the user \"%1\".\rPlease set it "
                                                   "in the configuration screen.")
                                        .arg(FUser));
            return false;
        }
        // Cancelling the session password ends the preparation, but cancelling the stored one does
        // not: the run then goes on with an empty password and leaves the verdict to the server.
        if (FConfig.bAskEmailPassword) {
            if (!AskSessionPassword(QString()))
                return false;
        } else {
            AskOnce(QStringLiteral("Please enter your email password"), true,
                    [this](const QString& answer) { FConfig.SetEmailPassword(answer); });
        }
    }
    // Read only now, so that it includes a password just typed, whether it was stored or kept for
    // the session.
    FPassword = FConfig.sEmailPassword();
    if (!AskUntilGiven(FConfig.sEmailAddress, QStringLiteral("Please enter your email address"),
                       QStringLiteral("No sender e-mail address is set for sending card orders.")))
        return false;
    FSender = FConfig.sEmailAddress;
    if (!CheckAddress(FSender, QStringLiteral("sender address")))
        return false;
    // An empty setting names no certificate file and passes. A file that is named must be readable
    // now, so the problem shows before the first order rather than during the session.
    if (!FInstall.SmtpCAFile.isEmpty() && !QFileInfo(FInstall.SmtpCAFile).isReadable()) {
        FPrompt.ShowError(QStringLiteral("The mail server's CA certificate \"%1\", named by the installation setting "
                                         "SmtpCAFile, cannot be read.\rPlease correct the installation setting.")
                              .arg(QDir::toNativeSeparators(FInstall.SmtpCAFile)));
        return false;
    }
    // Needs the host that PrepareUrl has set and the final user name, so it cannot move further
    // up.
    FRequireTls = RequiresTls(FConfig.bSMTPTls, FUser, FHost);
    return true;
}

bool TcbSmtpTransport::PrepareUrl()
{
    FHost = FConfig.sEmailServer.trimmed();
    // -1 and 0 are how older configurations say "the standard port".
    const int port = FConfig.iSMTPPort == 0 || FConfig.iSMTPPort == -1 ? 25 : FConfig.iSMTPPort;
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(FHost, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || FHost.contains(QLatin1Char('/'))) {
        FPrompt.ShowError(QStringLiteral("The SMTP server name \"%1\" is not a valid host name.\rPlease correct it in "
                                         "the configuration screen.")
                              .arg(FHost));
        return false;
    }
    // Only 0 and -1 were mapped to 25 above, so other values outside the range, such as -5 or
    // 70000, end up here.
    if (port < 1 || port > 65535) {
        FPrompt.ShowError(QStringLiteral("The SMTP port %1 is not a valid port number.\rPlease correct it in the "
                                         "configuration screen.")
                              .arg(port));
        return false;
    }
    url.setPort(port);
    FUrl = url.toString(QUrl::FullyEncoded);
    return true;
}

// Relies on the fields that PrepareSmtp filled. The user sees an error only for the final outcome;
// a refused login that is followed by an accepted password is reported as a plain delivery.
TDelivery TcbSmtpTransport::SendSmtp(const TOrderPackage& package)
{
    // The values go in by position, so their order must match the members of TSmtpRequest. The
    // lambdas below hold the request by reference, and it is changed only between two sessions.
    TSmtpRequest request{
        FUrl,           FRequireTls, FInstall.SmtpCAFile, FUser,
        FPassword,      FSender,     FRecipients,         MimeText(Message(package, FSender, QString())),
        FTimeoutSeconds};
    // The session runs beside the window, which keeps painting and answering meanwhile.
    TSmtpOutcome outcome = RunResponsively([&request] { return SendSmtpMessage(request); });
    // A password that is asked for may have been mistyped: it is forgotten and asked again.
    while (outcome.LoginDenied && FConfig.bAskEmailPassword && FInteractive) {
        FConfig.SetSessionEmailPassword(QString());
        // A cancel leaves the loop with the refused outcome still in place, so the failure is
        // reported below.
        if (!AskSessionPassword(QStringLiteral("The server did not accept the user name or password.\r")))
            break;
        // The field is updated along with the request so that the run's next orders use the new
        // password too. The message itself is not built again.
        FPassword = request.Password = FConfig.sEmailPassword();
        outcome = RunResponsively([&request] { return SendSmtpMessage(request); });
    }
    if (outcome.Failure == TSmtpOutcome::TFailure::None)
        return TDelivery::Delivered;
    FPrompt.ShowError(ErrorMessage(outcome));
    // A failure after the message may have reached the server is kept apart from a certain one,
    // since sending again could then order the same cards twice.
    return outcome.MayHaveArrived ? TDelivery::Uncertain : TDelivery::Failed;
}

// Turns the sender's cause into a text for the user. A cause of "connection refused" becomes the
// line "Connection refused." for a connect or session failure, but stays as it is, in brackets,
// for a send failure.
QString TcbSmtpTransport::ErrorMessage(const TSmtpOutcome& outcome) const
{
    QString cause = outcome.Cause;
    // Advice about TLS is added only while the setting is off, as turning it on would otherwise be
    // no help.
    if (!FConfig.bSMTPTls && cause.contains(QLatin1String("STARTTLS"))) {
        // TLS can be required here only because of the login, the setting being off. When the
        // session fails before the send stage, the advice therefore also offers clearing the user
        // name.
        if (outcome.Failure != TSmtpOutcome::TFailure::Send && FRequireTls)
            cause += QStringLiteral(", so the user name and password were not sent. Turn on TLS for a server that "
                                    "offers it, or clear the user name if the server needs no login");
        else
            cause += QStringLiteral(". The server asks for an encrypted connection: turn on TLS in the configuration "
                                    "screen");
    }
    // On a line of its own, the cause is a sentence.
    const QString sentence = cause.left(1).toUpper() + cause.mid(1) + QLatin1Char('.');
    // None shares the closing text with Send just to complete the switch: SendSmtp asks for a
    // message only after a failure.
    switch (outcome.Failure) {
    case TSmtpOutcome::TFailure::Connect:
        return QStringLiteral("ERROR. Unable to connect to SMTP server \"%1\".\r%2").arg(QuotedStr(FHost), sentence);
    case TSmtpOutcome::TFailure::Session: return QStringLiteral("ERROR. Connection failed.\r%1").arg(sentence);
    case TSmtpOutcome::TFailure::Send:
    case TSmtpOutcome::TFailure::None: break;
    }
    return QStringLiteral("ERROR. Unable to send email message (%1).").arg(cause);
}

// ---- the desktop's mail system ----

TcbSendmailTransport::TcbSendmailTransport(const TcbConfig& config, const TcbInstallSettings& install,
                                           TcbPrompt& prompt)
    : TcbMailTransport(config, prompt), FProgram(install.SendmailProgram)
{
}

int TcbSendmailTransport::Kind() const
{
    // The desktop's mail system goes by the Outlook value of TTransport, although what runs is a
    // sendmail program.
    return static_cast<int>(TTransport::Outlook);
}

bool TcbSendmailTransport::Prepare()
{
    // False because the program does the sending: only the MIME writer is needed.
    if (!LoadMailModules(false) || !PrepareRunValues())
        return false;
    FSender = FRunConfig.sEmailAddress.trimmed();
    // A sender is optional here, unlike for SMTP, because the mail system can put in its own. One
    // that is given must still have the form of an address.
    if (!FSender.isEmpty() && !CheckAddress(FSender, QStringLiteral("sender address")))
        return false;
    if (!QFileInfo(FProgram).isExecutable()) {
        FPrompt.ShowError(
            QStringLiteral("The mail program \"%1\" was not found or cannot be run, so card orders cannot "
                           "be sent through the desktop's mail system.\rPlease install a mail system "
                           "(for example msmtp-mta), name its sendmail program in the installation "
                           "setting SendmailProgram, or choose another transport in the configuration "
                           "screen.")
                .arg(QDir::toNativeSeparators(FProgram)));
        return false;
    }
    return MailSystemCanDeliver();
}

// Tells the user beforehand when delivery is known to be impossible, and otherwise leaves a note
// if success cannot be confirmed. The name test needs the resolved path: a sendmail link to
// "exim4" matches "exim", while the link's own name would not.
bool TcbSendmailTransport::MailSystemCanDeliver()
{
    // What "sendmail" is: a link to the mail system's own program, as a rule.
    const QString system = QFileInfo(FProgram).canonicalFilePath();
    // Exim verifies an address without sending (-bv) and says whether it can deliver there. Other mail systems take
    // every message and report a failure later, by mail, to this computer.
    if (!QFileInfo(system).fileName().startsWith(QLatin1String("exim"))) {
        FNote = QStringLiteral("The card orders were handed to this computer's mail system (%1), which does not "
                               "confirm delivery: please check with the bureau that they arrived.")
                    .arg(QDir::toNativeSeparators(system));
        return true;
    }
    // Removes a note left by an earlier preparation, as Exim has its addresses verified here.
    FNote.clear();
    // Each recipient is verified in a run of its own, and the first that fails ends the check, so
    // the message quotes the answer for that address.
    for (const QString& recipient : FRecipients) {
        const TProgramRun verdict = RunAndWait(FProgram, {QStringLiteral("-bv"), recipient});
        if (verdict.Succeeded)
            continue;
        // The program's own output explains more than the general failure text, which serves when
        // nothing was printed.
        const QString said = verdict.Output.isEmpty() ? verdict.Failure : verdict.Output;
        FPrompt.ShowError(QStringLiteral("This computer's mail system (%1) cannot deliver to the card bureau's "
                                         "address: %2\rNo card orders were sent. Please set the mail system up to "
                                         "deliver mail to other domains (on Debian: dpkg-reconfigure exim4-config), "
                                         "or choose SMTP Email as the transport in the configuration screen.")
                              .arg(QDir::toNativeSeparators(system), said));
        return false;
    }
    return true;
}

TDelivery TcbSendmailTransport::Deliver(const TOrderPackage& package)
{
    const QByteArray message = MimeText(Message(package, FSender, QStringLiteral("Cards to be printed")));
    // The message goes in on standard input. With -t the recipients are read from its headers, so
    // none stand on the command line; with -i a line holding a single dot does not end the message
    // early.
    const TProgramRun run = RunAndWait(FProgram, {QStringLiteral("-t"), QStringLiteral("-i")}, message);
    if (run.Succeeded)
        return TDelivery::Delivered;
    // A program that never started cannot have passed anything on, so this failure is certain and
    // the order can be sent again.
    if (!run.Started) {
        FPrompt.ShowError(QStringLiteral("The mail program \"%1\" could not be started (%2).")
                              .arg(QDir::toNativeSeparators(FProgram), run.Failure));
        return TDelivery::Failed;
    }
    FPrompt.ShowError(
        QStringLiteral("The mail program \"%1\" reported a failure (%2).\rPlease check the desktop's mail "
                       "settings.")
            .arg(QDir::toNativeSeparators(FProgram), run.Failure));
    // It had the whole message: it may have passed it on before it failed.
    return TDelivery::Uncertain;
}

// ---- the send utility ----

TcbSendUtilityTransport::TcbSendUtilityTransport(const TcbConfig& config, TcbPrompt& prompt,
                                                 const QString& programFolder)
    : TcbMailTransport(config, prompt), FProgramFolder(IncludeTrailingSeparator(programFolder))
{
}

int TcbSendUtilityTransport::Kind() const
{
    return static_cast<int>(TTransport::SendUtility);
}

// Leaves the program path and the temporary folder that SendOutlook64 relies on, so it must have
// succeeded first. No mail modules are loaded, because the utility is given files and not a MIME
// message.
bool TcbSendUtilityTransport::PrepareOutlook64()
{
    if (!PrepareRunValues())
        return false;
    sOutlookExe = FProgramFolder + QLatin1String(UtilityName);
    if (!QFileInfo::exists(sOutlookExe)) {
        FPrompt.ShowError(QStringLiteral("Error unable to locate Outlook 64Bit Send Utility. Please re-install the "
                                         "software"));
        return false;
    }
    // The files the utility sends live in a folder of this user's own.
    FFiles = std::make_unique<QTemporaryDir>(GetTempFolderPath() + QStringLiteral("tollanby-send-XXXXXX"));
    // The folder's constructor reports no failure itself, so this check is what catches a full or
    // read-only temporary location.
    if (!FFiles->isValid()) {
        FPrompt.ShowError(QStringLiteral("A temporary folder for the card orders could not be made in \"%1\" (%2).")
                              .arg(QDir::toNativeSeparators(GetTempFolderPath()), FFiles->errorString()));
        return false;
    }
    return true;
}

// Leaves either the complete file or none, and shows the error itself.
bool TcbSendUtilityTransport::WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // The flush belongs to the test because QFile buffers: a full disk may show only when the
    // buffer is written out, after write has already reported the full size.
    if (OpenMakingFile(file, QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
        file.flush())
        return true;
    FPrompt.ShowError(QStringLiteral("The card order could not be written to \"%1\" (%2).\rPlease free some disk "
                                     "space and send again.")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Removed after the message is built, so that the error text is still that of the failed
    // write.
    file.remove();
    return false;
}

// Writes the order into the temporary folder, passes the paths to the utility and deletes the
// files once it has ended. The data file has the same name for each order, so orders must be sent
// one after another.
TDelivery TcbSendUtilityTransport::SendOutlook64(const TOrderPackage& package)
{
    const QString dataFile = FFiles->filePath(kDataFileName);
    QStringList arguments = {QStringLiteral("/t=") + FRecipients.join(QLatin1Char(',')),
                             QStringLiteral("/s=") + FSubject,
                             QStringLiteral("/d=") + QDir::toNativeSeparators(dataFile)};
    // Keeps the written paths for the clean-up, in native Qt form, apart from the arguments that
    // carry them with a prefix.
    QStringList files = {dataFile};
    if (!WriteFile(dataFile, DataFile(package)))
        return TDelivery::Failed;
    if (!package.PhotoName.isEmpty()) {
        const QString photo = FFiles->filePath(package.PhotoName);
        files << photo;
        if (!WriteFile(photo, package.Photo)) {
            // WriteFile clears away only the file it failed on, so the data file already written
            // has to go here.
            QFile::remove(dataFile);
            return TDelivery::Failed;
        }
        arguments << QStringLiteral("/p=") + QDir::toNativeSeparators(photo);
    }
    const TProgramRun run = RunAndWait(sOutlookExe, arguments);
    // Done before the result is looked at, so the files go whether the utility succeeded, failed
    // or never started.
    for (const QString& file : files)
        QFile::remove(file);
    if (run.Succeeded)
        return TDelivery::Delivered;
    if (!run.Started) {
        FPrompt.ShowError(QStringLiteral("The send utility \"%1\" could not be started (%2).\rPlease re-install the "
                                         "software.")
                              .arg(QDir::toNativeSeparators(sOutlookExe), run.Failure));
        return TDelivery::Failed;
    }
    FPrompt.ShowError(QStringLiteral("The send utility \"%1\" reported a failure (%2).")
                          .arg(QDir::toNativeSeparators(sOutlookExe), run.Failure));
    // The utility did run, so it may have sent the order before it reported the failure.
    return TDelivery::Uncertain;
}
