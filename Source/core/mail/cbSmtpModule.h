#pragma once

#include "cbSmtpClient.h"

// What the SMTP module (libcurl) offers.
class TcbSmtpModule
{
public:
    virtual TSmtpOutcome SendSmtpMessage(const TSmtpRequest& request) const = 0;

protected:
    ~TcbSmtpModule() = default;
};
