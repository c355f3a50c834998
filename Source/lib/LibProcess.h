#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>

// Waits for work that runs elsewhere (a thread, another program) while the program's windows stay painted and
// answering. waitFor blocks for at most the given milliseconds and returns true once the work is done.
void WaitResponsively(const std::function<bool(int milliseconds)>& waitFor);

// Runs the work on a thread of its own and waits for its result responsively; the work's exception is rethrown here.
template <class TWork>
auto RunResponsively(TWork work)
{
    auto result = std::async(std::launch::async, std::move(work));
    WaitResponsively([&result](int milliseconds) {
        return result.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
    });
    return result.get();
}

// How a program run by RunAndWait ended.
struct TProgramRun
{
    // False when the program could not be started at all: it did nothing then.
    bool Started = false;
    // True only for a normal exit with status 0.
    bool Succeeded = false;
    // What the system or the program said about a failure: why it could not start, its exit status and the end of
    // what it wrote to standard error.
    QString Failure;
    // The start of what it wrote to standard output.
    QString Output;
};

// How long a mail program may take over one message before it is taken to hang and stopped.
constexpr std::chrono::milliseconds ProgramTimeLimit = std::chrono::minutes(5);

// Runs a program with its arguments, never through a shell, hands it the input on standard input and waits for it
// responsively, for the time limit at most: a program still running then is stopped and counts as failed.
TProgramRun RunAndWait(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray(),
                       std::chrono::milliseconds limit = ProgramTimeLimit);
