/*
 * Exercises the photo routines: how a key becomes a file name, how pictures are fitted, stored,
 * shrunk and rotated, and how files are decoded or refused. Most tests draw a picture whose four
 * quarters differ in colour, write it below the fixture's folder, run a routine on it and read the
 * result back by size, bytes or the colour in the middle of a quarter. Colours that went through a
 * JPEG are compared roughly, quarter and half turns pixel by pixel. Bad input to the file routines
 * is expected to end in an ETollanbyError. No test uses the files of another.
 */
#include "ConfigFixture.h"
#include "FileSizeLimit.h"
#include "InkJpeg.h"

#include "photos/cbPhotoFiles.h"
#include "LibError.h"
#include "LibPhoto.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QTransform>

#include <array>

namespace {

// Four coloured quarters, so every turn and mirror shows.
QImage Quarters(int width, int height)
{
    // Top left is green, top right red, bottom left yellow and bottom right blue. The split is at
    // half the side rounded down, so of 247 columns 123 are left and 124 right.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y,
                           !bottom ? (right ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                   : (right ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
        }
    }
    return image;
}

// The colour at a point, as the nearest of the four quarter colours (JPEG changes the exact values).
QRgb Quarter(const QImage& image, double fx, double fy)
{
    // fx and fy are fractions of the sides and must stay below 1, as 1.0 would land one past the
    // last pixel. Cutting each channel at 128 is enough because the quarter colours hold only 0
    // and 255.
    const QColor c = image.pixelColor(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
    return qRgb(c.red() > 128 ? 255 : 0, c.green() > 128 ? 255 : 0, c.blue() > 128 ? 255 : 0);
}

QSize SizeOfFile(const QString& path)
{
    return QImageReader(path).size();
}

// Quarters in colours that need every ink, black included, and lie far from their own negatives: top left, top right,
// bottom left, bottom right.
constexpr QRgb kInkColours[] = {qRgb(180, 30, 40), qRgb(40, 160, 60), qRgb(30, 60, 170), qRgb(235, 190, 160)};

QImage InkQuarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, kInkColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]);
    return image;
}

// The colour in the middle of each quarter is the expected one.
::testing::AssertionResult QuartersAre(const QImage& image, const std::array<QRgb, 4>& expected)
{
    // Quarter 2 is sampled at 0.25 across and 0.25 + 0.5 * 1 = 0.75 down, the middle of the bottom
    // left. The middles keep clear of the edges, where JPEG and scaling blend neighbouring
    // colours.
    for (std::size_t quarter = 0; quarter < 4; ++quarter)
        if (auto result = ColourAt(image, 0.25 + 0.5 * (quarter % 2), 0.25 + 0.5 * (quarter / 2), expected[quarter]);
            !result)
            return result;
    return ::testing::AssertionSuccess();
}

} // namespace

using PhotoTest = ConfigFixture;

TEST_F(PhotoTest, PhotoNamesAreFormedFromTheKey)
{
    auto config = MakeConfig();
    config->sPhotoDir = QStringLiteral("C:\\P\\");
    config->sPhotoNamePrefix = QStringLiteral("S");
    config->sPhotoNameSuffix = QStringLiteral("_a");
    EXPECT_EQ(GetPhotoFileName(*config, QStringLiteral("12345")), QStringLiteral("C:\\P\\S12345_a.jpg"));
    // The last argument goes in front of the prefix: the folder /db/, then __, S, the key, _a and
    // .jpg.
    EXPECT_EQ(GetEncryptedPhotoFileName(*config, QStringLiteral("/db/"), QStringLiteral("12345"), QStringLiteral("__")),
              QStringLiteral("/db/__S12345_a.jpg"));
    config->sPhotoNamePrefix.clear();
    config->sPhotoNameSuffix.clear();
    EXPECT_EQ(GetPhotoFileName(*config, QStringLiteral("12345")), QStringLiteral("C:\\P\\12345.jpg"));
    // No photo for an empty key, nor for one that cannot name a file of its own.
    for (const QString& key : {QString(), QStringLiteral("../etc/x"), QStringLiteral("a\\b"), QStringLiteral(".."),
                               QStringLiteral("."), QString::fromUtf8("1002.jpg\0", 9), QStringLiteral("10\t02")})
        EXPECT_TRUE(GetPhotoFileName(*config, key).isEmpty()) << key.toStdString();
    EXPECT_EQ(GetPhotoFileName(*config, QStringLiteral("..1")), QStringLiteral("C:\\P\\..1.jpg"));
}

