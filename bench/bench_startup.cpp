// How long the program takes from its start to a usable window on a large school (20,000 people, automatic login),
// against a floor: a bare Qt window shown after one password verification at the program's own cost
// (bench_bare_window). Usable is what the program tells through TOLLANBY_READY_FD once the list's rows and the first
// record are painted and its event loop runs again; the floor tells its first paint the same way. The two start
// alternately, several times each, on the platform plugin QT_QPA_PLATFORM names (offscreen when it is unset), and the
// ratio of the medians is the figure. In a smoke run the school is small and each starts once: the figures mean
// nothing, but what the program says it shows is checked.
// Usage: bench_startup [--rounds N] [--people N] [--program PATH] [--make-school FOLDER]
// --program times another build of tollanby (to compare two); --make-school only makes the school in FOLDER (its data
// folder, for TOLLANBY_DATA_DIR), for profiling by hand.

#include "BenchRun.h"
#include "NoPrompt.h"
#include "config/cbConfig.h"
#include "config/cbInstallSettings.h"
#include "photos/cbPhotoFiles.h"
#include "session/cbSession.h"
#include "LibClock.h"
#include "LibFileModes.h"
#include "LibPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDeadlineMs = 60000;
constexpr int kPhotographed = 100;

[[noreturn]] void Fail(const QString& message)
{
    std::fprintf(stderr, "bench_startup: %s\n", qPrintable(message));
    std::exit(1);
}

// The installation settings the program and tollanby-admin read: the file beside them.
TcbInstallSettings ProgramInstall()
{
    return TcbInstallSettings::FromFile(QFileInfo(QStringLiteral(TOLLANBY_PROGRAM)).absolutePath() + QLatin1Char('/') +
                                        QLatin1String(TcbInstallSettings::FileName));
}

struct TOptions
{
    int Rounds = WorkSize(9, 1);
    int People = WorkSize(20000, 50);
    QString SchoolFolder;
    QString Program = QStringLiteral(TOLLANBY_PROGRAM);
};

TOptions ReadOptions(const QStringList& arguments)
{
    TOptions options;
    for (int i = 1; i < arguments.size(); i += 2) {
        const QString& name = arguments.at(i);
        const QString value = arguments.value(i + 1);
        bool ok = false;
        const int number = value.toInt(&ok);
        if (name == QLatin1String("--make-school") && !value.isEmpty())
            options.SchoolFolder = value;
        else if (name == QLatin1String("--program") && !value.isEmpty())
            options.Program = value;
        else if (name == QLatin1String("--rounds") && ok && number > 0)
            options.Rounds = number;
        else if (name == QLatin1String("--people") && ok && number > 0)
            options.People = number;
        else
            Fail(QStringLiteral(
                "usage: bench_startup [--rounds N] [--people N] [--program PATH] [--make-school FOLDER]"));
    }
    return options;
}

// A photo as the program stores one, with something in it to decode.
QImage Portrait(int seed)
{
    QImage image(247, 330, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 3 + seed) % 256, (y * 2 + seed * 7) % 256, (x * y / 40) % 256));
    return image;
}

