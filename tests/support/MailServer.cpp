#include "MailServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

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
    static QTemporaryDir folder;
    static const TTestCertificate certificate = [] {
        const TTestCertificate made{folder.filePath(QStringLiteral("cert.pem")), folder.filePath(QStringLiteral("key.pem"))};
        const QString failure = Run(QStringLiteral("openssl"),
                                    {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                     QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                     QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                     QStringLiteral("-keyout"), made.Key, QStringLiteral("-out"), made.Certificate,
                                     QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                                     QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return made;
    }();
    return certificate;
}

TMailServer::TMailServer(const TOptions& options)
{
    QStringList arguments = {QStringLiteral(TOLLANBY_TEST_SUPPORT_DIR "/smtp_server.py"), QStringLiteral("--folder"),
                             FFolder.path()};
    if (options.Tls)
        arguments << QStringLiteral("--cert") << TestCertificate().Certificate << QStringLiteral("--key")
                  << TestCertificate().Key;
    if (!options.User.isEmpty())
        arguments << QStringLiteral("--user") << options.User << QStringLiteral("--password") << options.Password;
    if (options.RejectFrom > 0)
        arguments << QStringLiteral("--reject-from") << QString::number(options.RejectFrom);
    if (options.HangAfterData > 0)
        arguments << QStringLiteral("--hang-after-data") << QString::number(options.HangAfterData);
    // Debian's own Python, which has aiosmtpd.
    FProcess.start(QStringLiteral("/usr/bin/python3"), arguments);
    while (FProcess.waitForReadyRead(30000) || FProcess.canReadLine()) {
        const QByteArray line = FProcess.readLine().trimmed();
        if (line.startsWith("PORT ")) {
            FPort = line.mid(5).toInt();
            return;
        }
        if (line.isEmpty() && FProcess.state() == QProcess::NotRunning)
            break;
    }
    ADD_FAILURE() << "the test mail server did not start: " << FProcess.readAllStandardError().toStdString();
}

TMailServer::~TMailServer()
{
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(10000)) {
        FProcess.kill();
        FProcess.waitForFinished();
    }
}

QList<QJsonObject> TMailServer::Messages() const
{
    QList<QJsonObject> messages;
    for (int number = 1;; ++number) {
        QFile file(FFolder.filePath(QStringLiteral("%1.json").arg(number)));
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        messages << QJsonDocument::fromJson(file.readAll()).object();
    }
}

int ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
