// Importing a camera photo: from the file to the crop editor's display, for 24 megapixel pictures as baseline and
// progressive JPEG and as PNG (and a 12 megapixel JPEG in every EXIF orientation); storing a crop cut from such a
// picture; Lanczos resampling alone. libvips and ImageMagick resize the same files in the same run, for comparison.

#include "BenchRun.h"
#include "LibPhoto.h"

#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// The tools get the same box as the text "684x522", so a change here has to be made in their
// arguments too. A picture of 4:3 fills it as 684 x 513, the size ResampleOnly asks for; one of
// 3:2 as 684 x 456.
const QSize kEditorArea(684, 522);

// The values are handed to the benchmarks as plain integer arguments and become part of the file
// name and the key in TPhotos.
enum TFormat { Baseline = 0, Progressive = 1, Png = 2 };

// A camera-like picture: smooth gradients with fine noise, so that the decoder has real detail to work through.
QImage CameraPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives the same picture in each run, so timings of different runs can be
    // compared.
    QRandomGenerator random(42);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(random.bounded(24));
            // The remainder keeps a channel within a byte: a gradient of 254 plus noise of 23 is
            // 277 and wraps to 21.
            line[x] = qRgb((x * 255 / size.width() + noise) % 256, (y * 255 / size.height() + noise) % 256,
                           ((x + y) % 512) / 2);
        }
    }
    return image;
}

// Generates each picture on its first request and keeps its path for later ones. The files live in
// the temporary folder and go with it when the object is destroyed at the end of the program.
class TPhotos
{
public:
    // Any size but 12 gives the 24 megapixel picture. The first call for a key draws and encodes
    // the file, which is slow, so the benchmarks call this before their timed loop.
    QString Path(int megapixels, int format, int orientation = 1)
    {
        const auto key = std::make_tuple(megapixels, format, orientation);
        if (!FPaths.count(key)) {
            const QSize size = megapixels == 12 ? WorkSize(QSize(4000, 3000), QSize(1200, 900))
                                                : WorkSize(QSize(6000, 4000), QSize(1800, 1200));
            const QString path =
                FFolder.filePath(QStringLiteral("camera%1-%2-%3.%4")
                                     .arg(megapixels)
                                     .arg(format)
                                     .arg(orientation)
                                     .arg(format == Png ? QStringLiteral("png") : QStringLiteral("jpg")));
            QImageWriter writer(path, format == Png ? "png" : "jpeg");
            writer.setQuality(92);
            writer.setProgressiveScanWrite(format == Progressive);
            writer.write(CameraPicture(size));
            // Orientation 1 is the upright default and needs no tag. With -n exiftool takes the
            // value as the bare EXIF number instead of a description.
            if (orientation != 1)
                QProcess::execute(QStringLiteral("exiftool"),
                                  {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                   QStringLiteral("-Orientation=%1").arg(orientation), path});
            FPaths[key] = path;
        }
        return FPaths[key];
    }
    QString Output(const QString& name) const { return FFolder.filePath(name); }

private:
    QTemporaryDir FFolder;
    std::map<std::tuple<int, int, int>, QString> FPaths;
};

TPhotos& Photos()
{
    // Built at the first call and shared by the benchmarks, so a picture used by several of them
    // is encoded once per process.
    static TPhotos photos;
    return photos;
}

// The picture the editor shows must fit its area.
void Display(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        // The source is made anew in each pass, so nothing it may keep from an earlier decode
        // shortens the next one.
        const QImage shown = FittedPicture(TPhotoSource::FromFile(path), kEditorArea);
        if (shown.isNull() || shown.width() > kEditorArea.width() || shown.height() > kEditorArea.height())
            state.SkipWithError("the picture does not fit the editor");
    }
}

void FileToEditorDisplay(benchmark::State& state)
{
    Display(state, Photos().Path(24, static_cast<int>(state.range(0))));
}
BENCHMARK(FileToEditorDisplay)
    ->Arg(Baseline)
    ->Arg(Progressive)
    ->Arg(Png)
    ->ArgName("format")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Orientations 5 to 8 turn the picture on its side: 4000 x 3000 is then shown as 3000 x 4000, and
// the height of 522 becomes the limit instead of the width of 684.
void OrientedFileToEditorDisplay(benchmark::State& state)
{
    Display(state, Photos().Path(12, Baseline, static_cast<int>(state.range(0))));
}
BENCHMARK(OrientedFileToEditorDisplay)->DenseRange(1, 8)->ArgName("orientation")->Unit(benchmark::kMillisecond);

// Save in the editor: the default crop of a 24 MP picture, cut from a decode that holds the photo's size, and stored.
void StoreCropOfCameraPicture(benchmark::State& state)
{
    const TPhotoSource source = TPhotoSource::FromFile(Photos().Path(24, Baseline));
    const QString target = Photos().Output(QStringLiteral("stored.jpg"));
    for (auto _ : state) {
        const QImage picture = source.Picture(QSize(1440, 960));
        // The cut is 3:4 and centred across: from 540 to 900 in a width of 1440. At this scale of
        // 0.24 it stands for 1500 x 2000 pixels of the full 6000 x 4000 picture.
        StorePhoto(picture.copy(QRect(540, 60, 360, 480)), target, QStringLiteral("jpg"));
    }
    // Read back once, after the loop, so that the check adds nothing to the time.
    if (QImage(target).isNull())
        state.SkipWithError("the stored photo cannot be read");
}
BENCHMARK(StoreCropOfCameraPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void ResampleOnly(benchmark::State& state)
{
    const QImage picture = CameraPicture(WorkSize(QSize(4000, 3000), QSize(1200, 900)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ResampleBitmap(picture, QSize(684, 513)).constBits());
}
BENCHMARK(ResampleOnly)->Unit(benchmark::kMillisecond);

void RunTool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state) {
        // Waits for the program to end. A program that crashes or cannot be started gives a
        // negative code, which counts as a failure here as well.
        if (QProcess::execute(program, arguments) != 0)
            state.SkipWithError("the tool failed");
    }
}

void VipsThumbnail(benchmark::State& state)
{
    const QString path = Photos().Path(24, static_cast<int>(state.range(0)));
    RunTool(state, QStringLiteral("vipsthumbnail"),
            {path, QStringLiteral("-s"), QStringLiteral("684x522"), QStringLiteral("-o"),
             Photos().Output(QStringLiteral("vips.png"))});
}
// Real time is needed because the work happens in a child process, whose processor time is not
// part of this one's.
BENCHMARK(VipsThumbnail)
    ->Arg(Baseline)
    ->Arg(Progressive)
    ->Arg(Png)
    ->ArgName("format")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void ImageMagickResize(benchmark::State& state)
{
    // ImageMagick keeps the proportions within the given box, so this too yields 684 x 456 from a
    // 3:2 picture.
    RunTool(state, QStringLiteral("convert"),
            {Photos().Path(24, Baseline), QStringLiteral("-filter"), QStringLiteral("Lanczos"),
             QStringLiteral("-resize"), QStringLiteral("684x522"), Photos().Output(QStringLiteral("magick.bmp"))});
}
BENCHMARK(ImageMagickResize)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
