/*
 * Decodes, shrinks, turns, crops and stores pictures. The first bytes choose the decoder:
 * TurboJPEG for JPEG, libpng for PNG that is not interlaced, Qt for the rest; the first two can
 * leave out detail beyond a minimum size the caller gives. A TPhotoSource made from a file or
 * bytes reads only the header, and decodes anew at each call of Picture, which also applies the
 * stored orientation and later turns. FittedPicture and CutCrop work out how few pixels their
 * result needs before they ask for them, and StorePhoto fits a crop to PhotoBox and writes it.
 * Failures to read, decode or write are thrown as ETollanbyError.
 */
#include "LibPhoto.h"

#include "LibError.h"
#include "LibFileModes.h"
#include "LibFileSync.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <pixman.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Works in doubled integers, so no floating point is involved: 10 / 4 gives (20 + 4) / 8 = 3, and
// 9 / 4 gives 22 / 8 = 2.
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

// Wraps the image's own pixels without copying them, so the image must outlive the view. Calling
// bits() first detaches the image from others sharing its data, so that drawing through the view
// changes this one alone.
TPixmanImage PixmanView(QImage& image)
{
    return TPixmanImage(pixman_image_create_bits(PIXMAN_x8r8g8b8, image.width(), image.height(),
                                                 reinterpret_cast<uint32_t*>(image.bits()),
                                                 static_cast<int>(image.bytesPerLine())));
}

// The picture averaged down by a whole factor in both directions: each pixel the mean of factor x factor pixels.
QImage AverageDown(const QImage& source, int factor)
{
    // Columns and rows that fill no whole block are dropped at the right and the bottom: 1003
    // pixels by a factor of 4 give 250, and the last three are not used.
    const int width = source.width() / factor;
    const int height = source.height() / factor;
    QImage result(width, height, QImage::Format_RGB32);
    // One sum per colour and output column, so the source can be read row by row in memory order.
    // A sum reaches at most 255 * factor * factor, which fits 32 bits up to a factor of 4104.
    std::vector<quint32> sums(static_cast<std::size_t>(width) * 3);
    const quint32 area = static_cast<quint32>(factor * factor);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y * factor + dy));
            for (int x = 0; x < width; ++x) {
                const QRgb* block = line + static_cast<std::ptrdiff_t>(x) * factor;
                for (int dx = 0; dx < factor; ++dx) {
                    sums[x * 3] += qRed(block[dx]);
                    sums[x * 3 + 1] += qGreen(block[dx]);
                    sums[x * 3 + 2] += qBlue(block[dx]);
                }
            }
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(static_cast<int>(sums[x * 3] / area), static_cast<int>(sums[x * 3 + 1] / area),
                          static_cast<int>(sums[x * 3 + 2] / area));
    }
    return result;
}

// Makes the folder part of the path; false when the path has no folder or no file name, or the folder cannot be made.
bool MakeFolderOf(const QString& path)
{
    const QFileInfo file(path);
    // Tested on the text itself, because absolutePath would resolve a bare file name against the
    // working directory and let it pass.
    const bool hasFolder = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
    return hasFolder && !file.fileName().isEmpty() && MakeFolderPath(file.absolutePath());
}

// Turns Qt's transformation back into the Exif orientation number, 1 to 8, that OrientationFix
// takes. Anything not listed counts as 1, upright.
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

} // namespace

