#pragma once

#include "cbTransaction.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ETollanbyError;
class TcbStatements;

// Rows written in shared transactions with a savepoint each: a large import stays fast, a failed row is taken back
// alone, and nobody waits long for the database. A kept row counts at once; when its transaction cannot be
// committed, its count and its photo rename are taken back. Rows may also be written together, a block at a time,
// under one savepoint for the block (a chunk): when its writes fail, the whole chunk is taken back, to be written
// again row by row.
class TcbRowBatch
{
public:
    TcbRowBatch(const QSqlDatabase& database, TcbStatements& statements);
    ~TcbRowBatch();
    TcbRowBatch(const TcbRowBatch&) = delete;
    TcbRowBatch& operator=(const TcbRowBatch&) = delete;

    // Runs the row's writes, which end with KeepRow, in a savepoint of their own. A row that fails is taken back
    // and its error returned; a database that refuses everything ends the work (CommitAndThrow), or, in a chunk,
    // throws its error for the chunk to be taken back first.
    std::optional<QString> WriteRow(const std::function<void()>& write, bool inChunk = false);
    // Keeps the row, adding one to the counter; a photo renamed for it (from, to) is undone if it is not committed.
    void KeepRow(int& counter, std::optional<std::pair<QString, QString>> rename = std::nullopt);
    // Counts a row that needs no savepoint (one of a chunk, whose writes are still to come, or one that writes
    // nothing), as KeepRow does.
    void CountRow(int& counter, std::optional<std::pair<QString, QString>> rename = std::nullopt);
    void BeginChunk();
    void EndChunk();
    // Takes back what the chunk wrote, its rows' counts and their photo renames.
    void DropChunk();
    // True when the open transaction holds enough rows, or has been open long enough, to be committed.
    bool Due() const;
    // Throws ETollanbyError, with the batch's rows, counts and photo renames taken back, when the commit fails.
    void Commit();
    // Ends the work with the error, keeping the rows before it; rows lost with a commit that fails as well are added to
    // the message.
    [[noreturn]] void CommitAndThrow(const ETollanbyError& error);

private:
    struct TLostRows
    {
        std::size_t Rows;
        QString Reason;
    };
    // Commits the open transaction; when that fails, takes the batch back and returns the kept rows lost and why.
    std::optional<TLostRows> TryCommit();
    void BeginTransaction();
    void BeginRow();
    // Takes back what the row wrote; a database that cannot even do that is left to the batch's own rollback.
    void DropRow();
    void TakeBack();

    QSqlDatabase FDatabase;
    TcbStatements& FStatements;
    std::optional<TcbTransaction> FTransaction;
    QElapsedTimer FStarted;
    std::vector<int*> FCounted;
    std::vector<std::pair<QString, QString>> FRenames;
    // Where the open chunk's rows begin among them.
    std::size_t FChunkCounted = 0;
    std::size_t FChunkRenames = 0;
};
