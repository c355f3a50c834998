#pragma once

#include <QByteArray>
#include <QString>

// One HTTPS GET: redirects are followed, but never off https; the environment's proxy settings apply.
struct TWebRequest
{
    QString Url;
    // Trusted besides the system's certificates; empty for none.
    QString CAFile;
    QString UserAgent;
    int TimeoutSeconds = 60;
    // The body is kept up to this many bytes; a longer one ends the transfer.
    qsizetype Longest = 4096;
};

// What the GET brought back: the last status line's code and reason, and the beginning of the body.
struct TWebAnswer
{
    // Why the transfer failed, without a closing full stop; empty when it ended (a body cut short included).
    QString Failure;
    long Status = 0;
    QString Reason;
    QByteArray Body;
    bool TooLong = false;
};

// What the web module (libcurl) offers.
class TcbWebModule
{
public:
    virtual TWebAnswer Get(const TWebRequest& request) const = 0;

protected:
    ~TcbWebModule() = default;
};
