// The program block: one copy per executable, then the main window on its database.

#include "config/cbInstallSettings.h"
#include "orders/cbOrderSheet.h"
#include "session/cbSession.h"
#include "udMain.h"
#include "udPrompt.h"
#include "udReady.h"
#include "LibClock.h"
#include "LibEnvironment.h"
#include "LibError.h"
#include "LibLog.h"
#include "LibRunOnce.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QTableView>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

// A failure that no command caught ends that command with its message, never the program.
class TTollanbyApplication final : public QApplication
{
public:
    TTollanbyApplication(int& argc, char** argv, TcbPrompt& prompt) : QApplication(argc, argv), FPrompt(prompt) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const ETollanbyError& error) {
            FPrompt.ShowError(error.Message());
        } catch (const std::exception& error) {
            FPrompt.ShowError(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

private:
    TcbPrompt& FPrompt;
};

// --version and --help answer on standard output without a window, as a Unix program does.
std::optional<int> AnswerInformationOption(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--version" || argument == "-V") {
            std::printf("%s\n", qPrintable(GetAppVersion()));
            return 0;
        }
        if (argument != "--help" && argument != "-h")
            continue;
        std::printf("Usage: tollanby [/EDITION] [SETTINGS.INI]\n"
                    "Keep student records and photos and order student ID and transit concession cards.\n\n"
                    "  /Tessaly, /Farrowby, /FarrowbyDET, /Quintrel\n"
                    "                  start as that edition (its configuration defaults are restored)\n"
                    "  NAME.INI        read the database's location from this settings file\n"
                    "  --version       print the version\n"
                    "  --help          print this help\n\n"
                    "Support tasks without windows: tollanby-admin --help. Manual: man tollanby.\n");
        return 0;
    }
    return std::nullopt;
}

// Anything else that looks like an option is a mistake to say, not a word to ignore. Qt has taken its own options
// (-style, -platform, ...) out of the arguments by now; a settings file may begin with a dash.
std::optional<QString> WrongOption(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) && !argument.endsWith(QLatin1String(".INI"), Qt::CaseInsensitive))
            return argument;
    }
    return std::nullopt;
}

QIcon ProgramIcon(std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes)
        icon.addFile(QStringLiteral(":/tollanby/icons/tollanby-%1.png").arg(size));
    return icon;
}

// Usable, for a benchmark that waits for it: the list's rows and the current record on the screen.
void WatchReady(TfdMain& fdMain)
{
    auto* grid = fdMain.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* id = fdMain.findChild<QLineEdit*>(QStringLiteral("edStuNo"));
    const TcbPersonRecords* records = fdMain.Records();
    TReadySignal::Watch(
        &fdMain,
        {{grid->viewport(), [grid, records] { return grid->model()->rowCount() == records->RowCount(); }},
         {id, [id, records] { return id->text() == (records->HasRow() ? records->Current().StuNo : QString()); }}},
        [grid, id] {
            return QStringLiteral("ready rows=%1 record=%2").arg(grid->model()->rowCount()).arg(id->text());
        });
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = AnswerInformationOption(argc, argv))
        return *answered;
    // Without a session's runtime folder, Qt would warn and fall back to one of its own: use the program's.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(GetRuntimeFolderPath()));
    TfdPrompt prompt;
    TTollanbyApplication application(argc, argv, prompt);
    if (const std::optional<QString> wrong = WrongOption(QApplication::arguments().mid(1))) {
        std::fprintf(stderr, "tollanby: unknown option '%s'\nTry 'tollanby --help'.\n", qPrintable(*wrong));
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Tollanby"));
    QApplication::setApplicationVersion(GetAppVersion());
    // One icon theme everywhere, whatever the desktop prefers.
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    // The program's own icon, and the desktop entry that names it, for the desktop's task list. Each size is decoded
    // as it is added: the small one serves what shows before the main window, the large ones come after its first
    // paint.
    QApplication::setWindowIcon(ProgramIcon({48}));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorrel.Tollanby"));
    try {
        TRunOnce runOnce(QCoreApplication::applicationFilePath());
        if (runOnce.AlreadyRunning())
            return 0;
        // Review sheets of a run that ended while their viewer was still open.
        RemoveReviewSheets();

        // A failure shows when the settings are saved there, with the folder's name.
        MakeDataFolder();
        const TcbSystemClock clock;
        TcbSession session(
            prompt, clock,
            {.DataFolder = GetDataFolderPath(), .Install = TcbInstallSettings::Installed(), .OfferNewDatabase = true});
        TfdMain fdMain(session);
        QObject::connect(&runOnce, &TRunOnce::ActivationRequested, &fdMain, &TfdMain::BringToFront);
        if (!fdMain.FormCreate(QApplication::arguments().mid(1)))
            return 0;
        // The log is known once the database is.
        if (!runOnce.UnguardedReason().isEmpty())
            LogLine(runOnce.UnguardedReason());
        WatchReady(fdMain);
        fdMain.AfterFirstPaint([] { QApplication::setWindowIcon(ProgramIcon({48, 128, 256})); });
        fdMain.show();
        return QApplication::exec();
    } catch (const ETollanbyError& error) {
        prompt.ShowError(error.Message());
        return 1;
    }
}
