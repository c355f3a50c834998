#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

// The imaging routines of the photo functions and the card order: fitting into a box, Lanczos-3 resampling,
// decoding, whole-file resizing, rotation by any angle, the picture the crop editor works on, and storing a photo.

// The largest photo stored: 247 x 330 pixels.
inline constexpr QSize PhotoBox(247, 330);

// The largest picture that can be opened, in pixels.
inline constexpr qint64 MaximumPicturePixels = 100'000'000;

// The size that touches the box on one side with the aspect ratio kept (it may be larger than the input).
QSize FitSize(int width, int height, int maxWidth, int maxHeight);

// The whole source resampled to the size with a Lanczos-3 kernel. A source many times larger is first averaged
// down by a whole factor, which the Lanczos pass could not tell apart but would take seconds over.
QImage ResampleBitmap(const QImage& source, const QSize& size);

// Shrinks the source to fit the box into the target; false (and an exact copy) when it already fits.
bool FitBitmap(const QImage& source, QImage& target, int maxWidth, int maxHeight);

// Decodes a whole picture from its bytes. A JPEG that ends early or is damaged is refused, not shown with a grey
// gap. A JPEG is decoded at the smallest DCT scale that still covers the minimum size (its full size when none is
// given); one in print's four-colour ink (CMYK or YCCK) comes out in RGB like any other. Throws ETollanbyError naming
// the file (the path is only for the message).
QImage DecodePicture(const QByteArray& bytes, const QString& path, const QSize& minimum = QSize());
// The same, straight from the file: a large PNG is never held in memory as a whole.
QImage DecodePictureFile(const QString& path, const QSize& minimum = QSize());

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

// A picture on its way into the crop editor: a file, or a frame already in memory, with the turns
// to apply (the EXIF orientation, then the user's). Each view is decoded on demand at the smallest scale it needs, so
// the editor shows a camera's picture quickly and a stored crop still comes from enough pixels.
class TPhotoSource
{
public:
    // Reads the file's size and orientation; its pixels are read when a view needs them. Throws ETollanbyError when
    // it cannot be read, is not a picture or has more than MaximumPicturePixels.
    static TPhotoSource FromFile(const QString& path);
    // The same for a picture held in memory (an archive's entry); the name is only for messages.
    static TPhotoSource FromBytes(const QByteArray& bytes, const QString& name);
    static TPhotoSource FromImage(const QImage& image);

    // The size as shown: oriented and turned.
    QSize Size() const;
    // A quarter turn counter-clockwise (90), clockwise (-90), or a half turn (180).
    void Turn(int angle);
    // The picture as shown, at least the minimum size when the source allows (its full size when none is given).
    // Throws ETollanbyError for a damaged file.
    QImage Picture(const QSize& minimum = QSize()) const;

private:
    bool Turned() const;
    int Angle() const;

    QString FPath;
    QByteArray FBytes;
    QImage FImage;
    QSize FStoredSize;
    TOrientationFix FFix;
    int FTurn = 0;
};

// The picture fitted into the box (never enlarged), decoded no larger than that needs: a camera's picture shows in the
// editor at once.
QImage FittedPicture(const TPhotoSource& source, const QSize& box);

// The part of the picture inside the rectangle (in the coordinates of the picture as shown, at its full size), cut
// from a decode that holds at least the photo box's pixels there; the background fills what lies past the picture.
QImage CutCrop(const TPhotoSource& source, const QRectF& crop, const QColor& background);

// Stores a finished photo: the folder is made when missing, the picture is shrunk to the photo box and written as
// JPEG quality 100 (or as a bitmap file when the photo format is not "jpg"), beside the old photo and renamed over
// it, so a failure leaves the old photo as it was. Throws ETollanbyError naming the photo and the cause.
void StorePhoto(const QImage& crop, const QString& path, const QString& photoFormat);

// File dialog filters for every picture format this system reads, then all files.
QStringList PictureFileFilters();
