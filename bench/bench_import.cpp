// A school's file of 20,000 rows imported into a database of 20,000 people (half the rows update someone, half are
// new people), beside the same work done set-based by sqlite3 in the same run: the file ".import"ed into a temporary
// table of a copy of the same database, then one UPDATE … FROM and one INSERT … SELECT into Details with all its
// indexes. A full run fails when the import takes more than twice as long as that floor.

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "import/cbImport.h"
#include "records/cbNameSortKeys.h"
#include "interfaces/cbProgress.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int kPeople = WorkSize(20000, 200);
constexpr double kAllowedRatio = 2.0;

QString Key(int i)
{
    return QStringLiteral("S%1").arg(100000 + i);
}

// Half the rows name people already stored, half name new ones.
QString WriteSchoolFile(const QString& path)
{
    QByteArray text = "ID,Surname,Given,Birth,Street,Suburb,State,Postcode,Custom\n";
    for (int i = kPeople / 2; i < kPeople + kPeople / 2; ++i)
        text += QStringLiteral("%1,\"Surname%2\",Given %2,2010-02-%3,%2 Long Street,Suburbia,WA,6%4,C%2\n")
                    .arg(Key(i))
                    .arg(i)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 1000, 3, 10, QLatin1Char('0'))
                    .toUtf8();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// The same rows written set-based by sqlite3 into a copy of the database, the columns the import writes.
double SetBasedMilliseconds(const QString& database, const QString& copy, const QString& csv)
{
    QFile::remove(copy);
    QFile::copy(database, copy);
    const QByteArray script =
        QStringLiteral("CREATE TEMP TABLE stage (ID, Surname, Given, Birth, Street, Suburb, State, "
                       "Postcode, Custom);\n"
                       ".import --csv --skip 1 --schema temp '%1' stage\n"
                       "BEGIN;\n"
                       "UPDATE Details SET Field1 = s.ID, Field2 = s.Surname, Field3 = s.Given, Field4 = "
                       "s.Birth, Field5 = s.Street, Field6 = s.Suburb, State = s.State, Field7 = s.Postcode, "
                       "Field9 = s.Custom FROM stage s WHERE Details.Field1 = s.ID;\n"
                       "INSERT INTO Details (Field1, Field2, Field3, Field4, Field5, Field6, State, Field7, "
                       "Field9, Concession, Queued) SELECT ID, Surname, Given, Birth, Street, Suburb, State, "
                       "Postcode, Custom, 0, 0 FROM stage s WHERE NOT EXISTS (SELECT 1 FROM Details d WHERE "
                       "d.Field1 = s.ID);\n"
                       "COMMIT;\n")
            .arg(csv)
            .toUtf8();
    const TProgramRun run = RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), copy}, script);
    return run.Succeeded ? run.Milliseconds : -1;
}

void ImportSchoolFile(benchmark::State& state)
{
    TBenchDatabase db;
    db.Dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < kPeople; ++i)
        db.Dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, 'Old', 'Name')"),
                         {Key(i)});
    db.Dm.ExecuteSQL(QStringLiteral("COMMIT"));
    // As the program leaves a school's file once its list has been read: with the triggers of the list's name index,
    // which the floor's copy has too.
    TcbNameSortKeys(db.Dm.dbcMain(), db.Dm.BusyTimeoutMs()).Index();
    const QString csv = WriteSchoolFile(db.Folder.filePath(QStringLiteral("school.csv")));
    TImportMapping mapping;
    mapping = {0, 1, 2, 4, 5, 6, 7, 3, 8, -1, -1, -1, -1, -1};
    TcbNoProgress progress;
    std::vector<double> imports;
    std::vector<double> floors;
    for (auto _ : state) {
        state.PauseTiming();
        db.Dm.ExecuteSQL(QStringLiteral("DELETE FROM Details WHERE RecordNo > ?"), {kPeople});
        floors.push_back(
            SetBasedMilliseconds(db.Settings.DatabaseFile(), db.Folder.filePath(QStringLiteral("floor.db")), csv));
        if (floors.back() < 0)
            state.SkipWithError("sqlite3 could not do the set-based import");
        TcbImport import(db.Dm, *db.Config, db.Prompt, db.Settings.DatabaseDir(), db.Clock);
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        import.LoadFile(csv);
        import.bHasHeaders = true;
        import.ImportData(mapping, progress);
        imports.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (import.iInsertCount != kPeople / 2 || import.iUpdateCount != kPeople / 2)
            state.SkipWithError("the counts are wrong");
    }
    PrintSpread("import", imports);
    PrintSpread("set-based floor", floors);
    const double import = Median(imports);
    const double floor = Median(floors);
    state.counters["import_ms"] = import;
    state.counters["set_based_ms"] = floor;
    state.counters["ratio"] = import / floor;
    state.SetItemsProcessed(state.iterations() * kPeople);
    if (!SmokeRun() && import > kAllowedRatio * floor)
        state.SkipWithError("the import takes more than twice as long as the set-based floor");
}
BENCHMARK(ImportSchoolFile)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(5, 1))->UseRealTime();

} // namespace
