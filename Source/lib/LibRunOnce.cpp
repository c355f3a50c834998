/*
 * Decides at start-up whether this process goes on or hands over to a copy that already runs.
 * AlreadyRunning first tries to reach a listener under the derived socket name; only when nobody
 * answers does it listen there itself. From then on each later start that sends the request line
 * makes the listener emit ActivationRequested, which needs a running event loop.
 */
#include "LibRunOnce.h"

#include "LibEnvironment.h"
#include "LibError.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// Applies to connecting and to writing separately, so a start waits at most about 400 ms for both.
constexpr int kConnectTimeoutMs = 200;
// The line feed is part of the request: the listener waits for a full line, and readLine() keeps
// the line feed in what is compared.
const QByteArray kActivateRequest = QByteArrayLiteral("activate\n");

// Socket paths are short on most systems, so the executable's path (without separators) is hashed.
QString ServerNameFor(const QString& executablePath, const QString& runtimeFolder)
{
    QString key = executablePath;
    key.remove(QLatin1Char('\\'));
    key.remove(QLatin1Char('/'));
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    // A bare name would land in the shared temporary folder.
    if (runtimeFolder.isEmpty())
        return QString();
    // SHA-256 gives 64 hex digits; the first 16 keep the path short.
    return runtimeFolder + QStringLiteral("/Tollanby-") + QString::fromLatin1(digest.left(16));
}

} // namespace

TRunOnce::TRunOnce(const QString& executablePath, const QString& runtimeFolder, QObject* parent)
    : QObject(parent),
      FServerName(ServerNameFor(executablePath, runtimeFolder.isEmpty() ? GetRuntimeFolderPath() : runtimeFolder))
{
}

// Defined here because destroying FServer needs the complete QLocalServer, which the header only
// declares.
TRunOnce::~TRunOnce() = default;

bool TRunOnce::AlreadyRunning()
{
    if (FServerName.isEmpty()) {
        FUnguardedReason = QStringLiteral("Started without the single-instance guard: there is no private runtime "
                                          "folder (XDG_RUNTIME_DIR is unset or open to other users, and the "
                                          "program's own folder in the temporary folder is another user's), so a "
                                          "second copy is not stopped.");
        qWarning("%s", qPrintable(FUnguardedReason));
        return false;
    }
    // Asking must come before Listen, which removes a socket file that is in its way and would
    // take the name from a living copy.
    if (AskRunningCopyToActivate())
        return true;
    Listen();
    return false;
}

bool TRunOnce::AskRunningCopyToActivate()
{
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kActivateRequest);
    // The socket is local to this function, so the request has to be written out before it is
    // destroyed.
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void TRunOnce::Listen()
{
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FServerName)) {
        // Nobody answered above, so the socket file is left over from a copy that did not end cleanly.
        QLocalServer::removeServer(FServerName);
        if (!FServer->listen(FServerName))
            throw ETollanbyError(
                QStringLiteral("The single-instance guard could not start (%1).").arg(FServer->errorString()));
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = FServer->nextPendingConnection()) {
            const auto readRequest = [this, client] {
                if (client->canReadLine() && client->readLine() == kActivateRequest)
                    emit ActivationRequested();
            };
            connect(client, &QLocalSocket::readyRead, this, readRequest);
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // The request may have arrived before readyRead was connected, so what is already
            // there is read once by hand.
            readRequest();
        }
    });
}
