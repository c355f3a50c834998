// tollanby-admin: support tasks from the command line, on the core alone.

#include "cbCardOrder.h"
#include "cbConfig.h"
#include "cbInstallSettings.h"
#include "cbProgress.h"
#include "cbPrompt.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "cbStartup.h"
#include "dmMain.h"
#include "LibClock.h"
#include "LibEncrypt.h"
#include "LibEnvironment.h"
#include "LibError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <functional>
#include <map>

#include <unistd.h>

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// Wrong arguments for a command: its usage line is shown.
struct TUsageError
{
};

// Nobody sits at a support command to answer questions: messages go to standard error, questions get "no".
class TConsolePrompt final : public TcbPrompt
{
public:
    TAnswer Message(TMessageKind, const QString&, const QString& text, TButtons buttons) override
    {
        Print(text);
        return buttons == TButtons::Ok ? TAnswer::Ok : TAnswer::No;
    }
    std::optional<int> Choose(TMessageKind, const QString&, const QString& text, const QStringList&) override
    {
        Print(text);
        return std::nullopt;
    }
    std::optional<QString> InputText(const QString&, const QString& prompt, const QString&, bool) override
    {
        Print(prompt);
        return std::nullopt;
    }
    QString OpenFile(const TFileDialogOptions&) override { return QString(); }
    QString SaveFile(const TFileDialogOptions&) override { return QString(); }
    QString ChooseFolder(const QString&, const QString&, const QString&) override { return QString(); }

private:
    static void Print(QString text) { Err() << "tollanby-admin: " << text.replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl; }
};

// Progress of long work on standard error: a percentage that counts up on a terminal, a line for every tenth
// otherwise (a log stays readable).
class TConsoleProgress final : public TcbProgress
{
public:
    TConsoleProgress() : FTerminal(isatty(STDERR_FILENO) != 0) {}

    void Start(const QString&, int total) override
    {
        FTotal = total;
        FShownTenth = -1;
        SetPosition(0);
    }
    void SetPosition(int position) override
    {
        if (FTotal <= 0)
            return;
        const int percent = static_cast<int>(100LL * position / FTotal);
        if (FTerminal) {
            Err() << "\rtollanby-admin: " << percent << "% (" << position << " of " << FTotal << ")" << Qt::flush;
        } else if (percent / 10 > FShownTenth) {
            FShownTenth = percent / 10;
            Err() << "tollanby-admin: " << percent << "% (" << position << " of " << FTotal << ")" << Qt::endl;
        }
    }
    // The status lines are the dialog's; the command prints its own summary.
    void SetStatus(const QString&) override {}
    void Finish() override
    {
        if (FTerminal && FTotal > 0)
            Err() << Qt::endl;
    }

private:
    bool FTerminal;
    int FTotal = 0;
    int FShownTenth = -1;
};

// Exit statuses: 0 done, 1 failed, 2 wrong usage, 3 finished with records held back (send-orders).
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitHeldBack = 3;

struct TCommand
{
    QString Usage;
    QString Summary;
    // Returns the exit status.
    std::function<int(const QStringList&)> Run;
};

const QStringList& Require(const QStringList& arguments, qsizetype count)
{
    if (arguments.size() != count)
        throw TUsageError();
    return arguments;
}

// What the commands share: the installation settings and cipher, and for the commands on a database the settings
// file, the connection and the configuration. One set-up path, so every command finds the same database.
class TAdminSession
{
public:
    TAdminSession()
        : FInstall(TcbInstallSettings::BesideExecutable()), FCipher(FInstall.StringPassPhrase, FInstall.FilePassPhrase),
          FSettings(GetDataFolderPath(), FPrompt, nullptr), FDm(FSettings, FPrompt, FClock)
    {
    }

    const TcbInstallSettings& Install() const { return FInstall; }
    const TcbCipher& Cipher() const { return FCipher; }
    TConsolePrompt& Prompt() { return FPrompt; }
    const TcbClock& Clock() const { return FClock; }
    TcbSettings& Settings() { return FSettings; }
    Tdm& Dm() { return FDm; }

    // Connects to the given database file, or to the one the settings file names when none is given.
    void Open(const QString& databaseFile)
    {
        FSettings.LoadSettings();
        if (!databaseFile.isEmpty())
            FSettings.SetDatabaseFile(QFileInfo(databaseFile).absoluteFilePath());
        if (!FDm.OpenDatabase())
            throw ETollanbyError(QStringLiteral("The database could not be opened."));
    }

    std::unique_ptr<TcbConfig> Config(TEdition edition)
    {
        return CreateConfig(edition, {FDm, FPrompt, FSettings, FInstall, FCipher});
    }

private:
    TcbInstallSettings FInstall;
    TcbCipher FCipher;
    TConsolePrompt FPrompt;
    TcbSystemClock FClock;
    TcbSettings FSettings;
    Tdm FDm;
};

