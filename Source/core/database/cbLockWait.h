#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class TcbProgress;

// Long maintenance work that nobody else must wait for while it waits for them. Its statements do not wait inside the
// engine for a lock another program holds (on a server only a moment), so that a write it has begun never stands
// between the other programs and their reading; the step is taken back and tried again between reports instead, until
// it goes through or the connection's busy time-out has passed without any step going through.
class TcbLockWait
{
public:
    TcbLockWait(const QSqlDatabase& database, int busyTimeoutMs, TcbProgress& progress);
    ~TcbLockWait();
    TcbLockWait(const TcbLockWait&) = delete;
    TcbLockWait& operator=(const TcbLockWait&) = delete;

    // Runs the step (one statement or one transaction, which a refused lock takes back whole) until it goes through.
    // Throws EDatabaseError of kind Locked, saying who holds the lock, once the busy time-out has passed since the last
    // write went through; any other failure as it comes. A step that only reads gives the next ones no time again:
    // reading is what the others let it do all along.
    void Write(const QString& status, const std::function<void()>& step);
    void Read(const QString& status, const std::function<void()>& step);

private:
    void Run(const QString& status, const std::function<void()>& step, bool writes);
    void SetEngineWait(int milliseconds);
    // What holds the work up, and what to do about it.
    QString HeldUpMessage() const;

    QSqlDatabase FDatabase;
    int FBusyTimeoutMs;
    TcbProgress& FProgress;
    // Since the first refusal after the last write that went through; invalid while nothing waits.
    QElapsedTimer FWaiting;
};
