// The record list re-queries at every keystroke in the search box: how long one whole keystroke takes on a district's
// size (100,000 people): the list read anew, the status bar counts, the ID and names of the rows the list shows and the
// current record. With TOLLANBY_BENCH_SERVER naming the socket folder of a PostgreSQL server (scripts/bench-server.sh
// starts one), the school lives in a new database there instead of a file.

#include "BenchRun.h"
#include "NoPrompt.h"
#include "config/cbConfig.h"
#include "database/cbEngine.h"
#include "maintenance/cbNewDatabase.h"
#include "records/cbPersonRecords.h"
#include "records/cbPersonSearch.h"
#include "session/cbSession.h"
#include "LibClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

const int kPeople = WorkSize(100000, 500);
constexpr int kVisibleRows = 40;

// One database of generated people, shared by all benchmarks of the run.
class TSchool
{
public:
    TSchool() : FSession(FPrompt, FClock, {.DataFolder = FFolder.path(), .PasswordCost = TPasswordCost::Minimal})
    {
        const QString path = DatabaseLocation();
        CreateTollanbyDatabase(path, QString(), TPasswordCost::Minimal);
        FSession.Settings().SetDatabaseFile(path);
        Tdm& dm = FSession.Dm();
        dm.OpenDatabase();
        static const char* surnames[] = {"Smith",  "Jones",  "Williams", "Brown",
                                         "Wilson", "Taylor", "Nguyen",   "O'Brien"};
        dm.ExecuteSQL(QStringLiteral("BEGIN"));
        for (int i = 0; i < kPeople; ++i)
            dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, State, Field7, Queued) "
                                         "VALUES (?, ?, ?, 'WA', '6000', ?)"),
                          {QString::number(100000 + i),
                           QStringLiteral("%1%2").arg(QLatin1String(surnames[i % 8])).arg(i / 8),
                           QStringLiteral("Given %1").arg(i), i % 50 == 0});
        dm.ExecuteSQL(QStringLiteral("COMMIT"));
        // A school's list is read long after its people were stored: by then the server's own vacuum has run.
        if (EngineOf(dm.dbcMain()) == TEngine::PostgreSQL)
            dm.ExecuteSQL(QStringLiteral("VACUUM ANALYZE"));
        FConfig = FSession.CreateConfig(TEdition::Tessaly);
        FRecords = std::make_unique<TcbPersonRecords>(dm, *FConfig, FClock);
    }

private:
    QString DatabaseLocation() const
    {
        const QString server = qEnvironmentVariable("TOLLANBY_BENCH_SERVER");
        if (server.isEmpty())
            return FFolder.filePath(QStringLiteral("Tollanby.db"));
        const QString name = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
        const QString failure = OnOwnConnection(QStringLiteral("QPSQL"), [&](QSqlDatabase& db) {
            OpenServerConnection(db, {server, -1, QStringLiteral("postgres"), QStringLiteral("tollanby"), QString()});
            RunStatement(db, QStringLiteral("CREATE DATABASE %1").arg(name));
        });
        if (!failure.isEmpty())
            qFatal("The benchmark database could not be made on the server: %s", qPrintable(failure));
        return QStringLiteral("postgresql://tollanby@/%1?host=%2").arg(name, server);
    }

public:
    TcbPersonRecords& Records() { return *FRecords; }
    Tdm& Dm() { return FSession.Dm(); }

private:
    QTemporaryDir FFolder;
    TNoPrompt FPrompt;
    const TcbSystemClock FClock;
    TcbSession FSession;
    std::unique_ptr<TcbConfig> FConfig;
    std::unique_ptr<TcbPersonRecords> FRecords;
};

TSchool& School()
{
    static TSchool school;
    return school;
}

// One keystroke as the window handles it: the list read anew, its counts, and the ID and names of the rows a view shows.
void Keystroke(benchmark::State& state, const TPersonSearch& search)
{
    TcbPersonRecords& records = School().Records();
    for (auto _ : state) {
        records.ApplySearch(search);
        const TRecordCounts counts = records.Counts();
        for (int row = 0; row < std::min(kVisibleRows, records.RowCount()); ++row)
            benchmark::DoNotOptimize(records.ListValuesAt(row));
        benchmark::DoNotOptimize(records.Current());
        if (counts.Total != kPeople)
            state.SkipWithError("the count of people is wrong");
    }
    state.counters["rows"] = records.RowCount();
}

TPersonSearch Search(TFindMatch match, const char* text)
{
    TPersonSearch search;
    search.Match = match;
    search.FindValue = QString::fromUtf8(text);
    return search;
}

BENCHMARK_CAPTURE(Keystroke, StartsWith, Search(TFindMatch::StartsWith, "Smi"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, Contains, Search(TFindMatch::Contains, "ill"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, NonAscii, Search(TFindMatch::StartsWith, "Zoë"))->Unit(benchmark::kMillisecond);
// Clearing the search box: the whole list, by surname.
BENCHMARK_CAPTURE(Keystroke, WholeList, TPersonSearch())->Unit(benchmark::kMillisecond);

// The first keystroke after someone changed a name: what the list keeps of the names is read anew.
void KeystrokeAfterAChange(benchmark::State& state)
{
    TcbPersonRecords& records = School().Records();
    int change = 0;
    for (auto _ : state) {
        School().Dm().ExecuteSQL(QStringLiteral("UPDATE Details SET Field3 = ? WHERE RecordNo = 1"),
                                 {QStringLiteral("Changed %1").arg(++change)});
        records.ApplySearch(TPersonSearch());
        benchmark::DoNotOptimize(records.Counts());
        for (int row = 0; row < std::min(kVisibleRows, records.RowCount()); ++row)
            benchmark::DoNotOptimize(records.ListValuesAt(row));
    }
}
BENCHMARK(KeystrokeAfterAChange)->Unit(benchmark::kMillisecond);

void RecordCounts(benchmark::State& state)
{
    TcbPersonRecords& records = School().Records();
    for (auto _ : state)
        benchmark::DoNotOptimize(records.Counts());
}
BENCHMARK(RecordCounts)->Unit(benchmark::kMillisecond);

} // namespace
