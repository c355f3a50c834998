// The face crop judged against points marked by hand on each fixture, not against the program's own detector: the
// fixtures are a face picture Debian ships (skimage's astronaut), scaled, mirrored or turned, and placed off-centre
// in wide frames of another picture.

#include "TestFolder.h"

#include "photos/cbFaceCrop.h"
#include "import/cbPhotoBatch.h"
#include "LibPhoto.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTransform>

#include <gtest/gtest.h>

namespace {

const QString kSkimageData = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/");

// The head in astronaut.png (512 x 512), marked by hand: the crown (top of the hair), the chin, the eyes and the
// hair's widest sides.
struct THead
{
    QPointF Crown{230, 15};
    QPointF Chin{225, 179};
    QPointF LeftEye{202, 101};
    QPointF RightEye{248, 102};
    double Left = 154;
    double Right = 301;
};

struct TFixture
{
    const char* Name;
    QSize Frame;
    double Scale;
    QPoint At;
    bool Mirrored = false;
    // An EXIF orientation the file is written for: its pixels are stored turned, to be turned back.
    int Orientation = 1;
};

const TFixture kFixtures[] = {
    {"left_of_a_wide_frame", {1600, 900}, 1.5, {100, 200}},
    {"right_of_a_wider_frame", {2400, 1100}, 2.0, {1250, 150}},
    {"mirrored_small", {1200, 800}, 1.0, {650, 250}, true},
    {"large_in_a_camera_frame", {4000, 2250}, 3.0, {400, 300}},
    {"low_and_right", {1800, 1300}, 1.2, {1050, 560}},
    {"stored_turned_for_exif", {2000, 1200}, 1.6, {1100, 200}, false, 6},
    // So large that the cascade also fires on the head and shoulders around the face.
    {"filling_a_12_megapixel_frame", {4000, 3000}, 4.3, {1250, 360}},
};

QImage Picture(const QString& name)
{
    const QImage image(kSkimageData + name);
    EXPECT_FALSE(image.isNull()) << "python3-skimage ships " << name.toStdString();
    return image.convertToFormat(QImage::Format_RGB32);
}

// The frame as it is shown, with the head's marks where the placement puts them.
QImage Frame(const TFixture& f, THead& head)
{
    QImage frame(f.Frame, QImage::Format_RGB32);
    QPainter painter(&frame);
    // A background with detail of its own: another of the shipped pictures, tiled.
    const QImage tile = Picture(QStringLiteral("grass.png"));
    for (int y = 0; y < frame.height(); y += tile.height())
        for (int x = 0; x < frame.width(); x += tile.width())
            painter.drawImage(x, y, tile);
    QImage face = Picture(QStringLiteral("astronaut.png"));
    const auto place = [&](QPointF p) {
        if (f.Mirrored)
            p.setX(face.width() - 1 - p.x());
        return QPointF(f.At.x() + p.x() * f.Scale, f.At.y() + p.y() * f.Scale);
    };
    THead marked;
    head.Crown = place(marked.Crown);
    head.Chin = place(marked.Chin);
    head.LeftEye = place(marked.LeftEye);
    head.RightEye = place(marked.RightEye);
    head.Left = std::min(place({marked.Left, 0}).x(), place({marked.Right, 0}).x());
    head.Right = std::max(place({marked.Left, 0}).x(), place({marked.Right, 0}).x());
    if (f.Mirrored)
        face = face.mirrored(true, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(f.At, QSizeF(face.size()) * f.Scale), face);
    return frame;
}

// Writes the frame as a camera would: a JPEG, stored turned when it carries an orientation.
QString WriteFixture(const TTestFolder& folder, const TFixture& f, const QImage& frame)
{
    const QString path = folder.FilePath(QLatin1String(f.Name) + QStringLiteral(".jpg"));
    QImage stored = frame;
    if (f.Orientation == 6)
        stored = frame.transformed(QTransform().rotate(-90));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(stored));
    if (f.Orientation != 1) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("exiftool"),
                                    {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                     QStringLiteral("-Orientation=%1").arg(f.Orientation), path}),
                  0);
    }
    return path;
}

class FaceCropTest : public ::testing::TestWithParam<TFixture>
{};

