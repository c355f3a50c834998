/*
 * Tests the photo crop editor at three levels: the geometry of the crop rectangle, the editor on
 * its own, and the import action of the main window. CropImage shows a fitted copy of the picture
 * and resets the rectangle. Save cuts the matching area from the full-size source, shrinks it to
 * the photo box, writes the file and reports the owner through a callback. The main window tests
 * also cover which record a photo belongs to and when a photo is refused. Dialog answers are
 * queued before the action that asks for them.
 */
#include "InkJpeg.h"
#include "MainWindowFixture.h"

#include "photos/cbCropRect.h"
#include "udLasso.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QAction>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <cmath>

namespace {

using TRect = TcbCropRect::TRect;

// The single red pixel in the top left corner shows where that corner ends up after a turn.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

// Runs the editor without a main window. The callback counts the saves and keeps the owner it was
// given. The lasso is declared last, so the prompt and the fields its callback writes to are built
// before it and destroyed after it.
class LassoTest : public ::testing::Test
{
protected:
    LassoTest()
        : lasso(
              prompt, [] { return QStringLiteral("jpg"); },
              [this](const QVariant& owner) {
                  ++saved;
                  savedFor = owner;
              })
    {
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    int saved = 0;
    QVariant savedFor;
    TfdLasso lasso;
};

} // namespace

// Half of 684 is 342, centred from 171 to 513. The height of 455 is about 1.33 times the width,
// and (522 - 455) / 2 = 33.5 gives the top edge at 34.
TEST(CropRect, StartsCentredAtHalfTheWidth)
{
    TcbCropRect rect;
    rect.Reset(QSize(684, 522));
    EXPECT_EQ(rect.Drawn(), (TRect{171, 34, 513, 489}));
    EXPECT_EQ(rect.Saved(), rect.Drawn());
}

TEST(CropRect, TheCursorFollowsTheEdgesWithAThreePixelMargin)
{
    TcbCropRect rect;
    rect.Reset(QSize(684, 522));
    using C = TcbCropRect::TCursor;
    EXPECT_EQ(rect.HoverCursor({300, 300}), C::Move);
    EXPECT_EQ(rect.HoverCursor({171, 300}), C::SizeLeftRight);
    // 515 lies two pixels outside the right edge at 513 and still grabs it.
    EXPECT_EQ(rect.HoverCursor({515, 300}), C::SizeLeftRight);
    EXPECT_EQ(rect.HoverCursor({300, 36}), C::SizeUpDown);
    // 492 is three pixels below the bottom edge at 489, which is already out of reach.
    EXPECT_EQ(rect.HoverCursor({300, 492}), C::Normal);
    EXPECT_EQ(rect.HoverCursor({100, 300}), C::Normal);
}

// Both sides move when one edge is dragged: ten pixels to the right widen 342 to 362 and move the
// left edge from 171 to 161. The height follows to 481, and the centre may shift by a pixel
// through rounding.
TEST(CropRect, DraggingAnEdgeResizesAboutTheCentreInProportion)
{
    TcbCropRect rect;
    rect.Reset(QSize(684, 522));
    rect.Press({513, 300});
    rect.Drag({523, 300});
    rect.Release();
    const TRect r = rect.Saved();
    EXPECT_EQ(r.Width(), 362);
    EXPECT_EQ(r.Left, 161);
    EXPECT_EQ(r.Height(), 481);
    EXPECT_NEAR(r.Top + r.Height() / 2.0, 34 + 455 / 2.0, 1.0);

    // Dragging the left edge to the left grows it too.
    rect.Press({161, 300});
    // The pointer also moves two pixels down, which has no effect on a side edge. Ten pixels to
    // the left add another twenty to the width.
    rect.Drag({151, 302});
    EXPECT_EQ(rect.Drawn().Width(), 382);
}

// The centre goes to (100, 120) with the half sizes 171 and 227 kept, which puts the left edge at
// -71 and the top at -107. The rectangle may therefore reach outside the area.
TEST(CropRect, DraggingInsideMovesTheCentreToThePointer)
{
    TcbCropRect rect;
    rect.Reset(QSize(684, 522));
    rect.Press({342, 261});
    rect.Drag({100, 120});
    rect.Release();
    EXPECT_EQ(rect.Saved(), (TRect{100 - 171, 120 - 227, 100 + 171, 120 + 227}));
}

TEST_F(LassoTest, TheDisplayCopyIsFittedButNeverEnlarged)
{
    lasso.CropImage(TPhotoSource::FromImage(Picture(4000, 3000)), folder.FilePath(QStringLiteral("p.jpg")));
    // 684 / 4000 = 0.171, and 3000 * 0.171 = 513, so the width sets the scale. Source() keeps the
    // full size, which saving relies on.
    EXPECT_EQ(lasso.PaintBox1()->Image().size(), QSize(684, 513));
    EXPECT_EQ(lasso.Source().Size(), QSize(4000, 3000));
    EXPECT_TRUE(lasso.isVisible());

    lasso.CropImage(TPhotoSource::FromImage(Picture(400, 300)), folder.FilePath(QStringLiteral("p.jpg")));
    EXPECT_EQ(lasso.PaintBox1()->Image().size(), QSize(400, 300));
    // The smaller picture is centred at its own size: (684 - 400) / 2 = 142 and (522 - 300) / 2 =
    // 111.
    EXPECT_EQ(lasso.PaintBox1()->ImageOffset(), QPoint(142, 111));
}

TEST_F(LassoTest, SavedCropsAreShrunkToThePhotoBox)
{
    // The photos folder does not exist yet, so Save has to create it before writing.
    const QString large = folder.FilePath(QStringLiteral("photos/large.jpg"));
    lasso.CropImage(TPhotoSource::FromImage(Picture(4000, 3000)), large);
    ASSERT_TRUE(lasso.Save());
    // The default rectangle covers about 2000 x 2661 pixels of the source, and fitted to a width
    // of 247 that gives a height of 329.
    EXPECT_EQ(QImageReader(large).size(), QSize(247, 329));
    EXPECT_FALSE(lasso.isVisible());
    EXPECT_EQ(saved, 1);

    // A small crop of a large picture is still stored at the photo's size, from the picture's own pixels; a small
    // picture gives what it has.
    for (const auto& [picture, stored] :
         {std::pair{QSize(4000, 3000), QSize(247, 328)}, std::pair{QSize(600, 500), QSize(200, 266)}}) {
        const QString small = folder.FilePath(QStringLiteral("photos/small.jpg"));
        lasso.CropImage(TPhotoSource::FromImage(Picture(picture.width(), picture.height())), small, 7);
        lasso.PaintBox1()->Rect().Press({513, 300});
        // Moving the right edge in by 71 takes 142 off the width, leaving a rectangle of 200 x
        // 266. On the 4000 pixel picture this still covers about 1170 source pixels and is shrunk
        // to 247. The 600 pixel picture is shown at its own size, so 200 x 266 is all there is and
        // it is stored without enlarging.
        lasso.PaintBox1()->Rect().Drag({442, 300});
        lasso.PaintBox1()->Rect().Release();
        ASSERT_TRUE(lasso.Save());
        EXPECT_EQ(QImageReader(small).size(), stored);
        EXPECT_EQ(savedFor, QVariant(7));
    }
}

// Flip is a half turn and not a mirror image: the red pixel goes from (0, 0) to (29, 19), the
// opposite corner of a 30 x 20 picture.
TEST_F(LassoTest, TwoLeftTurnsEqualOneFlip)
{
    const QImage picture = Picture(30, 20);
    lasso.CropImage(TPhotoSource::FromImage(picture), folder.FilePath(QStringLiteral("p.jpg")));
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateLeft"))->click();
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateLeft"))->click();
    const QImage twice = lasso.Source().Picture();
    lasso.CropImage(TPhotoSource::FromImage(picture), folder.FilePath(QStringLiteral("p.jpg")));
    lasso.findChild<QPushButton*>(QStringLiteral("btnFlip"))->click();
    EXPECT_EQ(twice, lasso.Source().Picture());
    EXPECT_EQ(twice.pixel(29, 19), qRgb(255, 0, 0));
    EXPECT_TRUE(lasso.isVisible());
}

// Turning changes only the picture held in the editor. The file on disk is written by Save alone,
// so Cancel leaves its bytes as they were and the callback is not run.
TEST_F(LassoTest, CancelAfterRotatingLeavesThePhotoAlone)
{
    const QString photo = folder.WriteFile(QStringLiteral("p.jpg"), "the existing photo");
    lasso.CropImage(TPhotoSource::FromImage(Picture(300, 400)), photo);
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateRight"))->click();
    lasso.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_FALSE(lasso.isVisible());
    EXPECT_EQ(folder.ReadFile(QStringLiteral("p.jpg")), QByteArray("the existing photo"));
    EXPECT_EQ(saved, 0);
}

// A plain file has the name the folder would need, so creating the folder fails on any system and
// for any user. The editor stays open, so the crop is not lost, and no save is reported.
TEST_F(LassoTest, AFolderThatCannotBeMadeKeepsTheEditorOpen)
{
    folder.WriteFile(QStringLiteral("blocker"), "a file where the photo folder should be");
    lasso.CropImage(TPhotoSource::FromImage(Picture(300, 400)), folder.FilePath(QStringLiteral("blocker/p.jpg")));
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(lasso.Save());
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(
        QStringLiteral("The photo directory does not exist and cannot be created.")));
    EXPECT_TRUE(lasso.isVisible());
    EXPECT_EQ(saved, 0);
}