// The side that exceeds its limit by the larger ratio gets that limit exactly, and the other
// follows in proportion. For 4000 x 3000 into 800 x 800 the ratios are 5 and 3.75, so the width is
// 800 and the height 800 * 3000 / 4000 = 600. A smaller picture would be enlarged, so callers that
// must not enlarge test for that first. All four values must be above zero.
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
    // Leaves before the divisions by the size below, which would otherwise divide by zero.
    if (size.isEmpty())
        return QImage(size, QImage::Format_RGB32);
    // Keeps the Lanczos pass to less than a halving, where its cost stays small.
    const int factor = std::min(input.width() / size.width(), input.height() / size.height());
    // From 4000 x 3000 to 900 x 675 the factor is 4: averaging gives 1000 x 750 and the filter
    // covers the remaining 1.11. The smaller of the two ratios decides, so averaging never goes
    // below the wanted size.
    if (factor >= 2)
        input = AverageDown(input, factor);
    QImage output(size, QImage::Format_RGB32);
    if (input.isNull() || output.isNull())
        return output;
    const TPixmanImage from = PixmanView(input);
    const TPixmanImage to = PixmanView(output);
    const double sx = static_cast<double>(input.width()) / size.width();
    const double sy = static_cast<double>(input.height()) / size.height();
    pixman_transform_t transform;
    // pixman maps target positions back to the source, so the scale is source over target, and the
    // filter below must be built for the same scale.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(from.get(), &transform);
    int count = 0;
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
    pixman_image_set_filter(from.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
    // pixman keeps its own copy of the parameters, so the array it handed out is released here.
    free(parameters);
    // Repeats the edge pixels where the filter reaches outside the picture; without this,
    // transparent black would be mixed into the border.
    pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, size.width(),
                             size.height());
    return output;
}

// Never enlarges: a picture within both limits is copied as it is and the result is false.
// ResizePhotoFile relies on that result to tell whether anything was shrunk.
bool FitBitmap(const QImage& source, QImage& target, int maxWidth, int maxHeight)
{
    if (source.width() <= maxWidth && source.height() <= maxHeight) {
        target = source.copy();
        return false;
    }
    target = ResampleBitmap(source, FitSize(source.width(), source.height(), maxWidth, maxHeight));
    return true;
}

namespace {

QString DamagedPicture(const QString& path, const QString& reason)
{
    return QStringLiteral("The picture \"%1\" is damaged or incomplete (%2).")
        .arg(QDir::toNativeSeparators(path), reason);
}

// The smallest of libjpeg's scales that keeps the picture at least as large as the minimum.
tjscalingfactor JpegScale(int width, int height, const QSize& minimum)
{
    tjscalingfactor chosen{1, 1};
    // No valid minimum means the caller wants every pixel.
    if (!minimum.isValid())
        return chosen;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        const bool covers = TJSCALED(width, f) >= minimum.width() && TJSCALED(height, f) >= minimum.height();
        // The fractions are compared by cross-multiplying, and scales above 1 are left out. For
        // 4000 x 3000 with a minimum of 900 x 675, 1/4 gives 1000 x 750 and is taken, while 1/8
        // gives 500 x 375 and does not cover it.
        if (f.num <= f.denom && covers && f.num * chosen.denom < chosen.num * f.denom)
            chosen = f;
    }
    return chosen;
}

// Whether the JPEG carries Adobe's APP14 marker (as libjpeg recognises it) among the segments before its first scan.
bool AdobeMarked(const QByteArray& bytes)
{
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes.at(at)); };
    // Starts behind the two bytes of the start-of-image marker.
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && byte(at) == 0xFF) {
        const unsigned char marker = byte(at + 1);
        // Extra 0xFF bytes may pad the space before a marker, so one of them is skipped and the
        // test repeated.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // At the start of a scan or the end of the image the segments with lengths are over, and
        // what follows cannot be walked this way.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (marker == 0xEE && length >= 2 + 12 && bytes.mid(at + 4, 5) == "Adobe")
            return true;
        // The length counts its own two bytes but not the marker's two: a segment of length 16
        // moves the position on by 18.
        at += 2 + length;
    }
    return false;
}

