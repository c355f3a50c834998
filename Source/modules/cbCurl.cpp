/*
 * Prepares libcurl transfers and words their failures.
 */
#include "cbCurl.h"

#include <mutex>

TCurlHandle NewCurlHandle()
{
    static std::once_flag once;
    // Global set-up must run once, before the first handle, even when several threads ask
    // together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return TCurlHandle(curl_easy_init());
}

void TrustCAFile(CURL* handle, const QByteArray& caFile)
{
    if (caFile.isEmpty())
        return;
    curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    // CAINFO replaces the default bundle, so the system's folder is named too.
    curl_easy_setopt(handle, CURLOPT_CAPATH, "/etc/ssl/certs");
}

QString CurlFailureText(CURLcode code, const char* detail)
{
    // The detail may be empty but not null.
    QString said = *detail ? QString::fromLocal8Bit(detail) : QString::fromLatin1(curl_easy_strerror(code));
    said = said.trimmed();
    if (said.endsWith(QLatin1Char('.')))
        said.chop(1);
    return said;
}