// Adds nothing to the main window fixture; it only gives these tests a group name of their own.
class ImportPhotoTest : public MainWindowFixture
{};

TEST_F(ImportPhotoTest, AnImportedPictureIsCroppedStoredAndShown)
{
    const QString picture = folder.FilePath(QStringLiteral("camera.jpg"));
    // The camera file is written before the action runs, because the scripted file dialog just
    // hands back its path.
    Picture(1600, 1200).save(picture);
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent, ParentConsent) VALUES ('1001', 'Able', 1, 1)")});
    ASSERT_TRUE(Child<QAction>("actImportPhoto")->isEnabled());
    prompt.AnswerOpenFile(picture);
    Child<QAction>("actImportPhoto")->trigger();
    ASSERT_TRUE(window.fdLasso()->isVisible());
    EXPECT_EQ(prompt.Records()[0].FileOptions.StartFolder, settings.DatabaseDir()); // no photo folder yet
    // The file is named after the ID of the selected record, in the photo folder next to the
    // database.
    EXPECT_EQ(window.fdLasso()->SaveFile(), folder.FilePath(QStringLiteral("Photos/1001.jpg")));

    window.fdLasso()->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    // 1600 x 1200 has the same proportions as 4000 x 3000, so the stored size is the same as in
    // the editor test above.
    EXPECT_EQ(QImageReader(folder.FilePath(QStringLiteral("Photos/1001.jpg"))).size(), QSize(247, 329));
    EXPECT_FALSE(Child<TCardPreview>("pnlCardData")->Face().Photo.isNull());
}

