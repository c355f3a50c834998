// tollanby-admin: support tasks from the command line, on the core alone.

#include "config/cbConfig.h"
#include "config/cbConfigSettings.h"
#include "config/cbInstallSettings.h"
#include "config/cbStartup.h"
#include "database/cbEngine.h"
#include "database/cbSettings.h"
#include "database/dmMain.h"
#include "delivery/cbTransportFactory.h"
#include "import/cbImport.h"
#include "import/cbSISSync.h"
#include "interfaces/cbProgress.h"
#include "interfaces/cbPrompt.h"
#include "maintenance/cbMaintenance.h"
#include "maintenance/cbMigrate.h"
#include "maintenance/cbNewDatabase.h"
#include "maintenance/cbServerRoles.h"
#include "orders/cbCardOrder.h"
#include "orders/cbOrderSheet.h"
#include "orders/cbOrders.h"
#include "import/cbPhotoBatch.h"
#include "photos/cbPhotoFiles.h"
#include "session/cbSession.h"
#include "LibClock.h"
#include "LibEncrypt.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibFileModes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <functional>
#include <map>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

// One buffered stream for all results. A line ended with '\n' alone stays in the buffer, which is
// why the printing functions finish with Qt::endl or Qt::flush.
QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

// Messages, prompts and progress go here, apart from the results, so that redirecting standard
// output captures the results alone.
QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// Wrong usage of a command: what is wrong, for standard error.
struct TUsageError
{
    // The text without the program's or the command's name: UsageError adds both when RunCommand
    // catches this. The type is not an ETollanbyError, so a catch block for that type, such as the
    // one in ImportFile, lets it pass.
    QString Message;
};

// Nobody sits at a support command to answer questions: messages go to standard error, questions get "no" unless
// the command says otherwise.
class TConsolePrompt final : public TcbPrompt
{
public:
    // Buttons other than Ok alone count as a question. The answer is FQuestionAnswer whatever
    // choice the buttons offer, so a caller must be able to deal with a plain Yes or No.
    TAnswer Message(TMessageKind, const QString&, const QString& text, TButtons buttons) override
    {
        if (buttons == TButtons::Ok) {
            Print(text);
            return TAnswer::Ok;
        }
        // The question is printed with the answer taken for it, so that the output reads as what happened.
        Print(text + (FQuestionAnswer == TAnswer::Yes ? QStringLiteral("\r(Answered yes: nobody is asked here.)")
                                                      : QStringLiteral("\r(Answered no: nobody is asked here.)")));
        return FQuestionAnswer;
    }
    // Applies to every question asked afterwards, not to one kind of question. SyncSIS calls it
    // before the sync starts, for --continue-on-error.
    void AnswerQuestions(TAnswer answer) { FQuestionAnswer = answer; }
    // A choice or a text cannot be made up here: this method and InputText print what was asked
    // and return an empty optional, whatever AnswerQuestions has set.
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
    // The three file dialogs print nothing and return an empty path, as there is no name to give
    // without a user.
    QString OpenFile(const TFileDialogOptions&) override { return QString(); }
    QString SaveFile(const TFileDialogOptions&) override { return QString(); }
    QString ChooseFolder(const QString&, const QString&, const QString&) override { return QString(); }

private:
    // Takes the text by value because replace changes it in place. The messages use '\r' as their
    // line break, which on a terminal would only move the cursor back, so that one line would
    // overwrite another.
    static void Print(QString text)
    {
        Err() << "tollanby-admin: " << text.replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
    }

    // No unless a command changes it, so that an unattended run does not agree to something by
    // default.
    TAnswer FQuestionAnswer = TAnswer::No;
};

// Progress of long work on standard error: a percentage that counts up on a terminal, a line for every tenth
// otherwise (a log stays readable).
class TConsoleProgress final : public TcbProgress
{
public:
    // Looks at standard error, the stream the progress is written to: redirecting standard output
    // alone still leaves the counter on the terminal. The answer is taken once and decides the
    // style for the object's whole life.
    TConsoleProgress() : FTerminal(isatty(STDERR_FILENO) != 0) {}

    void Start(const QString&, int total) override
    {
        // Work can have several phases, each with its own Start. The last line of the phase before
        // may still be waiting, and it must be printed before FLine is overwritten.
        ShowPending();
        FTotal = total;
        // Below every real tenth, so that the call of SetPosition(0) that follows prints a 0% line
        // for the new phase in a log.
        FShownTenth = -1;
        SetPosition(0);
    }
    void SetPosition(int position) override
    {
        // Without a positive total there is no percentage to show, and a total of zero would be a
        // division by zero.
        if (FTotal <= 0)
            return;
        // The product is taken in 64 bits: a position that counts bytes passes the range of a
        // 32-bit int once it is above 21,474,836, which is only some 20 MB of a file.
        const int percent = static_cast<int>(100LL * position / FTotal);
        // An import measures the file's bytes: the rows read so far say more than steps of a thousand.
        const QString count = FDone ? QStringLiteral("%1 row%2").arg(*FDone).arg(*FDone == 1 ? "" : "s")
                                    : QStringLiteral("%1 of %2").arg(position).arg(FTotal);
        // Kept even when nothing is printed now: ShowPending prints this text later, from Finish
        // or from the next Start.
        FLine = QStringLiteral("tollanby-admin: %1% (%2)").arg(percent).arg(count);
        // A terminal redraws one line in place. A log gets a line when a new tenth is reached:
        // with a total of 200, position 37 is 18% and prints for tenth 1, position 39 is 19% and
        // stays silent, position 40 prints for tenth 2.
        if (FTerminal) {
            Err() << '\r' << FLine << Qt::flush;
        } else if (percent / 10 > FShownTenth && percent < 100) {
            // The last line waits for the end: a file read ahead is at 100% before its rows are counted.
            FShownTenth = percent / 10;
            // FShownTenth is already raised here. When progress jumps from 18% to 55%, this prints
            // one line for the tenth it landed in and none for those it skipped.
            ShowPending();
        }
    }
    // Changes nothing on the screen by itself. From the next SetPosition on, the count reads "1
    // row" or "25 rows" in place of position and total.
    void SetDone(int done) override { FDone = done; }
    // The status lines are the dialog's; the command prints its own summary.
    void SetStatus(const QString&) override {}
    void Finish() override
    {
        // The terminal's line was drawn without a line end, so one is added before other output
        // follows. Without a total nothing was drawn, and an empty line would be left behind.
        if (FTerminal && FTotal > 0)
            Err() << Qt::endl;
        // Prints the last line in a log, normally the one at 100% that SetPosition held back. A
        // second Finish prints nothing more there, because the line then counts as shown.
        ShowPending();
    }

private:
    // Prints FLine once, for a log only. Both texts start empty and equal, so a call before the
    // first SetPosition prints nothing.
    void ShowPending()
    {
        if (FTerminal || FLine == FShown)
            return;
        Err() << FLine << Qt::endl;
        FShown = FLine;
    }

    bool FTerminal;
    // Zero until Start, so that SetPosition and Finish stay silent before any work was announced.
    int FTotal = 0;
    // The highest tenth printed in the current phase; -1 means none yet.
    int FShownTenth = -1;
    // Empty until SetDone is called, which tells "no count given" apart from a count of zero rows.
    std::optional<int> FDone;
    // The newest progress text, whether or not it was printed.
    QString FLine;
    // The text last printed to a log. Comparing it with FLine is what keeps a line from appearing
    // twice.
    QString FShown;
};

// The sync's status lines on standard output, for a nightly job's log; its progress on standard error.
class TSyncProgress final : public TcbProgress
{
public:
    void Start(const QString& status, int total) override { FBar.Start(status, total); }
    void SetPosition(int position) override { FBar.SetPosition(position); }
    // Flushed line by line, so that a log shows how far the sync has come while it is still
    // running.
    void SetStatus(const QString& status) override { Out() << status << Qt::endl; }
    void Finish() override { FBar.Finish(); }

private:
    // Does the counting and the choice between terminal and log; the methods above pass their
    // calls on to it.
    TConsoleProgress FBar;
};

// Exit statuses: 0 done, 1 failed, 2 wrong usage, 3 finished with records held back (send-orders).
constexpr int kExitFailure = 1;
// Reached in two ways: by returning UsageError directly, or by throwing TUsageError from a
// command, which RunCommand turns into the same status.
constexpr int kExitUsage = 2;
// import-photos returns this as well, when files of the batch were not stored.
constexpr int kExitHeldBack = 3;

// A server address that cannot be used is wrong usage, told with the form expected.
void CheckServerAddress(const QString& location)
{
    // A plain file path is left alone here; whether that file can be used shows when it is opened.
    if (!IsServerAddress(location))
        return;
    try {
        // The parsed parts are dropped. What counts is whether parsing throws, because that
        // happens before a session or a database is touched.
        ParseServerAddress(location);
    } catch (const ETollanbyError& error) {
        // The message becomes part of the single line UsageError prints, so its line breaks turn
        // into blanks. A TUsageError also changes the exit status from 1 to 2.
        throw TUsageError{QString(error.Message()).replace(QLatin1Char('\r'), QLatin1Char(' '))};
    }
}

// A database file as an absolute path; a server address as given.
QString DatabaseLocation(const QString& given)
{
    // Checked first, so that a malformed server address does not get further than this line.
    CheckServerAddress(given);
    // A relative name is resolved against the working directory at once: "a.db" given in /srv
    // becomes /srv/a.db and no longer depends on where it is used.
    return IsServerAddress(given) ? given : QFileInfo(given).absoluteFilePath();
}