// CMYK as libjpeg gives it, in the picture's own pixels, turned into RGB. Adobe's programs store ink inverted (0 is
// full ink) and mark their files; unmarked ink is as printed (0 is none).
void InkToColours(QImage& picture, bool inverted)
{
    // The stored value that means no ink. With inverted ink, a cyan of 100 and a black of 200
    // leave 100 and 200 of the paper, so red becomes (100 * 200 + 127) / 255 = 78; the 127 rounds
    // to the nearest value.
    const int none = inverted ? 255 : 0;
    for (int y = 0; y < picture.height(); ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const uchar* ink = line + static_cast<std::ptrdiff_t>(x) * 4;
            // What a channel's ink leaves of the paper, 255 where there is none; each colour lies under the black.
            const auto paper = [ink, none](int channel) { return 255 - std::abs(none - ink[channel]); };
            const int black = paper(3);
            const auto colour = [&](int channel) { return (paper(channel) * black + 127) / 255; };
            // The colour lands on the same four bytes the ink came from, which works because all
            // four have been read by then.
            reinterpret_cast<QRgb*>(line)[x] = qRgb(colour(0), colour(1), colour(2));
        }
    }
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
    // The header alone gives the size and colour space, so the scale is chosen and the picture
    // allocated before any pixel is decoded.
    if (!decoder || tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colourspace) != 0)
        throw ETollanbyError(DamagedPicture(path, QString::fromLocal8Bit(tjGetErrorStr2(decoder.get()))));
    const tjscalingfactor scale = JpegScale(width, height, minimum);
    QImage picture(TJSCALED(width, scale), TJSCALED(height, scale), QImage::Format_RGB32);
    if (picture.isNull())
        throw ETollanbyError(QStringLiteral("The picture \"%1\" is too large to open (%2 x %3 pixels).")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(width)
                                 .arg(height));
    // Ink (CMYK, or YCCK which libjpeg turns into CMYK) cannot become RGB in the decoder: it comes out as stored, four
    // bytes a pixel like the picture's own, and is turned into colours in place.
    const bool ink = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    // A QRgb is one 32-bit number in the processor's own order, so blue comes first in memory on a
    // little-endian machine and the unused byte first on a big-endian one.
    const int format = ink ? TJPF_CMYK : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
    // A warning (for example a file cut short) fails the decode too: the picture would be incomplete.
    if (tjDecompress2(decoder.get(), data, size, picture.bits(), picture.width(),
                      static_cast<int>(picture.bytesPerLine()), picture.height(), format, 0) != 0)
        throw ETollanbyError(DamagedPicture(path, QString::fromLocal8Bit(tjGetErrorStr2(decoder.get()))));
    if (ink)
        InkToColours(picture, AdobeMarked(bytes));
    return picture;
}

// Feeds libpng from a file or a buffer, a little at a time.
void ReadPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* input = static_cast<QIODevice*>(png_get_io_ptr(png));
    // png_error does not return: it goes through PngError and jumps back to DecodePngAveraged.
    if (input->read(reinterpret_cast<char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length))
        png_error(png, "the file ends early");
}

// libpng requires that its error handler never returns. The message is stored before the jump,
// because a filled reason is how the callers tell a damaged file from an interlaced one.
void PngError(png_structp png, png_const_charp message)
{
    auto* reason = static_cast<QString*>(png_get_error_ptr(png));
    *reason = QString::fromLocal8Bit(message);
    png_longjmp(png, 1);
}

// Takes the place of libpng's own handler, which would print to the standard error stream; a
// warning does not stop the decoding.
void PngWarning(png_structp, png_const_charp)
{
}

