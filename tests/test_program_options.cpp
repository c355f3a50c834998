// The program's own command-line options: answered on the terminal without a window or a database.

#include "TestFolder.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The outcome of one finished run, with both output streams decoded as UTF-8.
struct TProgramRun
{
    int ExitCode;
    QString Out;
    QString Err;
};

// The program on a data folder of the test's, where no display can be opened: a window would fail the run.
TProgramRun RunProgram(const QStringList& arguments, const QString& dataFolder, const QString& platform)
{
    // Starts from the caller's environment, so whatever else the program needs to run is still
    // set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables gone the xcb platform has nothing to connect to, so a run that
    // got as far as starting the GUI would end in an error.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("TOLLANBY_DATA_DIR"), dataFolder);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOLLANBY_PROGRAM), arguments);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(ProgramOptions, VersionAndHelpAnswerOnStandardOutputWithoutAWindowOrADatabase)
{
    TTestFolder folder;
    // The path is only named here, not created, so the check at the end shows whether the program
    // made it.
    const QString data = folder.FilePath(QStringLiteral("data"));
    // Out is the expected start of the output, not the whole of it: the help goes on after its
    // usage line. The second row shows that an edition before the option does not change the
    // answer.
    const struct
    {
        QStringList Arguments;
        QString Out;
    } cases[] = {
        {{QStringLiteral("--version")}, QStringLiteral(TOLLANBY_VERSION_TEXT "\n")},
        {{QStringLiteral("/Tessaly"), QStringLiteral("--version")}, QStringLiteral(TOLLANBY_VERSION_TEXT "\n")},
        {{QStringLiteral("--help")}, QStringLiteral("Usage: tollanby [/EDITION] [SETTINGS.INI]\n")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Arguments.join(QLatin1Char(' ')).toStdString());
        const TProgramRun run = RunProgram(row.Arguments, data, QStringLiteral("xcb"));
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(row.Out)) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
    }
    const TProgramRun help = RunProgram({QStringLiteral("-h")}, data, QStringLiteral("xcb"));
    for (const char* option : {"/Quintrel", "NAME.INI", "--version", "--help"})
        EXPECT_TRUE(help.Out.contains(QLatin1String(option))) << option;
    // No data folder was made, let alone a database.
    EXPECT_FALSE(QDir(data).exists());
}

TEST(ProgramOptions, AWrongOptionIsNamedOnStandardErrorWithStatusTwo)
{
    TTestFolder folder;
    const QString data = folder.FilePath(QStringLiteral("data"));
    // One misspelt long option and one unknown short one.
    for (const QString& option : {QStringLiteral("--versoin"), QStringLiteral("-x")}) {
        SCOPED_TRACE(option.toStdString());
        // The valid edition comes first, so the message must name the second argument. The
        // offscreen platform starts without a display, so status 2 comes from the option and not
        // from a missing screen.
        const TProgramRun run = RunProgram({QStringLiteral("/Quintrel"), option}, data, QStringLiteral("offscreen"));
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("tollanby: unknown option '%1'").arg(option)))
            << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("tollanby --help")));
        EXPECT_FALSE(QDir(data).exists());
    }
}

} // namespace
