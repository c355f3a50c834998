// The face module: OpenCV's frontal-face cascade behind the core's face interface.

#include "photos/cbFaceModule.h"

#include "LibError.h"
#include "LibModule.h"

#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// A detection weaker than this share of the strongest one is not taken for a face.
constexpr double kWeakShare = 0.5;

cv::CascadeClassifier& Detector(const QString& cascade)
{
    // OpenCV's classifiers are not to be shared between threads.
    thread_local std::unique_ptr<cv::CascadeClassifier> detector;
    if (!detector) {
        auto loaded = std::make_unique<cv::CascadeClassifier>();
        if (!loaded->load(QFile::encodeName(cascade).toStdString()))
            throw ETollanbyError(QStringLiteral("The face finder's data \"%1\" could not be read.").arg(cascade));
        detector = std::move(loaded);
    }
    return *detector;
}

class TFaceModule final : public TcbFaceModule
{
public:
    std::vector<QRectF> FindFaces(const QImage& picture, int detectionSide, const QString& cascade) const override
    {
        const double scale =
            std::min(1.0, static_cast<double>(detectionSide) / std::max(picture.width(), picture.height()));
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
        Detector(cascade).detectMultiScale(small, found, levels, weights, 1.1, 4, 0, cv::Size(minimum, minimum),
                                           cv::Size(), true);
        // A weak detection beside a strong one is texture (grass, hair, a patterned shirt), not a second face.
        const double strongest = weights.empty() ? 0.0 : *std::max_element(weights.begin(), weights.end());
        std::vector<cv::Rect> candidates;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i >= weights.size() || weights[i] >= kWeakShare * strongest)
                candidates.push_back(found[i]);
        }
        // At large scales the cascade also fires on a whole head and shoulders around the real face: a box that
        // holds another face's centre is not a face of its own.
        const auto holdsAnother = [&candidates](const cv::Rect& box) {
            return std::any_of(candidates.begin(), candidates.end(), [&box](const cv::Rect& other) {
                const cv::Point centre(other.x + other.width / 2, other.y + other.height / 2);
                return other != box && other.width < box.width && box.contains(centre);
            });
        };
        std::vector<cv::Rect> faces;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(faces),
                     [&](const cv::Rect& f) { return !holdsAnother(f); });
        std::sort(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
        std::vector<QRectF> boxes;
        for (const cv::Rect& f : faces)
            boxes.emplace_back(f.x / scale, f.y / scale, f.width / scale, f.height / scale);
        return boxes;
    }
};

const TFaceModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