// The console's side of a session: nobody to ask, and the machine's clock.
struct TConsoleParts
{
    TConsolePrompt FConsole;
    TcbSystemClock FSystemClock;
};

// What the commands share: the session every command builds the same way, on the console. The commands on a database
// open it first, so every command finds the same database.
class TAdminSession : private TConsoleParts, public TcbSession
{
public:
    // The order of the base classes matters. TConsoleParts comes first, so its prompt and clock
    // are built before TcbSession receives them and are destroyed after it. As plain members of
    // this class they would not exist yet when the TcbSession constructor runs.
    TAdminSession()
        : TcbSession(FConsole, FSystemClock,
                     {.DataFolder = GetDataFolderPath(), .Install = TcbInstallSettings::Installed()})
    {
    }

    // Gives the prompt in its own type, which has AnswerQuestions; SyncSIS needs that.
    TConsolePrompt& Console() { return FConsole; }

    // Connects to the given database file, or to the one the settings file names when none is given.
    void Open(const QString& databaseFile)
    {
        // Loaded before the given database is set, so that the command line wins over the name in
        // the settings file. In the other order, loading could put the stored name back.
        Settings().LoadSettings();
        if (!databaseFile.isEmpty())
            Settings().SetDatabaseFile(DatabaseLocation(databaseFile));
        // A refusal becomes an exception, so the commands need no test of their own: after Open
        // returns, the database is open.
        if (!Dm().OpenDatabase())
            throw ETollanbyError(QStringLiteral("The database could not be opened."));
    }
};

// Writes the edition's defaults, with the two site details when given, as the new database's configuration.
void WriteEditionConfig(const QString& path, TEdition edition, const QString& schoolCode, const QString& organisation)
{
    // The session lives in this function only. When something below throws, it is already gone by
    // the time InitDb removes the new file.
    TAdminSession session;
    session.Open(path);
    // A shortfall in how the database folds letter case is reported but does not stop the work:
    // the configuration is still written.
    if (const std::optional<QString> shortfall = CaseFoldingShortfall(session.Dm().dbcMain()))
        Err() << "Warning: " << *shortfall << Qt::endl;
    // Nothing is loaded first: what CreateConfig gives for the edition is what gets stored, apart
    // from the fields set below.
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(edition);
    // Options that were not given arrive as empty strings and are stored as such; PrintNextSteps
    // then names them as still empty.
    config->sSchoolCode = schoolCode;
    config->sOrganization = organisation;
    // A computer's own mail system is seldom set up to deliver elsewhere; a mail server can say it took the order.
    config->iTransport = static_cast<int>(TTransport::Smtp);
    // SaveConfig reports a failure by its result. InitDb reacts to exceptions, so the result is
    // turned into one, which makes it clean up.
    if (!config->SaveConfig())
        throw ETollanbyError(QStringLiteral("The configuration could not be written."));
}

// A record the run held back, said to a command line.
QString HeldBackLine(const TOrderRejection& r)
{
    // The three values go in with one call, so a percent sign in a name is not taken for a
    // placeholder. Without names the trimming leaves just the ID part, "(ID 7)".
    const QString person = QStringLiteral("%1 %2 (ID %3)").arg(r.GivenNames, r.Surname, r.Id).trimmed();
    // Reason means different things by cause: where the order was sent for Unconfirmed, the data
    // that is lacking for MissingData, and the reason itself for the others.
    switch (r.Cause) {
    case TOrderRejection::TCause::Unconfirmed:
        return QStringLiteral(
                   "not sent: %1 may have been sent, to %2, by an earlier run that stopped before it could confirm "
                   "the delivery; check with the bureau, then run again with --resend-unconfirmed to send it again")
            .arg(person, r.Reason);
    case TOrderRejection::TCause::MissingData:
        return QStringLiteral("not sent: %1 is missing required data: %2").arg(person, r.Reason);
    default: return QStringLiteral("not sent: %1: %2").arg(person, r.Reason);
    }
}

// The folder given on the command line, or nothing: the configured transport sends then.
std::optional<TOrderFolder> CommandLineFolder(const QCommandLineParser& parser)
{
    const QString folderOption = QStringLiteral("folder");
    const bool append = parser.isSet(QStringLiteral("append"));
    const bool overwrite = parser.isSet(QStringLiteral("overwrite"));
    // --append and --overwrite say what to do with a folder's order file, so without a folder they
    // are refused rather than silently ignored.
    if (!parser.isSet(folderOption)) {
        if (append || overwrite)
            throw TUsageError{QStringLiteral("--append and --overwrite go with --folder DIR")};
        return std::nullopt;
    }
    if (append && overwrite)
        throw TUsageError{QStringLiteral("--append and --overwrite exclude each other")};
    TOrderFolder folder;
    folder.Folder = parser.value(folderOption);
    // The transport must not ask about an existing order file, because the answer is already
    // settled in Existing.
    folder.Ask = false;
    // With neither option the choice is Refuse, so existing orders are not added to or replaced
    // unless the command line says so.
    folder.Existing = append      ? TcbFileTransport::TExisting::Append
                      : overwrite ? TcbFileTransport::TExisting::Overwrite
                                  : TcbFileTransport::TExisting::Refuse;
    // The order file's name in the folder, as the transport is expected to find or make it; it is
    // looked up here before any session exists.
    const QString orderFile = folder.Folder + QStringLiteral("/data.txt");
    // Tested only for Refuse. Stopping here gives wrong usage with the two options to choose from,
    // before the database is opened or an order is prepared.
    if (folder.Existing == TcbFileTransport::TExisting::Refuse && QFileInfo::exists(orderFile))
        throw TUsageError{QStringLiteral("%1 exists already; give --append to add the orders to it or --overwrite to "
                                         "replace it")
                              .arg(QDir::toNativeSeparators(orderFile))};
    return folder;
}

// Declared ahead because CommandLinePassword uses it before its definition further down.
QString ReadPassword(const QString& name);