TEST_P(FaceCropTest, TheWholeHeadLiesInTheCropCentredWithCrownToChinTwoThirdsOfItsHeight)
{
    ASSERT_FALSE(FaceCascadePath().isEmpty()) << "haarcascade_frontalface_default.xml (opencv-data) is missing";
    TTestFolder folder;
    THead head;
    const TFixture& f = GetParam();
    const QString path = WriteFixture(folder, f, Frame(f, head));
    // Through the same decode as a batch: the EXIF orientation first, a DCT-scaled picture.
    const TPhotoSource source = TPhotoSource::FromFile(path);
    ASSERT_EQ(source.Size(), f.Frame);
    const QImage picture =
        source.Picture(FitSize(f.Frame.width(), f.Frame.height(), FaceDetectionSide, FaceDetectionSide));
    const TFaceCrop found = FindFaceCrop(picture);
    ASSERT_EQ(found.Outcome, TFaceCrop::TOutcome::Face);
    const double k = static_cast<double>(f.Frame.width()) / picture.width();
    const QRectF crop(found.Crop.x() * k, found.Crop.y() * k, found.Crop.width() * k, found.Crop.height() * k);
    const QRectF box(found.Face.x() * k, found.Face.y() * k, found.Face.width() * k, found.Face.height() * k);
    SCOPED_TRACE(QStringLiteral("crop %1,%2 %3x%4; detector %5,%6 %7x%8")
                     .arg(crop.x())
                     .arg(crop.y())
                     .arg(crop.width())
                     .arg(crop.height())
                     .arg(box.x())
                     .arg(box.y())
                     .arg(box.width())
                     .arg(box.height())
                     .toStdString());
    EXPECT_NEAR(crop.height() / crop.width(), 1.33, 0.01);
    EXPECT_LT(crop.top(), head.Crown.y());
    EXPECT_GT(crop.bottom(), head.Chin.y());
    EXPECT_LT(crop.left(), head.Left);
    EXPECT_GT(crop.right(), head.Right);
    const double headCentre = (head.Left + head.Right) / 2;
    EXPECT_LE(std::abs(crop.center().x() - headCentre), crop.width() / 10);
    const double share = (head.Chin.y() - head.Crown.y()) / crop.height();
    EXPECT_GE(share, 0.60);
    EXPECT_LE(share, 0.75);
    // The eyes lie inside the crop's upper half, as an ID photo has them.
    for (const QPointF& eye : {head.LeftEye, head.RightEye}) {
        EXPECT_TRUE(crop.contains(eye));
        EXPECT_LT(eye.y(), crop.center().y());
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FaceCropTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FaceCrop, PicturesWithoutAFaceGetACentredCrop)
{
    for (const char* name : {"coffee.png", "rocket.jpg", "grass.png", "chessboard_RGB.png"}) {
        const QImage picture = Picture(QLatin1String(name));
        const TFaceCrop found = FindFaceCrop(picture);
        EXPECT_EQ(found.Outcome, TFaceCrop::TOutcome::NoFace) << name;
        EXPECT_EQ(found.Crop, CentredCrop(picture.size())) << name;
    }
}

TEST(FaceCrop, TwoFacesOfLikeSizeAreNoSingleFace)
{
    const QImage face = Picture(QStringLiteral("astronaut.png"));
    QImage pair(1100, 600, QImage::Format_RGB32);
    pair.fill(Qt::gray);
    QPainter painter(&pair);
    painter.drawImage(20, 40, face);
    painter.drawImage(570, 60, face.mirrored(true, false));
    painter.end();
    EXPECT_EQ(FindFaceCrop(pair).Outcome, TFaceCrop::TOutcome::SeveralFaces);
}

TEST(FaceCrop, ACropLargerThanThePictureShrinksIntoIt)
{
    const QSize picture(400, 300);
    const QRectF crop = HeadCrop(QRectF(120, 40, 160, 160), picture);
    EXPECT_LE(crop.height(), 300.0 + 1e-9);
    EXPECT_GE(crop.top(), 0.0);
    EXPECT_GE(crop.left(), 0.0);
    EXPECT_LE(crop.right(), 400.0 + 1e-9);
    EXPECT_NEAR(crop.height() / crop.width(), 1.33, 0.01);
}

} // namespace