// Follows a CMYK JPEG along both routes: a file already in the photo folder that the card shows,
// and one imported through the editor. Each time the colours must come out as the RGB values the
// picture was made from.
TEST_F(ImportPhotoTest, APrintShopsCmykPhotoIsShownImportedAndStoredInItsColours)
{
    const QRgb blue = qRgb(30, 60, 170);
    const QRgb red = qRgb(180, 30, 40);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(blue);
    // Without Adobe's marker: a reader that takes all ink for Adobe's inverted kind shows a negative of it.
    QDir().mkpath(folder.FilePath(QStringLiteral("Photos")));
    folder.WriteFile(QStringLiteral("Photos/1001.jpg"), InkJpeg(picture.copy(0, 0, 200, 266), TInkJpeg::PlainCmyk));
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent, ParentConsent) VALUES ('1001', 'Able', 1, 1)")});
    // Asks the card again on each call, so the same lambda sees the new photo after the save.
    const auto shown = [this] { return Child<TCardPreview>("pnlCardData")->Face().Photo; };
    EXPECT_FALSE(shown().isNull());
    EXPECT_TRUE(ColourAt(shown(), 0.5, 0.5, blue));

    // The top half red: its EXIF orientation (a quarter turn counter-clockwise) puts it on the left.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 400; ++x)
            picture.setPixel(x, y, red);
    prompt.AnswerOpenFile(folder.WriteFile(QStringLiteral("print.jpg"), InkJpeg(picture, TInkJpeg::AdobeYcck, 8)));
    Child<QAction>("actImportPhoto")->trigger();
    ASSERT_TRUE(window.fdLasso()->isVisible());
    const QImage edited = window.fdLasso()->PaintBox1()->Image();
    // The quarter turn is applied on loading, which swaps 400 x 300 to 300 x 400 before the editor
    // shows it.
    ASSERT_EQ(edited.size(), QSize(300, 400));
    EXPECT_TRUE(ColourAt(edited, 0.25, 0.5, red));
    EXPECT_TRUE(ColourAt(edited, 0.75, 0.5, blue));

    // The crop is centred on the picture, its right part blue.
    window.fdLasso()->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    const QImage stored(folder.FilePath(QStringLiteral("Photos/1001.jpg")));
    EXPECT_TRUE(ColourAt(stored, 0.75, 0.5, blue));
    EXPECT_TRUE(ColourAt(shown(), 0.75, 0.5, blue, 12));
}

