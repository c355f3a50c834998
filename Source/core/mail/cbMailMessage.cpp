#include "cbMailMessage.h"

#include "cbMimeModule.h"
#include "LibModule.h"

QByteArray MimeText(const TMailMessage& message)
{
    return LoadModule<TcbMimeModule>(QStringLiteral("mime"), QStringLiteral("The mail writer")).MimeText(message);
}

QStringList SplitRecipients(const QString& text)
{
    QStringList recipients;
    for (const QString& entry : text.split(QLatin1Char(',')))
        if (!entry.trimmed().isEmpty())
            recipients << entry.trimmed();
    return recipients;
}
