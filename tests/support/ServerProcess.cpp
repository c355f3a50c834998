/*
 * Runs the helper programs that network tests need: openssl once for a certificate, and a Python
 * server for the lifetime of each TServerProcess. The constructor blocks until the script reports
 * its port, so Port can be used as soon as the object exists.
 */
#include "ServerProcess.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns an empty string on success, otherwise the program's error output and Qt's error text.
// The wait ends after 60 seconds.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    return QString();
}

} // namespace

const TTestCertificate& TestCertificate()
{
    // Static like the certificate, so that the files stay on disk as long as their paths are
    // handed out.
    static QTemporaryDir folder;
    static const TTestCertificate certificate = [] {
        const TTestCertificate made{folder.filePath(QStringLiteral("cert.pem")),
                                    folder.filePath(QStringLiteral("key.pem"))};
        const QString failure =
            Run(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), made.Key, QStringLiteral("-out"), made.Certificate, QStringLiteral("-days"),
                 QStringLiteral("3650"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return made;
    }();
    return certificate;
}

int ClosedPort()
{
    // Listening without a port number lets the system pick a free one; the probe stops listening
    // when it goes out of scope on return.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

TServerProcess::TServerProcess(const QString& script, const QStringList& arguments)
{
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(TOLLANBY_TEST_SUPPORT_DIR "/") + script} + arguments);
    // One read may bring several lines, so canReadLine keeps the loop going when no new data
    // arrives but a whole line is still buffered.
    while (FProcess.waitForReadyRead(30000) || FProcess.canReadLine()) {
        const QByteArray line = FProcess.readLine().trimmed();
        if (line.startsWith("PORT ")) {
            FPort = line.mid(5).toInt();
            return;
        }
        if (line.isEmpty() && FProcess.state() == QProcess::NotRunning)
            break;
    }
    ADD_FAILURE() << script.toStdString() << " did not start: " << FProcess.readAllStandardError().toStdString();
}

TServerProcess::~TServerProcess()
{
    // End of input asks the script to finish; one that has not ended after 10 seconds is killed.
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(10000)) {
        FProcess.kill();
        FProcess.waitForFinished();
    }
}