// The SMTP password given for this run: the first line of --password-file, or of standard input for "-"; nothing
// without the option.
std::optional<QString> CommandLinePassword(const QCommandLineParser& parser)
{
    const QString option = QStringLiteral("password-file");
    // No option gives an empty optional, which is not the same as an empty password: a password
    // file without content still yields a password, the empty one.
    if (!parser.isSet(option))
        return std::nullopt;
    const QString path = parser.value(option);
    // Shares the prompt and the switched-off echo with the config command. Piped input works too,
    // and its first line is taken.
    if (path == QLatin1String("-"))
        return ReadPassword(QStringLiteral("E-mail password"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TUsageError{QStringLiteral("the password file %1 cannot be read (%2)")
                              .arg(QDir::toNativeSeparators(path), file.errorString())};
    // Only the first line is read, as UTF-8, so a file may hold notes below the password.
    QString password = QString::fromUtf8(file.readLine());
    // readLine keeps the line end. The loop takes off "\n" as well as "\r\n", one character at a
    // time; blanks stay, because they may belong to the password.
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return password;
}

// Sends the queued card orders through the same transport factory and run as the window: into the folder given, or
// the way the configuration says.
int SendOrders(const QCommandLineParser& parser, const QStringList&)
{
    // Folder options are checked before the session is made, so a mistake in them is reported
    // without opening a database.
    const std::optional<TOrderFolder> folder = CommandLineFolder(parser);
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    if (!config->LoadConfig())
        return kExitFailure;
    // A folder on the command line wins over the stored transport for this run. config->iTransport
    // itself is not changed.
    const int kind = folder ? static_cast<int>(TTransport::File) : config->iTransport;
    // The folder belongs to the command line here. With the file transport configured and no
    // --folder there is no destination, and nobody to ask for one.
    if (kind == static_cast<int>(TTransport::File) && !folder)
        throw TUsageError{QStringLiteral("the configuration sends card orders into a folder: give --folder DIR")};
    // The password is set for this session and SaveConfig is not called in this function. It is
    // demanded only when three things hold: mail goes by SMTP, the configuration says to ask for
    // it, and a user name is set, since without one there is no login to give it for.
    if (const std::optional<QString> password = CommandLinePassword(parser))
        config->SetSessionEmailPassword(*password);
    else if (kind == static_cast<int>(TTransport::Smtp) && config->bAskEmailPassword &&
             !config->sEmailUsername.isEmpty())
        throw TUsageError{QStringLiteral("the configuration does not store the e-mail password of \"%1\" "
                                         "(bAskEmailPassword): give it with --password-file FILE, or --password-file "
                                         "- to type it on standard input")
                              .arg(config->sEmailUsername)};

    TcbCardOrder run(session.Dm(), *config, session.Settings().DatabaseDir(), session.Cipher(), session.Prompt(),
                     session.Clock());
    // An empty queue is a success and needs no transport. The option and password checks above
    // have run by then, so a job that is set up wrongly shows it even on a day without orders.
    if (run.QueuedCount() == 0) {
        Out() << "No card orders are queued; nothing was sent." << Qt::endl;
        return 0;
    }
    // The folder part matters to the file transport; for the other kinds an empty TOrderFolder
    // fills the place.
    const std::unique_ptr<TcbOrderTransport> transport = CreateOrderTransport(
        kind, {*config, session.Install(), session.Prompt(), folder.value_or(TOrderFolder()), false});
    // Each rejection is printed as the run reports it, on standard error, while the counts come at
    // the end on standard output.
    run.SetRejectionReport(
        [](const TOrderRejection& rejection) { Err() << "tollanby-admin: " << HeldBackLine(rejection) << Qt::endl; });
    const bool resend = parser.isSet(QStringLiteral("resend-unconfirmed"));
    // Stands in for the question a window could ask. Without the option an order that may have
    // been sent already stays queued, because sending it again could produce a second card.
    run.SetUnconfirmedChoice([resend](const TOrderRejection&) {
        return resend ? TcbCardOrder::TUnconfirmed::SendAgain : TcbCardOrder::TUnconfirmed::KeepQueued;
    });
    TConsoleProgress progress;
    // The outcome has three sides: the run halted, it finished with records held back, or it
    // finished with none. They map to exit statuses 1, 3 and 0 below.
    const TcbCardOrder::TResult result = run.ProcessOrders(*transport, progress);
    // A halted run may have sent part of the queue already. That number is printed so that the
    // user knows not everything is still waiting.
    if (result.Outcome == TcbCardOrder::TOutcome::Halted) {
        // Why it stopped is on standard error already.
        if (result.Ordered > 0)
            Out() << result.Ordered << " card order(s) sent before the run stopped." << Qt::endl;
        return kExitFailure;
    }
    // The result is const and its text uses '\r' between lines, so a copy is changed for the
    // terminal.
    Out() << QString(result.Summary).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
    // One record held back is enough for status 3, even when all the others were sent, so that a
    // scheduled job can tell this from a complete run.
    if (!result.HeldBack.empty()) {
        Out() << result.HeldBack.size() << " queued record(s) were not sent and stay queued." << Qt::endl;
        return kExitHeldBack;
    }
    return 0;
}

// Draws the review sheet of the queued cards into a PDF file, as the window's Review Order does; changes nothing.
int OrderSheet(const QCommandLineParser& parser, const QStringList&)
{
    const QString path = parser.value(QStringLiteral("pdf"));
    // The parser accepts a call without --pdf, since it knows no required options. The check is
    // made here, before a session opens the database.
    if (path.isEmpty())
        throw TUsageError{QStringLiteral("give the file to write with --pdf FILE")};
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    if (!config->LoadConfig())
        return kExitFailure;
    TcbOrderSheet sheet(session.Dm(), *config, session.Clock());
    TConsoleProgress progress;
    // Counts both sides: the cards drawn, and the records that would not be sent, which come back
    // in HeldBack.
    const TcbOrderSheet::TResult result = sheet.Write(path, progress);
    Out() << QStringLiteral("%1 card(s) on %2 page(s) in %3.")
                 .arg(result.Cards)
                 .arg(result.Pages)
                 .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
          << Qt::endl;
    // Unlike SendOrders, held-back records do not change the exit status here: the sheet was
    // written, which is all this command promises.
    if (!result.HeldBack.empty())
        Out() << result.HeldBack.size() << " queued record(s) would be held back; the sheet says why." << Qt::endl;
    return 0;
}

// The delimiter option's value: one character, or "tab".
QChar DelimiterOption(const QString& value)
{
    // The word stands for a character that is awkward to pass in a shell. It is accepted in any
    // letter case.
    if (value.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('\t');
    // Refuses an empty value as well as a longer one, so front() below has a character to return.
    if (value.size() != 1)
        throw TUsageError{QStringLiteral("--delimiter takes one character or \"tab\", not \"%1\"").arg(value)};
    return value.front();
}

// How the file is read and mapped: from --settings, or from --delimiter, --headers and the --map options.
TImportWizardSettings ImportOptions(const QCommandLineParser& parser)
{
    const QString settingsOption = QStringLiteral("settings");
    // values() returns every --map in the order given, and an empty list when there is none.
    const QStringList maps = parser.values(QStringLiteral("map"));
    // Both describe the whole mapping, and mixing them would leave unclear which one holds.
    // --delimiter and --headers may still go with --settings.
    if (parser.isSet(settingsOption) && !maps.isEmpty())
        throw TUsageError{QStringLiteral("--settings and --map exclude each other")};
    TImportWizardSettings options;
    if (parser.isSet(settingsOption)) {
        const QString ini = parser.value(settingsOption);
        // isFile is false for a folder too. The test comes before reading, so that a mistyped name
        // is wrong usage and not an import with default values.
        if (!QFileInfo(ini).isFile())
            throw TUsageError{QStringLiteral("the settings file \"%1\" does not exist").arg(ini)};
        options = ReadImportWizardSettings(ini);
    } else if (maps.isEmpty()) {
        throw TUsageError{QStringLiteral("give a --map TARGET=INDEX for each field, or --settings INI")};
    }
    // Runs only without --settings, because the check above has ruled out the two together. Each
    // entry adds one field to options.Mapping.
    for (const QString& map : maps) {
        const QStringList parts = map.split(QLatin1Char('='));
        bool numeric = false;
        // value(1) gives an empty text when there is no "=", so "Field1" alone fails as not
        // numeric instead of reading past the list.
        const int index = parts.value(1).toInt(&numeric);
        // The tests run from left to right, and MapDetailsColumn comes last because it writes into
        // the mapping: it is reached only with two parts and an index from 0. "Field1=0" passes,
        // "Field1=0=2" has three parts and "Field1=-1" a negative index.
        if (parts.size() != 2 || !numeric || index < 0 || !MapDetailsColumn(options.Mapping, parts[0].trimmed(), index))
            throw TUsageError{
                QStringLiteral("--map %1: give a column of Details (Field1 to Field11, State, ParentConsent, "
                               "PhotoConsent) and a file column from 0, as in Field1=0")
                    .arg(map)};
    }
    // A negative index means that the field is not mapped. One of these two columns must be there
    // to tell an update from a new person; this also holds for a mapping read from --settings.
    if (options.Mapping.iStuNo < 0 && options.Mapping.iCustom1 < 0)
        throw TUsageError{
            QStringLiteral("map Field1 (the student number) or Field9 (custom field 1): one of them finds "
                           "each person")};
    // Comes after --settings was read, so an explicit delimiter replaces the one in that file.
    if (parser.isSet(QStringLiteral("delimiter")))
        options.Delimiter = DelimiterOption(parser.value(QStringLiteral("delimiter")));
    // The option can only switch the title line on. Leaving it out keeps what the settings file
    // says.
    if (parser.isSet(QStringLiteral("headers")))
        options.IgnoreFirstLine = true;
    return options;
}

// Imports a delimited file into the person table, as the import wizard does.
int ImportFile(const QCommandLineParser& parser, const QStringList& files)
{
    // All options are checked before the session exists, so that wrong usage leaves the database
    // unopened.
    const TImportWizardSettings options = ImportOptions(parser);
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    if (!config->LoadConfig())
        return kExitFailure;
    TcbImport import(session.Dm(), *config, session.Prompt(), session.Settings().DatabaseDir(), session.Clock());
    // The path is made absolute, so it does not depend on the working directory later. A file that
    // cannot be loaded ends the command before any row is imported.
    if (!import.LoadFile(QFileInfo(files.first()).absoluteFilePath()))
        return kExitFailure;
    import.chDelimiter = options.Delimiter.value_or(QLatin1Char(','));
    import.bHasHeaders = options.IgnoreFirstLine;
    TConsoleProgress progress;
    // Captures the import by reference, so the numbers are those at the moment of the call. Both
    // the normal end and the failure below use it.
    const auto counts = [&import] {
        Out() << import.iInsertCount << " new records were inserted.\n"
              << import.iUpdateCount << " existing records were updated.\n"
              << import.iErrorCount << " records were not imported because they contain errors." << Qt::endl;
        for (const QString& note : import.SummaryNotes())
            Out() << note << Qt::endl;
    };
    // A failure in the middle still prints the counts, because rows may have been handled before
    // it. The exception then goes on to RunCommand, which prints its message and returns status 1.
    try {
        import.ImportData(options.Mapping, progress);
    } catch (const ETollanbyError&) {
        // Brings the progress line to its end first, so that the counts do not land on the same
        // terminal line.
        progress.Finish();
        counts();
        throw;
    }
    counts();
    // Rows with errors are pointed out but leave the exit status at 0: the file as a whole was
    // imported.
    if (import.iErrorCount > 0)
        Err() << "tollanby-admin: the rows that were not imported are described in "
              << QDir::toNativeSeparators(import.GetErrorFileName()) << Qt::endl;
    // Tested last, when the rows that were read are already counted. The status tells a scheduled
    // job to import the file again, since its end may not have been there yet.
    if (!import.FileChangedWhileRead())
        return 0;
    Err() << "tollanby-admin: the file changed while it was read; import it again once it is complete" << Qt::endl;
    return kExitFailure;
}

int SyncSIS(const QCommandLineParser& parser, const QStringList&)
{
    // Accepting the terms is asked on each call and checked before anything is opened. An
    // unattended job therefore has to carry the option in its command line.
    if (!parser.isSet(QStringLiteral("accept-terms")))
        throw TUsageError{QStringLiteral("the SIS sync comes without any guarantee of the imported data's quality and "
                                         "is used at your own risk; give --accept-terms to accept these terms")};
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    if (!config->LoadConfig())
        return kExitFailure;
    // Without this the console answers no, which stops the run at a failed row. The yes holds for
    // any question during the sync, so this must be set before RunSync.
    if (parser.isSet(QStringLiteral("continue-on-error")))
        session.Console().AnswerQuestions(TAnswer::Yes);
    // Declared before the sync that is given it, so it is still there when the sync is destroyed.
    TSyncProgress progress;
    TcbSISSync sync(session.Dm(), *config, session.Prompt(), session.Settings().DatabaseDir(), session.Clock(),
                    progress);
    // There is no result to test: a run that stops has to throw to give a status other than 0.
    sync.RunSync();
    return 0;
}

// The plan as the review shows it: each group with its count and action, each file with its person or reason.
QStringList PrintPhotoPlan(const TcbPhotoBatch& batch, bool replaceKept)
{
    // Collects one line for each file that will not be stored although nothing on the command line
    // asked to leave it out. ImportPhotos prints them and takes its exit status from them.
    QStringList heldBack;
    // The group values are used as the numbers from 0 to kPhotoGroups - 1, so their order in the
    // enumeration is the order on the screen.
    for (int g = 0; g < kPhotoGroups; ++g) {
        const auto group = static_cast<TPhotoGroup>(g);
        // A group without files gets no heading.
        if (batch.Count(group) == 0)
            continue;
        Out() << PhotoGroupName(group) << " (" << batch.Count(group) << "): " << PhotoActionName(batch.Action(group))
              << '\n';
        for (const TBatchPhoto& photo : batch.Photos()) {
            if (photo.Group != group)
                continue;
            // When one of the two is empty, joining them gives the other one without brackets;
            // with both, the line reads "Person (Reason)".
            const QString detail = photo.Person.isEmpty() || photo.Reason.isEmpty()
                                       ? photo.Person + photo.Reason
                                       : QStringLiteral("%1 (%2)").arg(photo.Person, photo.Reason);
            Out() << "  " << photo.Name << (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) << '\n';
            // With --replace never, a photo that would replace a stored one is left out on
            // purpose. It is still listed in the plan, but does not count as held back, so a
            // second run over the same folder can end with 0.
            const bool kept = replaceKept && group == TPhotoGroup::Replaces;
            // A file without a reason of its own is explained by the name of its group, in lower
            // case to fit into the sentence.
            if (!batch.Planned(photo) && !kept)
                heldBack << QStringLiteral("%1: %2").arg(
                    photo.Name, photo.Reason.isEmpty() ? PhotoGroupName(group).toLower() : photo.Reason);
        }
    }
    // Prints a titled list of people, or nothing at all for an empty list. These people do not go
    // into heldBack, because they are not files.
    const auto people = [](const QString& title, const std::vector<TBatchPerson>& list) {
        if (list.empty())
            return;
        Out() << title << " (" << list.size() << "):\n";
        for (const TBatchPerson& person : list)
            Out() << "  " << person.Text << '\n';
    };
    people(QStringLiteral("People without a file"), batch.WithoutFile());
    people(QStringLiteral("People whose photo name cannot name a file"), batch.Unnamed());
    // The plan is pushed out before progress and held-back lines go to standard error, so that the
    // two keep their order on a terminal.
    Out() << Qt::flush;
    return heldBack;
}

// Photo day from the command line: the plan printed as the review shows it, then stored.
int ImportPhotos(const QCommandLineParser& parser, const QStringList& arguments)
{
    // Every option is checked before the session is made. Mistakes are thrown as TUsageError and
    // end with status 2, while problems of the stored configuration further down end with status
    // 1.
    TcbPhotoBatch::TOptions options;
    options.Source = QFileInfo(arguments.first()).absoluteFilePath();
    // Tests only that something is there, since a folder and a zip file are both allowed.
    if (!QFileInfo::exists(options.Source))
        throw TUsageError{
            QStringLiteral("the source \"%1\" does not exist; give a folder or a .zip file").arg(arguments.first())};
    options.Pattern = parser.value(QStringLiteral("pattern"));
    if (const std::optional<QString> problem = TcbPhotoBatch::PatternProblem(options.Pattern))
        throw TUsageError{*problem};
    options.MappingFile = parser.value(QStringLiteral("mapping"));
    if (!options.MappingFile.isEmpty() && !QFileInfo(options.MappingFile).isFile())
        throw TUsageError{QStringLiteral("the mapping file \"%1\" does not exist").arg(options.MappingFile)};
    // Not replacing is the default, so a stored photo is changed only when the command line says
    // so.
    const QString replace =
        parser.isSet(QStringLiteral("replace")) ? parser.value(QStringLiteral("replace")) : QStringLiteral("never");
    // The words are compared exactly: "Always" is refused rather than taken for the default.
    if (replace != QLatin1String("never") && replace != QLatin1String("always"))
        throw TUsageError{QStringLiteral("--replace takes never or always, not \"%1\"").arg(replace)};
    options.FaceCrop = !parser.isSet(QStringLiteral("no-face-crop"));
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    if (!config->LoadConfig())
        return kExitFailure;
    // The folder comes from the configuration, not from this command line, so a problem with it is
    // a failure and not wrong usage.
    if (const std::optional<QString> missing = MissingPhotoFolder(*config))
        throw ETollanbyError(*missing);
    TcbPhotoBatch batch(session.Dm(), *config, session.Clock());
    // The order is fixed: Scan takes in the source, Analyse sorts the files into groups, SetAction
    // decides about one group, and only then can the plan be printed and stored.
    batch.Scan(options);
    TConsoleProgress progress;
    batch.Analyse(progress, {});
    // Must come before PrintPhotoPlan and Store, so that the printed plan and what is stored
    // follow the same decision.
    batch.SetAction(TPhotoGroup::Replaces,
                    replace == QLatin1String("always") ? TPhotoAction::Replace : TPhotoAction::Keep);
    // The second argument is true for "never": it tells the plan that the photos being kept are
    // the wish of the user.
    QStringList heldBack = PrintPhotoPlan(batch, replace == QLatin1String("never"));
    // A dry run has done all the reading and sorting by now and skips just the storing. Files held
    // back by the plan still give it status 3.
    if (!parser.isSet(QStringLiteral("dry-run"))) {
        int queued = 0;
        // Store calls back with a record number, and QueueAfterPhoto decides whether that record
        // gets a card order. Only those it accepts are counted.
        const TcbPhotoBatch::TResult result = batch.Store(progress, {}, [&](const QVariant& recordNo) {
            if (QueueAfterPhoto(session.Dm(), *config, recordNo))
                ++queued;
        });
        Out() << QString(result.Summary).replace(QLatin1Char('\r'), QLatin1Char('\n')) << '\n';
        // Without automatic ordering the number would say nothing, so the line is left out.
        if (config->bAutoOrderCards)
            Out() << queued << " record(s) were queued for a card." << '\n';
        Out() << Qt::flush;
        // Photos that were planned but could not be stored join those the plan had held back, so
        // both kinds are printed and both lead to status 3.
        heldBack << result.Failed;
    }
    for (const QString& line : heldBack)
        Err() << "tollanby-admin: held back: " << line << Qt::endl;
    return heldBack.isEmpty() ? 0 : kExitHeldBack;
}

// A password typed on standard input, without echo on a terminal: on the command line it would show in the process
// list and the shell's history.
QString ReadPassword(const QString& name)
{
    // Input from a pipe or a file has no echo to switch off and nobody to prompt, so the terminal
    // steps are skipped and the line is simply read.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        Err() << name << ": " << Qt::flush;
        // The complete settings are saved, so that afterwards the terminal gets back exactly what
        // it had and not a guess at the usual state.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Clears the echo bit alone. Line editing stays on, so backspace still works while the
        // password is typed.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSANOW makes the change take effect at once, before the first key is read.
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    // readLine takes off the line end but leaves blanks, which may be part of the password.
    const QString password = in.readLine();
    if (terminal) {
        // Must run before the function returns: the setting belongs to the terminal and not to
        // this program, so the user's shell would otherwise stay without echo.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the cursor is still behind the prompt; this
        // moves it to a new line.
        Err() << Qt::endl;
    }
    return password;
}

// The setting that keeps the barcode settings from making sound barcodes, if any.
std::optional<QString> UnsoundBarcodeSetting(const TcbConfig& config)
{
    // Turns the exception into a value, so that Configure can compare the state before and after a
    // change without handling exceptions itself.
    try {
        RequireSoundBarcodeSettings(config);
        return std::nullopt;
    } catch (const ESettingRefused& refused) {
        return refused.Setting();
    }
}

int Configure(const QCommandLineParser& parser, const QStringList& arguments)
{
    const QString action = arguments.value(0);
    // Counts the action itself: show takes 1 argument, get 2 and set 3. An unknown action also
    // gets 3 here, but it is refused in the next step.
    const qsizetype wanted = action == QLatin1String("show") ? 1 : action == QLatin1String("get") ? 2 : 3;
    // Comes before the count, so that a mistyped action is named as such and not answered with a
    // wrong number of arguments.
    if (action != QLatin1String("show") && action != QLatin1String("get") && action != QLatin1String("set"))
        throw TUsageError{QStringLiteral("unknown action '%1'; use show, get NAME or set NAME VALUE").arg(action)};
    // The parser's own check cannot do this. NAME and VALUE are in brackets in the table and may
    // be left out as far as it knows, since how many are needed depends on the action.
    if (arguments.size() != wanted)
        throw TUsageError{QStringLiteral("'%1' takes %2")
                              .arg(action, wanted == 1   ? QStringLiteral("no name")
                                           : wanted == 2 ? QStringLiteral("a NAME")
                                                         : QStringLiteral("a NAME and a VALUE"))};
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    // The settings are how the site details get set, so they are not asked for here.
    if (!config->LoadConfig(false))
        return kExitFailure;
    // Lists the settings of EditableSettings as NAME=value. Passwords keep their line, so that the
    // name can be found, but their value is replaced.
    if (action == QLatin1String("show")) {
        for (const TSettingRule& rule : EditableSettings())
            Out() << rule.Name << '='
                  << (rule.Kind == TSettingKind::Password ? QStringLiteral("(not shown)")
                                                          : SettingText(*config, QLatin1String(rule.Name)))
                  << '\n';
        Out() << Qt::flush;
        return 0;
    }
    const QString name = arguments.at(1);
    if (action == QLatin1String("get")) {
        Out() << SettingText(*config, name) << Qt::endl;
        return 0;
    }
    // A copy that can change, because a password's "-" is replaced below by what was typed.
    QString value = arguments.at(2);
    // Whether the named setting holds a password, by its rule. The comparison ignores letter case,
    // so that "semailpassword" gets the same treatment as the proper spelling.
    const bool password =
        std::any_of(EditableSettings().begin(), EditableSettings().end(), [&name](const TSettingRule& rule) {
            return rule.Kind == TSettingKind::Password &&
                   name.compare(QLatin1String(rule.Name), Qt::CaseInsensitive) == 0;
        });
    if (password) {
        // A password written out as VALUE is refused, not just warned about, since it would be
        // visible while the program runs.
        if (value != QLatin1String("-"))
            throw TUsageError{QStringLiteral("give - as the value of %1 and type the password on standard input; on "
                                             "the command line it would show in the process list")
                                  .arg(name)};
        // Tested before the password is asked for, so that nobody types one that would then not be
        // kept.
        if (config->bAskEmailPassword && name.compare(QLatin1String("sEmailPassword"), Qt::CaseInsensitive) == 0)
            throw TUsageError{QStringLiteral("sEmailPassword is not stored while bAskEmailPassword is 1; set "
                                             "bAskEmailPassword 0 first, or give send-orders the password with "
                                             "--password-file")};
        value = ReadPassword(name);
    }
    // Stored settings that already cannot make a barcode may be mended one at a time: refused is a value that makes
    // sound settings unsound, or that is itself what is wrong.
    const bool soundBefore = !UnsoundBarcodeSetting(*config);
    // Changes the configuration object. SaveConfig comes only after the barcode check, so a
    // refusal in between ends the command before anything is saved.
    SetSetting(*config, name, value);
    const std::optional<QString> unsound = UnsoundBarcodeSetting(*config);
    // Suppose one barcode setting was unsound before. Changing a different setting leaves it
    // unsound, and that is allowed. Giving that same setting another bad value is refused, and so
    // is any value that spoils settings which were sound. Calling the check again throws its own
    // message.
    if (unsound && (soundBefore || unsound->compare(name, Qt::CaseInsensitive) == 0))
        RequireSoundBarcodeSettings(*config);
    return config->SaveConfig() ? 0 : kExitFailure;
}

int CompactRepair(const QCommandLineParser& parser, const QStringList&)
{
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    TConsoleProgress progress;
    // One result covers compaction, check and repair. Its Sound() decides both the stream the
    // report goes to and the exit status, so a scheduled job finds a bad report on standard error.
    const TRepairResult result = CompactAndRepair(session.Dm(), session.Clock(), progress);
    (result.Sound() ? Out() : Err()) << RepairReport(result).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
    return result.Sound() ? 0 : kExitFailure;
}

// Who may read the folders of children's records: the one given, else the database's and the photos'. With --mend,
// every user's access is taken away where this computer can.
int Folders(const QCommandLineParser& parser, const QStringList& arguments)
{
    // Pairs of a label and a path, in the order they are reported.
    std::vector<std::pair<QString, QString>> folders;
    // With a folder given, no session is made, so the command also works where there is no
    // database.
    if (!arguments.isEmpty()) {
        folders.emplace_back(QStringLiteral("Folder"), arguments.first());
    } else {
        TAdminSession session;
        session.Open(parser.value(QStringLiteral("database")));
        // A database on a server has no folder on this computer to look at.
        if (!IsServerAddress(session.Settings().DatabaseFile()))
            folders.emplace_back(QStringLiteral("Database folder"), session.Settings().DatabaseDir());
        const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
        // The photo folder is left out when the configuration cannot be loaded or names none; the
        // database folder is still reported.
        if (config->LoadConfig(false) && !config->sPhotoDir.trimmed().isEmpty())
            folders.emplace_back(QStringLiteral("Photo folder"), config->sPhotoDir);
    }
    const bool mend = parser.isSet(QStringLiteral("mend"));
    // Set for each folder that is still readable by every user at the end. One is enough for
    // status 1.
    bool open = false;
    for (const auto& [what, folder] : folders) {
        // Cleaned up for printing only; the tests below use the path as it was given.
        const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
        // A folder that does not exist has nothing to read in it, so it is reported and does not
        // count as open.
        if (!QFileInfo(folder).isDir()) {
            Out() << what << ' ' << shown << ": does not exist" << Qt::endl;
            continue;
        }
        const TFolderAccess access = FolderAccessOf(folder);
        // The order of the conditions matters: the folder is changed only with --mend and only
        // when it is open to everyone. When closing succeeds the loop goes on. When it fails, the
        // switch below reports the folder as open and says why.
        if (mend && access == TFolderAccess::OpenToEveryone && CloseFolderToOthers(folder)) {
            Out() << what << ' ' << shown << ": closed to other users now" << Qt::endl;
            continue;
        }
        switch (access) {
        case TFolderAccess::Closed: Out() << what << ' ' << shown << ": closed to other users" << Qt::endl; break;
        case TFolderAccess::OpenToEveryone:
            Out() << what << ' ' << shown << ": every user of this computer can read it" << Qt::endl;
            if (mend) {
                // An empty reason means that nothing is known in advance that would prevent it, so
                // the refusal is put down to the system.
                const QString why = WhyFolderCannotBeClosed(folder);
                Err() << "tollanby-admin: " << shown
                      << " was not closed: " << (why.isEmpty() ? QStringLiteral("the system refused") : why)
                      << Qt::endl;
            }
            open = true;
            break;
        case TFolderAccess::OpenByMount:
            Out() << what << ' ' << shown
                  << ": every user of this computer can read it; its modes are set by how it is mounted, so it "
                     "cannot be closed from here"
                  << Qt::endl;
            // Counts as open although --mend cannot help, because the records can still be read by
            // others.
            open = true;
            break;
        }
    }
    return open ? kExitFailure : 0;
}

// Gives a server login a clerk's or a reader's rights to the records.
int Grant(const QCommandLineParser& parser, const QStringList& arguments)
{
    TAdminSession session;
    session.Open(parser.value(QStringLiteral("database")));
    // Without the option the login gets a clerk's rights, so leaving it out gives more rights and
    // not fewer.
    const bool readOnly = parser.isSet(QStringLiteral("read-only"));
    // A failure has to come as an exception, because the confirmation below is printed whenever
    // this call returns.
    GrantServerRole(session.Dm(), arguments.first(), readOnly ? TServerRole::Reader : TServerRole::Clerk);
    Out() << arguments.first()
          << (readOnly ? " may now read the records, and change nothing." : " may now read and write the records.")
          << Qt::endl;
    return 0;
}

// One command: its arguments, options and what it does. The parser has already checked the options and the count of
// arguments when Run is called.
struct TCommand
{
    // What the user types, in exactly this spelling; FindCommand compares it with letter case.
    QString Name;
    // Names for the usage line, and the rule for the count: RunCommand requires those without a
    // bracket and refuses more than the list holds. Optional ones must therefore stand at the end.
    QStringList Arguments;
    // PrintHelp shows the text up to the first full stop, so the first sentence must make sense
    // alone and must not contain an abbreviation with a dot or a file name with an extension.
    QString Summary;
    QList<QCommandLineOption> Options;
    // Returns the exit status of the program. It may throw TUsageError or ETollanbyError, which
    // RunCommand turns into a message and a status.
    std::function<int(const QCommandLineParser&, const QStringList&)> Run;
};

// An empty value name makes the option a plain flag; with a name, the parser expects a value after
// it.
QCommandLineOption Option(const QString& name, const QString& description, const QString& value = QString())
{
    return QCommandLineOption(name, description, value);
}

// What a new database still needs before the first card order, and how to start the program on it.
void PrintNextSteps(const QString& path, const QCommandLineParser& parser)
{
    // Settings the new configuration was stored without. Their names are printed as they have to
    // be typed after "config set".
    QStringList empty;
    if (parser.value(QStringLiteral("school-code")).isEmpty())
        empty << QStringLiteral("sSchoolCode");
    if (parser.value(QStringLiteral("organisation")).isEmpty())
        empty << QStringLiteral("sOrganization");
    // The absolute path goes into the command suggested at the end, so that it works from any
    // working directory.
    const QString database = DatabaseLocation(path);
    const QString dataFolder = QDir::toNativeSeparators(GetDataFolderPath());
    Out() << "\nNext steps:\n"
          << "  Log in as \"admin\" (administrator; the password is DefaultLoginPassword of the installation "
             "settings,\n  kelpo unless Installation.ini sets another) or \"user\" (no password), and change both "
             "passwords\n  under Setup > Change Password. Tollanby logs in by itself at the start until bAutoLogin "
             "is set to 0.\n"
          << (IsServerAddress(path)
                  ? QStringLiteral(
                        "  Point Tollanby at it: give the address under Setup > Database, or as Database/File "
                        "in Settings.ini.\n")
                  : QStringLiteral("  Start Tollanby on this file: name it %1 in the data folder (%2,\n  or the folder "
                                   "$TOLLANBY_DATA_DIR names), or choose it when Tollanby asks for its database.\n")
                        .arg(QLatin1String(TcbSettings::DefaultDatabaseName), dataFolder))
          << "  Card orders go to the bureau through the school's mail server (SMTP): set sEmailServer,\n"
          << "  sEmailAddress, iSMTPPort (and sEmailUsername, sEmailPassword), or iTransport 2 to write orders "
             "into a folder.\n";
    // Printed only when something is left to fill in; with both options given this line is absent.
    if (!empty.isEmpty())
        Out() << "  Still empty: " << empty.join(QStringLiteral(", "))
              << " (Tollanby asks for them at its first start).\n";
    Out() << "  Any setting: tollanby-admin config set NAME VALUE --database " << database << Qt::endl;
}

int InitDb(const QCommandLineParser& parser, const QStringList& arguments)
{
    // The same edition that the help text names as its default; the two have to be changed
    // together.
    const QString editionName =
        parser.isSet(QStringLiteral("edition")) ? parser.value(QStringLiteral("edition")) : QStringLiteral("Quintrel");
    // Resolved before anything is created, so that a mistyped edition leaves no file behind.
    const std::optional<TEdition> edition = EditionFromName(editionName);
    if (!edition)
        throw TUsageError{QStringLiteral("unknown edition \"%1\"; choose Tessaly, Farrowby, FarrowbyDET or Quintrel")
                              .arg(editionName)};
    const QString& path = arguments.first();
    // CreateTollanbyDatabase would meet a bad address too, but checking here makes it wrong usage
    // with the expected form in the message.
    CheckServerAddress(path);
    // Stands outside the try block on purpose. When creation fails, for instance because the file
    // exists already, the clean-up below must not run, or it would delete a database that was
    // there before.
    CreateTollanbyDatabase(path, TcbInstallSettings::Installed().DefaultLoginPassword);
    try {
        WriteEditionConfig(path, *edition, parser.value(QStringLiteral("school-code")),
                           parser.value(QStringLiteral("organisation")));
    } catch (const ETollanbyError&) {
        // A file without its configuration is removed, so the same command can be run again. A
        // database on a server is not a file and is left as it is.
        if (!IsServerAddress(path))
            QFile::remove(path);
        // Passes the original error on to RunCommand, which prints it and returns status 1.
        throw;
    }
    Out() << "Created " << path << " for " << EditionBrand(*edition) << Qt::endl;
    PrintNextSteps(path, parser);
    return 0;
}

// Copies a database file to an empty database on a server and says what went over.
int Migrate(const QCommandLineParser& parser, const QStringList&)
{
    const QString from = parser.value(QStringLiteral("from"));
    const QString to = parser.value(QStringLiteral("to"));
    if (from.isEmpty() || to.isEmpty())
        throw TUsageError{QStringLiteral("give --from FILE and --to postgresql://user@host:port/database")};
    // Tested separately, because CheckServerAddress accepts a plain path without a word. The
    // target of this command has to be a server.
    if (!IsServerAddress(to))
        throw TUsageError{
            QStringLiteral("--to %1: give a server's address, postgresql://user@host:port/database").arg(to)};
    CheckServerAddress(to);
    TConsoleProgress progress;
    // The call has finished copying every table before the loop prints its first line, so these
    // lines appear only after a migration that succeeded.
    for (const TMigratedTable& table : MigrateToServer(QFileInfo(from).absoluteFilePath(), to, progress))
        Out() << table.Name << ": " << table.Rows << " row(s)\n";
    Out() << "Copied to " << to << "; the row counts on the server match the file's." << Qt::endl;
    // A session of its own on the new database: the check below needs a connection to the server,
    // and this also shows that Tollanby can open the copy.
    TAdminSession server;
    server.Open(to);
    // Only a warning: the data is copied, and the exit status stays 0.
    if (const std::optional<QString> shortfall = CaseFoldingShortfall(server.Dm().dbcMain()))
        Err() << "Warning: " << *shortfall << Qt::endl;
    // The photos stay where they are; the copied folder is most likely on this machine only.
    Out() << "Photos are not copied: put them in a folder every workstation can reach, then\n"
          << "  tollanby-admin config set sPhotoDir FOLDER --database " << to << Qt::endl;
    return 0;
}

QString DecipherText(const TcbCipher& cipher, const QString& enciphered)
{
    // Base64 uses plain ASCII characters, so one byte for each character is enough for the check.
    const QByteArray text = enciphered.toLatin1();
    // The result serves as a test only; the deciphering below starts again from the text. The
    // option makes the decoder stop at a foreign character instead of skipping it, so ordinary
    // words with blanks are told apart from an enciphered text.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Full Base64 comes in groups of four characters. The length test catches a text that was cut
    // while copying: "QUJD" passes, "QUJ" does not.
    if (!decoded || text.size() % 4 != 0)
        throw ETollanbyError(QStringLiteral("\"%1\" is not an enciphered text: it is not Base64.").arg(enciphered));
    const QString plain = cipher.DecryptString(enciphered);
    // Text enciphered with another pass phrase tends to give random bytes. A control character
    // other than tab or a line break is taken as the sign of that, and it also keeps such
    // characters away from the terminal.
    const bool readable = std::none_of(plain.begin(), plain.end(), [](QChar c) {
        return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n');
    });
    if (!readable)
        throw ETollanbyError(
            QStringLiteral("\"%1\" does not decipher to text with this installation's pass phrase.").arg(enciphered));
    return plain;
}

// One text, or with "-" every line of standard input (a card order's data.txt), each on a line of its own.
int DecryptString(const QStringList& arguments)
{
    // The session is made for its cipher, so Open is not called and no database is needed. It is
    // built once and serves all the lines.
    TAdminSession session;
    if (arguments.first() != QLatin1String("-")) {
        Out() << DecipherText(session.Cipher(), arguments.first()) << Qt::endl;
        return 0;
    }
    QTextStream input(stdin);
    // The number goes up for blank lines too, so the one in an error message is the line's place
    // in the input.
    for (int number = 1; !input.atEnd(); ++number) {
        // Trimming also takes off the '\r' of a file with Windows line ends, which would otherwise
        // fail the Base64 test.
        const QString line = input.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // Adds the line number to the message and stops at the first bad line. Lines deciphered
        // before it have been written already.
        try {
            Out() << DecipherText(session.Cipher(), line) << '\n';
        } catch (const ETollanbyError& error) {
            throw ETollanbyError(QStringLiteral("Line %1: %2").arg(number).arg(error.Message()));
        }
    }
    Out() << Qt::flush;
    return 0;
}

// encrypt-file and decrypt-file: never onto the source, never over an existing file unless told.
int TransformFile(const QCommandLineParser& parser, const QStringList& files, bool encipher)
{
    const QFileInfo source(files.at(0));
    const QFileInfo destination(files.at(1));
    // Two tests for the same file. The absolute paths catch equal names even when nothing exists
    // there yet. The canonical paths follow links, but are empty for a file that does not exist,
    // hence the test of existence before them: otherwise two empty texts could count as equal.
    if (destination.absoluteFilePath() == source.absoluteFilePath() ||
        (destination.exists() && destination.canonicalFilePath() == source.canonicalFilePath()))
        throw TUsageError{QStringLiteral("the destination is the source itself; give another file name")};
    // Follows the test above, so --force cannot be used to write a file onto itself.
    if (destination.exists() && !parser.isSet(QStringLiteral("force")))
        throw TUsageError{QStringLiteral("\"%1\" exists already; give --force to replace it").arg(files.at(1))};
    // Needed for the cipher alone; the database is not opened.
    TAdminSession session;
    const TcbCipher& cipher = session.Cipher();
    if (encipher)
        cipher.EncryptFile(files.at(0), files.at(1));
    else
        cipher.DecryptFile(files.at(0), files.at(1));
    return 0;
}

// The --database option of every command that works on a database.
QCommandLineOption DatabaseOption()
{
    // Not given, its value is empty, and TAdminSession::Open takes that to mean the database the
    // settings file names.
    return Option(QStringLiteral("database"),
                  QStringLiteral("The database file, or a server's address (postgresql://user@host:port/database); "
                                 "the one the settings file names when not given."),
                  QStringLiteral("FILE"));
}

// The table is built at the first call and then kept, so the pointers FindCommand returns stay
// valid until the program ends. The order here is the order in the help.
const std::vector<TCommand>& Commands()
{
    static const std::vector<TCommand> commands = {
        {QStringLiteral("version"),
         {},
         QStringLiteral("Print the program's version (also --version)."),
         {},
         [](const QCommandLineParser&, const QStringList&) {
             Out() << GetAppVersion() << Qt::endl;
             return 0;
         }},
        {QStringLiteral("init-db"),
         {QStringLiteral("PATH")},
         QStringLiteral("Create a new, empty Tollanby database at PATH with an edition's configuration. PATH is a "
                        "file, or an empty database on a server (postgresql://user@host:port/database); an existing "
                        "file is never touched. The new database has the users admin (an administrator), whose "
                        "password is DefaultLoginPassword of the installation settings (kelpo unless "
                        "Installation.ini sets another), and user (an ordinary user, no password). Its configuration "
                        "starts with the automatic login on: Tollanby logs in by itself as admin with that password "
                        "(the FarrowbyDET edition as user), until bAutoLogin is set to 0."),
         {Option(QStringLiteral("edition"),
                 QStringLiteral("The edition: Tessaly, Farrowby, FarrowbyDET or Quintrel (the default)."),
                 QStringLiteral("NAME")),
          Option(QStringLiteral("school-code"), QStringLiteral("The school code the bureau gave."),
                 QStringLiteral("CODE")),
          Option(QStringLiteral("organisation"), QStringLiteral("The organisation's name, as printed on the card."),
                 QStringLiteral("NAME"))},
         InitDb},
        {QStringLiteral("migrate"),
         {},
         QStringLiteral("Copy a database file (configuration, users, people) into an empty database on a PostgreSQL "
                        "server, in one transaction, and compare the row counts. The file is only read. The server's "
                        "password comes from ~/.pgpass or $PGPASSWORD."),
         {Option(QStringLiteral("from"), QStringLiteral("The database file to copy."), QStringLiteral("FILE")),
          Option(QStringLiteral("to"),
                 QStringLiteral("The server database: postgresql://user@host:port/database, or "
                                "postgresql://user@/database?host=/run/postgresql for the server's socket."),
                 QStringLiteral("ADDRESS"))},
         Migrate},
        {QStringLiteral("encrypt-string"),
         {QStringLiteral("TEXT")},
         QStringLiteral("Encipher TEXT as an order line or stored password is (use -- before a TEXT that begins with "
                        "-)."),
         {},
         [](const QCommandLineParser&, const QStringList& arguments) {
             // The unnamed session lives until the end of the whole statement, so its cipher is
             // still there when the text is enciphered and printed.
             Out() << TAdminSession().Cipher().EncryptString(arguments.first()) << Qt::endl;
             return 0;
         }},
        {QStringLiteral("decrypt-string"),
         {QStringLiteral("BASE64")},
         QStringLiteral("Decipher an order line or stored password; with - as BASE64, every line of standard input "
                        "(a card order's data.txt)."),
         {},
         [](const QCommandLineParser&, const QStringList& arguments) { return DecryptString(arguments); }},
        {QStringLiteral("encrypt-file"),
         {QStringLiteral("SOURCE"), QStringLiteral("DESTINATION")},
         QStringLiteral("Encipher a file as photos are sent to the bureau. SOURCE may be a pipe such as /dev/stdin; "
                        "DESTINATION is written whole or not at all."),
         {Option(QStringLiteral("force"), QStringLiteral("Replace DESTINATION when it exists."))},
         [](const QCommandLineParser& parser, const QStringList& files) { return TransformFile(parser, files, true); }},
        {QStringLiteral("decrypt-file"),
         {QStringLiteral("SOURCE"), QStringLiteral("DESTINATION")},
         QStringLiteral("Decipher a file that encrypt-file or a card order made, such as a photo that was sent."),
         {Option(QStringLiteral("force"), QStringLiteral("Replace DESTINATION when it exists."))},
         [](const QCommandLineParser& parser, const QStringList& files) {
             return TransformFile(parser, files, false);
         }},
        {QStringLiteral("import"),
         {QStringLiteral("FILE")},
         QStringLiteral("Import a delimited text file of people into the person table, as the import wizard does: a "
                        "row updates the person with its student number (or custom field 1) and adds anyone new. "
                        "Prints the three counts; exit status 0 when the file was imported, even if some rows were "
                        "not (they are described in ImportErrors.txt beside the database), 1 when it could not be."),
         {Option(QStringLiteral("map"),
                 QStringLiteral("A Details column (Field1 to Field11, State, ParentConsent, PhotoConsent) and the file "
                                "column, from 0, that fills it; once per field."),
                 QStringLiteral("TARGET=INDEX")),
          Option(QStringLiteral("delimiter"), QStringLiteral("The field delimiter: one character, or tab (default ,)."),
                 QStringLiteral("C")),
          Option(QStringLiteral("headers"), QStringLiteral("The first line holds column titles and is not imported.")),
          Option(QStringLiteral("settings"),
                 QStringLiteral("Read the delimiter, the title option and the mapping from a saved ImportWizard.ini "
                                "instead of --map."),
                 QStringLiteral("INI")),
          DatabaseOption()},
         ImportFile},
        {QStringLiteral("send-orders"),
         {},
         QStringLiteral("Send the queued card orders without questions: into a folder, as the File transport does, "
                        "when --folder is given, otherwise the way the configuration says (the mail settings must be "
                        "complete). "
                        "Exit status 0: every queued record was sent; 3: the run finished but records stayed queued "
                        "(each is named with its reason); 1: the run stopped."),
         {Option(QStringLiteral("folder"), QStringLiteral("The order folder; made when missing."),
                 QStringLiteral("DIR")),
          Option(QStringLiteral("append"), QStringLiteral("Add to the folder's data.txt when it exists.")),
          Option(QStringLiteral("overwrite"), QStringLiteral("Replace the folder's data.txt when it exists.")),
          DatabaseOption(),
          Option(QStringLiteral("password-file"),
                 QStringLiteral("Log in to the mail server with the password on the first line of FILE (- for "
                                "standard input) rather than the stored one; needed when bAskEmailPassword is 1. It "
                                "is not stored."),
                 QStringLiteral("FILE")),
          Option(QStringLiteral("resend-unconfirmed"),
                 QStringLiteral("Send again the orders of an earlier run whose delivery is not known (a mail "
                                "transport that did not answer, an order folder that cannot be read here or that "
                                "another computer wrote); without it they stay queued."))},
         SendOrders},
        {QStringLiteral("order-sheet"),
         {},
         QStringLiteral("Write the review sheet of the queued card orders into a PDF file: every card that "
                        "send-orders would send, drawn as the card preview draws it with the photo as it will be "
                        "sent, eight to an A4 page, then the queued records it would hold back, each with its "
                        "reason. Nothing is sent or changed. The file is made readable by its owner alone (0600, or "
                        "by the group in a folder a group shares); a folder every user may write to, such as /tmp, "
                        "is refused. Progress goes to standard error. Exit status 0 when the sheet was written, 1 "
                        "when it could not be."),
         {Option(QStringLiteral("pdf"), QStringLiteral("The PDF file to write; replaced when it exists."),
                 QStringLiteral("FILE")),
          DatabaseOption()},
         OrderSheet},
        {QStringLiteral("config"),
         {QStringLiteral("ACTION"), QStringLiteral("[NAME]"), QStringLiteral("[VALUE]")},
         QStringLiteral("Show, get or set the configuration's settings: 'config show' lists them, 'config get NAME' "
                        "prints one, 'config set NAME VALUE' checks and stores one as the configuration editor does. "
                        "Flags take 1 or 0; a password is read from standard input when VALUE is - (it is stored "
                        "enciphered with the bureau's shared pass phrase: obscured, not protected, since any login "
                        "to the database can read it) and is never printed; bAskEmailPassword 1 keeps the e-mail "
                        "password unstored."),
         {DatabaseOption()},
         Configure},
        {QStringLiteral("compact-repair"),
         {},
         QStringLiteral("Compact the database in place, check its integrity, remove the people without a student "
                        "number and write every readable date of birth as dd/mm/yyyy, a short transaction at a "
                        "time. It waits no longer than the busy time-out for another program that holds the "
                        "database, and never makes others wait. Exit status 0 when all went through, 1 when the "
                        "compaction failed (the repair still runs), the repair stopped or the file has problems."),
         {DatabaseOption()},
         CompactRepair},
        {QStringLiteral("folders"),
         {QStringLiteral("[FOLDER]")},
         QStringLiteral("Say who may read the database folder and the photo folder (or FOLDER, such as an order "
                        "folder): closed to other users, or readable by every user of this computer. With --mend, "
                        "take other users' access away (chmod o-rwx), keeping the owner's and the group's; a network "
                        "share whose modes are set by how it is mounted is left as it is. Exit status 0 when every "
                        "folder is closed to other users, 1 otherwise."),
         {Option(QStringLiteral("mend"), QStringLiteral("Close the folders that every user can read.")),
          DatabaseOption()},
         Folders},
        {QStringLiteral("grant"),
         {QStringLiteral("LOGIN")},
         QStringLiteral("Give a login of the PostgreSQL server a clerk's rights to the records: reading, adding, "
                        "changing and deleting them in every table, those made later included. Run it as the owner "
                        "of the tables, the login that made them with init-db or migrate (its address in --database). "
                        "The login must exist on the server already (createuser --pwprompt LOGIN)."),
         {Option(QStringLiteral("read-only"),
                 QStringLiteral("Let the login only read the records (taking back the rights to change them).")),
          DatabaseOption()},
         Grant},
        {QStringLiteral("import-photos"),
         {QStringLiteral("SOURCE")},
         QStringLiteral(
             "Store a photographer's photos, from a folder (with its sub-folders) or a zip file, as the people's "
             "photos. A file matches the person whose photo name equals the file's name without its "
             "extension, ignoring letter case, blanks and leading zeros; a name that fits two people, or "
             "two files for one person, is never guessed. Each photo is cropped on the face (a centred "
             "crop and the group \"no face found\" when there is no single face), and a photo it replaces "
             "is kept in a dated folder beside the photos. The plan is printed as the review shows it, "
             "progress goes to standard error. Exit status 0: everything planned was stored; 3: some "
             "files were held back (each is named); 1: it could not run; 2: wrong usage."),
         {Option(QStringLiteral("pattern"),
                 QStringLiteral("Match by the fields in the file name instead, such as {Field2}_{Field3} (Field1 to "
                                "Field11)."),
                 QStringLiteral("P")),
          Option(QStringLiteral("mapping"),
                 QStringLiteral("A CSV file of file name and student number, for files named otherwise."),
                 QStringLiteral("FILE")),
          Option(QStringLiteral("replace"),
                 QStringLiteral("never (the default) keeps a person's stored photo; always replaces it."),
                 QStringLiteral("never|always")),
          Option(QStringLiteral("no-face-crop"), QStringLiteral("Crop the middle of each picture, finding no face.")),
          Option(QStringLiteral("dry-run"), QStringLiteral("Print the plan and store nothing.")), DatabaseOption()},
         ImportPhotos},
        {QStringLiteral("sis-sync"),
         {},
         QStringLiteral("Synchronise the people with the School Information System through the ODBC data source "
                        "\"Tollanby\", as SIS Sync does, for a scheduled job. Status lines go to standard output. A "
                        "row that fails is written to Error.log beside the database and stops the run, unless "
                        "--continue-on-error is given. Exit status 0 when the run completed, 1 when it stopped."),
         {Option(QStringLiteral("accept-terms"),
                 QStringLiteral("Accept that the sync is provided as is, at your own risk (required).")),
          Option(QStringLiteral("continue-on-error"),
                 QStringLiteral("Go on with the next row after a row that fails.")),
          DatabaseOption()},
         SyncSIS},
    };
    return commands;
}

const TCommand* FindCommand(const QString& name)
{
    // A linear search is enough for a table this short. Each name should appear once, since the
    // first match wins.
    for (const TCommand& command : Commands()) {
        if (command.Name == name)
            return &command;
    }
    // Both callers in main test for this and answer with a usage error.
    return nullptr;
}

QString UsageLine(const TCommand& command)
{
    QString line = QStringLiteral("tollanby-admin ") + command.Name;
    // The options are described below the usage line, so this one word stands for all of them.
    if (!command.Options.isEmpty())
        line += QStringLiteral(" [OPTIONS]");
    for (const QString& argument : command.Arguments)
        line += QLatin1Char(' ') + argument;
    return line;
}

void PrintCommandHelp(const TCommand& command)
{
    Out() << "Usage: " << UsageLine(command) << "\n\n" << command.Summary << '\n';
    if (!command.Options.isEmpty()) {
        Out() << "\nOptions:\n";
        for (const QCommandLineOption& option : command.Options) {
            // An option that takes a value shows the value's name behind it, such as "--delimiter
            // C"; a flag has an empty value name and shows only itself.
            const QString name = QStringLiteral("--") + option.names().first() +
                                 (option.valueName().isEmpty() ? QString() : QLatin1Char(' ') + option.valueName());
            // leftJustified pads but does not shorten. The extra blank keeps a name of 24
            // characters or more apart from its description.
            Out() << "  " << name.leftJustified(24) << ' ' << option.description() << '\n';
        }
    }
    // RunCommand adds --help to every command without its being in the table, so it is printed
    // separately here, also for a command that has no other options.
    Out() << "  " << QStringLiteral("--help").leftJustified(24) << " Show this help." << Qt::endl;
}

void PrintHelp()
{
    Out() << "Usage: tollanby-admin COMMAND [OPTIONS] [ARGUMENTS]\n"
             "Support tasks for Tollanby: databases, card orders and the bureau's cipher.\n\nCommands:\n";
    // section takes the text before the first full stop, and the stop is put back afterwards. The
    // rest of the summary appears in the command's own help.
    for (const TCommand& command : Commands())
        Out() << "  " << command.Name.leftJustified(16) << ' ' << command.Summary.section(QLatin1Char('.'), 0, 0)
              << ".\n";
    Out()
        << "  " << QStringLiteral("help [COMMAND]").leftJustified(16) << " Show this help, or a command's.\n\n"
        << "The data folder, which holds Settings.ini (the database's location), is $TOLLANBY_DATA_DIR when set,\n"
        << "otherwise the user's data folder; here it is " << QDir::toNativeSeparators(GetDataFolderPath()) << ".\n"
        << "The installation settings (pass phrases, bureau addresses) are read from\n"
        << QDir::toNativeSeparators(TcbInstallSettings::InstalledFilePath())
        << " (the file beside the program comes first).\n\nExit status: 0 done, 1 failed, 2 wrong usage, 3 records stayed queued"
        << " (send-orders) or photos were held back (import-photos)." << Qt::endl;
}

int UsageError(const QString& commandName, const QString& message)
{
    // The command name is empty when the mistake was made before a command was known. The prefix
    // and the hint then leave it out, and the hint leads to the general help.
    Err() << "tollanby-admin: " << (commandName.isEmpty() ? QString() : commandName + QStringLiteral(": ")) << message
          << "\nTry 'tollanby-admin help" << (commandName.isEmpty() ? QString() : QLatin1Char(' ') + commandName)
          << "'." << Qt::endl;
    // Returned rather than exited with, so that callers can write "return UsageError(...)" and the
    // objects in main are still destroyed in order.
    return kExitUsage;
}

// A negative number is a value ("config set iBarcodeIncrement -5"), never an option: it is hidden from the parser
// behind a mark that no option begins with, and the mark taken off again.
const QChar kNumberMark(0xE000);

QStringList MarkNegativeNumbers(QStringList arguments)
{
    // Matches a dash followed by nothing but digits. "-5" is marked; "-5x" and a lone "-", which
    // means standard input, are left as they are.
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
    for (QString& argument : arguments)
        if (negative.match(argument).hasMatch())
            argument.prepend(kNumberMark);
    return arguments;
}

// Undoes MarkNegativeNumbers for the positional arguments, so the command sees "-5" as it was
// typed. RunCommand has to call it before handing them over.
QStringList UnmarkNumbers(QStringList arguments)
{
    for (QString& argument : arguments)
        if (argument.startsWith(kNumberMark))
            argument.remove(0, 1);
    return arguments;
}

int RunCommand(const TCommand& command, const QStringList& arguments)
{
    QCommandLineParser parser;
    // Lets a word after a single dash count as one long option, so "-folder" means --folder and
    // not a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(command.Options);
    // Kept in a variable because the parser is asked about this very option below; it is not part
    // of the command's table entry.
    const QCommandLineOption help(QStringLiteral("help"), QStringLiteral("Show this help."));
    parser.addOption(help);
    // The parser takes the first entry for the program's name and skips it, so the command's name
    // is put there. parse returns false on a mistake instead of ending the program, which leaves
    // the wording and the status to UsageError.
    if (!parser.parse(QStringList{command.Name} + MarkNegativeNumbers(arguments)))
        return UsageError(command.Name, parser.errorText());
    // Comes before the arguments are counted, so "init-db --help" works without a PATH.
    if (parser.isSet(help)) {
        PrintCommandHelp(command);
        return 0;
    }
    const QStringList positional = UnmarkNumbers(parser.positionalArguments());
    // Arguments in brackets may be left out.
    const auto required = std::count_if(command.Arguments.begin(), command.Arguments.end(),
                                        [](const QString& argument) { return !argument.startsWith(QLatin1Char('[')); });
    // The names still lacking are read off the table: encrypt-file with one argument says "missing
    // DESTINATION".
    if (positional.size() < required)
        return UsageError(
            command.Name,
            QStringLiteral("missing %1").arg(command.Arguments.mid(positional.size()).join(QLatin1Char(' '))));
    // The first argument beyond the list is named. For a command without arguments, that is the
    // first one given.
    if (positional.size() > command.Arguments.size())
        return UsageError(command.Name,
                          QStringLiteral("unexpected argument '%1'").arg(positional.at(command.Arguments.size())));
    // Every command runs inside this block, so the commands can throw from any depth. The type
    // decides the exit status: TUsageError gives 2 with a hint at the help, ETollanbyError gives 1
    // with its message.
    try {
        return command.Run(parser, positional);
    } catch (const TUsageError& error) {
        return UsageError(command.Name, error.Message);
    } catch (const ETollanbyError& error) {
        Err() << "tollanby-admin: " << QString(error.Message()).replace(QLatin1Char('\r'), QLatin1Char('\n'))
              << Qt::endl;
        return kExitFailure;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Drawing text needs the fonts of a graphical application, though no display: only for the sheet.
    const bool draws = argc > 1 && qstrcmp(argv[1], "order-sheet") == 0;
    // Has to be set before the application object is made, because that is when Qt picks its
    // platform. This is why the command is read from argv here and not from Qt's arguments. A
    // platform the user has chosen stays.
    if (draws && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The core application needs no platform plug-in, so the other commands also run where no
    // graphical part of Qt can start.
    const std::unique_ptr<QCoreApplication> application =
        draws ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // A call without a command is wrong usage, with status 2, and not a request for help.
    if (arguments.isEmpty())
        return UsageError(QString(), QStringLiteral("no command given"));
    const QString first = arguments.first();
    // Looks at the first word only. A --help after a command belongs to that command and is
    // handled in RunCommand.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        PrintHelp();
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        Out() << GetAppVersion() << Qt::endl;
        return 0;
    }
    if (first == QLatin1String("help")) {
        if (arguments.size() == 1) {
            PrintHelp();
            return 0;
        }
        const TCommand* command = FindCommand(arguments.at(1));
        // Covers an unknown name and surplus words alike, and quotes everything after "help", so
        // the user sees what was taken as the name.
        if (!command || arguments.size() > 2)
            return UsageError(QString(),
                              QStringLiteral("no command '%1'").arg(arguments.mid(1).join(QLatin1Char(' '))));
        PrintCommandHelp(*command);
        return 0;
    }
    // Looked up before the data folder is made, so that help, the version and a mistyped command
    // leave nothing on the disk.
    const TCommand* command = FindCommand(first);
    if (!command)
        return UsageError(QString(), QStringLiteral("unknown command '%1'").arg(first));
    // A new account has no data folder yet; a failure shows where the folder is needed.
    MakeDataFolder();
    // The command's own name is taken off here; RunCommand puts it back for the parser from the
    // table.
    return RunCommand(*command, arguments.mid(1));
}
