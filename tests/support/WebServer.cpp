/*
 * Starts web_server.py on a temporary folder and builds the matching address; files written later
 * through WriteFile land in the folder being served.
 */
#include "WebServer.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList WebServerArguments(const QString& folder, const TWebServer::TOptions& options)
{
    QStringList arguments = {QStringLiteral("--folder"), folder};
    if (options.Https)
        arguments << QStringLiteral("--cert") << TestCertificate().Certificate << QStringLiteral("--key")
                  << TestCertificate().Key;
    if (options.Hang > 0)
        arguments << QStringLiteral("--hang") << QString::number(options.Hang);
    return arguments;
}

} // namespace

// The members are built in the order of their declaration: FFolder must exist before its path goes
// into the arguments, and it outlives the process because destruction runs the other way.
TWebServer::TWebServer(const TOptions& options)
    : FHttps(options.Https), FProcess(QStringLiteral("web_server.py"), WebServerArguments(FFolder.path(), options))
{
}

QString TWebServer::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(FHttps ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(FProcess.Port());
}

void TWebServer::WriteFile(const QString& name, const QByteArray& content) const
{
    QFile file(FFolder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.errorString().toStdString();
    file.write(content);
}
