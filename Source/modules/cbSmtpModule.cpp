// The SMTP module: libcurl sends the core's messages.

#include "mail/cbSmtpModule.h"

#include "cbCurl.h"
#include "LibModule.h"

#include <cstring>

#include <sys/socket.h>

namespace {

using TStage = TSmtpOutcome::TStage;
using TFailure = TSmtpOutcome::TFailure;

// What the callbacks of one session share.
struct TSession
{
    const QByteArray& Message;
    qsizetype Offset = 0;
    TStage Stage = TStage::Connecting;
    QString LastReply{};
    bool RepliedAfterMessage = false;
    // The reply to QUIT says nothing about the message, and must not hide the refusal before it.
    bool Quitting = false;
    curl_socket_t Socket = CURL_SOCKET_BAD;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto& session = *static_cast<TSession*>(user);
    const qsizetype length =
        std::min<qsizetype>(static_cast<qsizetype>(size * count), session.Message.size() - session.Offset);
    std::memcpy(buffer, session.Message.constData() + session.Offset, static_cast<size_t>(length));
    session.Offset += length;
    // All of it is curl's now; from here on a broken session may have delivered it.
    if (session.Offset == session.Message.size())
        session.Stage = TStage::MessageSent;
    return static_cast<size_t>(length);
}

int KeepSocket(void* user, curl_socket_t socket, curlsocktype)
{
    static_cast<TSession*>(user)->Socket = socket;
    return CURL_SOCKOPT_OK;
}

// Follows the dialogue line by line. Commands are only matched, never kept: the AUTH line carries the password.
int FollowDialogue(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto& session = *static_cast<TSession*>(user);
    if (type == CURLINFO_HEADER_IN && !session.Quitting) {
        session.LastReply = QString::fromLatin1(data, static_cast<qsizetype>(size)).trimmed();
        if (session.Stage == TStage::Connecting)
            session.Stage = TStage::Greeted;
        if (session.Stage == TStage::MessageSent)
            session.RepliedAfterMessage = true;
    } else if (type == CURLINFO_HEADER_OUT && size >= 9 && std::strncmp(data, "MAIL FROM", 9) == 0) {
        session.Stage = TStage::Sending;
    } else if (type == CURLINFO_HEADER_OUT && size >= 4 && std::strncmp(data, "QUIT", 4) == 0) {
        session.Quitting = true;
        // After a message whose answer never came the server is not answering, so its answer to QUIT is not waited
        // for either, which would take as long again.
        if (session.Stage == TStage::MessageSent && !session.RepliedAfterMessage && session.Socket != CURL_SOCKET_BAD)
            shutdown(session.Socket, SHUT_RDWR);
    }
    return 0;
}

bool IsRefusal(const QString& reply)
{
    return reply.startsWith(QLatin1Char('4')) || reply.startsWith(QLatin1Char('5'));
}

TFailure FailureOf(CURLcode code, TStage stage)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED: return TFailure::Connect;
    default: break;
    }
    if (stage == TStage::Connecting)
        return TFailure::Connect;
    if (stage == TStage::Greeted && code != CURLE_LOGIN_DENIED)
        return TFailure::Session;
    return TFailure::Send;
}

QString CauseOf(CURLcode code, const char* detail, const TSession& session)
{
    const QString said = CurlFailureText(code, detail);
    QString cause;
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        cause = QStringLiteral("the server could not be reached or refused the connection (%1)").arg(said);
        break;
    case CURLE_LOGIN_DENIED: cause = QStringLiteral("the server did not accept the user name or password"); break;
    case CURLE_USE_SSL_FAILED:
        cause = QStringLiteral("the server does not offer an encrypted connection (STARTTLS)");
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        cause = QStringLiteral("the server's certificate could not be verified: %1. If the school runs its own mail "
                               "server, name its CA certificate in the installation setting SmtpCAFile")
                    .arg(said);
        break;
    case CURLE_OPERATION_TIMEDOUT: cause = QStringLiteral("the server did not answer in time"); break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // A refusal is the library's error too; the system's own words for a broken connection ("errno: 115")
        // tell an office nothing.
        if (IsRefusal(session.LastReply))
            return QStringLiteral("the server answered \"%1\"").arg(session.LastReply);
        cause = QStringLiteral("the connection to the server broke off");
        break;
    default:
        // The server's own refusal says more than the library's name for it.
        if (IsRefusal(session.LastReply))
            return QStringLiteral("the server answered \"%1\"").arg(session.LastReply);
        cause = said;
    }
    if (IsRefusal(session.LastReply))
        cause += QStringLiteral("; the server said \"%1\"").arg(session.LastReply);
    return cause;
}

QByteArray Bytes(const QString& text)
{
    return text.toUtf8();
}

TSmtpOutcome Send(const TSmtpRequest& request)
{
    TSmtpOutcome outcome;
    const TCurlHandle curl = NewCurlHandle();
    if (!curl) {
        outcome.Failure = TFailure::Connect;
        outcome.Cause = QStringLiteral("the mail library could not start");
        return outcome;
    }
    std::unique_ptr<curl_slist, TCurlDeleter> recipients;
    for (const QString& recipient : request.Recipients)
        recipients.reset(curl_slist_append(recipients.release(), Bytes(recipient).constData()));
    const QByteArray url = Bytes(request.Url);
    const QByteArray caFile = Bytes(request.CAFile);
    const QByteArray user = Bytes(request.User);
    const QByteArray password = Bytes(request.Password);
    const QByteArray sender = Bytes(request.Sender);
    TSession session{.Message = request.Message};
    char detail[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(request.RequireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    TrustCAFile(handle, caFile);
    if (!request.User.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &session);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.Message.size()));
    const long timeout = request.TimeoutSeconds;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Closed at the end of the session, while the dialogue is still followed, rather than when the handle goes.
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, KeepSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &session);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, FollowDialogue);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    outcome.Stage = session.Stage;
    outcome.LastReply = session.LastReply;
    if (code == CURLE_OK)
        return outcome;
    outcome.Failure = FailureOf(code, session.Stage);
    outcome.Cause = CauseOf(code, detail, session);
    outcome.LoginDenied = code == CURLE_LOGIN_DENIED;
    // All of the message given to the library is not all of it sent: a send that failed never got the end-of-data
    // mark across, and without it no server takes a message.
    outcome.MayHaveArrived = session.Stage == TStage::MessageSent && code != CURLE_SEND_ERROR &&
                             !(session.RepliedAfterMessage && IsRefusal(session.LastReply));
    return outcome;
}

class TSmtpModule final : public TcbSmtpModule
{
public:
    TSmtpOutcome SendSmtpMessage(const TSmtpRequest& request) const override { return Send(request); }
};

const TSmtpModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
