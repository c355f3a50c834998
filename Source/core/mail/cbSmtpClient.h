#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One SMTP session that sends one message: connect, STARTTLS when asked, log in when a user name is given, send.
struct TSmtpRequest
{
    QString Url;
    bool RequireTls = false;
    // Trusted besides the system's certificates; empty for none.
    QString CAFile;
    QString User;
    QString Password;
    QString Sender;
    QStringList Recipients;
    QByteArray Message;
    // For connecting, and for any wait on the server once connected.
    int TimeoutSeconds = 60;
};

struct TSmtpOutcome
{
    // How far the session came; a failure is told apart by it.
    enum class TStage { Connecting, Greeted, Sending, MessageSent };
    enum class TFailure { None, Connect, Session, Send };

    TStage Stage = TStage::Connecting;
    TFailure Failure = TFailure::None;
    // True when the message may have reached the server although the session failed: it was sent whole and no
    // refusal came back.
    bool MayHaveArrived = false;
    // The server refused the user name or password.
    bool LoginDenied = false;
    // Why it failed, for the user: the library's reason and the server's last reply. Never the password.
    QString Cause;
    // The server's last reply line.
    QString LastReply;
};

// Blocks until the session ends; safe to call from any thread.
TSmtpOutcome SendSmtpMessage(const TSmtpRequest& request);
// Loads the mail sender now, so that a run finds a missing one before it asks or sends anything. Throws ETollanbyError.
void RequireMailSender();