// Reads a PNG's rows, averaging them down on the way. libpng leaves by a long jump on any error, so this holds nothing
// that needs destroying and works only in the caller's pictures.
void ReadPngRows(png_structp png, png_infop info, const QSize& minimum, QImage& picture, QImage& work)
{
    png_read_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    // Interlaced rows arrive spread over several passes, so they cannot be summed in one run from
    // top to bottom. The picture stays null here, with no reason set.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return;
    // Together these bring palette, grey, 16-bit and transparent pictures to three bytes a pixel,
    // red, green and blue, which the summing loop relies on. The update afterwards makes
    // png_get_rowbytes report the converted row.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    int factor = 1;
    // The smaller ratio decides, so both sides stay large enough: 6000 x 4000 with a minimum of
    // 1000 x 900 gives min(6, 4) = 4 and a picture of 1500 x 1000.
    if (minimum.isValid())
        factor = std::max(1, std::min(width / std::max(1, minimum.width()), height / std::max(1, minimum.height())));
    picture = QImage(width / factor, height / factor, QImage::Format_RGB32);
    if (picture.isNull())
        png_error(png, "too large to open");
    // The running sums of one output row, and one input row, in the caller's buffer: nothing here needs freeing.
    work = QImage(picture.width() * factor * 3 + 1, 2, QImage::Format_RGB32);
    // An input row can be up to factor - 1 pixels wider than the blocks use, and libpng writes all
    // of it, so the buffer is checked against the real row length before anything is read into it.
    if (work.isNull() || static_cast<qsizetype>(png_get_rowbytes(png, info)) > work.bytesPerLine())
        png_error(png, "too large to open");
    auto* sums = reinterpret_cast<quint32*>(work.scanLine(0));
    auto* row = work.scanLine(1);
    const quint32 area = static_cast<quint32>(factor * factor);
    std::fill(sums, sums + picture.width() * 3, 0);
    for (int y = 0; y < picture.height() * factor; ++y) {
        png_read_row(png, row, nullptr);
        const png_byte* in = row;
        for (quint32* sum = sums; sum < sums + picture.width() * 3; sum += 3) {
            for (int k = 0; k < factor; ++k, in += 3) {
                sum[0] += in[0];
                sum[1] += in[1];
                sum[2] += in[2];
            }
        }
        // The last row of a block completes one output row: with a factor of 4, input rows 0 to 3
        // are summed and written as row 0 at y = 3. The sums must then start again from zero.
        if ((y + 1) % factor == 0) {
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y / factor));
            for (int x = 0; x < picture.width(); ++x)
                out[x] = qRgb(static_cast<int>(sums[x * 3] / area), static_cast<int>(sums[x * 3 + 1] / area),
                              static_cast<int>(sums[x * 3 + 2] / area));
            std::fill(sums, sums + picture.width() * 3, 0);
        }
    }
    // The rest of the file is read too, so that a cut-off file is noticed.
    for (int y = picture.height() * factor; y < height; ++y)
        png_read_row(png, row, nullptr);
    png_read_end(png, nullptr);
}

// Decodes a PNG, averaged down by the largest whole factor that keeps it at least the minimum size: a camera-sized PNG
// never needs all its pixels in memory at once. Null with the reason when the file is damaged; null without reason
// for an interlaced file, which the caller decodes otherwise.
QImage DecodePngAveraged(QIODevice& input, const QSize& minimum, QString& reason)
{
    // Both pictures live in this function, outside the code that the long jump leaves, so they are
    // still destroyed normally after an error.
    QImage picture;
    QImage work;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reason = QStringLiteral("out of memory");
        return QImage();
    }
    // setjmp returns 0 when it is first called; an error inside libpng comes back here with 1, and
    // the half-filled picture is given up.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, static_cast<void*>(&input), ReadPngBytes);
        ReadPngRows(png, info, minimum, picture, work);
    } else {
        picture = QImage();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return reason.isEmpty() ? picture : QImage();
}

} // namespace