// A school as tollanby-admin makes one, with its automatic login, its people, and photos for the first page of its list.
void MakeSchool(const QString& dataFolder, int people)
{
    const QString database = dataFolder + QStringLiteral("/Tollanby.db");
    QProcess admin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLLANBY_DATA_DIR"), dataFolder);
    admin.setProcessEnvironment(environment);
    admin.start(QStringLiteral(TOLLANBY_ADMIN),
                {QStringLiteral("init-db"), database, QStringLiteral("--school-code"), QStringLiteral("DEMO"),
                 QStringLiteral("--organisation"), QStringLiteral("Hillside College")});
    if (!admin.waitForFinished(kDeadlineMs) || admin.exitStatus() != QProcess::NormalExit || admin.exitCode() != 0)
        Fail(QStringLiteral("tollanby-admin init-db failed: ") + QString::fromLocal8Bit(admin.readAllStandardError()));

    TNoPrompt prompt;
    const TcbSystemClock clock;
    TcbSession session(prompt, clock, {.DataFolder = dataFolder, .Install = ProgramInstall()});
    session.Settings().SetDatabaseFile(database);
    Tdm& dm = session.Dm();
    if (!dm.OpenDatabase())
        Fail(QStringLiteral("the new database did not open"));
    static const char* surnames[] = {"Smith", "Jones", "Williams", "Brown", "Wilson", "Taylor", "Nguyen", "O'Brien"};
    dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < people; ++i)
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field4, Field5, Field6, State, "
                                     "Field7, ParentConsent, PhotoConsent, Queued) "
                                     "VALUES (?, ?, ?, ?, ?, 'Hillside', 'WA', '6000', 1, 1, ?)"),
                      {QString::number(100000 + i),
                       QStringLiteral("%1%2").arg(QLatin1String(surnames[i % 8])).arg(i / 8),
                       QStringLiteral("Given %1").arg(i),
                       QStringLiteral("%1/%2/20%3")
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                           .arg(10 + i % 10),
                       QStringLiteral("%1 High Street").arg(1 + i % 300), i % 50 == 0});
    dm.ExecuteSQL(QStringLiteral("COMMIT"));

    const std::unique_ptr<TcbConfig> config = session.CreateConfig(TEdition::Quintrel);
    if (!config->LoadConfig(false))
        Fail(QStringLiteral("the new database's configuration did not load"));
    if (!MakeFolderPath(config->sPhotoDir))
        Fail(QStringLiteral("the photo folder could not be made"));
    auto first = dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details ORDER BY Field2, Field3 LIMIT ?"), true,
                                {kPhotographed});
    for (int row = 0; row < first->RecordCount(); ++row) {
        const QString key = first->ValueAt(row, QStringLiteral("Field1")).toString();
        if (!Portrait(row).save(GetPhotoFileName(*config, key), "JPEG", 100))
            Fail(QStringLiteral("a photo could not be written"));
    }
}

struct TStart
{
    double Milliseconds = 0;
    QString Line;
};

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the command and waits for its line on the ready descriptor; then ends it.
TStart TimeStart(std::vector<std::string> command, const std::vector<std::pair<std::string, std::string>>& settings,
                 const QString& logFile)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        Fail(QStringLiteral("no pipe"));
    // The write end alone goes to the program.
    ::fcntl(ready[1], F_SETFD, 0);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&text](const auto& setting) {
            return text.compare(0, setting.first.size() + 1, setting.first + '=') == 0;
        });
        if (!replaced)
            environment.push_back(text);
    }
    for (const auto& [name, value] : settings)
        environment.push_back(name + '=' + value);
    environment.push_back("TOLLANBY_READY_FD=" + std::to_string(ready[1]));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logFile);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> arguments = Pointers(command);
    std::vector<char*> variables = Pointers(environment);

    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0)
        Fail(QStringLiteral("%1 could not be started").arg(QString::fromStdString(command[0])));

    std::string line;
    std::optional<std::chrono::steady_clock::time_point> told;
    while (!told) {
        pollfd waiting{ready[0], POLLIN, 0};
        const int remaining = kDeadlineMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now() - started)
                                                                 .count());
        if (remaining <= 0 || ::poll(&waiting, 1, remaining) <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.find('\n') != std::string::npos)
            told = std::chrono::steady_clock::now();
    }
    ::close(ready[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!told) {
        QFile output(logFile);
        output.open(QIODevice::ReadOnly);
        Fail(QStringLiteral("%1 never said it was ready (%2).\n%3")
                 .arg(QString::fromStdString(command[0]),
                      WIFEXITED(status) ? QStringLiteral("it ended with %1").arg(WEXITSTATUS(status))
                                        : QStringLiteral("no answer within %1 s").arg(kDeadlineMs / 1000),
                      QString::fromLocal8Bit(output.readAll())));
    }
    return {std::chrono::duration<double, std::milli>(*told - started).count(), QString::fromStdString(line).trimmed()};
}

