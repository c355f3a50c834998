// The card order run over 1,000 queued people with full-size photos, delivered to a folder.

#include "cbCardOrder.h"
#include "cbConfig.h"
#include "cbInstallSettings.h"
#include "cbProgress.h"
#include "cbSchema.h"
#include "cbSettings.h"
#include "cbStartup.h"
#include "NoPrompt.h"
#include "dmMain.h"
#include "LibClock.h"
#include "LibEncrypt.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPeople = 1000;

void CardOrderRun(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("Tollanby.db"));
    CreateTollanbyDatabase(database, QString(), TPasswordCost::Minimal);
    TNoPrompt prompt;
    TcbSystemClock clock;
    const TcbInstallSettings install;
    const TcbCipher cipher(install.StringPassPhrase, install.FilePassPhrase);
    TcbSettings settings(folder.path(), prompt, nullptr);
    settings.SetDatabaseFile(database);
    Tdm dm(settings, prompt, clock);
    dm.OpenDatabase();
    const auto config = CreateConfig(TEdition::Tessaly, {dm, prompt, settings, install, cipher});
    config->sPrintedIDField = QStringLiteral("Field1");
    config->iTransport = 2;

    QDir().mkpath(config->sPhotoDir);
    QImage photo(247, 330, QImage::Format_RGB32);
    dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < kPeople; ++i) {
        photo.fill(QColor::fromHsv(i % 360, 120, 200));
        const QString id = QString::number(100000 + i);
        photo.save(config->sPhotoDir + id + QStringLiteral(".jpg"), "jpeg", 100);
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, PhotoConsent) VALUES (?, 'Smith', 'Ann', 1)"),
                      {id});
    }
    dm.ExecuteSQL(QStringLiteral("COMMIT"));

    TcbNoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = TRUE"));
        TcbFileTransport transport(prompt, folder.filePath(QStringLiteral("orders")), TcbFileTransport::TExisting::Overwrite);
        TcbCardOrder run(dm, *config, {settings.DatabaseDir(), QDir::tempPath()}, cipher, prompt, clock);
        state.ResumeTiming();
        const auto result = run.ProcessOrders(transport, progress);
        if (result.Ordered != kPeople)
            state.SkipWithError("not every order was delivered");
    }
    state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(CardOrderRun)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
