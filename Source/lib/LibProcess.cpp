/*
 * Runs another program while the event loop keeps turning. RunAndWait starts it, queues its input
 * and polls in 20 ms slices through WaitResponsively, which handles pending events between slices.
 * A failed start or a time-out returns early, without the program's own texts.
 */
#include "LibProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {

constexpr int kPollMilliseconds = 20;
// Enough of a failing program's standard error to say why, not so much that a message box overflows.
constexpr qsizetype kErrorTextLimit = 400;

QString ErrorText(QProcess& process)
{
    QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // 1000 characters become "..." and the last 400.
    if (text.size() > kErrorTextLimit)
        text = QStringLiteral("...") + text.right(kErrorTextLimit);
    return text;
}

QString OutputText(QProcess& process)
{
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().left(kErrorTextLimit);
}

} // namespace

void WaitResponsively(const std::function<bool(int milliseconds)>& waitFor)
{
    // Event handlers run inside this loop, so they can re-enter the caller before the wait ends.
    while (!waitFor(kPollMilliseconds))
        QCoreApplication::processEvents();
}

TProgramRun RunAndWait(const QString& program, const QStringList& arguments, const QByteArray& input,
                       std::chrono::milliseconds limit)
{
    TProgramRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted()) {
        run.Failure = process.errorString();
        return run;
    }
    run.Started = true;
    process.write(input);
    // Takes effect once the queued input is written; a program reading to end of input would
    // otherwise keep waiting.
    process.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    bool hung = false;
    WaitResponsively([&](int milliseconds) {
        // processEvents may already have noticed the exit, and waitForFinished returns false for
        // an ended process, so without the state check a finished program would count as hung.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(milliseconds))
            return true;
        hung = waited.elapsed() >= limit.count();
        return hung;
    });
    if (hung) {
        process.kill();
        process.waitForFinished();
        run.Failure = QStringLiteral("it had not finished after %1 seconds and was stopped")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
        return run;
    }
    if (process.exitStatus() == QProcess::CrashExit)
        run.Failure = QStringLiteral("it stopped abnormally");
    else if (process.exitCode() != 0)
        run.Failure = QStringLiteral("exit status %1").arg(process.exitCode());
    else
        run.Succeeded = true;
    const QString said = ErrorText(process);
    if (!run.Succeeded && !said.isEmpty())
        run.Failure += QStringLiteral(": ") + said;
    run.Output = OutputText(process);
    return run;
}
