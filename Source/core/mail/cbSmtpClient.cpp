#include "cbSmtpClient.h"

#include "cbSmtpModule.h"
#include "LibModule.h"

TSmtpOutcome SendSmtpMessage(const TSmtpRequest& request)
{
    return LoadModule<TcbSmtpModule>(QStringLiteral("smtp"), QStringLiteral("The mail sender"))
        .SendSmtpMessage(request);
}
