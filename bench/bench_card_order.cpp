// The card order run over 1,000 queued people with camera-like photos, delivered to a folder, beside its floor: the
// same photos and lines read, shrunk and enciphered alone, in the same process. And Bulk Order over 20,000 people.

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "config/cbConfig.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "orders/cbCardOrder.h"
#include "orders/cbOrders.h"
#include "photos/cbPhotoFiles.h"
#include "LibPhoto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kPeople = WorkSize(1000, 20);
const int kBulkPeople = WorkSize(20000, 200);

// Grain like a camera's: random noise over a smooth gradient, which JPEG cannot squeeze much.
QImage CameraLikePicture(const QSize& size, QRandomGenerator& random)
{
    // This format stores each pixel as a QRgb, so the scan lines can be written directly.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(random.bounded(90));
            // One noise value, 0 to 89, shifts all three channels. Halfway across a width of 494
            // red is 127 plus noise; near the right edge 254 + 89 = 343 wraps to 87. Blue stays
            // between 128 and 217.
            line[x] = qRgb((x * 255 / size.width() + noise) % 256, (y * 255 / size.height() + noise) % 256,
                           (128 + noise) % 256);
        }
    }
    return picture;
}

void AddPeopleWithPhotos(TBenchDatabase& db)
{
    QDir().mkpath(db.Config->sPhotoDir);
    // A fixed seed gives the same pictures in every run, so that timings can be compared.
    QRandomGenerator random(42);
    // One transaction for all the rows spares a commit for each insert.
    db.Dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < kPeople; ++i) {
        const QString id = QString::number(100000 + i);
        // Every fourth photo is larger than the card's and has to be shrunk.
        const QSize size = i % 4 == 0 ? QSize(494, 660) : PhotoBox;
        // The folder and the name are joined as they stand, so sPhotoDir has to end with a
        // separator. Of 1,000 people 250 get the larger size, of 20 in a smoke run 5.
        CameraLikePicture(size, random).save(db.Config->sPhotoDir + id + QStringLiteral(".jpg"), "jpeg", 100);
        db.Dm.ExecuteSQL(
            QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, PhotoConsent) VALUES (?, 'Smith', "
                           "'Ann', 1)"),
            {id});
    }
    db.Dm.ExecuteSQL(QStringLiteral("COMMIT"));
}

// The work no run can avoid: every photo read, checked, shrunk where needed and enciphered, every line enciphered.
double FloorMilliseconds(TBenchDatabase& db)
{
    // Created before the clock starts, so that creating the query is not part of the floor.
    auto rows = db.Dm.CreateQuery(QStringLiteral("SELECT * FROM Details"), true);
    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString photo = GetPhotoFileName(*db.Config, PhotoKey(*db.Config, *rows));
        bytes += db.Cipher.EncryptBytes(ResizePhotoFile(photo, PhotoBox.width(), PhotoBox.height(), 100)).size();
        bytes += db.Cipher.EncryptString(OrderLine(PersonValuesOfRow(*rows), *db.Config)).size();
    }
    // Keeps the compiler from dropping work whose result is otherwise unused.
    benchmark::DoNotOptimize(bytes);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Measures the floor once on the same database, then the order run in each pass, and reports the
// difference per person. Only ProcessOrders is timed; queueing people again and setting up the
// transport and the order fall in the pause.
void CardOrderRun(benchmark::State& state)
{
    TBenchDatabase db;
    AddPeopleWithPhotos(db);
    const double floor = FloorMilliseconds(db);
    TcbNoProgress progress;
    double runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass has to start with everyone queued, or the count checked below would not be
        // reached.
        db.Dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = 1"));
        // The passes deliver to the same folder, so later ones must be allowed to replace earlier
        // files.
        TcbFileTransport transport(db.Prompt, db.Folder.filePath(QStringLiteral("orders")),
                                   TcbFileTransport::TExisting::Overwrite);
        TcbCardOrder run(db.Dm, *db.Config, db.Settings.DatabaseDir(), db.Cipher, db.Prompt, db.Clock);
        // A clock of its own, read the same way as the floor's, so that the two figures can be
        // subtracted.
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        const auto result = run.ProcessOrders(transport, progress);
        runs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (result.Ordered != kPeople)
            state.SkipWithError("not every order was delivered");
    }
    const double run = runs / static_cast<double>(state.iterations());
    state.counters["run_ms"] = run;
    state.counters["floor_ms"] = floor;
    // With a run of 5000 ms and a floor of 4000 ms over 1,000 people, this is 1 ms.
    state.counters["overhead_ms_per_record"] = (run - floor) / kPeople;
    state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(CardOrderRun)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(3, 1))->UseRealTime();

void BulkOrder(benchmark::State& state)
{
    TBenchDatabase db;
    // The people added here have no photos, so a photo must not be required for queueing them.
    db.Config->bPhotoRequired = false;
    db.Dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < kBulkPeople; ++i)
        db.Dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, 'Smith', 'Ann')"),
                         {i});
    db.Dm.ExecuteSQL(QStringLiteral("COMMIT"));
    TcbBulkOrder bulk(db.Dm, *db.Config);
    for (auto _ : state) {
        state.PauseTiming();
        // Taken back outside the timing, so that every pass queues everyone afresh and the count
        // can be checked against kBulkPeople.
        db.Dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = 0"));
        state.ResumeTiming();
        const auto counts = bulk.QueueOrders(TcbBulkOrder::TAction::EveryPerson, false, false, [](const auto&) {});
        if (counts.Queued != kBulkPeople)
            state.SkipWithError("not everyone was queued");
    }
    state.SetItemsProcessed(state.iterations() * kBulkPeople);
}
BENCHMARK(BulkOrder)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(3, 1))->UseRealTime();

} // namespace
