// A school's file of 20,000 rows imported into a database of 20,000 people (half the rows update someone, half are
// new people), beside sqlite3's own ".import" of the same file into an empty table, timed in the same run.

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "import/cbImport.h"
#include "interfaces/cbProgress.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

const int kPeople = WorkSize(20000, 200);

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

double SqliteImportMilliseconds(const QString& folder, const QString& csv)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {folder + QStringLiteral("/plain.db")});
    sqlite.write(QStringLiteral(".mode csv\n.import '%1' people\n").arg(csv).toUtf8());
    sqlite.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    sqlite.waitForFinished(-1);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void ImportSchoolFile(benchmark::State& state)
{
    TBenchDatabase db;
    db.Dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < kPeople; ++i)
        db.Dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, 'Old', 'Name')"),
                         {Key(i)});
    db.Dm.ExecuteSQL(QStringLiteral("COMMIT"));
    const QString csv = WriteSchoolFile(db.Folder.filePath(QStringLiteral("school.csv")));
    TImportMapping mapping;
    mapping = {0, 1, 2, 4, 5, 6, 7, 3, 8, -1, -1, -1, -1, -1};
    TcbNoProgress progress;
    double imports = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.Dm.ExecuteSQL(QStringLiteral("DELETE FROM Details WHERE RecordNo > ?"), {kPeople});
        TcbImport import(db.Dm, *db.Config, db.Prompt, db.Settings.DatabaseDir(), db.Clock);
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        import.LoadFile(csv);
        import.bHasHeaders = true;
        import.ImportData(mapping, progress);
        imports += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (import.iInsertCount != kPeople / 2 || import.iUpdateCount != kPeople / 2)
            state.SkipWithError("the counts are wrong");
    }
    const double import = imports / static_cast<double>(state.iterations());
    const double sqlite = SqliteImportMilliseconds(db.Folder.path(), csv);
    state.counters["import_ms"] = import;
    state.counters["sqlite3_import_ms"] = sqlite;
    state.counters["ratio"] = import / sqlite;
    state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(ImportSchoolFile)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(3, 1))->UseRealTime();

} // namespace
