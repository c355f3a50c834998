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
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <functional>
#include <map>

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
    QString ChooseFolder(const QString&, const QString&) override { return QString(); }

private:
    static void Print(QString text) { Err() << "tollanby-admin: " << text.replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl; }
};

// The run's status lines go to standard error like its messages.
class TConsoleProgress final : public TcbProgress
{
public:
    void Start(const QString&, int) override {}
    void SetPosition(int) override {}
    void SetStatus(const QString& status) override
    {
        Err() << "tollanby-admin: " << QString(status).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
    }
    void Finish() override {}
};

struct TCommand
{
    QString Usage;
    QString Summary;
    std::function<void(const QStringList&)> Run;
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

// Sends the queued card orders into a folder, through the same transport factory and run as the window. False
// when the run was refused or halted (it has said why).
bool SendOrders(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption folderOption(QStringLiteral("folder"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption appendOption(QStringLiteral("append"));
    const QCommandLineOption overwriteOption(QStringLiteral("overwrite"));
    const QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("FILE"));
    parser.addOptions({folderOption, appendOption, overwriteOption, databaseOption});
    if (!parser.parse(QStringList{QStringLiteral("send-orders")} + arguments) || !parser.isSet(folderOption) ||
        !parser.positionalArguments().isEmpty() || (parser.isSet(appendOption) && parser.isSet(overwriteOption)))
        throw TUsageError();

    TAdminSession session;
    session.Open(parser.value(databaseOption));
    const std::unique_ptr<TcbConfig> config = session.Config(TEdition::Quintrel);
    if (!config->LoadConfig())
        return false;

    TcbCardOrder run(session.Dm(), *config, {session.Settings().DatabaseDir(), GetTempFolderPath()}, session.Cipher(),
                     session.Prompt(), session.Clock());
    if (run.QueuedCount() == 0) {
        session.Prompt().ShowWarning(QStringLiteral("No records queued to send!"));
        return false;
    }
    TOrderFolder folder;
    folder.Folder = parser.value(folderOption);
    folder.Ask = false;
    folder.Existing = parser.isSet(appendOption)      ? TcbFileTransport::TExisting::Append
                      : parser.isSet(overwriteOption) ? TcbFileTransport::TExisting::Overwrite
                                                      : TcbFileTransport::TExisting::Refuse;
    // The folder given on the command line is the File transport, whatever the configuration sends with.
    const std::unique_ptr<TcbOrderTransport> transport =
        CreateOrderTransport(static_cast<int>(TTransport::File), session.Prompt(), folder);
    TConsoleProgress progress;
    return run.ProcessOrders(*transport, progress).Outcome == TcbCardOrder::TOutcome::Finished;
}

std::map<QString, TCommand> Commands()
{
    return {
        {QStringLiteral("version"),
         {QStringLiteral("version"), QStringLiteral("Print the program's version."),
          [](const QStringList& arguments) {
              Require(arguments, 0);
              Out() << GetAppVersion() << Qt::endl;
          }}},
        {QStringLiteral("init-db"),
         {QStringLiteral("init-db PATH [--edition NAME] [--school-code CODE] [--organisation NAME]"),
          QStringLiteral("Create a new, empty Tollanby database at PATH with an edition's configuration (Tessaly, "
                         "Farrowby, FarrowbyDET or Quintrel; Quintrel when not given). An existing file is never "
                         "touched."),
          InitDb}},
        {QStringLiteral("encrypt-string"),
         {QStringLiteral("encrypt-string TEXT"), QStringLiteral("Encipher TEXT as an order line or stored password."),
          [](const QStringList& arguments) {
              Out() << TAdminSession().Cipher().EncryptString(Require(arguments, 1).at(0)) << Qt::endl;
          }}},
        {QStringLiteral("decrypt-string"),
         {QStringLiteral("decrypt-string BASE64"), QStringLiteral("Decipher an order line or stored password."),
          [](const QStringList& arguments) {
              Out() << TAdminSession().Cipher().DecryptString(Require(arguments, 1).at(0)) << Qt::endl;
          }}},
        {QStringLiteral("send-orders"),
         {QStringLiteral("send-orders --folder DIR [--append | --overwrite] [--database FILE]"),
          QStringLiteral("Send the queued card orders into a folder, as the File transport does, without questions. "
                         "The database is the one the settings file names unless --database is given."),
          [](const QStringList& arguments) {
              if (!SendOrders(arguments))
                  throw ETollanbyError(QStringLiteral("the card order run did not finish."));
          }}},
        {QStringLiteral("encrypt-file"),
         {QStringLiteral("encrypt-file SOURCE DESTINATION"),
          QStringLiteral("Encipher a file as photos are sent to the bureau."),
          [](const QStringList& arguments) {
              const QStringList& files = Require(arguments, 2);
              TAdminSession().Cipher().EncryptFile(files.at(0), files.at(1));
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
        return 1;
    }
    const TCommand& command = found->second;
    try {
        command.Run(arguments.mid(1));
        return 0;
    } catch (const TUsageError&) {
        Err() << "tollanby-admin: usage: tollanby-admin " << command.Usage << Qt::endl;
    } catch (const ETollanbyError& error) {
        Err() << "tollanby-admin: " << error.Message() << Qt::endl;
    }
    return 1;
}
