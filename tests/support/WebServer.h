#pragma once

#include "ServerProcess.h"

#include <QByteArray>
#include <QTemporaryDir>

// A real web server on loopback that serves the files of its own folder: https with the test certificate, or
// plain http.
class TWebServer
{
public:
    struct TOptions
    {
        bool Https = true;
        // Seconds to wait before each answer.
        double Hang = 0;
    };

    explicit TWebServer(const TOptions& options);

    // The address of the folder, ending in "/".
    QString BaseUrl() const;
    void WriteFile(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir FFolder;
    bool FHttps;
    TServerProcess FProcess;
};
