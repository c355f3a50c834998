/*
 * Runs steps of database work that may be refused a lock, trying each again from outside the
 * engine until it goes through or the time allowed is used up. The constructor shortens the
 * connection's own lock wait and the destructor puts it back, so the object's lifetime bounds the
 * change. Write and Read both go through Run, which shares one clock, FWaiting, across steps. When
 * the time is up, HeldUpMessage words the error, on PostgreSQL with the sessions that hold locks.
 */
#include "cbLockWait.h"

#include "cbEngine.h"
#include "cbQuery.h"
#include "interfaces/cbProgress.h"
#include "LibError.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <algorithm>

namespace {

// How long a statement waits on a server before the step is taken back: short enough that the window keeps moving.
constexpr int kServerWaitMs = 100;
// The least time between two tries.
constexpr int kPauseMs = 50;

QString Seconds(int milliseconds)
{
    // Fractions are kept: 2500 gives "2.5", 5000 gives "5".
    return QString::number(milliseconds / 1000.0);
}

} // namespace

TcbLockWait::TcbLockWait(const QSqlDatabase& database, int busyTimeoutMs, TcbProgress& progress)
    : FDatabase(database), FBusyTimeoutMs(busyTimeoutMs), FProgress(progress)
{
    // With 0 SQLite refuses at once. On PostgreSQL a lock_timeout of 0 would mean waiting without
    // end, hence the short wait there.
    SetEngineWait(EngineOf(FDatabase) == TEngine::PostgreSQL ? kServerWaitMs : 0);
}

TcbLockWait::~TcbLockWait()
{
    // An exception leaving a destructor would end the program.
    try {
        SetEngineWait(FBusyTimeoutMs);
    } catch (const ETollanbyError&) {
        // A lost connection is made again with the program's own wait.
    }
}

void TcbLockWait::SetEngineWait(int milliseconds)
{
    // The number is the program's own; neither statement takes bound values.
    RunStatement(FDatabase, EngineOf(FDatabase) == TEngine::PostgreSQL
                                ? QStringLiteral("SET lock_timeout = %1").arg(milliseconds)
                                : QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

void TcbLockWait::Write(const QString& status, const std::function<void()>& step)
{
    Run(status, step, true);
}

void TcbLockWait::Read(const QString& status, const std::function<void()>& step)
{
    Run(status, step, false);
}

void TcbLockWait::Run(const QString& status, const std::function<void()>& step, bool writes)
{
    FProgress.SetStatus(status);
    for (;;) {
        QElapsedTimer tried;
        // Times this try alone, so that the pause below can be shortened by what the step already
        // took.
        tried.start();
        try {
            step();
            // Takes the waiting line off the display again.
            if (FWaiting.isValid())
                FProgress.SetStatus(status);
            // A successful read leaves the clock running: with 5000 ms allowed, a write refused 3
            // s after the first refusal has 2 s left, even if a read went through between them.
            if (writes)
                FWaiting.invalidate();
            return;
        } catch (const EDatabaseError& error) {
            // Only a refused lock is worth another try; other failures go to the caller at once.
            if (error.Kind() != EDatabaseError::TKind::Locked)
                throw;
        }
        if (!FWaiting.isValid())
            FWaiting.start();
        const qint64 left = FBusyTimeoutMs - FWaiting.elapsed();
        // From here on left is above 0, which std::clamp below needs for its upper bound.
        if (left <= 0)
            throw EDatabaseError(EDatabaseError::TKind::Locked, HeldUpMessage());
        // Seconds are rounded up, so 3800 ms shows 4 and the last millisecond still shows 1. The
        // pause fills up kPauseMs: a refusal after 2 ms sleeps 48, one after 100 ms sleeps 0.
        FProgress.SetStatus(QStringLiteral("%1\rWaiting for another program that is using the database (%2 s at most)")
                                .arg(status)
                                .arg((left + 999) / 1000));
        // A server's refusal has waited a moment already.
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(kPauseMs - tried.elapsed(), 0, left)));
    }
}

QString TcbLockWait::HeldUpMessage() const
{
    const QString seconds = Seconds(FBusyTimeoutMs);
    if (EngineOf(FDatabase) == TEngine::SQLite)
        return QStringLiteral("Another program has the database file open and did not let go of it within %1 "
                              "seconds.\rPlease try again when the other programs that use it (Tollanby on other "
                              "computers, a backup, a database tool) have closed it.")
            .arg(seconds);
    // Readers that take no lock of their own stand in nobody's way; the others are named.
    QStringList sessions;
    try {
        // DISTINCT folds a session's many locks into one row, and the longest transaction comes
        // first. AccessShareLock is what a plain SELECT takes.
        QSqlQuery holders = RunStatement(
            FDatabase,
            QStringLiteral("SELECT DISTINCT a.pid, a.usename, a.application_name, host(a.client_addr) AS address, "
                           "a.xact_start FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.granted AND "
                           "l.pid <> pg_backend_pid() AND a.datname = current_database() AND l.locktype IN "
                           "('relation', 'tuple') AND l.mode <> 'AccessShareLock' ORDER BY a.xact_start, a.pid"));
        while (holders.next()) {
            QString session = QStringLiteral("session %1 of %2").arg(holders.value(0).toString(),
                                                                      holders.value(1).toString());
            if (const QString program = holders.value(2).toString(); !program.isEmpty())
                session += QStringLiteral(" (%1)").arg(program);
            // The address is null for a session over a local socket, and is then left out.
            if (const QString address = holders.value(3).toString(); !address.isEmpty())
                session += QStringLiteral(" from %1").arg(address);
            if (const QDateTime since = holders.value(4).toDateTime(); since.isValid())
                session +=
                    QStringLiteral(", in a transaction since %1").arg(since.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
            sessions << session;
        }
    } catch (const ETollanbyError&) {
        // Who it is stays unsaid; that something holds the records does not.
    }
    if (sessions.isEmpty())
        return QStringLiteral("Another session on the database server holds locks on the records and did not let go "
                              "of them within %1 seconds.\rPlease try again in a moment, or ask the database "
                              "administrator which session holds them.")
            .arg(seconds);
    const bool one = sessions.size() == 1;
    return QStringLiteral("%1 on the database server held locks on the records for longer than %2 seconds: %3.\rPlease "
                          "try again when %4 finished, or ask the database administrator to end %5.")
        .arg(one ? QStringLiteral("Another session") : QStringLiteral("Other sessions"), seconds,
             sessions.join(QStringLiteral("; ")), one ? QStringLiteral("it has") : QStringLiteral("they have"),
             one ? QStringLiteral("it") : QStringLiteral("them"));
}
