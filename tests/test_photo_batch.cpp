// Photo day: matching a photographer's files to the people, the review's groups, storing (replaced photos kept,
// records queued, a cancel between photos) and reading folders and archives that try to get out.

#include "ConfigFixture.h"

#include "interfaces/cbProgress.h"
#include "orders/cbOrders.h"
#include "photos/cbPhotoArchive.h"
#include "import/cbPhotoBatch.h"
#include "LibError.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>

#include <map>

namespace {

// Sets up a photo day: people in the fixture's database, pictures in a Photographer folder, and a
// batch that matches the two. AddPerson and WritePicture fill the two sides and Scan returns a
// batch that has been matched but not analysed; a test then calls Analyse and Store itself. Photos
// are named after Field1, the id given to AddPerson, and go to config->sPhotoDir, which is a
// different folder from the source.
class PhotoBatchTest : public ConfigFixture
{
protected:
    PhotoBatchTest()
    {
        config = MakeConfig();
        config->sPhotoNameField = QStringLiteral("Field1");
        // With automatic ordering on and everything but the photo optional, a person with just an
        // id and names can be ordered once a photo is stored. The test that expects both records
        // in the queue depends on this.
        config->bAutoOrderCards = true;
        config->bPhotoRequired = true;
        for (bool* off : {&config->bDOBRequired, &config->bAddressRequired, &config->bCustom1Required,
                          &config->bCustom2Required, &config->bCustom3Required, &config->bMemoRequired,
                          &config->bParentPermissionRequired, &config->bPhotoPermissionRequired})
            *off = false;
        source = folder.FilePath(QStringLiteral("Photographer"));
        QDir().mkpath(source);
    }

    QVariant AddPerson(const QString& id, const QString& surname = QStringLiteral("Lee"),
                       const QString& given = QStringLiteral("Sam"))
    {
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3) VALUES (?, ?, ?)"),
                      {id, surname, given});
        // Takes the new record to be the one with the highest number, which holds as long as the
        // numbers rise and nothing else inserts in between.
        auto row = dm.CreateQuery(QStringLiteral("SELECT max(RecordNo) AS n FROM Details"), true);
        return row->Value(QStringLiteral("n"));
    }

    // A small picture of one colour, as a photographer's JPEG.
    QString WritePicture(const QString& name, QSize size = QSize(300, 400), QColor colour = Qt::darkCyan)
    {
        const QString path = source + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // The format follows the extension of the name. EXPECT is used because ASSERT cannot leave
        // a function that returns a value.
        EXPECT_TRUE(QImageWriter(path).write(image));
        return path;
    }

    TcbPhotoBatch Scan(TcbPhotoBatch::TOptions options = {})
    {
        if (options.Source.isEmpty())
            options.Source = source;
        TcbPhotoBatch batch(dm, *config, clock);
        // An error goes straight through to the test, which the damaged archive counts on.
        batch.Scan(options);
        return batch;
    }

    // Each file's group and, for the matched ones, whose it is.
    static std::map<QString, std::pair<TPhotoGroup, QString>> Groups(const TcbPhotoBatch& batch)
    {
        std::map<QString, std::pair<TPhotoGroup, QString>> groups;
        // For the other groups the person is left blank, so a test need not know what the batch
        // put there. Two photos of the same name would share one entry and count once in the size
        // checks.
        for (const TBatchPhoto& photo : batch.Photos())
            groups[photo.Name] = {photo.Group, photo.Group == TPhotoGroup::New || photo.Group == TPhotoGroup::Replaces
                                                   ? photo.Person
                                                   : QString()};
        return groups;
    }

    static QStringList Texts(const std::vector<TBatchPerson>& people)
    {
        QStringList texts;
        for (const TBatchPerson& p : people)
            texts << p.Text;
        return texts;
    }

    // A .zip made by Python's zipfile, which stores an entry's name as given when it comes in a ZipInfo.
    QString WriteZip(const QString& name, const std::vector<std::pair<QString, QString>>& entries)
    {
        const QString zip = folder.FilePath(name);
        // Entry names and file paths stand between single quotes in the Python source, so neither
        // may hold a quote or a backslash. The path of the zip itself goes in as argv[1] and has
        // no such limit.
        QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
        for (const auto& [entry, file] : entries)
            script += QStringLiteral("z.writestr(zipfile.ZipInfo('%1'), open('%2', 'rb').read())\n").arg(entry, file);
        script += QStringLiteral("z.close()\n");
        EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, zip}), 0);
        return zip;
    }

    // Owned by the fixture, so it outlives the batches, which are given *config and live as locals
    // in the tests.
    std::unique_ptr<TcbConfig> config;
    QString source;
    TcbNoProgress progress;
};

