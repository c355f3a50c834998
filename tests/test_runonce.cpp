#include "LibRunOnce.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Paths that no other test run uses, so runs in parallel do not meet.
QString UniquePath(const char* folder)
{
    return QStringLiteral("/opt/%1/%2/Tollanby").arg(QString::fromLatin1(folder), QUuid::createUuid().toString(QUuid::Id128));
}

void StartFirstCopy(QProcess& process, const QString& path)
{
    process.start(QStringLiteral(RUNONCE_PROBE), {path});
    ASSERT_TRUE(process.waitForReadyRead(10000));
    ASSERT_EQ(process.readLine().trimmed(), QByteArray("running"));
}

QByteArray RunCopy(const QString& path, int& exitCode)
{
    QProcess process;
    process.start(QStringLiteral(RUNONCE_PROBE), {path});
    process.waitForFinished(2000);
    exitCode = process.exitCode();
    const QByteArray output = process.readAllStandardOutput().trimmed();
    process.kill();
    process.waitForFinished();
    return output;
}

} // namespace

TEST(RunOnce, ASecondCopyOfTheSameExecutableBringsTheFirstForwardAndEnds)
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

TEST(RunOnce, ACopyAtAnotherPathStartsNormally)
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

TEST(RunOnce, ALeftOverSocketFromACrashedCopyDoesNotBlockTheNextStart)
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

TEST(RunOnce, SeparatorsDoNotMatterForTheName)
{
    EXPECT_EQ(TRunOnce(QStringLiteral("C:\\Apps\\Tollanby\\Tollanby.exe")).ServerName(),
              TRunOnce(QStringLiteral("C:AppsTollanbyTollanby.exe")).ServerName());
    EXPECT_NE(TRunOnce(QStringLiteral("/opt/a/Tollanby")).ServerName(),
              TRunOnce(QStringLiteral("/opt/b/Tollanby")).ServerName());
}
