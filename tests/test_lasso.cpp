#include "MainWindowFixture.h"

#include "cbCropRect.h"
#include "udLasso.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>

namespace {

using TRect = TcbCropRect::TRect;

QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

class LassoTest : public ::testing::Test
{
protected:
    LassoTest()
        : lasso(prompt, [] { return QStringLiteral("jpg"); }, [this] { ++saved; })
    {
    }

    TTestFolder folder;
    TScriptedPrompt prompt;
    int saved = 0;
    TfdLasso lasso;
};

} // namespace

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
    EXPECT_EQ(rect.HoverCursor({515, 300}), C::SizeLeftRight);
    EXPECT_EQ(rect.HoverCursor({300, 36}), C::SizeUpDown);
    EXPECT_EQ(rect.HoverCursor({300, 492}), C::Normal);
    EXPECT_EQ(rect.HoverCursor({100, 300}), C::Normal);
}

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
    rect.Drag({151, 302});
    EXPECT_EQ(rect.Drawn().Width(), 382);
}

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
    lasso.CropImage(Picture(4000, 3000), folder.FilePath(QStringLiteral("p.jpg")));
    EXPECT_EQ(lasso.PaintBox1()->Image().size(), QSize(684, 513));
    EXPECT_EQ(lasso.originalImage().size(), QSize(4000, 3000));
    EXPECT_TRUE(lasso.isVisible());

    lasso.CropImage(Picture(400, 300), folder.FilePath(QStringLiteral("p.jpg")));
    EXPECT_EQ(lasso.PaintBox1()->Image().size(), QSize(400, 300));
    EXPECT_EQ(lasso.PaintBox1()->ImageOffset(), QPoint(142, 111));
}

TEST_F(LassoTest, SavedCropsAreShrunkToThePhotoBox)
{
    const QString large = folder.FilePath(QStringLiteral("photos/large.jpg"));
    lasso.CropImage(Picture(4000, 3000), large);
    ASSERT_TRUE(lasso.Save());
    EXPECT_EQ(QImageReader(large).size(), QSize(247, 329));
    EXPECT_FALSE(lasso.isVisible());
    EXPECT_EQ(saved, 1);

    const QString small = folder.FilePath(QStringLiteral("photos/small.jpg"));
    lasso.CropImage(Picture(4000, 3000), small);
    lasso.PaintBox1()->Rect().Press({513, 300});
    lasso.PaintBox1()->Rect().Drag({442, 300});
    lasso.PaintBox1()->Rect().Release();
    ASSERT_TRUE(lasso.Save());
    EXPECT_EQ(QImageReader(small).size(), QSize(200, 266));
}

TEST_F(LassoTest, TwoLeftTurnsEqualOneFlip)
{
    const QImage picture = Picture(30, 20);
    lasso.CropImage(picture, folder.FilePath(QStringLiteral("p.jpg")));
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateLeft"))->click();
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateLeft"))->click();
    const QImage twice = lasso.originalImage();
    lasso.CropImage(picture, folder.FilePath(QStringLiteral("p.jpg")));
    lasso.findChild<QPushButton*>(QStringLiteral("btnFlip"))->click();
    EXPECT_EQ(twice, lasso.originalImage());
    EXPECT_EQ(twice.pixel(29, 19), qRgb(255, 0, 0));
    EXPECT_TRUE(lasso.isVisible());
}

TEST_F(LassoTest, CancelAfterRotatingLeavesThePhotoAlone)
{
    const QString photo = folder.WriteFile(QStringLiteral("p.jpg"), "the existing photo");
    lasso.CropImage(Picture(300, 400), photo);
    lasso.findChild<QPushButton*>(QStringLiteral("btnRotateRight"))->click();
    lasso.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_FALSE(lasso.isVisible());
    EXPECT_EQ(folder.ReadFile(QStringLiteral("p.jpg")), QByteArray("the existing photo"));
    EXPECT_EQ(saved, 0);
}

TEST_F(LassoTest, AFolderThatCannotBeMadeKeepsTheEditorOpen)
{
    folder.WriteFile(QStringLiteral("blocker"), "a file where the photo folder should be");
    lasso.CropImage(Picture(300, 400), folder.FilePath(QStringLiteral("blocker/p.jpg")));
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_FALSE(lasso.Save());
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("The photo directory does not exist and cannot be created.")));
    EXPECT_TRUE(lasso.isVisible());
    EXPECT_EQ(saved, 0);
}

class ImportPhotoTest : public MainWindowFixture
{
};

TEST_F(ImportPhotoTest, AnImportedPictureIsCroppedStoredAndShown)
{
    const QString picture = folder.FilePath(QStringLiteral("camera.jpg"));
    Picture(1600, 1200).save(picture);
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent, ParentConsent) VALUES ('1001', 'Able', 1, 1)")});
    ASSERT_TRUE(Child<QAction>("actImportPhoto")->isEnabled());
    prompt.AnswerOpenFile(picture);
    Child<QAction>("actImportPhoto")->trigger();
    ASSERT_TRUE(window.fdLasso()->isVisible());
    EXPECT_EQ(prompt.Records()[0].FileOptions.StartFolder, settings.DatabaseDir()); // no photo folder yet
    EXPECT_EQ(window.fdLasso()->SaveFile(), folder.FilePath(QStringLiteral("Photos/1001.jpg")));

    window.fdLasso()->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    EXPECT_EQ(QImageReader(folder.FilePath(QStringLiteral("Photos/1001.jpg"))).size(), QSize(247, 329));
    EXPECT_FALSE(Child<QLabel>("lblNoPhoto")->isVisible());
    EXPECT_FALSE(Child<QLabel>("imgPhoto")->pixmap().isNull());
}

TEST_F(ImportPhotoTest, AnUnreadablePictureIsReported)
{
    StartShown({QStringLiteral("(Field1, Field2, PhotoConsent) VALUES ('1001', 'Able', 1)")});
    prompt.AnswerOpenFile(folder.WriteFile(QStringLiteral("notes.jpg"), "not a picture"));
    prompt.AnswerMessage(TAnswer::Ok);
    Child<QAction>("actImportPhoto")->trigger();
    EXPECT_EQ(prompt.Records()[1].Kind, TMessageKind::Error);
    EXPECT_FALSE(window.fdLasso()->isVisible());
}
