#include "cbRowBatch.h"

#include "cbQuery.h"
#include "LibError.h"

#include <QFile>

namespace {

// Enough rows to make a large file fast, few enough that nobody waits long for the database and a failed commit
// costs little.
constexpr std::size_t kRowsPerCommit = 10000;
constexpr int kMillisecondsPerCommit = 500;

const QString kSavepoint = QStringLiteral("SAVEPOINT batch_row");
const QString kRelease = QStringLiteral("RELEASE SAVEPOINT batch_row");
const QString kRollback = QStringLiteral("ROLLBACK TO SAVEPOINT batch_row");
const QString kChunkSavepoint = QStringLiteral("SAVEPOINT batch_chunk");
const QString kChunkRelease = QStringLiteral("RELEASE SAVEPOINT batch_chunk");
const QString kChunkRollback = QStringLiteral("ROLLBACK TO SAVEPOINT batch_chunk");

// Renames undone, the last first.
void Undo(std::vector<std::pair<QString, QString>>& renames, std::size_t from)
{
    for (std::size_t index = renames.size(); index > from; --index)
        QFile::rename(renames[index - 1].second, renames[index - 1].first);
    renames.resize(from);
}

} // namespace

TcbRowBatch::TcbRowBatch(const QSqlDatabase& database, TcbStatements& statements)
    : FDatabase(database), FStatements(statements)
{
}

TcbRowBatch::~TcbRowBatch()
{
    TakeBack();
}

std::optional<QString> TcbRowBatch::WriteRow(const std::function<void()>& write, bool inChunk)
{
    try {
        BeginRow();
        write();
        return std::nullopt;
    } catch (const EDatabaseError& error) {
        DropRow();
        if (error.RefusesEverything() && inChunk)
            throw;
        if (error.RefusesEverything())
            CommitAndThrow(error);
        return error.Message();
    } catch (const ETollanbyError& error) {
        DropRow();
        return error.Message();
    }
}

void TcbRowBatch::BeginTransaction()
{
    if (!FTransaction) {
        FTransaction.emplace(FDatabase);
        FStarted.start();
    }
}

void TcbRowBatch::BeginRow()
{
    BeginTransaction();
    FStatements.Run(kSavepoint);
}

void TcbRowBatch::KeepRow(int& counter, std::optional<std::pair<QString, QString>> rename)
{
    FStatements.Run(kRelease);
    CountRow(counter, std::move(rename));
}

void TcbRowBatch::CountRow(int& counter, std::optional<std::pair<QString, QString>> rename)
{
    ++counter;
    // Outside a transaction the row has nothing left to be committed.
    if (!FTransaction)
        return;
    if (rename)
        FRenames.push_back(*rename);
    FCounted.push_back(&counter);
}

void TcbRowBatch::BeginChunk()
{
    BeginTransaction();
    FStatements.Run(kChunkSavepoint);
    FChunkCounted = FCounted.size();
    FChunkRenames = FRenames.size();
}

void TcbRowBatch::EndChunk()
{
    FStatements.Run(kChunkRelease);
}

void TcbRowBatch::DropChunk()
{
    try {
        FStatements.Run(kChunkRollback);
        FStatements.Run(kChunkRelease);
    } catch (const ETollanbyError&) {
        // The engine may have ended the transaction itself: the commit tells.
    }
    for (std::size_t index = FChunkCounted; index < FCounted.size(); ++index)
        --*FCounted[index];
    FCounted.resize(std::min(FChunkCounted, FCounted.size()));
    Undo(FRenames, std::min(FChunkRenames, FRenames.size()));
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

std::optional<TcbRowBatch::TLostRows> TcbRowBatch::TryCommit()
{
    if (!FTransaction)
        return std::nullopt;
    try {
        FTransaction->Commit();
    } catch (const ETollanbyError& error) {
        FTransaction.reset();
        const std::size_t rows = FCounted.size();
        TakeBack();
        // With no row kept nothing is lost; the engine may already have ended the transaction itself.
        return rows == 0 ? std::nullopt : std::optional(TLostRows{rows, error.Message()});
    }
    FTransaction.reset();
    FCounted.clear();
    FRenames.clear();
    FChunkCounted = 0;
    FChunkRenames = 0;
    return std::nullopt;
}

void TcbRowBatch::Commit()
{
    if (const std::optional<TLostRows> lost = TryCommit())
        throw ETollanbyError(
            QStringLiteral("The last %1 imported rows could not be stored (%2).").arg(lost->Rows).arg(lost->Reason));
}

void TcbRowBatch::CommitAndThrow(const ETollanbyError& error)
{
    // The error says why: after one, the engine has as a rule ended the transaction itself, and the commit's own
    // reason ("no transaction is active") would only puzzle.
    if (const std::optional<TLostRows> lost = TryCommit())
        throw ETollanbyError(error.Message() +
                             QStringLiteral("\r\rThe last %1 imported rows were taken back with it and are not stored. "
                                            "Import the file again once that is put right: the rows stored already are "
                                            "found and updated, not added twice.")
                                 .arg(lost->Rows));
    throw error;
}

void TcbRowBatch::TakeBack()
{
    for (int* counter : FCounted)
        --*counter;
    FCounted.clear();
    Undo(FRenames, 0);
}
