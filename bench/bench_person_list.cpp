// The record list re-queries at every keystroke in the search box: how long one re-query and the status bar
// counts take on a large school (20,000 people).

#include "cbPersonSearch.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "NoPrompt.h"
#include "dmMain.h"
#include "LibClock.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPeople = 20000;

// One database of generated people, shared by all benchmarks of the run.
class TSchool
{
public:
    TSchool() : FSettings(FFolder.path(), FPrompt, nullptr), FDm(FSettings, FPrompt, FClock)
    {
        const QString path = FFolder.filePath(QStringLiteral("Tollanby.db"));
        CreateTollanbyDatabase(path, QString(), TPasswordCost::Minimal);
        FSettings.SetDatabaseFile(path);
        FDm.OpenDatabase();
        static const char* surnames[] = {"Smith", "Jones", "Williams", "Brown", "Wilson", "Taylor", "Nguyen", "O'Brien"};
        FDm.ExecuteSQL(QStringLiteral("BEGIN"));
        for (int i = 0; i < kPeople; ++i)
            FDm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, State, Field7, Queued) "
                                          "VALUES (?, ?, ?, 'WA', '6000', ?)"),
                           {QString::number(100000 + i), QStringLiteral("%1%2").arg(QLatin1String(surnames[i % 8])).arg(i / 8),
                            QStringLiteral("Given %1").arg(i), i % 50 == 0});
        FDm.ExecuteSQL(QStringLiteral("COMMIT"));
    }

    Tdm& Dm() { return FDm; }

private:
    QTemporaryDir FFolder;
    TNoPrompt FPrompt;
    TcbSystemClock FClock;
    TcbSettings FSettings;
    Tdm FDm;
};

TSchool& School()
{
    static TSchool school;
    return school;
}

void Requery(benchmark::State& state, const TPersonSearch& search)
{
    Tdm& dm = School().Dm();
    auto query = dm.CreateQuery(QString(), false);
    for (auto _ : state) {
        const TStatement statement = PersonQuery(search);
        dm.OpenQuery(*query, statement.Sql, statement.Parameters);
        benchmark::DoNotOptimize(query->RecordCount());
    }
    state.counters["rows"] = query->RecordCount();
}

void KeystrokeStartsWith(benchmark::State& state)
{
    TPersonSearch search;
    search.FindValue = QStringLiteral("Smi");
    Requery(state, search);
}
BENCHMARK(KeystrokeStartsWith)->Unit(benchmark::kMillisecond);

void KeystrokeContains(benchmark::State& state)
{
    TPersonSearch search;
    search.Match = TFindMatch::Contains;
    search.FindValue = QStringLiteral("ill");
    Requery(state, search);
}
BENCHMARK(KeystrokeContains)->Unit(benchmark::kMillisecond);

void WholeListBySurname(benchmark::State& state)
{
    Requery(state, TPersonSearch());
}
BENCHMARK(WholeListBySurname)->Unit(benchmark::kMillisecond);

void RecordCounts(benchmark::State& state)
{
    Tdm& dm = School().Dm();
    auto total = dm.CreateQuery(QStringLiteral("SELECT count(*) FROM details"), false);
    auto queued = dm.CreateQuery(QStringLiteral("SELECT count(*) FROM details WHERE queued = TRUE"), false);
    for (auto _ : state) {
        total->Open();
        queued->Open();
        benchmark::DoNotOptimize(total->RecordCount() + queued->RecordCount());
        total->Close();
        queued->Close();
    }
}
BENCHMARK(RecordCounts)->Unit(benchmark::kMillisecond);

} // namespace
