#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A certificate for "localhost" and 127.0.0.1 with its key, made once per test program. It is its own CA, so it
// is what the program is told to trust to accept the test servers.
struct TTestCertificate
{
    QString Certificate;
    QString Key;
};
const TTestCertificate& TestCertificate();

// A port on loopback where nothing listens.
int ClosedPort();

// One of the test servers written in Python (Debian's own, which has the modules they need), for as long as the
// object lives. The script prints "PORT n" once it listens and ends when its standard input closes.
class TServerProcess
{
public:
    TServerProcess(const QString& script, const QStringList& arguments);
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};
