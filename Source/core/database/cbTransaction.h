#pragma once

#include "cbEngine.h"

#include <QSqlDatabase>

#include <optional>

// One database transaction for the life of a scope: begun when made, rolled back unless committed. Throws
// ETollanbyError when the engine refuses to begin or to commit (a refused commit on SQLite is an EDatabaseError, which
// tells a lock from other failures).
class TcbTransaction
{
public:
    explicit TcbTransaction(const QSqlDatabase& database);
    ~TcbTransaction();
    TcbTransaction(const TcbTransaction&) = delete;
    TcbTransaction& operator=(const TcbTransaction&) = delete;

    void Commit();

private:
    QSqlDatabase FDatabase;
    // A connection lost in the middle of the transaction is not reopened under it.
    std::optional<TSessionHold> FHold;
    bool FActive = false;
};
