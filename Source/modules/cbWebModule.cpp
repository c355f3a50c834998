// The web module: libcurl fetches what the core asks for.

#include "net/cbWebModule.h"

#include "cbCurl.h"
#include "LibModule.h"

#include <QList>

#include <algorithm>

namespace {

// The state the two callbacks and Fetch share. curl passes its address back on every call, so it
// must stay in place until curl_easy_perform returns.
struct TTransfer
{
    TWebAnswer Answer;
    qsizetype Longest = 0;
};

// curl hands over one complete header line per call, and the header block of each response in a
// redirect chain comes through here. A later status line overwrites the Reason of an earlier one.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* user)
{
    TWebAnswer& answer = static_cast<TTransfer*>(user)->Answer;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    // "HTTP/1.1 404 Not Found": after a redirect, the final response's line is the one that counts.
    if (line.startsWith("HTTP/")) {
        // The example line splits into four parts. Dropping the version and the code leaves "Not"
        // and "Found", joined again as "Not Found"; a line without a phrase gives an empty Reason.
        const QList<QByteArray> parts = line.split(' ');
        answer.Reason = QString::fromLatin1(parts.mid(2).join(' '));
    }
    return size * count;
}

// Collects the body piece by piece and stops the transfer at the limit. With Longest 1000 and 900
// bytes held, a piece of 300 adds 100, sets TooLong and ends the download. An answer of exactly
// Longest bytes counts as too long too.
size_t KeepBody(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<TTransfer*>(user);
    TWebAnswer& answer = transfer.Answer;
    const auto length = static_cast<qsizetype>(size * count);
    // The beginning of a long answer is kept for the message.
    answer.Body.append(data, std::min(length, transfer.Longest - answer.Body.size()));
    if (answer.Body.size() == transfer.Longest) {
        answer.TooLong = true;
        // Any count other than the one given makes curl abort with a write error. Fetch recognises
        // that case by TooLong.
        return 0;
    }
    return size * count;
}

TWebAnswer Fetch(const TWebRequest& request)
{
    TTransfer transfer;
    transfer.Longest = request.Longest;
    const TCurlHandle curl = NewCurlHandle();
    if (!curl) {
        transfer.Answer.Failure = QStringLiteral("the web library could not start");
        return transfer.Answer;
    }
    const QByteArray url = request.Url.toUtf8();
    const QByteArray caFile = request.CAFile.toUtf8();
    const QByteArray userAgent = request.UserAgent.toUtf8();
    char detail[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect fails the transfer.
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // HTTP/2 has no reason phrase.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    TrustCAFile(handle, caFile);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.constData());
    const long timeout = request.TimeoutSeconds;
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
    // Limits the whole transfer, redirects included, not just the wait for a reply.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, KeepStatusLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.Answer.Status);
    // An HTTP error such as 404 is still CURLE_OK and reaches the caller through Status alone.
    // Stopping at the limit is reported by TooLong, not as a failure.
    if (code != CURLE_OK && !transfer.Answer.TooLong)
        transfer.Answer.Failure = CurlFailureText(code, detail);
    return transfer.Answer;
}

class TWebModule final : public TcbWebModule
{
public:
    TWebAnswer Get(const TWebRequest& request) const override { return Fetch(request); }
};

const TWebModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
