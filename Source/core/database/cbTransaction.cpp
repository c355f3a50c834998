#include "cbTransaction.h"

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
    if (!FDatabase.commit())
        throw ETollanbyError(
            QStringLiteral("The changes could not be stored (%1)").arg(FDatabase.lastError().text().trimmed()));
    FActive = false;
}
