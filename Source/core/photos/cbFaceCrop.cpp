#include "cbFaceCrop.h"

#include "photos/cbCropRect.h"
#include "photos/cbFaceModule.h"
#include "LibError.h"
#include "LibModule.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Where the head lies against the detector's box: the crown about half a side above its top, the chin about an
// eighth of a side below its bottom. Measured on hand-marked faces.
constexpr double kCrownAbove = 0.47;
constexpr double kChinBelow = 0.13;
// Crown to chin as a share of the crop's height, and the space above the crown.
constexpr double kHeadShare = 0.67;
constexpr double kAboveCrown = 0.11;
// A second face at least this large against the largest makes the picture a group photo.
constexpr double kLikeSize = 0.7;

const QString kCascade = QStringLiteral("haarcascade_frontalface_default.xml");

QRectF Inside(QRectF crop, const QSize& picture)
{
    // Larger than the picture: shrunk about its centre until it fits, keeping its ratio.
    const double shrink = std::min({1.0, picture.width() / crop.width(), picture.height() / crop.height()});
    if (shrink < 1.0) {
        const QPointF centre = crop.center();
        crop.setSize(crop.size() * shrink);
        crop.moveCenter(centre);
    }
    crop.moveLeft(std::clamp(crop.left(), 0.0, picture.width() - crop.width()));
    crop.moveTop(std::clamp(crop.top(), 0.0, picture.height() - crop.height()));
    return crop;
}

} // namespace

QString FaceCascadePath()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    folders << QStringLiteral("/usr/share") << QStringLiteral("/usr/local/share");
    for (const QString& folder : folders) {
        for (const char* sub : {"/opencv4/haarcascades/", "/opencv/haarcascades/"}) {
            const QString path = folder + QLatin1String(sub) + kCascade;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

QRectF HeadCrop(const QRectF& face, const QSize& picture)
{
    const double crown = face.top() - kCrownAbove * face.height();
    const double chin = face.bottom() + kChinBelow * face.height();
    const double height = (chin - crown) / kHeadShare;
    const double width = height / TcbCropRect::Ratio;
    const QRectF crop(face.center().x() - width / 2, crown - kAboveCrown * height, width, height);
    return Inside(crop, picture);
}

QRectF CentredCrop(const QSize& picture)
{
    const double height = std::min<double>(picture.height(), picture.width() * TcbCropRect::Ratio);
    const double width = height / TcbCropRect::Ratio;
    return QRectF((picture.width() - width) / 2, (picture.height() - height) / 2, width, height);
}

TFaceCrop FindFaceCrop(const QImage& picture)
{
    const QString cascade = FaceCascadePath();
    if (cascade.isEmpty())
        throw ETollanbyError(QStringLiteral("The face finder's data (%1, in the package opencv-data) is not "
                                            "installed.\rInstall it, or store the photos without face cropping.")
                                 .arg(kCascade));
    const std::vector<QRectF> faces =
        LoadModule<TcbFaceModule>(QStringLiteral("faces"), QStringLiteral("The face finder"))
            .FindFaces(picture, FaceDetectionSide, cascade);
    TFaceCrop result;
    result.Crop = CentredCrop(picture.size());
    if (faces.empty())
        return result;
    if (faces.size() > 1 && faces[1].width() >= kLikeSize * faces[0].width()) {
        result.Outcome = TFaceCrop::TOutcome::SeveralFaces;
        return result;
    }
    result.Outcome = TFaceCrop::TOutcome::Face;
    result.Face = faces.front();
    result.Crop = HeadCrop(result.Face, picture.size());
    return result;
}
