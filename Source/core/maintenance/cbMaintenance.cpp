/*
 * Compacts, checks and repairs the open database, words the outcome for the user, and moves a
 * SQLite database to another folder. CompactAndRepair runs its three stages in a fixed order and
 * catches each stage's failure in a TRepairResult, so a later stage still runs and RepairReport
 * can tell what happened to each. The repair first reads the whole table into a list of steps,
 * then works through that list in small transactions, each statement checking that the record
 * still holds what was read. MoveDatabase builds the copy under a temporary name, renames it, and
 * only then switches the settings and the connection, going back to the previous file if the
 * switch fails.
 */
#include "cbMaintenance.h"

#include "database/cbEngine.h"
#include "database/cbLockWait.h"
#include "database/cbQuery.h"
#include "database/cbSettings.h"
#include "database/cbTransaction.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "LibDate.h"
#include "LibError.h"
#include "LibFileModes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Shared by the count, the selection and the deletion, so all three agree on what a missing number
// is. It holds an OR at its top level, so it needs brackets wherever it is joined to another
// condition.
const QString kWithoutId = QStringLiteral("(field1 is null) or (trim(field1) = '')");

} // namespace

std::optional<QString> RepairedDateOfBirth(const QString& text, const TcbClock& clock)
{
    // Text that comes back unchanged gives nullopt, so the repair makes no step, and no write, for
    // a date already in its stored form.
    const QString repaired = StoredDateText(text, TDateUse::Birth, clock);
    if (repaired == text)
        return std::nullopt;
    return repaired;
}

int RecordsWithoutId(Tdm& dm, TcbProgress& progress)
{
    TcbLockWait wait(dm.dbcMain(), dm.BusyTimeoutMs(), progress);
    int count = 0;
    // The count is assigned, not added to, so running the lambda again would still give the right
    // number.
    wait.Read(QStringLiteral("Counting the records without a student number"), [&] {
        count = dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM Details WHERE ") + kWithoutId, true)
                    ->Value(QStringLiteral("n"))
                    .toInt();
    });
    return count;
}