TEST_F(ImportPhotoTest, AnUnreadablePictureIsReported)
{
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent) VALUES ('1001', 'Able', 1)")});
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    Picture(400, 300).save(&buffer, "jpeg", 95);
    // The second file is a real JPEG cut in half. A decoder may still return a picture from it
    // with the rest filled in, so the import must treat the incomplete data as an error and keep
    // the editor closed.
    for (const QByteArray& content : {QByteArray("not a picture"), jpeg.left(jpeg.size() / 2)}) {
        prompt.AnswerOpenFile(folder.WriteFile(QStringLiteral("notes.jpg"), content));
        prompt.AnswerMessage(TAnswer::Ok);
        Child<QAction>("actImportPhoto")->trigger();
        EXPECT_EQ(prompt.Records().back().Kind, TMessageKind::Error);
        EXPECT_FALSE(window.fdLasso()->isVisible());
    }
    // Looks at the last message only, which belongs to the truncated JPEG.
    EXPECT_TRUE(prompt.Records().back().Text.contains(QStringLiteral("damaged or incomplete")));
}

namespace {

// The peak signal-to-noise ratio of two pictures of one size, in decibels.
double Psnr(const QImage& a, const QImage& b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                squares += d * d;
        }
    }
    // The sum runs over three channels for each pixel, hence the factor 3.
    const double mean = squares / (3.0 * a.width() * a.height());
    // Identical pictures would mean dividing by zero, so 99 stands for a perfect match. A mean
    // squared error of 1 gives about 48 dB.
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace

// Stripes this fine blur or form false patterns if the crop is taken from the small display copy.
// Comparing the stored photo with a cut from the full picture shows which pixels were used.
TEST_F(LassoTest, AFinelyStripedCameraPictureIsStoredFromItsOwnPixels)
{
    QImage stripes(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y) {
        // Writes whole rows directly, as a setPixel call for each of 24 million pixels would be
        // slow. Format_RGB32 stores one QRgb per pixel, which makes the cast valid.
        auto* line = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < stripes.width(); ++x)
            line[x] = (x / 2 + y / 3) % 3 == 0 ? qRgb(20, 20, 20) : qRgb(230, 230, 230);
    }
    const QString camera = folder.FilePath(QStringLiteral("stripes.jpg"));
    ASSERT_TRUE(stripes.save(camera, "jpeg", 95));
    const QString photo = folder.FilePath(QStringLiteral("photos/1001.jpg"));
    lasso.CropImage(TPhotoSource::FromFile(camera), photo);
    ASSERT_TRUE(lasso.Save());

    // The same rectangle cut from the whole picture: the display is 684 x 456 with the rectangle 171..513 x 34..489
    // in it, 33 rows below the area's top.
    const double scale = 6000.0 / 684;
    const QImage full = QImage(camera).convertToFormat(QImage::Format_RGB32);
    // The scale is about 8.77, so the cut starts at column 1500 and row 9 and measures 3000 x 3991
    // pixels. It ends exactly at the last row, 4000.
    const QImage cut =
        full.copy(QRect(qRound(171 * scale), qRound((34 - 33) * scale), qRound(342 * scale), qRound(455 * scale)));
    QImage expected;
    FitBitmap(cut, expected, 247, 330);
    const QImage stored = QImage(photo).convertToFormat(QImage::Format_RGB32);
    // Must come before Psnr, which needs equal sizes.
    ASSERT_EQ(stored.size(), expected.size());
    // 38 dB is a mean squared error of about 10, leaving room for the loss from JPEG compression.
    EXPECT_GE(Psnr(stored, expected), 38.0);
}