TEST_F(PhotoBatchTest, MatchesByPhotoNameIgnoringCaseBlanksAndLeadingZerosAndNeverGuesses)
{
    AddPerson(QStringLiteral("0123"), QStringLiteral("Ames"));
    AddPerson(QStringLiteral("123"), QStringLiteral("Baird"));
    AddPerson(QStringLiteral("456"), QStringLiteral("Cole"));
    AddPerson(QStringLiteral("Ab 12"), QStringLiteral("Dunn"));
    AddPerson(QStringLiteral("789"), QStringLiteral("Egan"));
    AddPerson(QString(), QStringLiteral("Ford"));
    AddPerson(QStringLiteral("a/b"), QStringLiteral("Gray"));
    // Nothing but zeros: dropping them all would leave an empty name, yet 0.jpg must find this
    // person and not Ford, whose id is empty.
    AddPerson(QStringLiteral("000"), QStringLiteral("Hart"));
    struct TCase
    {
        const char* File;
        TPhotoGroup Group;
        const char* Person;
    };
    const TCase cases[] = {
        // "0123" and "123" are both students: either name fits both, with no preference for the exact one.
        {"0123.jpg", TPhotoGroup::Ambiguous, ""},
        {"123.jpg", TPhotoGroup::Ambiguous, ""},
        {"00456.JPG", TPhotoGroup::New, "Cole, Sam (456)"},
        {"AB12.jpeg", TPhotoGroup::New, "Dunn, Sam (Ab 12)"},
        {"0.jpg", TPhotoGroup::New, "Hart, Sam (000)"},
        {"999.jpg", TPhotoGroup::NoMatch, ""},
        // Two files for one person, one of them in a sub-folder.
        {"789.jpg", TPhotoGroup::Ambiguous, ""},
        {"late/0789.png", TPhotoGroup::Ambiguous, ""},
    };
    for (const TCase& c : cases)
        WritePicture(QLatin1String(c.File));
    // Has no line in the table, so the size check below fails if a text file is taken for a
    // picture.
    folder.WriteFile(QStringLiteral("Photographer/notes.txt"), "not a picture");
    const TcbPhotoBatch batch = Scan();
    const auto groups = Groups(batch);
    ASSERT_EQ(groups.size(), std::size(cases));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        ASSERT_TRUE(groups.count(QLatin1String(c.File)));
        EXPECT_EQ(groups.at(QLatin1String(c.File)).first, c.Group);
        EXPECT_EQ(groups.at(QLatin1String(c.File)).second, QLatin1String(c.Person));
    }
    // The people without a usable photo name are a group of their own; the others without a file are listed (Egan has
    // two).
    EXPECT_EQ(Texts(batch.Unnamed()), QStringList({QStringLiteral("Ford, Sam ()"), QStringLiteral("Gray, Sam (a/b)")}));
    // An ambiguous file counts for a person only if it fits nobody else. Both 123 files fit Ames
    // and Baird alike, so neither has one, while both 789 files fit Egan alone and keep him off
    // this list.
    EXPECT_EQ(Texts(batch.WithoutFile()),
              QStringList({QStringLiteral("Ames, Sam (0123)"), QStringLiteral("Baird, Sam (123)")}));
}