TEST(PhotoRoutines, FitSizeTouchesTheBoxOnOneSide)
{
    // The side that reaches the box first sets the scale, and the other is rounded to the nearest
    // pixel. For 300 x 399 that is the width: 399 * 247 / 300 = 328.5, so 329. A small picture is
    // enlarged: 200 x 300 grows by 522 / 300 = 1.74 to 348 x 522.
    const std::tuple<QSize, QSize, QSize> cases[] = {
        {{1000, 1000}, {247, 330}, {247, 247}},
        {{300, 399}, {247, 330}, {247, 329}},
        {{200, 300}, {684, 522}, {348, 522}},
        {{4000, 3000}, {684, 522}, {684, 513}},
    };
    for (const auto& [size, box, expected] : cases)
        EXPECT_EQ(FitSize(size.width(), size.height(), box.width(), box.height()), expected);
}

TEST_F(PhotoTest, StoredPhotosAreShrunkToTheBoxButNeverEnlarged)
{
    const QString exact = folder.FilePath(QStringLiteral("new/folder/exact.jpg"));
    // Neither new nor new/folder exists yet, so StorePhoto has to create the whole path. The
    // picture is exactly the box of 247 x 330 and keeps its size.
    StorePhoto(Quarters(247, 330), exact, QStringLiteral("jpg"));
    EXPECT_EQ(SizeOfFile(exact), QSize(247, 330));
    EXPECT_EQ(QImageReader(exact).format(), QByteArray("jpeg"));

    const QString shrunk = folder.FilePath(QStringLiteral("shrunk.jpg"));
    // One column too wide: the height becomes 330 * 247 / 248 = 328.7, so 329. The format is
    // accepted in capitals too.
    StorePhoto(Quarters(248, 330), shrunk, QStringLiteral("JPG"));
    EXPECT_EQ(SizeOfFile(shrunk), QSize(247, 329));

    const QString bitmap = folder.FilePath(QStringLiteral("bitmap.jpg"));
    // The format argument decides how the file is encoded, not the name, which ends in .jpg here.
    StorePhoto(Quarters(20, 30), bitmap, QStringLiteral("bmp"));
    EXPECT_EQ(QImageReader(bitmap).format(), QByteArray("bmp"));

    folder.WriteFile(QStringLiteral("blocker"), "a file where a folder should be");
    try {
        // The parent of photo.jpg is an ordinary file, so the folder cannot be made whatever
        // rights the user has.
        StorePhoto(Quarters(20, 30), folder.FilePath(QStringLiteral("blocker/photo.jpg")), QStringLiteral("jpg"));
        FAIL() << "stored below a file";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(
            error.Message().startsWith(QStringLiteral("The photo directory does not exist and cannot be created.")));
    }
    EXPECT_THROW(StorePhoto(Quarters(20, 30), QString(), QStringLiteral("jpg")), ETollanbyError);
}

