// A stand-in for the program in the single-instance tests: runs the guard for the executable path given as
// its argument, prints "refused" and ends when another copy runs, otherwise prints "running" and then
// "activated" each time a later copy asks it to come forward, until it is killed.

#include "LibRunOnce.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    TRunOnce guard(QCoreApplication::arguments().value(1));
    if (guard.AlreadyRunning()) {
        std::puts("refused");
        return 0;
    }
    QObject::connect(&guard, &TRunOnce::ActivationRequested, [] {
        std::puts("activated");
        std::fflush(stdout);
    });
    std::puts("running");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
