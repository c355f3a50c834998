/*
 * Starts an SMTP server script with arguments made from the options, and reads accepted messages
 * back from the JSON files in its folder.
 */
#include "MailServer.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QStringList MailServerArguments(const QString& folder, const TMailServer::TOptions& options)
{
    // An empty user or a zero count or delay leaves its argument out altogether.
    QStringList arguments = {QStringLiteral("--folder"), folder};
    if (options.Tls)
        arguments << QStringLiteral("--cert") << TestCertificate().Certificate << QStringLiteral("--key")
                  << TestCertificate().Key;
    if (!options.User.isEmpty())
        arguments << QStringLiteral("--user") << options.User << QStringLiteral("--password") << options.Password;
    if (options.RejectFrom > 0)
        arguments << QStringLiteral("--reject-from") << QString::number(options.RejectFrom);
    if (options.HangAfterData > 0)
        arguments << QStringLiteral("--hang-after-data") << QString::number(options.HangAfterData);
    return arguments;
}

} // namespace

// FFolder is declared before FProcess, so its path exists when the arguments are built, and the
// folder outlives the process.
TMailServer::TMailServer(const TOptions& options)
    : FProcess(QStringLiteral("smtp_server.py"), MailServerArguments(FFolder.path(), options))
{
}

TMailServer::~TMailServer() = default;

QList<QJsonObject> TMailServer::Messages() const
{
    QList<QJsonObject> messages;
    // Files are numbered from 1, and the first number that cannot be opened ends the list.
    for (int number = 1;; ++number) {
        QFile file(FFolder.filePath(QStringLiteral("%1.json").arg(number)));
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        messages << QJsonDocument::fromJson(file.readAll()).object();
    }
}