namespace {

// The limit allows eight bytes for each of MaximumPicturePixels. It is counted in megabytes and
// holds for the whole process, so it also affects later image readers elsewhere.
QImage DecodeWithQt(QIODevice& input, const QString& path)
{
    // Qt's own limit would refuse pictures of more than about 33 million pixels.
    QImageReader::setAllocationLimit(static_cast<int>(MaximumPicturePixels * 8 / (1024 * 1024)));
    QImageReader reader(&input);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw ETollanbyError(DamagedPicture(path, reader.errorString()));
    return picture;
}

QImage DecodeFromDevice(QIODevice& input, const QString& path, const QSize& minimum)
{
    // Peeking leaves the position at the start, so the chosen decoder still sees these bytes.
    const QByteArray head = input.peek(8);
    if (head.startsWith("\xFF\xD8"))
        return DecodeJpeg(input.readAll(), path, minimum);
    if (head.startsWith("\x89PNG")) {
        QString reason;
        const QImage picture = DecodePngAveraged(input, minimum, reason);
        if (!reason.isEmpty())
            throw ETollanbyError(DamagedPicture(path, reason));
        if (!picture.isNull())
            return picture;
        // libpng has already consumed the header of the interlaced file, so Qt must start again
        // from the beginning.
        input.seek(0);
    }
    return DecodeWithQt(input, path);
}

} // namespace

// The path is used only to name the picture in error messages; nothing is read from it.
QImage DecodePicture(const QByteArray& bytes, const QString& path, const QSize& minimum)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodeFromDevice(buffer, path, minimum);
}

QImage DecodePictureFile(const QString& path, const QSize& minimum)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETollanbyError(QStringLiteral("The picture \"%1\" could not be read (%2).")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
    return DecodeFromDevice(file, path, minimum);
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
    // When the size cannot be told from the header, the invalid target makes the decoder keep
    // every pixel, and FitBitmap then settles the size.
    const QSize target = full.isValid() ? FitSize(full.width(), full.height(), maxWidth, maxHeight) : QSize();
    const QImage picture = DecodePicture(bytes, sourcePath, target);
    QImage fitted;
    // The original bytes are returned only if the decoded picture has its full stored size. A
    // reduced decode can fit by itself: 1600 x 1200 for a limit of 800 x 600 is decoded at half
    // size, FitBitmap has nothing to do, and yet the file is too large and must be written anew.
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

// Turns the picture counterclockwise for positive angles. Each target pixel looks up the one
// source pixel it comes from, so the result has no holes, and pixels that come from outside the
// source get the background colour.
QImage RotateBitmap(const QImage& bitmap, const QColor& background, double angle)
{
    const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);
    const double a = std::fmod(angle, 360.0);
    const double theta = -a * M_PI / 180.0;
    // Sine and cosine as fixed-point numbers in which 65536 is 1. At 90 degrees S is -65536 and C
    // is 0, so a picture of 400 x 300 gives W2 = 300 and H2 = 400.
    const qint64 S = static_cast<qint32>(std::trunc(std::sin(theta) * 65536.0));
    const qint64 C = static_cast<qint32>(std::trunc(std::cos(theta) * 65536.0));
    const qint64 W = source.width();
    const qint64 H = source.height();
    const qint64 cx = W / 2;
    const qint64 cy = H / 2;
    const qint64 W2 = (std::abs(C) * W + std::abs(S) * H) >> 16;
    const qint64 H2 = (std::abs(S) * W + std::abs(C) * H) >> 16;
    // An even side has no middle pixel, so the centre needs moving by one for some angles. At
    // angle 0 and a width of 4, dx0 is 1, x is c - 2 and sx is c, as it should be; without the
    // correction sx would be c + 1 and the picture would shift by a column.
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
            // The shift rounds down for negative values too, where a division would round towards
            // zero and use the pixels at the zero line twice.
            const qint64 sx = ((x * C - y * S) >> 16) + cx;
            const qint64 sy = ((x * S + y * C) >> 16) + cy;
            line[c] = sx >= 0 && sx < W && sy >= 0 && sy < H
                          ? reinterpret_cast<const QRgb*>(source.constScanLine(static_cast<int>(H - 1 - sy)))[sx]
                          : fill;
        }
    }
    return result;
}

// The mirroring comes first and the turn second, with positive angles counterclockwise as in
// RotateBitmap. Orientation 6 needs a clockwise quarter turn and so gets -90.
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