TEST_F(PhotoTest, AStoreThatFailsPartWayLeavesTheOldPhotoAsItWas)
{
    const QString path = folder.FilePath(QStringLiteral("Photos/1001.jpg"));
    StorePhoto(Quarters(100, 130), path, QStringLiteral("jpg"));
    const QByteArray old = folder.ReadFile(QStringLiteral("Photos/1001.jpg"));
    // Noise compresses badly, so this JPEG needs far more bytes than half of the plain old photo,
    // and the write has to break off after it has begun.
    QImage noise(247, 330, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    try {
        // Lives only inside the try block, so it is gone before the handler and the checks below
        // run.
        const TFileSizeLimit fullDisk(old.size() / 2);
        StorePhoto(noise, path, QStringLiteral("jpg"));
        FAIL() << "no error for a photo that could not be written";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("The photo \"%1\" could not be written (").arg(path)))
            << error.Message().toStdString();
    }
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Photos/1001.jpg")), old);
    EXPECT_EQ(QDir(folder.FilePath(QStringLiteral("Photos"))).entryList(QDir::Files),
              QStringList{QStringLiteral("1001.jpg")});
}

TEST_F(PhotoTest, ResizePhotoFileKeepsASmallFileAsItIsAndShrinksALargeOne)
{
    const QString small = folder.FilePath(QStringLiteral("small.png"));
    Quarters(200, 250).save(small);
    // 200 x 250 fits the box, so the file's own bytes come back, still a PNG and not encoded
    // again.
    EXPECT_EQ(ResizePhotoFile(small, 247, 330, 100), folder.ReadFile(QStringLiteral("small.png")));

    const QString large = folder.FilePath(QStringLiteral("large.png"));
    Quarters(600, 800).save(large);
    const QByteArray shrunk = ResizePhotoFile(large, 247, 330, 100);
    EXPECT_TRUE(shrunk.startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(shrunk).size(), QSize(247, 329));
    EXPECT_THROW(ResizePhotoFile(folder.FilePath(QStringLiteral("none.png")), 247, 330, 100), ETollanbyError);
}

TEST(PhotoRoutines, RotateBitmapFollowsTheFixedPointSizes)
{
    const QImage image = Quarters(4, 2);
    EXPECT_EQ(RotateBitmap(image, Qt::black, 90).size(), QSize(2, 4));
    EXPECT_EQ(RotateBitmap(image, Qt::black, -90).size(), QSize(2, 4));
    EXPECT_EQ(RotateBitmap(image, Qt::black, 180).size(), QSize(4, 2));
    EXPECT_EQ(RotateBitmap(image, Qt::black, 0), image);

    // The square's new side is 100 * (cos 45 + sin 45) = 141.4, cut to 141. Its corners lie
    // outside the turned picture and get the background colour, black, which none of the quarters
    // has.
    const QImage turned = RotateBitmap(Quarters(100, 100), Qt::black, 45);
    EXPECT_EQ(turned.size(), QSize(141, 141));
    EXPECT_EQ(turned.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(turned.pixel(140, 140), qRgb(0, 0, 0));
}

TEST(PhotoRoutines, RotateBitmapPlacesEveryPixel)
{
    // All six pixels differ in colour and the sides differ in length, so a pixel out by one column
    // or row shows.
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(x * 50, y * 50, 7));
    // Counter-clockwise for positive angles, as Qt's transform turns the other way round on screen.
    for (const int angle : {90, -90, 180}) {
        // Comparing two QImages includes their format, which transformed may change, hence the
        // conversion back to RGB32.
        const QImage expected = image.transformed(QTransform().rotate(-angle));
        EXPECT_EQ(RotateBitmap(image, Qt::black, angle), expected.convertToFormat(QImage::Format_RGB32)) << angle;
    }
    EXPECT_EQ(RotateBitmap(RotateBitmap(image, Qt::black, 90), Qt::black, 90), RotateBitmap(image, Qt::black, 180));
}