TEST_F(PhotoBatchTest, MatchesByAPatternOfFieldsOrAMappingFile)
{
    AddPerson(QStringLiteral("501"), QStringLiteral("Van Dyke"), QStringLiteral("Ann"));
    AddPerson(QStringLiteral("502"), QStringLiteral("Smith"), QStringLiteral("Bo"));
    AddPerson(QStringLiteral("503"), QStringLiteral("Smith"), QStringLiteral("Bo"));
    // Joined by the pattern's underscore, Mary_Ann with Lee and Mary with Ann_Lee give the same
    // file name, so splitting at the first underscore alone would miss one of them.
    AddPerson(QStringLiteral("504"), QStringLiteral("Mary_Ann"), QStringLiteral("Lee"));
    AddPerson(QStringLiteral("505"), QStringLiteral("Mary"), QStringLiteral("Ann_Lee"));
    WritePicture(QStringLiteral("vandyke_ANN.jpg"));
    // Read both ways, the name fits both people.
    WritePicture(QStringLiteral("Mary_Ann_Lee.jpg"));
    WritePicture(QStringLiteral("Smith_Bo.jpg"));
    WritePicture(QStringLiteral("DSC_0001.jpg"));
    WritePicture(QStringLiteral("nounderscore.jpg"));
    TcbPhotoBatch::TOptions options;
    options.Pattern = QStringLiteral("{Field2}_{field3}");
    auto groups = Groups(Scan(options));
    EXPECT_EQ(groups[QStringLiteral("vandyke_ANN.jpg")],
              std::make_pair(TPhotoGroup::New, QStringLiteral("Van Dyke, Ann (501)")));
    EXPECT_EQ(groups[QStringLiteral("Smith_Bo.jpg")].first, TPhotoGroup::Ambiguous);
    EXPECT_EQ(groups[QStringLiteral("Mary_Ann_Lee.jpg")].first, TPhotoGroup::Ambiguous);
    EXPECT_EQ(groups[QStringLiteral("nounderscore.jpg")].first, TPhotoGroup::NoMatch);

    // The photographer's own names, through a mapping of file name to student number; the rest by photo name.
    options.Pattern.clear();
    // As Excel writes it: a name in Windows-1252.
    options.MappingFile = folder.WriteFile(QStringLiteral("map.csv"), "File,Student\r\n\"DSC_0001.JPG\",0502\r\nRen\xe9"
                                                                      "e.jpg,501\r\n");
    // Not in the mapping, so it falls back to its photo name. DSC_0001.jpg is found although the
    // mapping writes .JPG, and its 0502 still means student 502.
    WritePicture(QStringLiteral("503.jpg"));
    // The é has to come from the mapping's single byte E9, which is not valid UTF-8 in that place.
    // The literal above is split right after \xe9 because the next letter, e, is a hex digit and
    // would otherwise be read as part of the escape.
    WritePicture(QStringLiteral("Renée.jpg"));
    groups = Groups(Scan(options));
    EXPECT_EQ(groups[QStringLiteral("DSC_0001.jpg")],
              std::make_pair(TPhotoGroup::New, QStringLiteral("Smith, Bo (502)")));
    EXPECT_EQ(groups[QStringLiteral("503.jpg")], std::make_pair(TPhotoGroup::New, QStringLiteral("Smith, Bo (503)")));
    EXPECT_EQ(groups[QStringLiteral("Renée.jpg")],
              std::make_pair(TPhotoGroup::New, QStringLiteral("Van Dyke, Ann (501)")));

    // Three ways to get a pattern wrong: braces round a name that is no field, no braces at all,
    // and a brace left open.
    for (const char* wrong : {"{Surname}", "no fields", "{Field2"})
        EXPECT_TRUE(TcbPhotoBatch::PatternProblem(QLatin1String(wrong))) << wrong;
}

