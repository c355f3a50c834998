#pragma once

#include <QString>

#include <optional>

class TcbClock;
class TcbSettings;
class Tdm;

// The date of birth as the repair writes it, day first with a four-digit year ("dd/mm/yyyy"), from any form that names
// a real day; nothing when it leaves the text as it is.
std::optional<QString> RepairedDateOfBirth(const QString& text, const TcbClock& clock);

// The records a repair removes: those without a student number.
int RecordsWithoutId(Tdm& dm);

struct TRepairResult
{
    // Why the compaction failed; empty when it went through.
    QString CompactionFailure;
    // What the integrity check found; "ok" when the file is sound.
    QString Integrity;
    int Removed = 0;
    int DatesRewritten = 0;
};

// Compacts the open database in place (other connections keep writing to the same file), checks its integrity,
// removes the records without a student number and writes every readable date of birth day first. A failed
// compaction is reported in the result and the repair goes on; a repair that fails throws ETollanbyError.
TRepairResult CompactAndRepair(Tdm& dm, const TcbClock& clock);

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

// Removes every person record (photo files and logs stay). Throws ETollanbyError.
void DeleteAllPeople(Tdm& dm);