TEST_F(PhotoTest, EveryExifOrientationIsUndone)
{
    const QImage upright = Quarters(40, 20);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString path = folder.FilePath(QStringLiteral("o%1.jpg").arg(orientation));
        upright.save(path, "jpeg", 100);
        QProcess exiftool;
        // -n makes exiftool take the orientation as a number, and -overwrite_original keeps it
        // from leaving a backup copy. The program must be on the path.
        exiftool.start(QStringLiteral("exiftool"),
                       {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                        QStringLiteral("-Orientation=%1").arg(orientation), path});
        ASSERT_TRUE(exiftool.waitForFinished()) << "exiftool is missing";
        ASSERT_EQ(exiftool.exitCode(), 0);

        // The expected picture is built from OrientationFix itself, so this loop ties loading to
        // that table. What ties the direction of the turn to a written-out colour is the check on
        // orientation 6 after the loop.
        const TOrientationFix fix = OrientationFix(orientation);
        // The order matters where both steps are needed: mirroring after a quarter turn gives
        // another picture than mirroring before it.
        const QImage expected = upright.mirrored(fix.Mirror, false).transformed(QTransform().rotate(-fix.Angle));
        const QImage loaded = TPhotoSource::FromFile(path).Picture();
        ASSERT_EQ(loaded.size(), expected.size()) << orientation;
        for (const double fx : {0.25, 0.75})
            for (const double fy : {0.25, 0.75})
                EXPECT_EQ(Quarter(loaded, fx, fy), Quarter(expected, fx, fy)) << "orientation " << orientation;
    }
    // Orientation 6: the top-left quarter arrives at the top right, a quarter turn clockwise.
    EXPECT_EQ(Quarter(TPhotoSource::FromFile(folder.FilePath(QStringLiteral("o6.jpg"))).Picture(), 0.75, 0.25),
              qRgb(0, 255, 0));
}

TEST_F(PhotoTest, ALargeJpegIsDecodedOnlyAsLargeAsAskedFor)
{
    const QString path = folder.FilePath(QStringLiteral("camera.jpg"));
    Quarters(2000, 1500).save(path, "jpeg", 90);
    const TPhotoSource source = TPhotoSource::FromFile(path);
    // A half-size decode, 1000 x 750, would do for the first size but is too small for the second,
    // which needs a step between half and full.
    for (const QSize& asked : {QSize(684, 513), QSize(1200, 900)}) {
        const QSize decoded = source.Picture(asked).size();
        EXPECT_TRUE(decoded.width() >= asked.width() && decoded.height() >= asked.height()) << asked.width();
        EXPECT_LT(decoded.width(), 2000);
    }
    EXPECT_EQ(source.Picture().size(), QSize(2000, 1500));
}

TEST_F(PhotoTest, APictureOfMoreThanAHundredMegapixelsIsRefusedWithItsSize)
{
    // A small JPEG whose header claims 12000 x 9000 pixels: the size is read before anything is decoded.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Quarters(16, 16).save(&buffer, "jpeg");
    }
    // FF C0 marks the frame header of a baseline JPEG. After the two marker bytes come two of
    // length and one of precision, so the height starts at offset 5, followed by the width.
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    // Two bytes each, high byte first, height before width: 9000 is 35 * 256 + 40 and 12000 is 46
    // * 256 + 224.
    const char size[] = {char(9000 >> 8), char(9000 & 0xFF), char(12000 >> 8), char(12000 & 0xFF)};
    bytes.replace(frame + 5, 4, QByteArray(size, 4));
    const QString path = folder.WriteFile(QStringLiteral("huge.jpg"), bytes);
    try {
        TPhotoSource::FromFile(path);
        FAIL() << "a 108 megapixel picture was accepted";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("is too large (12000 x 9000 pixels)")))
            << error.Message().toStdString();
    }
}