TEST_F(PhotoBatchTest, TheReviewSortsDamagedSmallAndFacelessPicturesIntoTheirGroups)
{
    for (const char* id : {"1", "2", "3", "4"})
        AddPerson(QLatin1String(id));
    WritePicture(QStringLiteral("1.jpg"));
    WritePicture(QStringLiteral("2.jpg"), QSize(100, 120));
    const QString damaged = WritePicture(QStringLiteral("3.jpg"));
    QFile cut(damaged);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    WritePicture(QStringLiteral("4.jpg"));
    TcbPhotoBatch::TOptions options;
    options.Thumbnails = true;
    TcbPhotoBatch batch = Scan(options);
    batch.Analyse(progress, {});
    const auto groups = Groups(batch);
    // A flat picture has no face: it is held with a centred crop.
    EXPECT_EQ(groups.at(QStringLiteral("1.jpg")).first, TPhotoGroup::NoFace);
    EXPECT_EQ(groups.at(QStringLiteral("2.jpg")).first, TPhotoGroup::Unreadable);
    EXPECT_EQ(groups.at(QStringLiteral("3.jpg")).first, TPhotoGroup::Unreadable);
    EXPECT_EQ(batch.Count(TPhotoGroup::NoFace), 2);
    for (const TBatchPhoto& photo : batch.Photos()) {
        if (photo.Group == TPhotoGroup::NoFace) {
            EXPECT_FALSE(photo.Thumbnail.isNull());
            // The crop takes the shape of the 247 x 330 box in pixels of the picture: at the full
            // height of 400 it is 400 * 247 / 330 = 299.4 wide, so its centre lies near x = 150.
            EXPECT_NEAR(photo.Crop.height(), 400, 1);
            EXPECT_NEAR(photo.Crop.center().x(), 150, 1);
        }
    }
    // The photos are listed in the order of their names, so index 1 is 2.jpg and index 2 is 3.jpg.
    // SetCrop below takes the same index.
    EXPECT_TRUE(batch.Photos()[1].Reason.contains(QStringLiteral("too small")))
        << batch.Photos()[1].Reason.toStdString();
    EXPECT_TRUE(batch.Photos()[2].Reason.contains(QStringLiteral("damaged"))) << batch.Photos()[2].Reason.toStdString();
    // No face is skipped unless chosen, or a crop was set by hand.
    EXPECT_EQ(batch.Store(progress, {}, {}).Stored, 0);
    // Index 0 is 1.jpg. Its crop set by hand lets it be stored although its group is still
    // skipped, while 4.jpg stays behind.
    batch.SetCrop(0, QRectF(0, 0, 300, 399));
    EXPECT_EQ(batch.Store(progress, {}, {}).Stored, 1);
    batch.SetAction(TPhotoGroup::NoFace, TPhotoAction::Import);
    // Store can run again on the same batch and counts afresh: 1.jpg is stored a second time and
    // 4.jpg joins it through the new action.
    EXPECT_EQ(batch.Store(progress, {}, {}).Stored, 2);

    // Now that both have photos, keeping the stored ones holds for pictures without a face too.
    const QByteArray stored = folder.ReadFile(QStringLiteral("Photos/4.jpg"));
    TcbPhotoBatch again = Scan(options);
    again.Analyse(progress, {});
    again.SetAction(TPhotoGroup::NoFace, TPhotoAction::Import);
    // The two actions pull in opposite directions for a faceless picture whose person has a photo
    // already. Keep must win, or choosing to import faceless pictures would overwrite stored
    // photos.
    again.SetAction(TPhotoGroup::Replaces, TPhotoAction::Keep);
    EXPECT_EQ(again.Store(progress, {}, {}).Stored, 0);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Photos/4.jpg")), stored);
}

