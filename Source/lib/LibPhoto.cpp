#include "LibPhoto.h"

#include "LibError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <pixman.h>
#include <turbojpeg.h>

#include <cmath>
#include <memory>

namespace {

qint64 RoundedRatio(qint64 numerator, qint64 denominator)
{
    // Halves away from zero; all values are positive here.
    return (2 * numerator + denominator) / (2 * denominator);
}

struct TPixmanDeleter
{
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using TPixmanImage = std::unique_ptr<pixman_image_t, TPixmanDeleter>;

TPixmanImage PixmanView(QImage& image)
{
    return TPixmanImage(pixman_image_create_bits(PIXMAN_x8r8g8b8, image.width(), image.height(),
                                                 reinterpret_cast<uint32_t*>(image.bits()),
                                                 static_cast<int>(image.bytesPerLine())));
}

// Makes the folder part of the path; false when the path has no folder or no file name, or the folder cannot be made.
bool MakeFolderOf(const QString& path)
{
    const QFileInfo file(path);
    const bool hasFolder = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
    return hasFolder && !file.fileName().isEmpty() && QDir().mkpath(file.absolutePath());
}

int OrientationOf(QImageIOHandler::Transformations transformation)
{
    switch (transformation) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// The smallest JPEG decoding scale (1/1, 1/2, 1/4, 1/8) whose picture still covers what the box shows of it.
QSize DecodeSize(const QSize& full, const QSize& displayBox, bool turned)
{
    const QSize oriented = turned ? full.transposed() : full;
    QSize shown = FitSize(oriented.width(), oriented.height(), displayBox.width(), displayBox.height());
    if (turned)
        shown.transpose();
    QSize decode = full;
    for (const int scale : {2, 4, 8}) {
        const QSize candidate((full.width() + scale - 1) / scale, (full.height() + scale - 1) / scale);
        if (candidate.width() < shown.width() || candidate.height() < shown.height())
            break;
        decode = candidate;
    }
    return decode;
}

} // namespace

QSize FitSize(int width, int height, int maxWidth, int maxHeight)
{
    const double rw = static_cast<double>(width) / maxWidth;
    const double rh = static_cast<double>(height) / maxHeight;
    if (rw >= rh)
        return {maxWidth, static_cast<int>(RoundedRatio(static_cast<qint64>(maxWidth) * height, width))};
    return {static_cast<int>(RoundedRatio(static_cast<qint64>(maxHeight) * width, height)), maxHeight};
}

QImage ResampleBitmap(const QImage& source, const QSize& size)
{
    QImage input = source.convertToFormat(QImage::Format_RGB32);
    QImage output(size, QImage::Format_RGB32);
    if (input.isNull() || output.isNull())
        return output;
    const TPixmanImage from = PixmanView(input);
    const TPixmanImage to = PixmanView(output);
    const double sx = static_cast<double>(input.width()) / size.width();
    const double sy = static_cast<double>(input.height()) / size.height();
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(from.get(), &transform);
    int count = 0;
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
    pixman_image_set_filter(from.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
    free(parameters);
    pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, size.width(),
                             size.height());
    return output;
}

bool FitBitmap(const QImage& source, QImage& target, int maxWidth, int maxHeight)
{
    if (source.width() <= maxWidth && source.height() <= maxHeight) {
        target = source.copy();
        return false;
    }
    target = ResampleBitmap(source, FitSize(source.width(), source.height(), maxWidth, maxHeight));
    return true;
}

bool SaveBitmapAsJpeg(const QImage& bitmap, const QString& path, int quality)
{
    Q_ASSERT(quality >= 1 && quality <= 100);
    if (!MakeFolderOf(path))
        return false;
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    return writer.write(bitmap.convertToFormat(QImage::Format_RGB32));
}

namespace {

QString DamagedPicture(const QString& path, const QString& reason)
{
    return QStringLiteral("The picture \"%1\" is damaged or incomplete (%2).").arg(QDir::toNativeSeparators(path), reason);
}

// The smallest of libjpeg's scales that keeps the picture at least as large as the minimum.
tjscalingfactor JpegScale(int width, int height, const QSize& minimum)
{
    tjscalingfactor chosen{1, 1};
    if (!minimum.isValid())
        return chosen;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        const bool covers = TJSCALED(width, f) >= minimum.width() && TJSCALED(height, f) >= minimum.height();
        if (f.num <= f.denom && covers && f.num * chosen.denom < chosen.num * f.denom)
            chosen = f;
    }
    return chosen;
}

QImage DecodeJpeg(const QByteArray& bytes, const QString& path, const QSize& minimum)
{
    const std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (!decoder || tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colourspace) != 0)
        throw ETollanbyError(DamagedPicture(path, QString::fromLocal8Bit(tjGetErrorStr2(decoder.get()))));
    const tjscalingfactor scale = JpegScale(width, height, minimum);
    QImage picture(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
    if (picture.isNull())
        throw ETollanbyError(QStringLiteral("The picture \"%1\" is too large to open (%2 x %3 pixels).")
                                 .arg(QDir::toNativeSeparators(path)).arg(width).arg(height));
    const int format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
    // A warning (for example a file cut short) fails the decode too: the picture would be incomplete.
    if (tjDecompress2(decoder.get(), data, size, picture.bits(), picture.width(),
                      static_cast<int>(picture.bytesPerLine()), picture.height(), format, 0) != 0)
        throw ETollanbyError(DamagedPicture(path, QString::fromLocal8Bit(tjGetErrorStr2(decoder.get()))));
    return picture;
}

} // namespace

QImage DecodePicture(const QByteArray& bytes, const QString& path, const QSize& minimum)
{
    if (bytes.startsWith("\xFF\xD8"))
        return DecodeJpeg(bytes, path, minimum);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw ETollanbyError(DamagedPicture(path, reader.errorString()));
    return picture;
}

QByteArray ResizePhotoFile(const QString& sourcePath, int maxWidth, int maxHeight, int quality)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw ETollanbyError(QStringLiteral("The photo \"%1\" could not be read (%2).")
                                 .arg(QDir::toNativeSeparators(sourcePath), source.errorString()));
    const QByteArray bytes = source.readAll();
    QBuffer probeBuffer;
    probeBuffer.setData(bytes);
    const QSize full = QImageReader(&probeBuffer).size();
    if (full.isValid() && full.width() <= maxWidth && full.height() <= maxHeight) {
        // Sent as it is, but read through first (at the smallest scale, which still reads every byte) so that a
        // damaged picture is never passed on.
        DecodePicture(bytes, sourcePath, QSize(1, 1));
        return bytes;
    }
    const QSize target = full.isValid() ? FitSize(full.width(), full.height(), maxWidth, maxHeight) : QSize();
    const QImage picture = DecodePicture(bytes, sourcePath, target);
    QImage fitted;
    if (!FitBitmap(picture, fitted, maxWidth, maxHeight) && full.isValid() && picture.size() == full)
        return bytes;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(fitted))
        throw ETollanbyError(QStringLiteral("The photo \"%1\" could not be shrunk (%2).")
                                 .arg(QDir::toNativeSeparators(sourcePath), writer.errorString()));
    return jpeg;
}