namespace {

// Rows a transaction changes at most, and how long it may take: enough that a large table is repaired quickly, little
// enough that the other programs hardly notice.
constexpr int kRowsPerTransaction = 250;
// Both limits are tested before each row, so the row in hand is always finished. With 600 steps
// and quick rows the transactions take 250, 250 and 100.
constexpr int kMillisecondsPerTransaction = 100;

// One record the repair changes: removed, or its date of birth rewritten from what was read.
struct TRepairStep
{
    QVariant RecordNo;
    // The value exactly as the query gave it, for comparison when the rewrite runs; left invalid
    // for a removal, which does not use it.
    QVariant ReadDate;
    // No value marks the step as a removal; a value is the new text for Field4.
    std::optional<QString> Date;
};

// Collects the work in memory, so the reading query is finished before the first transaction
// starts to write. Records that need nothing get no step, which makes the size of the list the
// total shown as progress.
std::vector<TRepairStep> RepairSteps(Tdm& dm, const TcbClock& clock)
{
    QSqlQuery rows = RunStatement(dm.dbcMain(), QStringLiteral("SELECT RecordNo, Field4, CASE WHEN ") + kWithoutId +
                                                    QStringLiteral(" THEN 1 ELSE 0 END AS WithoutId FROM Details"));
    std::vector<TRepairStep> steps;
    while (rows.next()) {
        // A missing number is tested first: such a record is to be removed, so its date of birth
        // is not looked at even if it could be rewritten.
        if (rows.value(2).toInt() != 0) {
            steps.push_back({rows.value(0), QVariant(), std::nullopt});
        } else if (std::optional<QString> date = RepairedDateOfBirth(rows.value(1).toString(), clock)) {
            steps.push_back({rows.value(0), rows.value(1), std::move(date)});
        }
    }
    return steps;
}

// Writes the steps from the first in one short transaction; returns where it ended. The counts are added once it is
// committed.
std::size_t RepairSome(Tdm& dm, TcbStatements& statements, const std::vector<TRepairStep>& steps, std::size_t first,
                       TRepairResult& result)
{
    // The condition is tested again at deletion, so a record given a number since the reading
    // stays. The brackets matter: AND binds tighter than OR, so without them every record with a
    // blank number would go, whatever its RecordNo.
    const QString remove = QStringLiteral("DELETE FROM Details WHERE RecordNo = ? AND (") + kWithoutId +
                           QLatin1Char(')');
    // The placeholders are filled in this order: new date, record number, date as read. The last
    // one belongs to the comparison from SameTextAs, which depends on the engine.
    const QString rewrite = QStringLiteral("UPDATE Details SET Field4 = ? WHERE RecordNo = ? AND ") +
                            SameTextAs(EngineOf(dm.dbcMain()), QStringLiteral("Field4"));
    // Counts are kept apart from the result until the commit, so a transaction that fails part way
    // adds nothing to what the user is told.
    TRepairResult done;
    QElapsedTimer started;
    started.start();
    TcbTransaction transaction(dm.dbcMain());
    std::size_t next = first;
    for (; next < steps.size() && next - first < kRowsPerTransaction &&
           started.elapsed() < kMillisecondsPerTransaction;
         ++next) {
        const TRepairStep& step = steps[next];
        // A removal that no longer matches adds 0 to Removed and is counted nowhere else. A
        // rewrite that matches no row counts as changed meanwhile, which includes a record deleted
        // since the reading.
        if (!step.Date)
            done.Removed += statements.Run(remove, {step.RecordNo}).numRowsAffected();
        else if (statements.Run(rewrite, {*step.Date, step.RecordNo, step.ReadDate}).numRowsAffected() > 0)
            ++done.DatesRewritten;
        else
            ++done.DatesChangedMeanwhile;
    }
    transaction.Commit();
    result.Removed += done.Removed;
    result.DatesRewritten += done.DatesRewritten;
    result.DatesChangedMeanwhile += done.DatesChangedMeanwhile;
    // An absolute position in the list, not an amount to add: after batches of 250 and 250 it is
    // 500.
    result.Handled = static_cast<int>(next);
    return next;
}

// Removes the records without an ID and rewrites the dates of birth, a short transaction at a time.
void Repair(Tdm& dm, const TcbClock& clock, TcbLockWait& wait, TcbProgress& progress, TRepairResult& result)
{
    const QString status = QStringLiteral("Repairing the records");
    std::vector<TRepairStep> steps;
    wait.Read(status, [&] { steps = RepairSteps(dm, clock); });
    // Set before any writing, so a repair that stops early can still be reported as "250 of 600".
    // If the reading itself fails, both numbers stay 0.
    result.ToRepair = static_cast<int>(steps.size());
    progress.Start(status, result.ToRepair);
    TcbStatements statements(dm.dbcMain());
    // The loop has no increment of its own: next moves only when RepairSome returns, which is
    // after its commit. If it throws, next still points at the first step not committed.
    for (std::size_t next = 0; next < steps.size();) {
        wait.Write(status, [&] { next = RepairSome(dm, statements, steps, next, result); });
        progress.SetPosition(static_cast<int>(next));
    }
}

// What SQLite's integrity check says of the file: "ok" when it is sound.
QString FileIntegrity(Tdm& dm)
{
    // SQLite answers with the single row "ok" or with one row for each problem; several problems
    // are joined into one line.
    QSqlQuery check = RunStatement(dm.dbcMain(), QStringLiteral("PRAGMA integrity_check"));
    QStringList findings;
    while (check.next())
        findings << check.value(0).toString();
    return findings.join(QStringLiteral("; "));
}

// The server passes over, with a mere warning, every table the login may not vacuum: only their owner, the
// database's owner or a superuser may.
void CheckMayVacuum(Tdm& dm)
{
    // Counts the program's tables that the login may not vacuum. The names are in lower case
    // because PostgreSQL folds unquoted names that way in its catalogue.
    auto others = dm.CreateQuery(
        QStringLiteral("SELECT count(*) AS tables FROM pg_tables WHERE schemaname = current_schema() AND "
                       "tablename IN ('details', 'tblsettings', 'tbluser', 'tblusertype', 'tblorderjournal') AND NOT "
                       "pg_has_role(tableowner, 'MEMBER') AND NOT pg_has_role((SELECT datdba FROM pg_database WHERE "
                       "datname = current_database()), 'MEMBER')"),
        true);
    // Thrown before VACUUM runs, this text ends up as the CompactionFailure of the result, and the
    // repair of the records still follows.
    if (others->Value(QStringLiteral("tables")).toInt() > 0)
        throw ETollanbyError(QStringLiteral("On the database server only the owner of the tables may compact them; "
                                            "the server also does it by itself from time to time."));
}

// A compaction writes the database again beside itself: a full disk is told with the room it needs.
QString CompactionFailure(Tdm& dm, const EDatabaseError& error)
{
    // Only a full disk under SQLite gets the advice about free space; any other failure keeps the
    // database's own message.
    if (error.Kind() != EDatabaseError::TKind::DiskFull || EngineOf(dm.dbcMain()) != TEngine::SQLite)
        return error.Message();
    // Bytes to megabytes of 1024 x 1024: a file of 5242880 bytes is shown as 5.0 MB.
    const double megabytes = QFileInfo(dm.dbcMain().databaseName()).size() / (1024.0 * 1024.0);
    return QStringLiteral("The disk that holds the database is too full: compacting needs free space of about the "
                          "database's own size (%1 MB) beside it.\rPlease free some space, then compact the database "
                          "again.")
        .arg(megabytes, 0, 'f', 1);
}

} // namespace