struct TSpread
{
    double Min = 0;
    double Median = 0;
    double Max = 0;
};

TSpread Spread(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {times.front(), median, times.back()};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const TOptions options = ReadOptions(QCoreApplication::arguments());
    if (!options.SchoolFolder.isEmpty()) {
        // Private, as a data folder must be for the program to start without a warning.
        if (!MakeFolderPath(options.SchoolFolder))
            Fail(QStringLiteral("%1 could not be made").arg(options.SchoolFolder));
        MakeSchool(QDir(options.SchoolFolder).absolutePath(), options.People);
        return 0;
    }
    QTemporaryDir work;
    if (!work.isValid())
        Fail(QStringLiteral("no temporary folder"));
    const QString dataFolder = work.filePath(QStringLiteral("data"));
    MakeFolderPath(dataFolder);
    MakeSchool(dataFolder, options.People);

    // The hash the floor verifies costs what the automatic login's does.
    const QString password = ProgramInstall().DefaultLoginPassword;
    const std::string stored = HashPassword(password, TPasswordCost::Interactive).toStdString();
    const std::string platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                     ? "offscreen"
                                     : qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();

    std::vector<double> floorTimes;
    std::vector<double> programTimes;
    const QString expected = QStringLiteral("ready rows=%1 record=").arg(options.People);
    for (int round = 0; round < options.Rounds; ++round) {
        // A folder of its own for each start: nothing of an earlier copy is found there.
        const QString runtime = work.filePath(QStringLiteral("runtime-%1").arg(round));
        MakeFolderPath(runtime);
        const std::vector<std::pair<std::string, std::string>> settings = {
            {"QT_QPA_PLATFORM", platform},
            {"TOLLANBY_DATA_DIR", dataFolder.toStdString()},
            {"XDG_RUNTIME_DIR", runtime.toStdString()}};
        const auto startFloor = [&] {
            const TStart start = TimeStart({TOLLANBY_FLOOR, password.toStdString(), stored}, settings,
                                           work.filePath(QStringLiteral("floor-%1.log").arg(round)));
            if (start.Line != QLatin1String("ready"))
                Fail(QStringLiteral("the floor said \"%1\"").arg(start.Line));
            floorTimes.push_back(start.Milliseconds);
        };
        const auto startProgram = [&] {
            const TStart start = TimeStart({options.Program.toStdString()}, settings,
                                           work.filePath(QStringLiteral("tollanby-%1.log").arg(round)));
            // The whole list and a record of it were on the screen.
            if (!start.Line.startsWith(expected) || start.Line.size() == expected.size())
                Fail(QStringLiteral("tollanby said \"%1\", not \"%2ID\"").arg(start.Line, expected));
            programTimes.push_back(start.Milliseconds);
        };
        // Alternately first, so that neither always finds the caches the other warmed.
        if (round % 2 == 0) {
            startFloor();
            startProgram();
        } else {
            startProgram();
            startFloor();
        }
    }

    const TSpread floor = Spread(floorTimes);
    const TSpread program = Spread(programTimes);
    std::printf("Start to a usable window: %d people, automatic login, QT_QPA_PLATFORM=%s, %d round%s\n",
                options.People, platform.c_str(), options.Rounds, options.Rounds == 1 ? "" : "s");
    std::printf("  floor (bare window, one Argon2id verification)  min %7.1f  median %7.1f  max %7.1f ms\n", floor.Min,
                floor.Median, floor.Max);
    std::printf("  tollanby                                        min %7.1f  median %7.1f  max %7.1f ms\n",
                program.Min, program.Median, program.Max);
    std::printf("  ratio of the medians %.2f, of the minimums %.2f (goal: 1.10 or less)\n",
                program.Median / floor.Median, program.Min / floor.Min);
    if (SmokeRun())
        std::printf("  (smoke run: the figures mean nothing)\n");
    return 0;
}