// After the turn the picture is shown as 684 x 456, starting 33 rows down, so it ends at row 489,
// exactly where the crop rectangle ends. A cut rounded one row too far would pick up the
// background there. The first and last rows are sampled at both ends and in the middle, and blue
// must stay within 12 of 160.
TEST_F(LassoTest, ATurnedPortraitPhotoStoresNoBackground)
{
    QImage portrait(3456, 5184, QImage::Format_RGB32);
    portrait.fill(qRgb(10, 40, 160));
    const QString camera = folder.FilePath(QStringLiteral("portrait.jpg"));
    ASSERT_TRUE(portrait.save(camera, "jpeg", 90));
    const QString photo = folder.FilePath(QStringLiteral("photos/1001.jpg"));
    lasso.CropImage(TPhotoSource::FromFile(camera), photo);
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateRight"))->click();
    ASSERT_TRUE(lasso.Save());
    const QImage stored(photo);
    for (const int y : {0, stored.height() - 1}) {
        for (const int x : {0, stored.width() / 2, stored.width() - 1})
            EXPECT_LT(qAbs(qBlue(stored.pixel(x, y)) - 160), 12) << x << ", " << y;
    }
}

TEST_F(ImportPhotoTest, AnEmptyKeyOrOneThatCannotNameAFileHasNoPhoto)
{
    // A photo under the name an empty key would give must not be anybody's.
    QDir().mkpath(folder.FilePath(QStringLiteral("Photos")));
    Picture(100, 130).save(folder.FilePath(QStringLiteral("Photos/.jpg")));
    // The rows are added while the test has the database open, and it is closed again before the
    // window starts. StartShown gets no rows of its own.
    ASSERT_TRUE(dm.OpenDatabase());
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, PhotoConsent) VALUES ('', 'Able', 1)"));
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, PhotoConsent) VALUES (?, 'Baker', 1)"),
                  {QString::fromUtf8("1002.jpg\0", 9)});
    dm.CloseDatabase();
    StartShown({});
    EXPECT_TRUE(Child<TCardPreview>("pnlCardData")->Face().Photo.isNull());
    EXPECT_FALSE(Child<QAction>("actImportPhoto")->isEnabled());
    // The ID box shows the key without its NUL; a photo taken now would first save the record so.
    Child<QTableView>("DBGrid1")->selectRow(1);
    EXPECT_TRUE(Child<TCardPreview>("pnlCardData")->Face().Photo.isNull());
    EXPECT_EQ(Child<TCardPreview>("pnlCardData")->Face().NoPhotoText,
              QStringLiteral("No photo:\nthe ID cannot name a file"));
}

// The editor stays open while the user moves to another person. The save must use the owner given
// when the picture was loaded, not the record now selected, or the wrong card would be ordered.
TEST_F(ImportPhotoTest, SavingInTheEditorQueuesThePersonThePhotoBelongsTo)
{
    const QString picture = folder.FilePath(QStringLiteral("camera.jpg"));
    Picture(800, 600).save(picture);
    // Both lack only their photo, which automatic ordering needs before it queues them.
    StartShown(
        {QStringLiteral("(Field1, Field2, Field3, PhotoConsent, ParentConsent) VALUES ('1001', 'Able', 'Ann', 1, 1)"),
         QStringLiteral("(Field1, Field2, Field3, PhotoConsent, ParentConsent) VALUES ('1002', 'Baker', 'Bob', 1, 1)")},
        QStringLiteral("bAddressRequired = 0, bDOBRequired = 0"));
    prompt.AnswerOpenFile(picture);
    Child<QAction>("actImportPhoto")->trigger();
    ASSERT_TRUE(window.fdLasso()->isVisible());
    // Selects the second person while the editor still holds the first one's picture.
    Child<QTableView>("DBGrid1")->selectRow(1);
    ASSERT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("1002"));
    window.fdLasso()->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1001")});
    EXPECT_TRUE(QFileInfo::exists(folder.FilePath(QStringLiteral("Photos/1001.jpg"))));
}

