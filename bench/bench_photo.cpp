// Importing a camera photo: from the file to the crop editor's display bitmap, for 12 and 24 megapixel JPEGs in
// every EXIF orientation, and Lanczos resampling alone; ImageMagick and libvips do the same resize on the same
// files in the same run, for comparison.

#include "LibPhoto.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

const QSize kEditorArea(684, 522);

// A camera-like picture: smooth gradients with fine noise, so that JPEG has real detail to decode.
QImage CameraPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(random.bounded(24));
            line[x] = qRgb((x * 255 / size.width() + noise) % 256, (y * 255 / size.height() + noise) % 256,
                           ((x + y) % 512) / 2);
        }
    }
    return image;
}

class TPhotos
{
public:
    QString Path(int megapixels, int orientation)
    {
        const auto key = std::make_pair(megapixels, orientation);
        if (!FPaths.count(key)) {
            const QSize size = megapixels == 12 ? QSize(4000, 3000) : QSize(6000, 4000);
            const QString path = FFolder.filePath(QStringLiteral("camera%1-%2.jpg").arg(megapixels).arg(orientation));
            CameraPicture(size).save(path, "jpeg", 92);
            QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                           QStringLiteral("-n"),
                                                           QStringLiteral("-Orientation=%1").arg(orientation), path});
            FPaths[key] = path;
        }
        return FPaths[key];
    }
    QString Output(const QString& name) const { return FFolder.filePath(name); }

private:
    QTemporaryDir FFolder;
    std::map<std::pair<int, int>, QString> FPaths;
};

TPhotos& Photos()
{
    static TPhotos photos;
    return photos;
}

void FileToEditorDisplay(benchmark::State& state)
{
    const QString path = Photos().Path(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const QImage picture = LoadPictureForEditor(path, kEditorArea);
        QImage display;
        FitBitmap(picture, display, kEditorArea.width(), kEditorArea.height());
        benchmark::DoNotOptimize(display.constBits());
    }
}
BENCHMARK(FileToEditorDisplay)
    ->ArgsProduct({{12, 24}, {1, 2, 3, 4, 5, 6, 7, 8}})
    ->ArgNames({"MP", "orientation"})
    ->Unit(benchmark::kMillisecond);

void ResampleOnly(benchmark::State& state)
{
    const QImage picture = CameraPicture(QSize(4000, 3000));
    for (auto _ : state)
        benchmark::DoNotOptimize(ResampleBitmap(picture, QSize(684, 513)).constBits());
}
BENCHMARK(ResampleOnly)->Unit(benchmark::kMillisecond);

void RunTool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state) {
        if (QProcess::execute(program, arguments) != 0)
            state.SkipWithError("the tool failed");
    }
}

void ImageMagickResize(benchmark::State& state)
{
    const QString path = Photos().Path(static_cast<int>(state.range(0)), 1);
    RunTool(state, QStringLiteral("convert"),
            {path, QStringLiteral("-filter"), QStringLiteral("Lanczos"), QStringLiteral("-resize"),
             QStringLiteral("684x522"), Photos().Output(QStringLiteral("magick.bmp"))});
}
BENCHMARK(ImageMagickResize)->Arg(12)->Arg(24)->ArgName("MP")->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsThumbnail(benchmark::State& state)
{
    const QString path = Photos().Path(static_cast<int>(state.range(0)), 1);
    RunTool(state, QStringLiteral("vipsthumbnail"),
            {path, QStringLiteral("-s"), QStringLiteral("684x522"), QStringLiteral("-o"),
             Photos().Output(QStringLiteral("vips.png"))});
}
BENCHMARK(VipsThumbnail)->Arg(12)->Arg(24)->ArgName("MP")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
