#include "LibRunOnce.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Paths that no other test run uses, so runs in parallel do not meet.
QString UniquePath(const char* folder)
{
    return QStringLiteral("/opt/%1/%2/Tollanby")
        .arg(QString::fromLatin1(folder), QUuid::createUuid().toString(QUuid::Id128));
}

// Each test runs its copies in a runtime folder of its own, as one user's desktop session; the folder and what the
// copies leave in it go with the test.
class RunOnceTest : public ::testing::Test
{
protected:
    void StartFirstCopy(QProcess& process, const QString& path, const QTemporaryDir& runtime)
    {
        ASSERT_EQ(Start(process, path, runtime), QByteArray("running"));
    }
    void StartFirstCopy(QProcess& process, const QString& path) { StartFirstCopy(process, path, session); }

    // Starts another copy and returns what it said first: "refused" (it then ends, with its exit code) or "running"
    // (it is then stopped).
    QByteArray RunCopy(const QString& path, int& exitCode, const QTemporaryDir& runtime)
    {
        QProcess process;
        const QByteArray output = Start(process, path, runtime);
        if (output == "refused")
            EXPECT_TRUE(process.waitForFinished(10000)) << "a refused copy did not end";
        else
            process.kill();
        process.waitForFinished(10000);
        exitCode = process.exitCode();
        return output;
    }
    QByteArray RunCopy(const QString& path, int& exitCode) { return RunCopy(path, exitCode, session); }

    // Starts a copy of the probe in the user session of the runtime folder; what it says first.
    static QByteArray Start(QProcess& process, const QString& path, const QTemporaryDir& runtime)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return Start(process, path, environment);
    }
    static QByteArray Start(QProcess& process, const QString& path, const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RUNONCE_PROBE), {path});
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "The probe " << RUNONCE_PROBE
                          << " could not be started: " << qPrintable(process.errorString());
            return QByteArray();
        }
        if (!process.waitForReadyRead(10000)) {
            ADD_FAILURE() << "The probe said nothing within 10 s";
            return QByteArray();
        }
        return process.readLine().trimmed();
    }

    QTemporaryDir session;
};

} // namespace

TEST_F(RunOnceTest, ASecondCopyOfTheSameExecutableBringsTheFirstForwardAndEnds)
{
    const QString path = UniquePath("school");
    QProcess first;
    StartFirstCopy(first, path);

    int exitCode = -1;
    EXPECT_EQ(RunCopy(path, exitCode), QByteArray("refused"));
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(first.waitForReadyRead(5000));
    EXPECT_EQ(first.readLine().trimmed(), QByteArray("activated"));

    first.kill();
    first.waitForFinished();
}

TEST_F(RunOnceTest, ACopyAtAnotherPathStartsNormally)
{
    const QString path = UniquePath("school");
    QProcess first;
    StartFirstCopy(first, path);

    int exitCode = -1;
    const QByteArray other = RunCopy(UniquePath("other"), exitCode);
    EXPECT_EQ(other, QByteArray("running"));

    first.kill();
    first.waitForFinished();
}

TEST_F(RunOnceTest, ALeftOverSocketFromACrashedCopyDoesNotBlockTheNextStart)
{
    const QString path = UniquePath("school");
    {
        QProcess crashed;
        StartFirstCopy(crashed, path);
        crashed.kill(); // no clean-up: the socket file stays behind
        crashed.waitForFinished();
    }
    QProcess next;
    StartFirstCopy(next, path);
    next.kill();
    next.waitForFinished();
}

TEST_F(RunOnceTest, AnotherUsersCopyDoesNotBlockThisOne)
{
    const QString path = UniquePath("school");
    QProcess first;
    StartFirstCopy(first, path);
    QTemporaryDir otherUser;
    int exitCode = -1;
    EXPECT_EQ(RunCopy(path, exitCode, otherUser), QByteArray("running"));
    first.kill();
    first.waitForFinished();
}

TEST(RunOnce, SeparatorsDoNotMatterForTheName)
{
    EXPECT_EQ(TRunOnce(QStringLiteral("C:\\Apps\\Tollanby\\Tollanby.exe")).ServerName(),
              TRunOnce(QStringLiteral("C:AppsTollanbyTollanby.exe")).ServerName());
    EXPECT_NE(TRunOnce(QStringLiteral("/opt/a/Tollanby")).ServerName(),
              TRunOnce(QStringLiteral("/opt/b/Tollanby")).ServerName());
}

namespace {

struct TUnsafeRuntime
{
    const char* Name;
    // XDG_RUNTIME_DIR: unset, or a folder that other users may write into.
    bool SharedRuntimeFolder;
};

class RunOnceWithoutPrivateFolder : public RunOnceTest, public ::testing::WithParamInterface<TUnsafeRuntime>
{};

} // namespace

// Another user plants a socket where a shared name would be, and has taken the program's own folder name in the
// temporary folder. This user's copy must still start, without the guard, and say why.
TEST_P(RunOnceWithoutPrivateFolder, APlantedSocketDoesNotStopTheStart)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    {
        QFile taken(temp.filePath(QStringLiteral("tollanby-%1").arg(::getuid())));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.remove(QStringLiteral("TEMP"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString path = UniquePath("school");
    std::vector<QString> plantedFolders = {temp.path()};
    QTemporaryDir shared;
    if (GetParam().SharedRuntimeFolder) {
        ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared.path());
        plantedFolders.push_back(shared.path());
    }
    std::vector<std::unique_ptr<QLocalServer>> planted;
    for (const QString& folder : plantedFolders) {
        planted.push_back(std::make_unique<QLocalServer>());
        const QString name = TRunOnce(path, folder).ServerName();
        ASSERT_TRUE(planted.back()->listen(name)) << qPrintable(name);
    }

    QProcess copy;
    EXPECT_EQ(Start(copy, path, environment), QByteArray("running"));
    copy.kill();
    copy.waitForFinished(10000);
    EXPECT_TRUE(copy.readAllStandardError().contains("without the single-instance guard"));
    for (const auto& server : planted)
        EXPECT_FALSE(server->waitForNewConnection(100)) << "the copy asked the planted socket";
}

INSTANTIATE_TEST_SUITE_P(Unsafe, RunOnceWithoutPrivateFolder,
                         ::testing::Values(TUnsafeRuntime{"RuntimeFolderUnset", false},
                                           TUnsafeRuntime{"RuntimeFolderOpenToOthers", true}),
                         [](const auto& info) { return std::string(info.param.Name); });
