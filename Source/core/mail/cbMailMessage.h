#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// A file carried by a message, under its own name.
struct TMailAttachment
{
    QString FileName;
    QByteArray Content;
};

struct TMailMessage
{
    // Empty: the message has no From header and the mail system puts in its own.
    QString Sender;
    QStringList Recipients;
    QString Subject;
    QString Body;
    std::vector<TMailAttachment> Attachments;
};

// The message as MIME text with CR LF line ends, ready for SMTP or for a sendmail program: a plain-text part with
// the body, then each attachment in base64.
QByteArray MimeText(const TMailMessage& message);
// Loads the mail writer now, so that a run finds a missing one before it asks or sends anything. Throws ETollanbyError.
void RequireMailWriter();

// The addresses of a recipient text such as "a@x.example, b@y.example": split at commas and trimmed, empty
// entries dropped.
QStringList SplitRecipients(const QString& text);