TEST_F(PhotoBatchTest, StoresEachPhotoKeepsTheOneItReplacesInADatedFolderAndQueuesTheRecord)
{
    const QVariant first = AddPerson(QStringLiteral("11"));
    AddPerson(QStringLiteral("12"));
    const QString old = config->sPhotoDir + QStringLiteral("12.jpg");
    QDir().mkpath(config->sPhotoDir);
    QImage before(200, 266, QImage::Format_RGB32);
    before.fill(Qt::red);
    ASSERT_TRUE(before.save(old));
    const QByteArray oldBytes = folder.ReadFile(QStringLiteral("Photos/12.jpg"));
    WritePicture(QStringLiteral("11.jpg"), QSize(600, 800), Qt::blue);
    WritePicture(QStringLiteral("12.jpg"), QSize(600, 800), Qt::green);
    TcbPhotoBatch::TOptions options;
    // Without face cropping a flat picture is not held back for having no face, so both photos
    // stay in the groups that Scan gave them and are stored whole.
    options.FaceCrop = false;
    TcbPhotoBatch batch = Scan(options);
    EXPECT_EQ(batch.Count(TPhotoGroup::New), 1);
    EXPECT_EQ(batch.Count(TPhotoGroup::Replaces), 1);
    batch.Analyse(progress, {});
    QList<QVariant> queued;
    // Store hands over the record number of a stored photo, and a true result from QueueAfterPhoto
    // means that the record went into the queue. Collecting only those lets the test count the
    // queued records apart from the stored photos.
    const TcbPhotoBatch::TResult result = batch.Store(progress, {}, [&](const QVariant& recordNo) {
        if (QueueAfterPhoto(dm, *config, recordNo))
            queued << recordNo;
    });
    EXPECT_EQ(result.Stored, 2);
    EXPECT_EQ(QImageReader(config->sPhotoDir + QStringLiteral("11.jpg")).size(), QSize(247, 329));
    // The old photo was plain red, so strong green near the middle can only come from the new
    // file. The limit of 200 leaves room for JPEG's changes.
    EXPECT_GT(QImage(old).pixelColor(120, 160).green(), 200);
    const QString kept = config->sPhotoDir + QStringLiteral("Replaced photos 2026-03-14/12.jpg");
    EXPECT_EQ(result.ReplacedFolder, config->sPhotoDir + QStringLiteral("Replaced photos 2026-03-14/"));
    // Compared as bytes, so the replaced photo must be kept as the file it was, not encoded again.
    // The date in the folder's name follows the fixture's clock, not the day the test runs.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Photos/Replaced photos 2026-03-14/12.jpg")), oldBytes)
        << kept.toStdString();
    EXPECT_TRUE(result.Summary.contains(QDir::toNativeSeparators(result.ReplacedFolder)));
    EXPECT_TRUE(result.Summary.contains(QStringLiteral("To put one back")));
    EXPECT_EQ(queued.size(), 2);
    EXPECT_EQ(QueuedIds(), QStringList({QStringLiteral("11"), QStringLiteral("12")}));
    static_cast<void>(first);

    // Replacing again the same day keeps the earlier photo too.
    TcbPhotoBatch again = Scan(options);
    again.Analyse(progress, {});
    EXPECT_EQ(again.Store(progress, {}, {}).Replaced, 2);
    // The first run's photo already holds the name 12.jpg in that folder, so the second gets a
    // number instead of overwriting it.
    EXPECT_TRUE(QFileInfo::exists(config->sPhotoDir + QStringLiteral("Replaced photos 2026-03-14/12 (2).jpg")));
}

TEST_F(PhotoBatchTest, ACancelBetweenPhotosKeepsWhatWasStoredAndSaysHowFarItGot)
{
    for (int i = 1; i <= 12; ++i) {
        AddPerson(QString::number(i));
        WritePicture(QStringLiteral("%1.jpg").arg(i));
    }
    TcbPhotoBatch::TOptions options;
    options.FaceCrop = false;
    TcbPhotoBatch batch = Scan(options);
    batch.Analyse(progress, {});
    int stored = 0;
    // The last function counts the stored photos and the one before it answers whether to stop.
    // After the third photo the count is 3, so the next question is answered with yes and no
    // fourth photo is begun. This needs Store to report a photo before it asks again.
    const TcbPhotoBatch::TResult result = batch.Store(
        progress, [&stored] { return stored >= 3; }, [&stored](const QVariant&) { ++stored; });
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Stored, 3);
    EXPECT_EQ(QDir(config->sPhotoDir).entryList({QStringLiteral("*.jpg")}).size(), 3);
    EXPECT_TRUE(result.Summary.startsWith(QStringLiteral("Cancelled after 3 of 12 photos")))
        << result.Summary.toStdString();
}

