#pragma once

#include <QSqlDatabase>

// One database transaction for the life of a scope: begun when made, rolled back unless committed. Throws
// ETollanbyError when the engine refuses to begin or to commit.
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
    bool FActive = false;
};
