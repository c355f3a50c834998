#pragma once

#include "cbMailMessage.h"

#include <QByteArray>

// What the mail module (GMime) offers: a message written as MIME text.
class TcbMimeModule
{
public:
    virtual QByteArray MimeText(const TMailMessage& message) const = 0;

protected:
    ~TcbMimeModule() = default;
};
