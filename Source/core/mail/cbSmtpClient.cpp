/*
 * Hands each request to the module that LoadModule supplies under "smtp"; RequireMailSender takes
 * the same route, but sends nothing.
 */
#include "cbSmtpClient.h"

#include "cbSmtpModule.h"
#include "LibModule.h"

namespace {

const TcbSmtpModule& MailSender()
{
    return LoadModule<TcbSmtpModule>(QStringLiteral("smtp"), QStringLiteral("The mail sender"));
}

} // namespace

TSmtpOutcome SendSmtpMessage(const TSmtpRequest& request)
{
    return MailSender().SendSmtpMessage(request);
}

void RequireMailSender()
{
    static_cast<void>(MailSender());
}
