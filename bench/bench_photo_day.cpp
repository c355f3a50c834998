// Photo day: 500 photographer's JPEGs of 12 megapixels (every 25th with a real face) matched to 500 people, cropped
// on the face and stored, beside vipsthumbnail's attention crop of the same files to 247 x 330, timed in the same
// run. With TOLLANBY_BENCH_KEEP=DIR the generated photos are left in DIR/photos for trying the window and the
// command by hand.

#include "BenchDatabase.h"
#include "BenchRun.h"
#include "config/cbConfig.h"
#include "database/dmMain.h"
#include "interfaces/cbProgress.h"
#include "orders/cbOrders.h"
#include "import/cbPhotoBatch.h"
#include "LibPhoto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

const int kPhotos = WorkSize(500, 8);
const QSize kCamera = WorkSize(QSize(4000, 3000), QSize(1600, 1200));
// A smoke run still has to place faces: of its 8 photos, numbers 0 and 4 get one.
const int kFaceEvery = WorkSize(25, 4);

QString FaceFile()
{
    // When this file is absent the picture loaded from it is null and no face is drawn; the
    // comparison of found and placed faces in PhotoDay is there to show it.
    return QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
}

// A camera's frame: a smooth backdrop with grain, and for some a face (skimage's astronaut) placed off-centre.
void WritePhoto(const QString& path, int i)
{
    // Seeded by the photo's number, so its content does not depend on which thread writes it or in
    // what order.
    QRandomGenerator random(static_cast<quint32>(i + 1));
    QImage frame(kCamera, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const int shade = 120 + (y * 80 / frame.height());
        for (int x = 0; x < frame.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(16));
            // The channels stay within a byte without a remainder: shade reaches at most 199, so
            // the brightest blue is 199 + 20 + 15 = 234 and the darkest green 120 - 29 = 91.
            line[x] = qRgb(shade + grain, shade + grain - (x * 30 / frame.width()), shade + 20 + grain);
        }
    }
    if (i % kFaceEvery == 0) {
        // Several threads come here at once; a local static is initialised by one of them while
        // the others wait, and afterwards it is only read.
        static const QImage face = QImage(FaceFile()).convertToFormat(QImage::Format_RGB32);
        const double scale = kCamera.height() / 700.0;
        const QSizeF placed = QSizeF(face.size()) * scale;
        // Between 20% and 80% of the free width lies to the left of the face. The whole placed
        // picture therefore stays inside the frame as long as it is narrower than the frame.
        const double left = (kCamera.width() - placed.width()) * (0.2 + 0.6 * random.generateDouble());
        // The painter ends with this block, before the frame is encoded below.
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(left, kCamera.height() * 0.12), placed), face);
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(frame);
}

struct TPhotoDay
{
    TPhotoDay()
    {
        const QString keep = qEnvironmentVariable("TOLLANBY_BENCH_KEEP");
        // Only the photos move to the kept folder; the database and the output of vipsthumbnail
        // stay in the temporary one.
        Folder = (keep.isEmpty() ? Db.Folder.path() : keep) + QStringLiteral("/photos/");
        QDir().mkpath(Folder);
        std::vector<int> numbers(static_cast<std::size_t>(kPhotos));
        std::iota(numbers.begin(), numbers.end(), 0);
        // Names are padded to six digits while the stored IDs are not: "020000.jpg" belongs to the
        // person whose Field1 is "20000", so matching has to bridge the leading zero.
        for (const int i : numbers)
            Files << Folder + QStringLiteral("%1.jpg").arg(20000 + i, 6, 10, QLatin1Char('0'));
        QtConcurrent::blockingMap(numbers, [this](int i) {
            // Photos left by an earlier run are used as they are, whatever their size or content.
            // After a change to WritePhoto or kCamera a kept folder has to be emptied to get new
            // ones.
            if (!QFileInfo::exists(Files[i]))
                WritePhoto(Files[i], i);
        });
        Db.Dm.ExecuteSQL(QStringLiteral("BEGIN"));
        for (int i = 0; i < kPhotos; ++i)
            Db.Dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, 'Day', 'Photo')"),
                             {QString::number(20000 + i)});
        Db.Dm.ExecuteSQL(QStringLiteral("COMMIT"));
        Db.Config->sPhotoNameField = QStringLiteral("Field1");
        Db.Config->bAutoOrderCards = true;
    }

    TBenchDatabase Db;
    QString Folder;
    QStringList Files;
};

double VipsMilliseconds(const TPhotoDay& day)
{
    const QString out = day.Db.Folder.filePath(QStringLiteral("vips"));
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    QProcess vips;
    // One process handles all files, so its start is paid once. In the output pattern %s stands
    // for the input's base name and Q is the JPEG quality.
    vips.start(QStringLiteral("vipsthumbnail"),
               QStringList{QStringLiteral("-s"), QStringLiteral("247x330"), QStringLiteral("--smartcrop"),
                           QStringLiteral("attention"), QStringLiteral("-o"), out + QStringLiteral("/%s.jpg[Q=100]")} +
                   day.Files);
    // Without -1 the wait would give up after Qt's default of 30 seconds.
    vips.waitForFinished(-1);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return vips.exitCode() == 0 ? elapsed : -1;
}

void PhotoDay(benchmark::State& state)
{
    TPhotoDay day;
    TcbNoProgress progress;
    double ours = 0;
    int faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes the previous pass outside the timing: with stored photos or queued people left
        // over, a later pass would not do the same work as the first.
        QDir(day.Db.Config->sPhotoDir).removeRecursively();
        day.Db.Dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = ?"), {false});
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        TcbPhotoBatch batch(day.Db.Dm, *day.Db.Config, day.Db.Clock);
        TcbPhotoBatch::TOptions options;
        options.Source = day.Folder;
        batch.Scan(options);
        batch.Analyse(progress, {});
        // Taken after Analyse, which sorts out the photos without a face. Whatever is not in that
        // group counts as a face found.
        faces = kPhotos - batch.Count(TPhotoGroup::NoFace);
        // The backdrops have no face: they are stored with the centred crop, as a clerk would choose for them.
        batch.SetAction(TPhotoGroup::NoFace, TPhotoAction::Import);
        const TcbPhotoBatch::TResult result = batch.Store(
            progress, {}, [&day](const QVariant& recordNo) { QueueAfterPhoto(day.Db.Dm, *day.Db.Config, recordNo); });
        ours += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (result.Stored != kPhotos)
            state.SkipWithError("not every photo was stored");
    }
    // Rounded up because photo 0 has a face: 500 photos give (500 + 24) / 25 = 20, and 30 would
    // give 2, for numbers 0 and 25.
    const int expectedFaces = (kPhotos + kFaceEvery - 1) / kFaceEvery;
    if (faces != expectedFaces)
        state.SkipWithError(
            QStringLiteral("%1 faces found, %2 placed").arg(faces).arg(expectedFaces).toUtf8().constData());
    const double run = ours / static_cast<double>(state.iterations());
    const double vips = VipsMilliseconds(day);
    if (vips < 0)
        state.SkipWithError("vipsthumbnail failed");
    state.counters["photo_day_ms"] = run;
    state.counters["vipsthumbnail_ms"] = vips;
    state.counters["ratio"] = run / vips;
    state.counters["faces"] = faces;
    state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(PhotoDay)->Unit(benchmark::kMillisecond)->Iterations(WorkSize(2, 1))->UseRealTime();

} // namespace