namespace {

struct TPictureHeader
{
    QSize StoredSize;
    TOrientationFix Fix;
};

// A picture's stored size and orientation; the pixels wait until a view needs them.
TPictureHeader ReadHeader(QImageReader& reader, const QString& path)
{
    TPictureHeader header;
    const QString shown = QDir::toNativeSeparators(path);
    reader.setAutoTransform(false);
    header.StoredSize = reader.size();
    if (!header.StoredSize.isValid())
        throw ETollanbyError(
            QStringLiteral("The picture \"%1\" could not be read (%2).").arg(shown, reader.errorString()));
    // Multiplied in 64 bits, so that a huge width and height from a header cannot overflow before
    // the comparison.
    if (static_cast<qint64>(header.StoredSize.width()) * header.StoredSize.height() > MaximumPicturePixels)
        throw ETollanbyError(
            QStringLiteral("The picture \"%1\" is too large (%2 x %3 pixels).\rPictures of up to about "
                           "100 million pixels can be imported; please use a smaller copy of it.")
                .arg(shown)
                .arg(header.StoredSize.width())
                .arg(header.StoredSize.height()));
    header.Fix = OrientationFix(OrientationOf(reader.transformation()));
    return header;
}

} // namespace

// Only the path is kept, so the file must still be there when Picture is called. A file whose size
// cannot be read or is too large is refused here already.
TPhotoSource TPhotoSource::FromFile(const QString& path)
{
    TPhotoSource source;
    source.FPath = path;
    QImageReader reader(path);
    const TPictureHeader header = ReadHeader(reader, path);
    source.FStoredSize = header.StoredSize;
    source.FFix = header.Fix;
    return source;
}