TEST_F(PhotoTest, ACutOffPictureIsRefusedAsIncomplete)
{
    for (const char* format : {"jpeg", "png"}) {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            Quarters(400, 300).save(&buffer, format, 95);
        }
        const QString path =
            folder.WriteFile(QStringLiteral("cut.%1").arg(QLatin1String(format)), bytes.left(bytes.size() * 2 / 3));
        // Two thirds of the file still hold a whole header, so opening it must succeed; a throw
        // here fails the test. The missing data has to be noticed by Picture().
        const TPhotoSource source = TPhotoSource::FromFile(path);
        try {
            source.Picture();
            // Unlike FAIL, this does not leave the test, so the other format is still tried.
            ADD_FAILURE() << "a cut-off " << format << " was decoded";
        } catch (const ETollanbyError& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("is damaged or incomplete")))
                << error.Message().toStdString();
        }
    }
}

TEST_F(PhotoTest, InkJpegsAreDecodedInTheirOwnColoursWhereverTheyGo)
{
    const auto [topLeft, topRight, bottomLeft, bottomRight] = kInkColours;
    const std::pair<const char*, TInkJpeg> kinds[] = {
        {"Adobe CMYK", TInkJpeg::AdobeCmyk},
        {"Adobe YCCK", TInkJpeg::AdobeYcck},
        {"CMYK without Adobe's marker", TInkJpeg::PlainCmyk},
    };
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        const QString path = folder.WriteFile(QStringLiteral("ink.jpg"), InkJpeg(InkQuarters(400, 300), kind, 6));

        // Imported: a quarter turn clockwise by its EXIF orientation, at full size and at a DCT scale.
        const TPhotoSource source = TPhotoSource::FromFile(path);
        EXPECT_EQ(source.Size(), QSize(300, 400));
        // Clockwise, the bottom left moves to the top left, the top left to the top right, the
        // bottom right to the bottom left and the top right to the bottom right.
        const std::array turned{bottomLeft, topLeft, bottomRight, topRight};
        EXPECT_TRUE(QuartersAre(source.Picture(), turned));
        const QImage shown = source.Picture(QSize(75, 100));
        EXPECT_LT(shown.width(), 300);
        EXPECT_TRUE(QuartersAre(shown, turned));
        // DecodePictureFile leaves the orientation alone, so the quarters stay where they were
        // drawn.
        EXPECT_TRUE(QuartersAre(DecodePictureFile(path), {topLeft, topRight, bottomLeft, bottomRight}));

        // Sent with an order: shrunk and written again, as an ordinary JPEG.
        const QImage sent = QImage::fromData(ResizePhotoFile(path, 247, 330, 100), "jpeg");
        // A turned picture would be 247 wide as well, 247 x 329 instead of 247 x 185, so it is the
        // colours below that show it was not turned.
        EXPECT_EQ(sent.width(), 247);
        EXPECT_TRUE(QuartersAre(sent, {topLeft, topRight, bottomLeft, bottomRight}));
    }
}

TEST_F(PhotoTest, SixteenBitPngsAndLargePngsAreRead)
{
    const QString deep = folder.FilePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(Quarters(64, 48).convertToFormat(QImage::Format_RGBA64).save(deep));
    const QImage picture = TPhotoSource::FromFile(deep).Picture();
    EXPECT_EQ(picture.size(), QSize(64, 48));
    EXPECT_EQ(Quarter(picture, 0.25, 0.25), qRgb(0, 255, 0));
    EXPECT_EQ(Quarter(picture, 0.75, 0.75), qRgb(0, 0, 255));

    // Averaged down while it is read, but never below what is asked for.
    const QString large = folder.FilePath(QStringLiteral("large.png"));
    ASSERT_TRUE(Quarters(2000, 1500).save(large));
    const QImage shown = TPhotoSource::FromFile(large).Picture(QSize(684, 513));
    // The sides fall by a whole factor: 2000 / 684 is 2.9, so 2 is used and gives 1000 x 750,
    // while 3 would give about 667 x 500, less than was asked for.
    EXPECT_EQ(shown.size(), QSize(1000, 750));
    EXPECT_EQ(Quarter(shown, 0.75, 0.25), qRgb(255, 0, 0));
}