TRepairResult CompactAndRepair(Tdm& dm, const TcbClock& clock, TcbProgress& progress)
{
    TRepairResult result;
    const bool server = EngineOf(dm.dbcMain()) == TEngine::PostgreSQL;
    TcbLockWait wait(dm.dbcMain(), dm.BusyTimeoutMs(), progress);
    const QString compacting = QStringLiteral("Compacting the database");
    progress.Start(compacting, 0);
    try {
        // In place: atomic, journalled, and other connections go on with the same file. On a server, its own
        // maintenance: space of old rows for reuse, and fresh statistics for the planner.
        wait.Write(compacting, [&] {
            if (server)
                CheckMayVacuum(dm);
            // Both engines refuse VACUUM inside a transaction, so none is opened around this
            // statement.
            dm.ExecuteSQL(server ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("VACUUM"));
        });
    } catch (const EDatabaseError& error) {
        // A filled CompactionFailure is the only sign that this stage failed; control goes on to
        // the check and the repair.
        result.CompactionFailure = CompactionFailure(dm, error);
    } catch (const ETollanbyError& error) {
        result.CompactionFailure = error.Message();
    }
    // A server checks its pages as it reads them; there is no file of ours to check.
    if (server) {
        // Stands for "nothing to report" here, so that Sound() and RepairReport do not take a
        // server for a damaged file.
        result.Integrity = QStringLiteral("ok");
    } else {
        try {
            wait.Read(QStringLiteral("Checking the database"), [&] { result.Integrity = FileIntegrity(dm); });
        } catch (const ETollanbyError& error) {
            // Integrity stays empty in this case. RepairReport therefore looks at IntegrityFailure
            // first, or it would report problems that were never found.
            result.IntegrityFailure = error.Message();
        }
    }
    try {
        Repair(dm, clock, wait, progress, result);
    } catch (const ETollanbyError& error) {
        // The result was passed by reference, so the counts of the transactions committed before
        // the failure are still in it.
        result.RepairFailure = error.Message();
    }
    // Reached after a caught failure as well, so the progress begun above is also ended then.
    progress.Finish();
    return result;
}

// Builds the report as separate paragraphs in the order compaction, repair, integrity. A cause
// shared by several stages is printed once, and a check that came out "ok" is not mentioned.
QString RepairReport(const TRepairResult& result)
{
    QString repaired = QStringLiteral("%1 record(s) without a student number were removed and %2 date(s) of birth "
                                      "were rewritten.")
                           .arg(result.Removed)
                           .arg(result.DatesRewritten);
    if (result.DatesChangedMeanwhile > 0)
        repaired += QStringLiteral(" %1 date(s) of birth that were changed elsewhere while the repair ran were left "
                                   "as they were written there.")
                        .arg(result.DatesChangedMeanwhile);
    const bool compacted = result.CompactionFailure.isEmpty();
    // True when both stages failed with the same text, for instance when one lock held up both.
    // The shared cause is then printed once, after the joint heading.
    const bool oneCause = !compacted && result.CompactionFailure == result.RepairFailure;
    const int done = result.Handled;
    QStringList report;
    if (result.RepairFailure.isEmpty()) {
        if (compacted)
            report << QStringLiteral("Done! The database has been compacted and repaired.") << repaired;
        else
            report << QStringLiteral("The database could not be compacted.") << result.CompactionFailure
                   << QStringLiteral("The records were repaired: ") + repaired;
    } else {
        // A cause that kept both from the database is said once.
        if (oneCause)
            report << QStringLiteral("The database could not be compacted or repaired.");
        else if (!compacted)
            report << QStringLiteral("The database could not be compacted.") << result.CompactionFailure;
        // Some batches were committed before the stop. With Handled 250 and ToRepair 600 the user
        // reads "after 250 of the 600", then the cause, then what those 250 came to.
        if (done > 0)
            report << (compacted ? QStringLiteral("The database was compacted, but the repair stopped after %1 of the "
                                                  "%2 record(s) it had to change.")
                                 : QStringLiteral("The repair stopped after %1 of the %2 record(s) it had to change."))
                          .arg(done)
                          .arg(result.ToRepair);
        else if (compacted)
            report << QStringLiteral("The database was compacted, but the records could not be repaired.");
        else if (!oneCause)
            report << QStringLiteral("The records could not be repaired either.");
        report << result.RepairFailure;
        if (done > 0)
            report << repaired;
    }
    if (!result.IntegrityFailure.isEmpty()) {
        // The text was already printed above if it equals either earlier failure, so only the
        // short "either" sentence is added.
        const bool known = result.IntegrityFailure == result.CompactionFailure ||
                           result.IntegrityFailure == result.RepairFailure;
        report << (known ? QStringLiteral("The integrity of the database file could not be checked either.")
                         : QStringLiteral("The integrity of the database file could not be checked."));
        if (!known)
            report << result.IntegrityFailure;
    } else if (result.Integrity != QLatin1String("ok")) {
        report << QStringLiteral("The integrity check of the database file found problems: %1").arg(result.Integrity)
               << QStringLiteral("Please restore the database from a backup, or ask for support.");
    }
    return report.join(QLatin1Char('\r'));
}

