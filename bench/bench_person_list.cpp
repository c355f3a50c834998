// The record list re-queries at every keystroke in the search box: how long one whole keystroke takes on a large school
// (20,000 people): the list read anew, the status bar counts, the IDs the list shows and the current record. With
// TOLLANBY_BENCH_SERVER naming the socket folder of a PostgreSQL server (scripts/bench-server.sh starts one), the
// school lives in a new database there instead of a file.

#include "cbConfig.h"
#include "cbEngine.h"
#include "cbInstallSettings.h"
#include "cbPersonRecords.h"
#include "cbPersonSearch.h"
#include "cbStartup.h"
#include "LibEncrypt.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "NoPrompt.h"
#include "dmMain.h"
#include "LibClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPeople = 20000;
constexpr int kVisibleRows = 40;

// One database of generated people, shared by all benchmarks of the run.
class TSchool
{
public:
    TSchool() : FSettings(FFolder.path(), FPrompt, nullptr), FDm(FSettings, FPrompt, FClock)
    {
        const QString path = DatabaseLocation();
        CreateTollanbyDatabase(path, QString(), TPasswordCost::Minimal);
        FSettings.SetDatabaseFile(path);
        FDm.OpenDatabase();
        static const char* surnames[] = {"Smith",  "Jones",  "Williams", "Brown",
                                         "Wilson", "Taylor", "Nguyen",   "O'Brien"};
        FDm.ExecuteSQL(QStringLiteral("BEGIN"));
        for (int i = 0; i < kPeople; ++i)
            FDm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, State, Field7, Queued) "
                                          "VALUES (?, ?, ?, 'WA', '6000', ?)"),
                           {QString::number(100000 + i),
                            QStringLiteral("%1%2").arg(QLatin1String(surnames[i % 8])).arg(i / 8),
                            QStringLiteral("Given %1").arg(i), i % 50 == 0});
        FDm.ExecuteSQL(QStringLiteral("COMMIT"));
        // A school's list is read long after its people were stored: by then the server's own vacuum has run.
        if (EngineOf(FDm.dbcMain()) == TEngine::PostgreSQL)
            FDm.ExecuteSQL(QStringLiteral("VACUUM ANALYZE"));
        FConfig = CreateConfig(TEdition::Tessaly, {FDm, FPrompt, FSettings, FInstall, FCipher});
        FRecords = std::make_unique<TcbPersonRecords>(FDm, *FConfig);
    }

    Tdm& Dm() { return FDm; }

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

private:
    QTemporaryDir FFolder;
    TNoPrompt FPrompt;
    TcbSystemClock FClock;
    TcbSettings FSettings;
    Tdm FDm;
    const TcbInstallSettings FInstall;
    const TcbCipher FCipher{FInstall.StringPassPhrase, FInstall.FilePassPhrase};
    std::unique_ptr<TcbConfig> FConfig;
    std::unique_ptr<TcbPersonRecords> FRecords;
};

TSchool& School()
{
    static TSchool school;
    return school;
}

// One keystroke as the window handles it: the list read anew, its counts, and the IDs of the rows a view shows.
void Keystroke(benchmark::State& state, const TPersonSearch& search)
{
    TcbPersonRecords& records = School().Records();
    for (auto _ : state) {
        records.ApplySearch(search);
        const TRecordCounts counts = records.Counts();
        for (int row = 0; row < std::min(kVisibleRows, records.RowCount()); ++row)
            benchmark::DoNotOptimize(records.IdAt(row));
        benchmark::DoNotOptimize(records.Current());
        benchmark::DoNotOptimize(counts.Total);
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

void RecordCounts(benchmark::State& state)
{
    TcbPersonRecords& records = School().Records();
    for (auto _ : state)
        benchmark::DoNotOptimize(records.Counts());
}
BENCHMARK(RecordCounts)->Unit(benchmark::kMillisecond);

} // namespace
