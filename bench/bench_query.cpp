// How long the person query takes to open as the table grows.

#include "cbPrompt.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "dmMain.h"
#include "Lib/LibClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Benchmarks never ask anything: any prompt means the set-up is broken.
class TNoPrompt final : public TcbPrompt
{
public:
    TAnswer Message(TMessageKind, const QString&, const QString& text, TButtons) override { Fail(text); }
    std::optional<int> Choose(TMessageKind, const QString&, const QString& text, const QStringList&) override { Fail(text); }
    std::optional<QString> InputText(const QString&, const QString& text, const QString&, bool) override { Fail(text); }
    QString OpenFile(const TFileDialogOptions& o) override { Fail(o.Title); }
    QString SaveFile(const TFileDialogOptions& o) override { Fail(o.Title); }
    QString ChooseFolder(const QString& title, const QString&) override { Fail(title); }

private:
    // As this never returns, the overrides above need no return value. qFatal ends the process, so
    // a prompt stops the benchmark instead of leaving it waiting for an answer.
    [[noreturn]] static void Fail(const QString& text)
    {
        qFatal("benchmark prompted: %s", qPrintable(text));
    }
};

// The database is built before the loop and is not timed. The library may call the function
// several times per size while it looks for a suitable number of iterations, and each call builds
// a fresh database.
void OpenPersonQuery(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tollanby.db"));
    CreateTollanbyDatabase(path, QString(), TPasswordCost::Minimal);
    TNoPrompt prompt;
    TcbSystemClock clock;
    TcbSettings settings(folder.path(), prompt, nullptr);
    // The file has to be named before OpenDatabase runs, since dm gets its location from these
    // settings.
    settings.SetDatabaseFile(path);
    Tdm dm(settings, prompt, clock);
    dm.OpenDatabase();
    // One transaction for all rows; otherwise SQLite would commit each insert on its own, and the
    // set-up would take far longer.
    dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < state.range(0); ++i)
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, ?, ?)"),
                      {QString::number(100000 + i), QStringLiteral("Surname %1").arg(i), QStringLiteral("Given")});
    dm.ExecuteSQL(QStringLiteral("COMMIT"));
    for (auto _ : state) {
        // The query is created and destroyed in each pass, so both are part of the time.
        auto query = dm.CreateQuery(QStringLiteral("select * from details order by field1"), true);
        benchmark::DoNotOptimize(query->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OpenPersonQuery)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    // Qt's SQL drivers need an application object, so it is created before any benchmark runs and
    // outlives them.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