// Writes the edition's defaults, with the two site details when given, as the new database's configuration.
void WriteEditionConfig(const QString& path, TEdition edition, const QString& schoolCode, const QString& organisation)
{
    TAdminSession session;
    session.Open(path);
    const std::unique_ptr<TcbConfig> config = session.Config(edition);
    config->sSchoolCode = schoolCode;
    config->sOrganization = organisation;
    if (!config->SaveConfig())
        throw ETollanbyError(QStringLiteral("The configuration could not be written."));
}

void InitDb(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption editionOption(QStringLiteral("edition"), QString(), QStringLiteral("NAME"),
                                           QStringLiteral("Quintrel"));
    const QCommandLineOption schoolOption(QStringLiteral("school-code"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption organisationOption(QStringLiteral("organisation"), QString(), QStringLiteral("NAME"));
    parser.addOptions({editionOption, schoolOption, organisationOption});
    parser.addPositionalArgument(QStringLiteral("PATH"), QString());
    if (!parser.parse(QStringList{QStringLiteral("init-db")} + arguments) || parser.positionalArguments().size() != 1)
        throw TUsageError();
    const std::optional<TEdition> edition = EditionFromName(parser.value(editionOption));
    if (!edition)
        throw ETollanbyError(QStringLiteral("unknown edition \"%1\"; choose Tessaly, Farrowby, FarrowbyDET or Quintrel.")
                                 .arg(parser.value(editionOption)));

    const QString path = parser.positionalArguments().first();
    CreateTollanbyDatabase(path, TcbInstallSettings::BesideExecutable().DefaultLoginPassword);
    try {
        WriteEditionConfig(path, *edition, parser.value(schoolOption), parser.value(organisationOption));
    } catch (const ETollanbyError&) {
        QFile::remove(path);
        throw;
    }
    Out() << "Created " << path << " for " << EditionBrand(*edition) << Qt::endl;
}

// A record the run held back, said to a command line.
QString HeldBackLine(const TOrderRejection& r)
{
    const QString person = QStringLiteral("%1 %2 (ID %3)").arg(r.GivenNames, r.Surname, r.Id).trimmed();
    switch (r.Cause) {
    case TOrderRejection::TCause::Unconfirmed:
        return QStringLiteral("not sent: %1 was sent by an earlier run that stopped before it could confirm the delivery; "
                              "check with the bureau, then run again with --resend-unconfirmed to send it again")
            .arg(person);
    case TOrderRejection::TCause::MissingData:
        return QStringLiteral("not sent: %1 is missing required data: %2").arg(person, r.Reason);
    default:
        return QStringLiteral("not sent: %1: %2").arg(person, r.Reason);
    }
}

// Sends the queued card orders into a folder, through the same transport factory and run as the window.
int SendOrders(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption folderOption(QStringLiteral("folder"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption appendOption(QStringLiteral("append"));
    const QCommandLineOption overwriteOption(QStringLiteral("overwrite"));
    const QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption resendOption(QStringLiteral("resend-unconfirmed"));
    parser.addOptions({folderOption, appendOption, overwriteOption, databaseOption, resendOption});
    if (!parser.parse(QStringList{QStringLiteral("send-orders")} + arguments) || !parser.isSet(folderOption) ||
        !parser.positionalArguments().isEmpty() || (parser.isSet(appendOption) && parser.isSet(overwriteOption)))
        throw TUsageError();

    TAdminSession session;
    session.Open(parser.value(databaseOption));
    const std::unique_ptr<TcbConfig> config = session.Config(TEdition::Quintrel);
    if (!config->LoadConfig())
        return kExitFailure;

    TcbCardOrder run(session.Dm(), *config, session.Settings().DatabaseDir(), session.Cipher(), session.Prompt(),
                     session.Clock());
    if (run.QueuedCount() == 0) {
        Out() << "No card orders are queued; nothing was sent." << Qt::endl;
        return 0;
    }
    TOrderFolder folder;
    folder.Folder = parser.value(folderOption);
    folder.Ask = false;
    folder.Existing = parser.isSet(appendOption)      ? TcbFileTransport::TExisting::Append
                      : parser.isSet(overwriteOption) ? TcbFileTransport::TExisting::Overwrite
                                                      : TcbFileTransport::TExisting::Refuse;
    if (folder.Existing == TcbFileTransport::TExisting::Refuse && QFileInfo::exists(folder.Folder + QStringLiteral("/data.txt"))) {
        Err() << "tollanby-admin: " << QDir::toNativeSeparators(folder.Folder + QStringLiteral("/data.txt"))
              << " already exists; give --append to add the orders to it or --overwrite to replace it." << Qt::endl;
        return kExitUsage;
    }
    // The folder given on the command line is the File transport, whatever the configuration sends with.
    const std::unique_ptr<TcbOrderTransport> transport =
        CreateOrderTransport(static_cast<int>(TTransport::File), session.Prompt(), folder);
    run.SetRejectionReport([](const TOrderRejection& rejection) { Err() << "tollanby-admin: " << HeldBackLine(rejection) << Qt::endl; });
    const bool resend = parser.isSet(resendOption);
    run.SetUnconfirmedChoice([resend](const TOrderRejection&) {
        return resend ? TcbCardOrder::TUnconfirmed::SendAgain : TcbCardOrder::TUnconfirmed::KeepQueued;
    });
    TConsoleProgress progress;
    const TcbCardOrder::TResult result = run.ProcessOrders(*transport, progress);
    if (result.Outcome == TcbCardOrder::TOutcome::Halted) {
        Out() << result.Ordered << " card order(s) sent before the run stopped." << Qt::endl;
        return kExitFailure;
    }
    Out() << QString(result.Summary).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
    if (!result.HeldBack.empty()) {
        Out() << result.HeldBack.size() << " queued record(s) were not sent and stay queued." << Qt::endl;
        return kExitHeldBack;
    }
    return 0;
}

std::map<QString, TCommand> Commands()
{
    return {
        {QStringLiteral("version"),
         {QStringLiteral("version"), QStringLiteral("Print the program's version."),
          [](const QStringList& arguments) {
              Require(arguments, 0);
              Out() << GetAppVersion() << Qt::endl;
              return 0;
          }}},
        {QStringLiteral("init-db"),
         {QStringLiteral("init-db PATH [--edition NAME] [--school-code CODE] [--organisation NAME]"),
          QStringLiteral("Create a new, empty Tollanby database at PATH with an edition's configuration (Tessaly, "
                         "Farrowby, FarrowbyDET or Quintrel; Quintrel when not given). An existing file is never "
                         "touched."),
          [](const QStringList& arguments) {
              InitDb(arguments);
              return 0;
          }}},
        {QStringLiteral("encrypt-string"),
         {QStringLiteral("encrypt-string TEXT"), QStringLiteral("Encipher TEXT as an order line or stored password."),
          [](const QStringList& arguments) {
              Out() << TAdminSession().Cipher().EncryptString(Require(arguments, 1).at(0)) << Qt::endl;
              return 0;
          }}},
        {QStringLiteral("decrypt-string"),
         {QStringLiteral("decrypt-string BASE64"), QStringLiteral("Decipher an order line or stored password."),
          [](const QStringList& arguments) {
              Out() << TAdminSession().Cipher().DecryptString(Require(arguments, 1).at(0)) << Qt::endl;
              return 0;
          }}},
        {QStringLiteral("send-orders"),
         {QStringLiteral("send-orders --folder DIR [--append | --overwrite] [--database FILE] [--resend-unconfirmed]"),
          QStringLiteral("Send the queued card orders into a folder, as the File transport does, without questions. "
                         "The database is the one the settings file names unless --database is given. Exit status "
                         "0: every queued record was sent; 3: the run finished but records stayed queued (each is "
                         "named with its reason); 1: the run stopped."),
          SendOrders}},
        {QStringLiteral("encrypt-file"),
         {QStringLiteral("encrypt-file SOURCE DESTINATION"),
          QStringLiteral("Encipher a file as photos are sent to the bureau."),
          [](const QStringList& arguments) {
              const QStringList& files = Require(arguments, 2);
              TAdminSession().Cipher().EncryptFile(files.at(0), files.at(1));
              return 0;
          }}},
    };
}

void PrintHelp()
{
    Out() << "Usage: tollanby-admin COMMAND [ARGUMENTS]\n\nCommands:\n";
    for (const auto& [name, command] : Commands())
        Out() << "  " << command.Usage << "\n      " << command.Summary << '\n';
    Out() << "  --help\n      Show this help." << Qt::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        PrintHelp();
        return arguments.isEmpty() ? 1 : 0;
    }
    const auto commands = Commands();
    const auto found = commands.find(arguments.first());
    if (found == commands.end()) {
        Err() << "tollanby-admin: unknown command \"" << arguments.first()
              << "\". Run \"tollanby-admin --help\" for the list of commands." << Qt::endl;
        return kExitUsage;
    }
    const TCommand& command = found->second;
    try {
        return command.Run(arguments.mid(1));
    } catch (const TUsageError&) {
        Err() << "tollanby-admin: usage: tollanby-admin " << command.Usage << Qt::endl;
        return kExitUsage;
    } catch (const ETollanbyError& error) {
        Err() << "tollanby-admin: " << error.Message() << Qt::endl;
    }
    return kExitFailure;
}
