#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "ServerProcess.h"

// A real SMTP server on loopback (Python's aiosmtpd), for as long as the object lives. Every message it accepts
// can be read back, parsed by Python's own e-mail library: envelope, headers, body and attachments.
class TMailServer
{
public:
    struct TOptions
    {
        // STARTTLS offered and required, with the test certificate.
        bool Tls = true;
        // A login required when not empty.
        QString User = QStringLiteral("office");
        QString Password = QStringLiteral("s3cret-pass");
        // Refuse the Nth message and every one after it with 554 (0: accept all).
        int RejectFrom = 0;
        // Seconds to sit on each message before answering it.
        double HangAfterData = 0;
    };

    explicit TMailServer(const TOptions& options);
    ~TMailServer();
    TMailServer(const TMailServer&) = delete;
    TMailServer& operator=(const TMailServer&) = delete;

    int Port() const { return FProcess.Port(); }
    // Each message accepted so far, in order: mail_from, rcpt_tos, from, to, subject, body, attachments (file name
    // to base64 content) and crlf_only.
    QList<QJsonObject> Messages() const;

private:
    QTemporaryDir FFolder;
    TServerProcess FProcess;
};
