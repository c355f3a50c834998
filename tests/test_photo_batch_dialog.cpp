// The Import Photos window: a folder read into the review's groups, one crop adjusted in the crop editor, the batch
// stored with its summary.

#include "ConfigFixture.h"

#include "import/cbPhotoBatch.h"
#include "udLasso.h"
#include "udPhotoBatch.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Adds to ConfigFixture a configuration that names photos by Field1, so picture names are matched
// against a person's ID, and an empty source folder for the test to fill.
class PhotoBatchDialogTest : public ConfigFixture
{
protected:
    PhotoBatchDialogTest()
    {
        config = MakeConfig();
        config->sPhotoNameField = QStringLiteral("Field1");
        // The trailing slash matters: the test appends file names straight to this path.
        source = folder.FilePath(QStringLiteral("day/"));
        QDir().mkpath(source);
    }

    void AddPerson(const QString& id, const QString& surname)
    {
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, ?, 'Kim')"),
                      {id, surname});
    }

    std::unique_ptr<TcbConfig> config;
    QString source;
};

// Each group's head carries its name and its count in column 0, so comparing this one list checks
// which groups exist, their order and their sizes.
QStringList TopLevelTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

TEST_F(PhotoBatchDialogTest, ReadsAFolderIntoGroupsAdjustsACropAndStoresTheBatch)
{
    // The three people and three pictures put one entry in each group: 101 has a picture with a
    // face, 102 one without, 103 has no file at all, and 555.jpg has no person.
    AddPerson(QStringLiteral("101"), QStringLiteral("Astro"));
    AddPerson(QStringLiteral("102"), QStringLiteral("Plain"));
    AddPerson(QStringLiteral("103"), QStringLiteral("Absent"));
    // The portrait is drawn off centre in a wide frame, so a crop has to be found and cannot
    // simply be the whole picture. Its lower edge would lie at 150 + 768 = 918, so the last 18
    // rows fall outside the 900 high frame.
    QImage frame(1600, 900, QImage::Format_RGB32);
    frame.fill(QColor(200, 200, 205));
    QPainter(&frame).drawImage(QRectF(200, 150, 768, 768),
                               QImage(QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png")));
    // The leading zero must not prevent the match with person 101.
    ASSERT_TRUE(frame.save(source + QStringLiteral("0101.jpg")));
    QImage plain(600, 800, QImage::Format_RGB32);
    plain.fill(Qt::darkYellow);
    ASSERT_TRUE(plain.save(source + QStringLiteral("102.jpg")));
    ASSERT_TRUE(plain.save(source + QStringLiteral("555.jpg")));

    QVariantList stored;
    TfdPhotoBatch dialog({dm, *config, clock, prompt, {}, [&stored](const QVariant& r) { stored << r; }});
    dialog.show();
    // Enter after the folder is typed reads it.
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("edSource"));
    box->setText(source);
    QTest::keyClick(box, Qt::Key_Return);
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("tvReview"));
    EXPECT_EQ(
        TopLevelTexts(tree),
        QStringList({QStringLiteral("New photo (1)"), QStringLiteral("No matching person (1)"),
                     QStringLiteral("No face found (1)"), QStringLiteral("People in the list without a file (1)")}));

    // The editor opens on the crop proposed for the face; saving it unmoved keeps it.
    QTreeWidgetItem* face = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(face->text(0), QStringLiteral("0101.jpg"));
    // Copied before the editor opens, because saving there writes to the same photo's Crop.
    const QRectF proposed = dialog.Batch()->Photos().at(0).Crop;
    // The signal is emitted directly, so the test does not depend on where the row is drawn.
    tree->itemDoubleClicked(face, 0);
    // This pointer is used again for the second picture, so the dialog has to keep one editor and
    // reopen it.
    TfdLasso* editor = dialog.CropEditor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
    const QRectF kept = dialog.Batch()->Photos().at(0).Crop;
    // The size of one editor pixel in source pixels. If the editor held the frame 800 wide, this
    // would be 2 and the tolerance below 4, which leaves room for rounding on the way there and
    // back.
    const double pixel = 1600.0 / editor->PaintBox1()->Image().width();
    EXPECT_NEAR(kept.left(), proposed.left(), 2 * pixel);
    EXPECT_NEAR(kept.top(), proposed.top(), 2 * pixel);
    EXPECT_NEAR(kept.width(), proposed.width(), 2 * pixel);

    // The picture without a face is skipped unless its crop is set by hand in the crop editor.
    QTreeWidgetItem* noFace = tree->topLevelItem(2)->child(0);
    ASSERT_EQ(noFace->text(0), QStringLiteral("102.jpg"));
    tree->itemDoubleClicked(noFace, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("btnRotateLeft"))->isVisible());
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(noFace->text(3), QStringLiteral("crop set by hand; it is stored"));

    // Queued before the click, since the summary box is answered while the click is still being
    // handled.
    prompt.AnswerMessage(TAnswer::Ok);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnStore")), Qt::LeftButton);
    ASSERT_EQ(prompt.Records().size(), 1u);
    // The picture with no matching person, 555.jpg, is not part of the total.
    EXPECT_TRUE(prompt.Records().back().Text.startsWith(QStringLiteral("2 of 2 photos were stored.")))
        << prompt.Records().back().Text.toStdString();
    // The file is stored under the person's key, 101, and not under its source name 0101.
    // QImageReader takes the size from the file without a full decode.
    EXPECT_EQ(QImageReader(config->sPhotoDir + QStringLiteral("101.jpg")).size(), QSize(247, 329));
    EXPECT_TRUE(QFileInfo::exists(config->sPhotoDir + QStringLiteral("102.jpg")));
    EXPECT_EQ(stored.size(), 2);
    EXPECT_TRUE(dialog.StoredAny());
}

} // namespace