TPhotoSource TPhotoSource::FromBytes(const QByteArray& bytes, const QString& name)
{
    TPhotoSource source;
    source.FPath = name;
    source.FBytes = bytes;
    QBuffer buffer(&source.FBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const TPictureHeader header = ReadHeader(reader, name);
    source.FStoredSize = header.StoredSize;
    source.FFix = header.Fix;
    return source;
}

// The pixels are at hand, so Picture takes them from memory whatever minimum it is given, and
// there is no stored orientation to correct.
TPhotoSource TPhotoSource::FromImage(const QImage& image)
{
    TPhotoSource source;
    source.FImage = image.convertToFormat(QImage::Format_RGB32);
    source.FStoredSize = image.size();
    return source;
}

int TPhotoSource::Angle() const
{
    // The remainder keeps its sign, so 360 is added to bring the sum into 0 to 359: a fix of -90
    // with no turn gives 270, which is returned as -90. That form matters, because RotateBitmap
    // corrects the centre of even sides for -90 and not for 270.
    const int angle = ((FFix.Angle + FTurn) % 360 + 360) % 360;
    return angle == 270 ? -90 : angle;
}

bool TPhotoSource::Turned() const
{
    return Angle() == 90 || Angle() == -90;
}

QSize TPhotoSource::Size() const
{
    return Turned() ? FStoredSize.transposed() : FStoredSize;
}

void TPhotoSource::Turn(int angle)
{
    FTurn = (FTurn + angle) % 360;
}

QImage TPhotoSource::Picture(const QSize& minimum) const
{
    // The minimum describes the picture as shown, but the decoder works on it as stored: after a
    // quarter turn, 600 x 800 is asked for as 800 x 600.
    const QSize stored = Turned() ? minimum.transposed() : minimum;
    QImage picture = !FImage.isNull()  ? FImage
                     : FBytes.isNull() ? DecodePictureFile(FPath, stored)
                                       : DecodePicture(FBytes, FPath, stored);
    // Mirrored before it is turned, as the values of OrientationFix expect; the other order would
    // leave orientations 5 and 7 upside down.
    if (FFix.Mirror)
        picture = picture.mirrored(true, false);
    if (Angle() != 0)
        picture = RotateBitmap(picture, Qt::black, Angle());
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage FittedPicture(const TPhotoSource& source, const QSize& box)
{
    const QSize size = source.Size();
    // A picture within the box is asked for at its full size. For a larger one the fitted size is
    // only a minimum, so FitBitmap still brings what the decoder returns to the exact size.
    const bool larger = size.width() > box.width() || size.height() > box.height();
    QImage fitted;
    FitBitmap(source.Picture(larger ? FitSize(size.width(), size.height(), box.width(), box.height()) : size), fitted,
              box.width(), box.height());
    return fitted;
}

QImage CutCrop(const TPhotoSource& source, const QRectF& crop, const QColor& background)
{
    const QSize shown = source.Size();
    // The scale at which the crop still covers PhotoBox in both directions, but never above 1. If
    // the box were 300 x 400, a crop of 1200 x 1000 would need max(0.25, 0.4) = 0.4, and a source
    // 6000 wide would be asked for at 2400.
    const double needed = std::min(1.0, std::max(PhotoBox.width() / std::max(1.0, crop.width()),
                                                 PhotoBox.height() / std::max(1.0, crop.height())));
    const QImage picture = source.Picture(QSize(static_cast<int>(std::ceil(shown.width() * needed)),
                                                static_cast<int>(std::ceil(shown.height() * needed))));
    // The decoder may return more than was asked, so the real scale is measured on its result. The
    // crop is given in the coordinates of Size() and is moved to the decoded pixels with it.
    const double k = static_cast<double>(picture.width()) / std::max(1, shown.width());
    const QRect cut(qRound(crop.x() * k), qRound(crop.y() * k), qRound(crop.width() * k), qRound(crop.height() * k));
    QImage result(cut.size(), QImage::Format_RGB32);
    // A crop may reach beyond the picture, and the parts that no pixel covers keep this colour.
    result.fill(background);
    QPainter painter(&result);
    painter.drawImage(-cut.topLeft(), picture);
    return result;
}

void StorePhoto(const QImage& crop, const QString& path, const QString& photoFormat)
{
    if (path.isEmpty())
        throw ETollanbyError(QStringLiteral("This record's photo key cannot name a photo file.\rPlease remove path "
                                            "separators and control characters from it, or choose another photo name "
                                            "field in the configuration screen."));
    if (!MakeFolderOf(path))
        throw ETollanbyError(QStringLiteral("The photo directory does not exist and cannot be created.\rPlease check "
                                            "that the photo path in the configuration screen is correct and you have "
                                            "permission to access that folder."));
    QImage fitted;
    FitBitmap(crop, fitted, PhotoBox.width(), PhotoBox.height());
    // Only "jpg", in upper or lower case, gives a JPEG; every other text gives a BMP.
    const bool jpeg = photoFormat.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0;
    QSaveFile file(path);
    QString cause;
    if (!file.open(QIODevice::WriteOnly)) {
        cause = file.errorString();
    } else {
        QImageWriter writer(&file, jpeg ? "jpeg" : "bmp");
        if (jpeg)
            writer.setQuality(100);
        // Closing ignores a failed flush of the last buffered bytes, so the flush is checked here.
        ApplyNewFileMode(file, path);
        if (!writer.write(fitted.convertToFormat(QImage::Format_RGB32)) || !file.flush()) {
            // The cause is taken before cancelWriting, because WriteFailure reads the system's
            // last error number and further calls could change it.
            cause = WriteFailure(file);
            file.cancelWriting();
        } else if (!file.commit()) {
            cause = WriteFailure(file);
        }
    }
    if (!cause.isEmpty())
        throw ETollanbyError(QStringLiteral("The photo \"%1\" could not be written (%2).\rThe photo stored there "
                                            "before, if any, is unchanged.")
                                 .arg(QDir::toNativeSeparators(path), cause));
}

QStringList PictureFileFilters()
{
    QStringList patterns;
    // The patterns follow the formats Qt can read on this computer, so they vary with its
    // installed image plugins.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return {QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("All files (*)")};
}
