#pragma once

#include <QString>

#include <optional>

class Tdm;

// The date of birth as the repair writes it: day/month/year with two, two and four digits, from a date written
// day first (or, when its first part has four digits, year first) with "/", "-", "\" or a blank between the parts.
// Nothing when it leaves the text as it is. Two-digit years up to this year's are this century's, later ones the
// last century's.
std::optional<QString> RepairedDateOfBirth(const QString& text, int currentYear);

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
TRepairResult CompactAndRepair(Tdm& dm, int currentYear);

// What the user is told after CompactAndRepair.
QString RepairReport(const TRepairResult& result);
