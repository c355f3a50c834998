#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <vector>

// A smoke run (TOLLANBY_BENCH_SMOKE set, as the test run sets it) proves that every benchmark still runs and that its
// own checks of the results pass, on little work and one pass each; its figures mean nothing.
inline bool SmokeRun()
{
    return qEnvironmentVariableIsSet("TOLLANBY_BENCH_SMOKE");
}

// How much work a benchmark does: the full amount, or the smoke run's.
template <class T>
T WorkSize(T full, T smoke)
{
    return SmokeRun() ? smoke : full;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The least, middle and greatest time of a benchmark's passes, printed: a failed check hides its counters.
inline void PrintSpread(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::fprintf(stderr, "%s: min %.1f ms, median %.1f ms, max %.1f ms\n", what, values.front(), Median(values),
                 values.back());
}

// Another program run over the input, timed from its start until it has ended and everything it printed is read.
struct TProgramRun
{
    double Milliseconds = 0;
    bool Succeeded = false;
    QByteArray Output;
};

inline TProgramRun RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    TProgramRun run;
    run.Milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    run.Output = process.readAllStandardOutput();
    run.Succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                    process.readAllStandardError().isEmpty();
    return run;
}