TEST_F(PhotoBatchTest, AZipIsReadInPlaceAndEntriesThatLeaveItOrAreTooLargeAreRefused)
{
    AddPerson(QStringLiteral("7"));
    AddPerson(QStringLiteral("8"));
    AddPerson(QStringLiteral("9"));
    const QString picture = WritePicture(QStringLiteral("p.jpg"));
    const QString large = WritePicture(QStringLiteral("large.png"), QSize(900, 1200));
    // A small JPEG whose header claims 12000 x 9000 pixels: refused before anything is decoded.
    QByteArray claim = folder.ReadFile(QStringLiteral("Photographer/p.jpg"));
    // The height starts five bytes after the start of the FF C0 marker, behind two marker bytes,
    // two of length and one of precision; the width follows it.
    const qsizetype frame = claim.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    const char size[] = {char(9000 >> 8), char(9000 & 0xFF), char(12000 >> 8), char(12000 & 0xFF)};
    claim.replace(frame + 5, 4, QByteArray(size, 4));
    const QString huge = folder.WriteFile(QStringLiteral("huge.jpg"), claim);
    const QString zip = WriteZip(QStringLiteral("day.zip"), {{QStringLiteral("class 7/7.jpg"), picture},
                                                             {QStringLiteral("../8.jpg"), picture},
                                                             {QStringLiteral("/tmp/9.jpg"), picture},
                                                             {QStringLiteral("__MACOSX/class 7/._7.jpg"), picture},
                                                             {QStringLiteral("big/9.png"), large},
                                                             {QStringLiteral("huge/8.jpg"), huge}});
    TcbPhotoBatch::TOptions options;
    options.Source = zip;
    options.FaceCrop = false;
    // Twice the bytes of p.jpg lets 7.jpg through and stops big/9.png. The altered JPEG is no
    // longer than p.jpg, because four bytes replaced four, so this limit does not catch it and its
    // claimed size has to.
    options.MaximumEntryBytes = QFileInfo(picture).size() * 2;
    TcbPhotoBatch batch = Scan(options);
    const auto groups = Groups(batch);
    // Six entries went in: the one below __MACOSX is left out altogether instead of being listed
    // as refused.
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups.at(QStringLiteral("class 7/7.jpg")).first, TPhotoGroup::New);
    for (const char* refused : {"../8.jpg", "/tmp/9.jpg", "big/9.png"})
        EXPECT_EQ(groups.at(QLatin1String(refused)).first, TPhotoGroup::Unreadable) << refused;
    for (const TBatchPhoto& photo : batch.Photos()) {
        // huge/8.jpg is passed over here because its trouble is the size in its header, which is
        // checked after Analyse.
        if (photo.Name != QLatin1String("class 7/7.jpg") && photo.Name != QLatin1String("huge/8.jpg")) {
            EXPECT_TRUE(photo.Reason.startsWith(QStringLiteral("refused"))) << photo.Reason.toStdString();
        }
    }
    batch.Analyse(progress, {});
    EXPECT_EQ(Groups(batch).at(QStringLiteral("huge/8.jpg")).first, TPhotoGroup::Unreadable);
    EXPECT_EQ(batch.Store(progress, {}, {}).Stored, 1);
    EXPECT_TRUE(QFileInfo::exists(config->sPhotoDir + QStringLiteral("7.jpg")));
    // Seen from the photo folder, ../8.jpg would land here, one level up; the entry with an
    // absolute path would land in /tmp.
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath(QStringLiteral("8.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/9.jpg")));

    // A damaged archive is said to be one.
    const QString broken =
        folder.WriteFile(QStringLiteral("broken.zip"), QByteArray("PK\x03\x04") + QByteArray(40, 'x'));
    // The file starts with the four bytes that open a zip entry, but only filler follows and no
    // directory of entries, so the scan must throw instead of returning an empty batch.
    options.Source = broken;
    EXPECT_THROW(Scan(options), ETollanbyError);
}

TEST_F(PhotoBatchTest, AFolderWalkEndsAtALinkLoopAndReadsEachPictureOnce)
{
    WritePicture(QStringLiteral("a/1.jpg"));
    WritePicture(QStringLiteral("a/b/2.jpg"));
    // This link leads from a/b back to a, and the next one from a back to the source itself. A
    // walk that followed both blindly would meet the same two pictures again and again under ever
    // longer names.
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/a"), source + QStringLiteral("/a/b/up")));
    ASSERT_TRUE(QFile::link(source, source + QStringLiteral("/a/root")));
    TcbPhotoArchive archive(source);
    QStringList names;
    for (const TcbPhotoArchive::TEntry& entry : archive.Scan())
        names << entry.Name;
    // Names are relative to the source, and the list is compared in order, so Scan must return the
    // entries in a settled order and not as the file system happens to give them.
    EXPECT_EQ(names, QStringList({QStringLiteral("a/1.jpg"), QStringLiteral("a/b/2.jpg")}));
}

} // namespace
