/*
 * Builds four-colour JPEGs in memory with libjpeg and checks single pixels of images. InkJpeg
 * converts each row of RGB pixels through Ink, inverts it for the two Adobe kinds and passes it to
 * the compressor, after an optional block from ExifOrientation. An error inside libjpeg comes back
 * through JumpOut, and InkJpeg then returns an empty array.
 */
#include "InkJpeg.h"

#include <QColor>

// jpeglib.h uses FILE without including its header.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace {

// Manager has to stay the first member: libjpeg passes back only a pointer to it, which JumpOut
// casts to the whole struct.
struct TJumpingErrors
{
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// libjpeg's error_exit must not return, and its default ends the process.
void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TJumpingErrors*>(info->err)->Jump, 1);
}

// An EXIF block: "Exif", a big-endian TIFF header, and one directory holding the Orientation tag (0x0112, one SHORT).
QByteArray ExifOrientation(int orientation)
{
    QByteArray block = QByteArray::fromHex("457869660000"
                                           "4d4d002a00000008"
                                           "0001"
                                           "0112000300000001");
    // A SHORT sits at the front of the four-byte value field, so orientation 6 gives 0, 6, 0, 0.
    const char value[] = {0, static_cast<char>(orientation), 0, 0};
    block.append(value, sizeof value);
    // A next-directory offset of zero ends the list of directories.
    return block.append(QByteArray(4, 0));
}

// The ink of one colour, 0 to 255, where 255 is full ink.
void Ink(QRgb colour, JSAMPLE* ink)
{
    const int r = qRed(colour);
    const int g = qGreen(colour);
    const int b = qBlue(colour);
    // For RGB (200, 100, 50), k is 55 and paper 200, so the inks are 0, 128, 191 and 55. Pure
    // black has paper 0, which would divide by zero, and gets k alone.
    const int k = 255 - std::max({r, g, b});
    const int paper = 255 - k;
    ink[0] = static_cast<JSAMPLE>(paper == 0 ? 0 : (255 * (paper - r) + paper / 2) / paper);
    ink[1] = static_cast<JSAMPLE>(paper == 0 ? 0 : (255 * (paper - g) + paper / 2) / paper);
    ink[2] = static_cast<JSAMPLE>(paper == 0 ? 0 : (255 * (paper - b) + paper / 2) / paper);
    ink[3] = static_cast<JSAMPLE>(k);
}

} // namespace

QByteArray InkJpeg(const QImage& picture, TInkJpeg kind, int orientation)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info{};
    TJumpingErrors errors{};
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = JumpOut;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(rgb.width()) * 4);
    if (setjmp(errors.Jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    // This call also sets the Adobe marker flag, so the flag can only be overridden after it.
    jpeg_set_colorspace(&info, kind == TInkJpeg::AdobeYcck ? JCS_YCCK : JCS_CMYK);
    // libjpeg writes Adobe's marker for four-colour pictures unless told not to.
    info.write_Adobe_marker = kind != TInkJpeg::PlainCmyk;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Extra markers must go between jpeg_start_compress and the first scan line.
    if (orientation > 0) {
        const QByteArray exif = ExifOrientation(orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          static_cast<unsigned int>(exif.size()));
    }
    while (info.next_scanline < info.image_height) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        for (int x = 0; x < rgb.width(); ++x) {
            JSAMPLE* ink = &row[static_cast<std::size_t>(x) * 4];
            Ink(line[x], ink);
            // Inverted, a black ink of 55 is stored as 200.
            if (kind != TInkJpeg::PlainCmyk)
                for (int channel = 0; channel < 4; ++channel)
                    ink[channel] = static_cast<JSAMPLE>(255 - ink[channel]);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Finishing has set the final buffer and size; the bytes are copied before the buffer is
    // freed.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

::testing::AssertionResult ColourAt(const QImage& image, double fx, double fy, QRgb expected, int tolerance)
{
    // Fractions must stay below 1: at width 64, 0.5 reads column 32, but 1.0 would read column 64,
    // outside the image.
    const QRgb found = image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
    const int off = std::max({std::abs(qRed(found) - qRed(expected)), std::abs(qGreen(found) - qGreen(expected)),
                              std::abs(qBlue(found) - qBlue(expected))});
    if (off <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the colour at (" << fx << ", " << fy << ") is "
                                         << QColor(found).name().toStdString() << ", not "
                                         << QColor(expected).name().toStdString();
}
