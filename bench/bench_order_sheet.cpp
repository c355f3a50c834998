// The review sheet of 500 queued cards with stored photos (every fourth larger than the card's, as an older import may
// have left it), beside its floor measured in the same run: the same
// photos prepared as the order run sends them and decoded at their printed size, without any drawing. The peak memory
// of the sheet is reported too: it draws a page at a time, so it must not grow with the queue.

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "config/cbConfig.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "orders/cbCardOrder.h"
#include "orders/cbOrderSheet.h"
#include "LibPhoto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

const int kPeople = WorkSize(500, 12);

long PeakKilobytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QImage Picture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
    return picture;
}

void QueuePeopleWithPhotos(TBenchDatabase& db)
{
    QDir().mkpath(db.Config->sPhotoDir);
    const QImage stored = Picture(PhotoBox);
    const QImage larger = Picture(PhotoBox * 2);
    db.Dm.ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < kPeople; ++i) {
        const QString id = QString::number(100000 + i);
        (i % 4 == 0 ? larger : stored).save(db.Config->sPhotoDir + id + QStringLiteral(".jpg"), "jpeg", 100);
        db.Dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field4, PhotoConsent, Queued) "
                                        "VALUES (?, ?, 'Ann', '02/05/2012', 1, 1)"),
                         {id, QStringLiteral("Smith %1").arg(i)});
    }
    db.Dm.ExecuteSQL(QStringLiteral("COMMIT"));
}

double FloorMilliseconds(TBenchDatabase& db)
{
    auto rows = db.Dm.CreateQuery(QStringLiteral("SELECT * FROM Details"), true);
    QElapsedTimer clock;
    clock.start();
    qint64 pixels = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QByteArray sent = PhotoToSend(*db.Config, PersonValuesOfRow(*rows));
        pixels += DecodePicture(sent, QString(), QSize(240, 306)).width();
    }
    benchmark::DoNotOptimize(pixels);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void OrderSheet(benchmark::State& state)
{
    TBenchDatabase db;
    db.Config->bBarcodeEnabled = true;
    db.Config->bAddressRequired = false;
    QueuePeopleWithPhotos(db);
    const double floor = FloorMilliseconds(db);
    const long before = PeakKilobytes();
    TcbNoProgress progress;
    const QString path = db.Folder.filePath(QStringLiteral("review.pdf"));
    double sheets = 0;
    for (auto _ : state) {
        TcbOrderSheet sheet(db.Dm, *db.Config, db.Clock);
        QElapsedTimer clock;
        clock.start();
        const TcbOrderSheet::TResult result = sheet.Write(path, progress);
        sheets += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (result.Cards != kPeople)
            state.SkipWithError("not every queued card is on the sheet");
    }
    const double sheet = sheets / static_cast<double>(state.iterations());
    state.counters["sheet_ms"] = sheet;
    state.counters["floor_ms"] = floor;
    state.counters["overhead_ms_per_card"] = (sheet - floor) / kPeople;
    state.counters["pdf_kb"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
    state.counters["peak_growth_mb"] = static_cast<double>(PeakKilobytes() - before) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(OrderSheet)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(2, 1))->UseRealTime();

} // namespace
