#include "cbRowBatch.h"

#include "cbQuery.h"
#include "LibError.h"

#include <QFile>

namespace {

// Enough rows to make a large file fast, few enough that nobody waits long for the database and a failed commit
// costs little.
constexpr std::size_t kRowsPerCommit = 2000;
constexpr int kMillisecondsPerCommit = 500;

const QString kSavepoint = QStringLiteral("SAVEPOINT batch_row");
const QString kRelease = QStringLiteral("RELEASE SAVEPOINT batch_row");
const QString kRollback = QStringLiteral("ROLLBACK TO SAVEPOINT batch_row");

} // namespace

TcbRowBatch::TcbRowBatch(const QSqlDatabase& database, TcbStatements& statements)
    : FDatabase(database), FStatements(statements)
{
}

TcbRowBatch::~TcbRowBatch()
{
    TakeBack();
}

std::optional<QString> TcbRowBatch::WriteRow(const std::function<void()>& write)
{
    try {
        BeginRow();
        write();
        return std::nullopt;
    } catch (const EDatabaseError& error) {
        DropRow();
        if (error.RefusesEverything())
            CommitAndThrow(error);
        return error.Message();
    } catch (const ETollanbyError& error) {
        DropRow();
        return error.Message();
    }
}

void TcbRowBatch::BeginRow()
{
    if (!FTransaction) {
        FTransaction.emplace(FDatabase);
        FStarted.start();
    }
    FStatements.Run(kSavepoint);
}

void TcbRowBatch::KeepRow(int& counter, std::optional<std::pair<QString, QString>> rename)
{
    FStatements.Run(kRelease);
    if (rename)
        FRenames.push_back(*rename);
    ++counter;
    FCounted.push_back(&counter);
}

void TcbRowBatch::DropRow()
{
    try {
        FStatements.Run(kRollback);
        FStatements.Run(kRelease);
    } catch (const ETollanbyError&) {
    }
}

bool TcbRowBatch::Due() const
{
    return FTransaction && (FCounted.size() >= kRowsPerCommit || FStarted.elapsed() >= kMillisecondsPerCommit);
}

void TcbRowBatch::Commit()
{
    if (!FTransaction)
        return;
    try {
        FTransaction->Commit();
    } catch (const ETollanbyError& error) {
        FTransaction.reset();
        const std::size_t rows = FCounted.size();
        TakeBack();
        // With no row kept nothing is lost; the engine may already have ended the transaction itself.
        if (rows == 0)
            return;
        throw ETollanbyError(
            QStringLiteral("The last %1 imported rows could not be stored (%2).").arg(rows).arg(error.Message()));
    }
    FTransaction.reset();
    FCounted.clear();
    FRenames.clear();
}

void TcbRowBatch::CommitAndThrow(const ETollanbyError& error)
{
    try {
        Commit();
    } catch (const ETollanbyError& commitFailure) {
        throw ETollanbyError(error.Message() + QStringLiteral("\r\r") + commitFailure.Message());
    }
    throw error;
}

void TcbRowBatch::TakeBack()
{
    for (int* counter : FCounted)
        --*counter;
    FCounted.clear();
    for (auto rename = FRenames.rbegin(); rename != FRenames.rend(); ++rename)
        QFile::rename(rename->second, rename->first);
    FRenames.clear();
}