// Keeps the file name and changes only the folder: "/home/people.db" moved to "/data" gives
// "/data/people.db".
QString MovedDatabasePath(const TcbSettings& settings, const QString& folder)
{
    return QDir(folder).absoluteFilePath(QFileInfo(settings.DatabaseFile()).fileName());
}

TMoveTarget MoveTargetOf(const TcbSettings& settings, const QString& folder)
{
    const QFileInfo target(MovedDatabasePath(settings, folder));
    if (!target.exists())
        return TMoveTarget::Free;
    // Canonical paths resolve symbolic links, so a folder that leads back to the open database by
    // another route is recognised as Itself and not offered for replacement.
    return target.canonicalFilePath() == QFileInfo(settings.DatabaseFile()).canonicalFilePath() ? TMoveTarget::Itself
                                                                                                 : TMoveTarget::Occupied;
}

QString MoveDatabase(Tdm& dm, TcbSettings& settings, const QString& folder, bool replace)
{
    // Tested first, because the steps below treat the setting as a file path, which a server
    // address is not.
    if (IsServerAddress(settings.DatabaseFile()))
        throw ETollanbyError(
            QStringLiteral("The database is on a database server, so it cannot be moved into a folder."));
    const QString destination = MovedDatabasePath(settings, folder);
    const TMoveTarget target = MoveTargetOf(settings, folder);
    if (target == TMoveTarget::Itself)
        throw ETollanbyError(QStringLiteral("The database is in \"%1\" already.\rPlease choose another folder to move "
                                            "it to.")
                                 .arg(QDir::toNativeSeparators(QFileInfo(destination).path())));
    if (target == TMoveTarget::Occupied && !replace)
        throw ETollanbyError(
            QStringLiteral("\"%1\" exists already and was left as it is.").arg(QDir::toNativeSeparators(destination)));
    // A consistent copy of the open database beside the destination, then put in its place whole.
    const QString partial = destination + QStringLiteral(".part");
    // Clears what an interrupted move may have left, since the copy must start from a newly made,
    // empty file.
    QFile::remove(partial);
    try {
        // VACUUM INTO takes an empty file: made here, it has the mode its folder calls for.
        if (!MakeNewFile(partial))
            throw ETollanbyError(QString::fromLocal8Bit(std::strerror(errno)));
        dm.ExecuteSQL(QStringLiteral("VACUUM INTO ?"), {partial});
    } catch (const ETollanbyError& error) {
        // The unfinished copy is removed before the error goes on; the settings and the open
        // connection have not been touched yet.
        QFile::remove(partial);
        throw ETollanbyError(QStringLiteral("The database could not be copied to \"%1\" (%2). Tollanby goes on using "
                                            "\"%3\".")
                                 .arg(QDir::toNativeSeparators(destination), error.Message(),
                                      QDir::toNativeSeparators(settings.DatabaseFile())));
    }
    // Both names are in the same folder, so the rename stays within one file system and moves no
    // data. An existing destination is untouched until this point, whatever went wrong while
    // copying.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(partial);
        throw ETollanbyError(
            QStringLiteral("The copy could not be put in place at \"%1\". Tollanby goes on using \"%2\".")
                .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(settings.DatabaseFile())));
    }
    // From now on everything entered lands in the copy.
    const QString previous = settings.DatabaseFile();
    // OpenDatabase is given no path, so the connection is closed and the settings name the copy
    // before it is called.
    dm.CloseDatabase();
    settings.SetDatabaseFile(destination);
    // If the settings cannot be saved, opening is not even tried. Either failure puts the previous
    // path back and reopens it; the finished copy stays at the destination.
    if (!settings.SaveSettings() || !dm.OpenDatabase()) {
        settings.SetDatabaseFile(previous);
        settings.SaveSettings();
        dm.OpenDatabase();
        throw ETollanbyError(QStringLiteral("The database was copied to \"%1\" but could not be opened there; Tollanby "
                                            "goes on using \"%2\".")
                                 .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(previous)));
    }
    return destination;
}

void DeleteAllPeople(Tdm& dm)
{
    dm.ExecuteSQL(QStringLiteral("DELETE * FROM Details"));
}
