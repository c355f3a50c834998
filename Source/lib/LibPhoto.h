#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// The imaging routines of the photo functions and the card order: fitting into a box, Lanczos-3 resampling,
// JPEG writing, whole-file resizing, rotation by any angle, and reading a picture for the crop editor with its
// EXIF orientation corrected.

// The largest photo stored: 247 x 330 pixels.
inline constexpr QSize PhotoBox(247, 330);

// The size that touches the box on one side with the aspect ratio kept (it may be larger than the input).
QSize FitSize(int width, int height, int maxWidth, int maxHeight);

// The whole source resampled to the size with a Lanczos-3 kernel.
QImage ResampleBitmap(const QImage& source, const QSize& size);

// Shrinks the source to fit the box into the target; false (and an exact copy) when it already fits.
bool FitBitmap(const QImage& source, QImage& target, int maxWidth, int maxHeight);

// Writes a baseline colour JPEG, making the folder when it is missing; false when the path has no folder or name,
// or the folder or file cannot be written.
bool SaveBitmapAsJpeg(const QImage& bitmap, const QString& path, int quality);

// Decodes a whole picture from its bytes. A JPEG that ends early or is damaged is refused, not shown with a grey
// gap. A JPEG is decoded at the smallest DCT scale that still covers the minimum size (its full size when none is
// given). Throws ETollanbyError naming the file (the path is only for the message).
QImage DecodePicture(const QByteArray& bytes, const QString& path, const QSize& minimum = QSize());

// The source picture shrunk to the box as JPEG bytes, or its own bytes unchanged when it already fits; the picture
// is decoded completely either way, so a damaged file is never passed on. Throws ETollanbyError for the user.
QByteArray ResizePhotoFile(const QString& sourcePath, int maxWidth, int maxHeight, int quality);

// A new bitmap turned by the angle (degrees, positive is counter-clockwise), the corners filled with the
// background; its size follows the fixed-point rule of the original program, which stored photos depend on.
QImage RotateBitmap(const QImage& bitmap, const QColor& background, double angle);

// How an EXIF Orientation value is undone: mirror left to right first, then turn by the angle.
struct TOrientationFix
{
    bool Mirror = false;
    int Angle = 0;
};
TOrientationFix OrientationFix(int orientation);

// Reads a picture for the crop editor with its EXIF orientation undone. A large JPEG is decoded at the smallest
// scale that still covers the box the editor shows it in, so the editor sees the same picture sooner. Throws
// ETollanbyError with the decoder's text when the file cannot be read.
QImage LoadPictureForEditor(const QString& path, const QSize& displayBox);

// Stores a finished photo: the folder is made when missing, the picture is shrunk to the photo box and written as
// JPEG quality 100 (or as a bitmap file when the photo format is not "jpg"). Throws ETollanbyError for the user.
void StorePhoto(const QImage& crop, const QString& path, const QString& photoFormat);
