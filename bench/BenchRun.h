#pragma once

#include <QtGlobal>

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
