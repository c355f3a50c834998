#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A certificate for "localhost" and 127.0.0.1 with its key, made once per test program. It is its own CA, so it
// is what SmtpCAFile names for the program to trust the test server.
struct TTestCertificate
{
    QString Certificate;
    QString Key;
};
const TTestCertificate& TestCertificate();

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

    int Port() const { return FPort; }
    // Each message accepted so far, in order: mail_from, rcpt_tos, from, to, subject, body, attachments (file name
    // to base64 content) and crlf_only.
    QList<QJsonObject> Messages() const;

private:
    QTemporaryDir FFolder;
    QProcess FProcess;
    int FPort = 0;
};

// A port on loopback where nothing listens.
int ClosedPort();
