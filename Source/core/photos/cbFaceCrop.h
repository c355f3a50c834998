#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

// A portrait crop placed on the face: the face is found with OpenCV's frontal-face cascade, and the crop, at the
// card's ratio, is placed by the whole head as passport rules measure it (crown to chin about two thirds of the
// crop's height, a little space above the crown) rather than by the detector's box, which runs from the brows to
// about the chin.
struct TFaceCrop
{
    enum class TOutcome { Face, NoFace, SeveralFaces };
    TOutcome Outcome = TOutcome::NoFace;
    // In the picture's coordinates; the centred crop when no single face was found.
    QRectF Crop;
    // The detector's box of the face used.
    QRectF Face;
};

// Detection runs on a picture no larger than this on its longer side; a decode of about this size is enough.
inline constexpr int FaceDetectionSide = 800;

// The cascade file of opencv-data, or empty when it is not installed.
QString FaceCascadePath();

// Finds the largest face and places the crop on it. Any number of threads may call it: each has a detector of its
// own. Throws ETollanbyError when the cascade is not installed.
TFaceCrop FindFaceCrop(const QImage& picture);

// The crop for a face the detector found, inside the picture where it fits.
QRectF HeadCrop(const QRectF& face, const QSize& picture);

// The largest crop at the card's ratio in the middle of the picture.
QRectF CentredCrop(const QSize& picture);
