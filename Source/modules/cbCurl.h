#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <memory>

// What the units that talk to servers through libcurl share.

struct TCurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;

// A new transfer handle, the library set up first; null when the library cannot make one.
TCurlHandle NewCurlHandle();

// Trusts the certificates of the PEM file besides the system's; the file's name must outlive the transfer. An
// empty name changes nothing.
void TrustCAFile(CURL* handle, const QByteArray& caFile);

// Why a transfer failed, in the library's words: its error buffer when it wrote one, otherwise its name for the
// code; without a closing full stop, to be set inside a sentence.
QString CurlFailureText(CURLcode code, const char* detail);
