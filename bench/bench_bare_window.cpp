// The floor the program's start is measured against: a bare window of the main window's size on the same Qt and
// platform plugin, shown after one verification of a password hash made at the program's own cost, as the automatic
// login verifies one. It says when its first paint is on the screen the way the program does.
// Usage: bench_bare_window PASSWORD STORED-HASH

#include "udMain.h"
#include "udReady.h"
#include "LibPassword.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_bare_window PASSWORD STORED-HASH\n");
        return 2;
    }
    if (!PasswordMatches(QString::fromUtf8(argv[1]), QString::fromLatin1(argv[2]))) {
        std::fprintf(stderr, "bench_bare_window: the password does not match the hash\n");
        return 1;
    }
    QWidget window;
    window.resize(TfdMain::PreferredWidth, TfdMain::ClientHeight);
    TReadySignal::Watch(&window, {{&window, [] { return true; }}}, [] { return QStringLiteral("ready"); });
    window.show();
    return QApplication::exec();
}