TEST_F(ImportPhotoTest, ANewRecordIsSavedBeforeItsPhotoIsTaken)
{
    const QString picture = folder.FilePath(QStringLiteral("camera.jpg"));
    Picture(800, 600).save(picture);
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent) VALUES ('1001', 'Able', 1)")},
               QStringLiteral("bPhotoPermissionRequired = 0"));
    Child<QAction>("actDataAdd")->trigger();
    QTest::keyClicks(Child<QLineEdit>("edStuNo"), QStringLiteral("2001"));
    QTest::keyClicks(Child<QLineEdit>("edSurname"), QStringLiteral("Cole"));
    ASSERT_TRUE(Child<QAction>("actImportPhoto")->isEnabled());
    // Two answers are queued, because the action first asks to save the record and then opens the
    // file dialog.
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerOpenFile(picture);
    Child<QAction>("actImportPhoto")->trigger();
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("The record has to be saved before its photo")));
    // The record has left insert mode, so its ID is stored and the photo can be named after it.
    EXPECT_FALSE(window.InsertMode());
    EXPECT_EQ(window.fdLasso()->SaveFile(), folder.FilePath(QStringLiteral("Photos/2001.jpg")));
}

// An empty photo folder setting must not lead to a file or camera dialog whose result could not be
// stored. Each action gives exactly one message, which the count before and after confirms.
TEST_F(ImportPhotoTest, WithoutAPhotoFolderThePhotoPlaceAndBothPhotoActionsSaySo)
{
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent) VALUES ('1001', 'Able', 1)")},
               QStringLiteral("sPhotoDir = ''"));
    EXPECT_EQ(Child<TCardPreview>("pnlCardData")->Face().NoPhotoText,
              QStringLiteral("No photo:\nno photo folder is set"));
    for (const char* action : {"actImportPhoto", "actTakePhoto"}) {
        const size_t asked = prompt.Records().size();
        prompt.AnswerMessage(TAnswer::Ok);
        Child<QAction>(action)->trigger();
        ASSERT_EQ(prompt.Records().size(), asked + 1) << action; // no file dialog, no camera
        EXPECT_TRUE(prompt.Records().back().Text.startsWith(QStringLiteral("No photo folder is set"))) << action;
    }
    EXPECT_FALSE(window.fdLasso()->isVisible());
}

// A slash would split the file name into a folder and a file. The check has to come before both
// the rename and the database update, so that the stored ID and the photo's name still match after
// the refusal.
TEST_F(ImportPhotoTest, AnIdThatCannotNameThePhotoIsRefusedBeforeAnyRename)
{
    QDir().mkpath(folder.FilePath(QStringLiteral("Photos")));
    Picture(100, 130).save(folder.FilePath(QStringLiteral("Photos/1001.jpg")));
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent) VALUES ('1001', 'Able', 1)")});
    Child<QLineEdit>("edStuNo")->setText(QStringLiteral("10/01"));
    prompt.AnswerMessage(TAnswer::Ok);
    Child<QAction>("actDataSave")->trigger();
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("The record was not saved")));
    EXPECT_TRUE(QFileInfo::exists(folder.FilePath(QStringLiteral("Photos/1001.jpg"))));
    // Reads the row from the database and not from the edit box, which still holds the refused ID.
    auto stored = dm.CreateQuery(QStringLiteral("SELECT Field1 FROM Details"), true);
    EXPECT_EQ(stored->Value(QStringLiteral("Field1")).toString(), QStringLiteral("1001"));
}
