#include "cbFaceCrop.h"

#include "photos/cbCropRect.h"
#include "LibError.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Where the head lies against the detector's box: the crown about half a side above its top, the chin about an
// eighth of a side below its bottom. Measured on hand-marked faces.
constexpr double kCrownAbove = 0.47;
constexpr double kChinBelow = 0.13;
// Crown to chin as a share of the crop's height, and the space above the crown.
constexpr double kHeadShare = 0.67;
constexpr double kAboveCrown = 0.11;
// A detection weaker than this share of the strongest one is not taken for a face.
constexpr double kWeakShare = 0.5;
// A second face at least this large against the largest makes the picture a group photo.
constexpr double kLikeSize = 0.7;

const QString kCascade = QStringLiteral("haarcascade_frontalface_default.xml");

cv::CascadeClassifier& Detector()
{
    // OpenCV's classifiers are not to be shared between threads.
    thread_local std::unique_ptr<cv::CascadeClassifier> detector;
    if (!detector) {
        const QString path = FaceCascadePath();
        if (path.isEmpty())
            throw ETollanbyError(QStringLiteral("The face finder's data (%1, in the package opencv-data) is not "
                                                "installed.\rInstall it, or store the photos without face cropping.")
                                     .arg(kCascade));
        auto loaded = std::make_unique<cv::CascadeClassifier>();
        if (!loaded->load(QFile::encodeName(path).toStdString()))
            throw ETollanbyError(QStringLiteral("The face finder's data \"%1\" could not be read.").arg(path));
        detector = std::move(loaded);
    }
    return *detector;
}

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
    TFaceCrop result;
    result.Crop = CentredCrop(picture.size());
    const double scale =
        std::min(1.0, static_cast<double>(FaceDetectionSide) / std::max(picture.width(), picture.height()));
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat full(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       static_cast<std::size_t>(grey.bytesPerLine()));
    cv::Mat small;
    if (scale < 1.0)
        cv::resize(full, small, cv::Size(), scale, scale, cv::INTER_AREA);
    else
        small = full.clone();
    cv::equalizeHist(small, small);
    const int minimum = std::max(24, std::min(small.cols, small.rows) / 10);
    std::vector<cv::Rect> found;
    std::vector<int> levels;
    std::vector<double> weights;
    Detector().detectMultiScale(small, found, levels, weights, 1.1, 4, 0, cv::Size(minimum, minimum), cv::Size(), true);
    // A weak detection beside a strong one is texture (grass, hair, a patterned shirt), not a second face.
    const double strongest = weights.empty() ? 0.0 : *std::max_element(weights.begin(), weights.end());
    std::vector<cv::Rect> candidates;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i >= weights.size() || weights[i] >= kWeakShare * strongest)
            candidates.push_back(found[i]);
    }
    // At large scales the cascade also fires on a whole head and shoulders around the real face: a box that holds
    // another face's centre is not a face of its own.
    const auto holdsAnother = [&candidates](const cv::Rect& box) {
        return std::any_of(candidates.begin(), candidates.end(), [&box](const cv::Rect& other) {
            const cv::Point centre(other.x + other.width / 2, other.y + other.height / 2);
            return other != box && other.width < box.width && box.contains(centre);
        });
    };
    std::vector<cv::Rect> faces;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(faces),
                 [&](const cv::Rect& f) { return !holdsAnother(f); });
    if (faces.empty())
        return result;
    std::sort(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
    if (faces.size() > 1 && faces[1].width >= kLikeSize * faces[0].width) {
        result.Outcome = TFaceCrop::TOutcome::SeveralFaces;
        return result;
    }
    const cv::Rect& f = faces.front();
    result.Outcome = TFaceCrop::TOutcome::Face;
    result.Face = QRectF(f.x / scale, f.y / scale, f.width / scale, f.height / scale);
    result.Crop = HeadCrop(result.Face, picture.size());
    return result;
}
