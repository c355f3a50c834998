#pragma once

#include <QString>

#include <optional>

class TcbClock;
class TcbProgress;
class TcbSettings;
class Tdm;

// The date of birth as the repair writes it, day first with a four-digit year ("dd/mm/yyyy"), from any form that names
// a real day; nothing when it leaves the text as it is.
std::optional<QString> RepairedDateOfBirth(const QString& text, const TcbClock& clock);

// The records a repair removes: those without a student number. Waits for another program's lock as the repair does,
// reporting to the progress.
int RecordsWithoutId(Tdm& dm, TcbProgress& progress);

struct TRepairResult
{
    // Why the compaction failed and what to do about it, as the user is told; empty when it went through.
    QString CompactionFailure;
    // What the integrity check found: "ok" when the file is sound; empty when it could not be made.
    QString Integrity;
    // Why the check could not be made; empty when it was.
    QString IntegrityFailure;
    // Why the repair stopped before the end, as the user is told; empty when it went through.
    QString RepairFailure;
    // The records the repair found to change, those it went through before it ended, and what became of them.
    int ToRepair = 0;
    int Handled = 0;
    int Removed = 0;
    int DatesRewritten = 0;
    // Dates of birth that someone else changed after the repair read them: left as they were written.
    int DatesChangedMeanwhile = 0;

    bool Sound() const
    {
        return CompactionFailure.isEmpty() && Integrity == QLatin1String("ok") && RepairFailure.isEmpty();
    }
};

// Compacts the open database in place (other connections keep working on the same file), checks its integrity,
// removes the records without a student number and writes every readable date of birth day first, in short
// transactions that change a record only while it still holds what was read. Nothing waits inside the database for
// another program: a lock that is not given within the connection's busy time-out ends the step it holds up, and the
// result says so. A failed compaction is reported and the repair goes on; progress and waits go to the progress.
TRepairResult CompactAndRepair(Tdm& dm, const TcbClock& clock, TcbProgress& progress);

// What the user is told after CompactAndRepair.
QString RepairReport(const TRepairResult& result);

// Copies the open database into the folder as a consistent whole (other users may go on writing meanwhile), then
// works on the copy: the settings name it and the connection is reopened on it. The destination is the folder and
// the database's file name; an existing file there is replaced only when replace is true. Returns the new path.
// Throws ETollanbyError, naming the cause, when the destination is the open file itself, exists and may not be
// replaced, or the copy fails; the program then still works on the file it had, which is unchanged.
QString MoveDatabase(Tdm& dm, TcbSettings& settings, const QString& folder, bool replace);

// The path MoveDatabase would copy to.
QString MovedDatabasePath(const TcbSettings& settings, const QString& folder);

// What is at that path now: nothing, another file (replaced only when the user agrees), or the database in use itself.
enum class TMoveTarget { Free, Occupied, Itself };
TMoveTarget MoveTargetOf(const TcbSettings& settings, const QString& folder);

// Removes every person record (photo files and logs stay). Throws ETollanbyError.
void DeleteAllPeople(Tdm& dm);
