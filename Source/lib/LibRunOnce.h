#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// Lets one copy of an executable run at a time for each user and desktop session. The first copy listens on a local
// socket in the user's runtime folder, named after its executable path; a second copy of the same path asks it to come
// forward and then ends. Copies at other paths, and other users' copies, do not see each other. Without a private
// runtime folder there is no guard: a socket in a shared folder could be planted by another user to stop every start.
class TRunOnce : public QObject
{
    Q_OBJECT

public:
    // The runtime folder is the user's own (GetRuntimeFolderPath) unless given.
    explicit TRunOnce(const QString& executablePath, const QString& runtimeFolder = QString(),
                      QObject* parent = nullptr);
    ~TRunOnce() override;

    // True when another copy of this executable already runs: it has been asked to come forward, and this
    // copy must end. Otherwise this copy is registered and answers later starts (or runs unguarded).
    bool AlreadyRunning();

    // Empty while the guard works; otherwise why this copy runs without it, for the log.
    QString UnguardedReason() const { return FUnguardedReason; }
    // The socket's full path; empty when there is no private runtime folder.
    QString ServerName() const { return FServerName; }

signals:
    // A later start of the same executable asks this copy to restore and raise its window.
    void ActivationRequested();

private:
    bool AskRunningCopyToActivate();
    void Listen();

    QString FServerName;
    QString FUnguardedReason;
    std::unique_ptr<QLocalServer> FServer;
};
