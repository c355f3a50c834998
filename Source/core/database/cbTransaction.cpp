#include "cbTransaction.h"

#include "cbQuery.h"
#include "LibError.h"

#include <QSqlError>

TcbTransaction::TcbTransaction(const QSqlDatabase& database) : FDatabase(database)
{
    ReopenIfLost(FDatabase);
    FHold.emplace(FDatabase);
    if (!FDatabase.transaction())
        throw ETollanbyError(
            QStringLiteral("A database transaction could not begin (%1)").arg(FDatabase.lastError().text().trimmed()));
    FActive = true;
}

TcbTransaction::~TcbTransaction()
{
    if (FActive)
        FDatabase.rollback();
}

void TcbTransaction::Commit()
{
    // SQLite's driver keeps no result code from its commit: as a statement, a lock is told as one.
    if (EngineOf(FDatabase) == TEngine::SQLite) {
        RunStatement(FDatabase, QStringLiteral("COMMIT"));
        FActive = false;
        return;
    }
    if (!FDatabase.commit())
        throw ETollanbyError(
            QStringLiteral("The changes could not be stored (%1)").arg(FDatabase.lastError().text().trimmed()));
    FActive = false;
}