QImage RotateBitmap(const QImage& bitmap, const QColor& background, double angle)
{
    const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);
    const double a = std::fmod(angle, 360.0);
    const double theta = -a * M_PI / 180.0;
    const qint64 S = static_cast<qint32>(std::trunc(std::sin(theta) * 65536.0));
    const qint64 C = static_cast<qint32>(std::trunc(std::cos(theta) * 65536.0));
    const qint64 W = source.width();
    const qint64 H = source.height();
    const qint64 cx = W / 2;
    const qint64 cy = H / 2;
    const qint64 W2 = (std::abs(C) * W + std::abs(S) * H) >> 16;
    const qint64 H2 = (std::abs(S) * W + std::abs(C) * H) >> 16;
    const qint64 dx0 = W2 / 2 - ((W2 % 2 == 0 && (a == 0 || a == -90)) ? 1 : 0);
    const qint64 dy0 = H2 / 2 - ((H2 % 2 == 0 && (a == 0 || a == 90)) ? 1 : 0);
    const QRgb fill = qRgb(background.red(), background.green(), background.blue());

    QImage result(static_cast<int>(W2), static_cast<int>(H2), QImage::Format_RGB32);
    // Rows count from the bottom in the fixed-point mapping.
    for (qint64 r = 0; r < H2; ++r) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(static_cast<int>(H2 - 1 - r)));
        const qint64 y = r - (H2 - 1 - dy0);
        for (qint64 c = 0; c < W2; ++c) {
            const qint64 x = c - (W2 - 1 - dx0);
            const qint64 sx = ((x * C - y * S) >> 16) + cx;
            const qint64 sy = ((x * S + y * C) >> 16) + cy;
            line[c] = sx >= 0 && sx < W && sy >= 0 && sy < H
                ? reinterpret_cast<const QRgb*>(source.constScanLine(static_cast<int>(H - 1 - sy)))[sx]
                : fill;
        }
    }
    return result;
}

TOrientationFix OrientationFix(int orientation)
{
    switch (orientation) {
    case 2: return {true, 0};
    case 3: return {false, 180};
    case 4: return {true, 180};
    case 5: return {true, 90};
    case 6: return {false, -90};
    case 7: return {true, -90};
    case 8: return {false, 90};
    default: return {};
    }
}

QImage LoadPictureForEditor(const QString& path, const QSize& displayBox)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const TOrientationFix fix = OrientationFix(OrientationOf(reader.transformation()));
    const bool turned = fix.Angle == 90 || fix.Angle == -90;
    if (reader.format() == "jpeg" && reader.size().isValid())
        reader.setScaledSize(DecodeSize(reader.size(), displayBox, turned));
    QImage picture = reader.read();
    if (picture.isNull())
        throw ETollanbyError(QStringLiteral("%1 (%2)").arg(reader.errorString(), QDir::toNativeSeparators(path)));
    if (fix.Mirror)
        picture = picture.mirrored(true, false);
    if (fix.Angle != 0)
        picture = RotateBitmap(picture, Qt::black, fix.Angle);
    return picture.convertToFormat(QImage::Format_RGB32);
}

void StorePhoto(const QImage& crop, const QString& path, const QString& photoFormat)
{
    if (path.isEmpty())
        throw ETollanbyError(QStringLiteral("This record's photo key cannot name a photo file.\rPlease remove path "
                                            "separators from it, or choose another photo name field in the "
                                            "configuration screen."));
    if (!MakeFolderOf(path))
        throw ETollanbyError(QStringLiteral("The photo directory does not exist and cannot be created.\rPlease check "
                                            "that the photo path in the configuration screen is correct and you have "
                                            "permission to access that folder."));
    QImage fitted;
    FitBitmap(crop, fitted, PhotoBox.width(), PhotoBox.height());
    const bool jpeg = photoFormat.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
    const bool written = jpeg ? SaveBitmapAsJpeg(fitted, path, 100) : QImageWriter(path, "bmp").write(fitted);
    if (!written)
        throw ETollanbyError(QStringLiteral("The photo could not be written to \"%1\".").arg(QDir::toNativeSeparators(path)));
}
