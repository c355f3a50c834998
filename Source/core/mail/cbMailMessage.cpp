/*
 * Hands MIME writing to a module fetched by name, which RequireMailWriter can load ahead of the
 * first message, and splits recipient texts, so that "a, ,b" gives "a" and "b".
 */
#include "cbMailMessage.h"

#include "cbMimeModule.h"
#include "LibModule.h"

namespace {

const TcbMimeModule& MailWriter()
{
    return LoadModule<TcbMimeModule>(QStringLiteral("mime"), QStringLiteral("The mail writer"));
}

} // namespace

QByteArray MimeText(const TMailMessage& message)
{
    return MailWriter().MimeText(message);
}

void RequireMailWriter()
{
    static_cast<void>(MailWriter());
}

QStringList SplitRecipients(const QString& text)
{
    QStringList recipients;
    for (const QString& entry : text.split(QLatin1Char(',')))
        if (!entry.trimmed().isEmpty())
            recipients << entry.trimmed();
    return recipients;
}
