/*
 * Tests a card order run from the queued records to the delivered lines, with a set clock,
 * prepared prompt answers and either a real order file or a transport that records what it gets. A
 * test queues people in Details, prepares the answers, then hands a transport and a step counter
 * to ProcessOrders; it compares what was delivered, what Queued and DateOrdered now say, and what
 * the user was told. The later tests stop or disturb a run between delivery and stamp, and check
 * how the journal table settles which orders went out.
 */
#include "ConfigFixture.h"
#include "FileSizeLimit.h"

#include "interfaces/cbProgress.h"
#include "orders/cbCardOrder.h"
#include "LibPhoto.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QSet>

namespace {

QString Line(const QString& value, const QString& prefix = QString(), bool comma = false)
{
    // AddField appends to the string it is given, so starting from an empty one shows a single
    // item on its own.
    QString line;
    AddField(line, value, prefix, comma);
    return line;
}

// Counts progress steps.
class TStepCounter final : public TcbProgress
{
public:
    void Start(const QString&, int total) override { Total = total; }
    // Keeps the last position reported, not the number of calls.
    void SetPosition(int position) override { Steps = position; }
    void SetStatus(const QString& status) override { Status = status; }
    void Finish() override {}
    int Total = 0;
    int Steps = 0;
    QString Status;
};

// Keeps what each delivery carried.
class TRecordingTransport final : public TcbOrderTransport
{
public:
    bool Prepare() override
    {
        // Lets a test see that a run halted before it reached the transport at all.
        Prepared = true;
        return true;
    }
    int Kind() const override { return static_cast<int>(TTransport::Smtp); }
    TDeliveryMark Mark() const override { return {QStringLiteral("recording"), Lines.size(), QString()}; }
    int BatchSize() const override { return 50; }
    TDelivery Deliver(const TOrderPackage& package) override
    {
        Lines << package.OrderLine.toLatin1();
        Photos << package.Photo;
        PhotoNames << package.PhotoName;
        // The line has been added by now, so the count includes this delivery: with FailAfter at 1
        // the first gives 1 <= 1 and is delivered, the second gives 2 and fails. A failed line
        // stays in the list as well.
        return Lines.size() <= FailAfter ? TDelivery::Delivered : TDelivery::Failed;
    }
    bool Flush() override { return true; }
    QList<QByteArray> Lines;
    QList<QByteArray> Photos;
    QStringList PhotoNames;
    // Far above the number of records given to this transport in any test, so deliveries succeed
    // unless a test lowers it.
    qsizetype FailAfter = 1000;
    bool Prepared = false;
};

// The openssl command line deciphers what the program wrote, independently of the program's cipher.
QByteArray DecipherLine(const QByteArray& base64)
{
    const auto run = [](const QStringList& arguments, const QByteArray& input) {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        process.write(input);
        // openssl reads to the end of its input; with the channel left open it would go on waiting
        // for more, and so would the next line.
        process.closeWriteChannel();
        process.waitForFinished();
        return process.readAllStandardOutput();
    };
    // AES-192 takes a key of 24 bytes. SHA-1 gives 20, and four zero bytes fill it up.
    const QString key = QString::fromLatin1(
        (QCryptographicHash::hash("5613378", QCryptographicHash::Sha1) + QByteArray(4, '\0')).toHex());
    // The starting vector is itself a block of 16 zero bytes enciphered with the same key. Without
    // -nopad openssl would append a block of padding and the result would be 32 bytes instead of
    // 16.
    const QByteArray vector = run(
        {QStringLiteral("enc"), QStringLiteral("-aes-192-ecb"), QStringLiteral("-nopad"), QStringLiteral("-K"), key},
        QByteArray(16, '\0'));
    // CFB8 works byte by byte, so the text has its own length and no padding to remove. The line
    // may still carry a carriage return, which trimmed takes off before the decoding.
    return run({QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-192-cfb8"), QStringLiteral("-K"), key,
                QStringLiteral("-iv"), QString::fromLatin1(vector.toHex())},
               QByteArray::fromBase64(base64.trimmed()));
}

// The record of QueueExample as 18 items. Concession was not set and gives False, followed by the
// printed ID 5678 from Field9 and the barcode 1234 from Field1. The line break of the memo has
// become a semicolon behind its M: prefix, and the last item is the login.
const QByteArray kWorkedExample =
    "'1234','Smith','Ann','02/05/2010','','','WA','6000','','5678','','False','5678','1234','1234','M:Line A;Line B','','1234'";

class CardOrderTest : public ConfigFixture
{
protected:
    CardOrderTest()
    {
        config = MakeConfig(TEdition::Tessaly);
        config->iTransport = 2;
        // The printed ID comes from a column of its own, while barcode, photo name and login share
        // Field1. A record queued without Field9 is therefore one that lacks its printed ID,
        // whatever else it has.
        config->sPrintedIDField = QStringLiteral("Field9");
        config->sBarcodeField = QStringLiteral("Field1");
        config->sPhotoNameField = QStringLiteral("Field1");
        config->sLoginField = QStringLiteral("Field1");
        // Most records here have no photo and could not be ordered otherwise.
        config->bPhotoRequired = false;
        // The last second of 9 March 2026, which DateOrdered shows day first as 09/03/2026.
        clock.Set(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)));
    }

    void Queue(const QString& columns, const QVariantList& values)
    {
        // One question mark for each value, so the columns must be named in the same number and
        // order as the values. Queued is added here, which is what makes the run pick the record
        // up.
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (%1, Queued) VALUES (%2, 1)").arg(columns, marks.join(',')),
                      values);
    }

    void QueueExample(const QString& id = QStringLiteral("1234"))
    {
        // Only Field1 varies between examples. That is enough to make their order lines differ,
        // which the tests for duplicates rely on.
        Queue(QStringLiteral("Field1, Field2, Field3, Field4, State, Field7, Field9, DetailsMemo"),
              {id, "Smith", "Ann", "02/05/2010", "WA", "6000", "5678", "Line A\r\nLine B"});
    }

    // A new object for each run, so a hook or a workstation name set for one run does not reach
    // the next.
    TcbCardOrder Run() { return TcbCardOrder(dm, *config, settings.DatabaseDir(), cipher, prompt, clock); }

    TcbFileTransport Appending()
    {
        // For the run that follows a stopped one: it asks no question about the existing file and
        // keeps the lines in it.
        return TcbFileTransport(prompt, OrderFolder(), TcbFileTransport::TExisting::Append);
    }

    QString PhotoFolder()
    {
        // Ends in a slash, so callers can add a file name directly. The folder is created on the
        // first call.
        const QString photos = settings.DatabaseDir() + QStringLiteral("Photos/");
        QDir().mkpath(photos);
        return photos;
    }

    QVariant StoredOf(const char* column, const QString& id)
    {
        // A column name cannot be a bound parameter and has to go into the text; the ID is bound.
        // The test must keep Field1 unique, since one row is read.
        auto query = dm.CreateQuery(
            QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)), true, {id});
        return query->Value(QLatin1String(column));
    }

    // Only a path. Tests that need a file there beforehand create the folder themselves; otherwise
    // that is left to the transport.
    QString OrderFolder() const { return folder.FilePath(QStringLiteral("orders")); }

    QList<QByteArray> OrderFileLines()
    {
        QFile file(OrderFolder() + QStringLiteral("/data.txt"));
        file.open(QIODevice::ReadOnly);
        // Splitting at the line feed leaves a carriage return at the end of a line. A file that is
        // missing reads as nothing and gives an empty list, so a test cannot tell it from an empty
        // file.
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    std::unique_ptr<TcbConfig> config;
    TStepCounter progress;
};

} // namespace

TEST(OrderLine, AddFieldCleansAndQuotes)
{
    // Comma and semicolon have a meaning in the order line, one between items and the other for a
    // line break, so in a value they turn into blanks.
    EXPECT_EQ(Line(QStringLiteral("a,b;c")), QStringLiteral("'a b c'"));
    // The pair of carriage return and line feed counts as one break and gives one semicolon.
    EXPECT_EQ(Line(QStringLiteral("x\r\ny"), QStringLiteral("M:")), QStringLiteral("'M:x;y'"));
    EXPECT_EQ(Line(QString(), QStringLiteral("M:")), QStringLiteral("'M:'"));
    // An apostrophe inside the value stays as it is, neither doubled nor removed; the comma is
    // added behind the closing quote.
    EXPECT_EQ(Line(QStringLiteral("O'Neil"), QString(), true), QStringLiteral("'O'Neil',"));
}

TEST_F(CardOrderTest, TheWorkedExampleIsWrittenAndEnciphered)
{
    QueueExample();
    TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
    const auto result = Run().ProcessOrders(transport, progress);
    EXPECT_EQ(result.Outcome, TcbCardOrder::TOutcome::Finished);
    EXPECT_EQ(result.Ordered, 1);
    EXPECT_EQ(progress.Status, QStringLiteral("The card order process has finished. 1 card ordered."));

    const QList<QByteArray> lines = OrderFileLines();
    ASSERT_EQ(lines.size(), 1);
    // Compared after deciphering with openssl, so an error shared by the program's enciphering and
    // deciphering would still show.
    const QByteArray line = DecipherLine(lines[0]);
    EXPECT_EQ(line, kWorkedExample);
    // 17 commas stand for 18 items; a comma left inside a value would raise the count.
    EXPECT_EQ(line.count(','), 17);
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("1234")).toBool());
    EXPECT_EQ(StoredOf("DateOrdered", QStringLiteral("1234")).toString(), QStringLiteral("09/03/2026"));
    // Nothing of the run's own is left beside the database (on a server: in this workstation's folder).
    QStringList left = QDir(settings.DatabaseDir()).entryList(QDir::Files);
    // These two belong there from the start. Any other name still in the list is something the run
    // forgot to remove.
    for (const QString& kept : {QStringLiteral("Tollanby.db"), QStringLiteral("Settings.ini")})
        left.removeAll(kept);
    EXPECT_EQ(left, QStringList());
}

TEST_F(CardOrderTest, AnEmptyLoginColumnGivesAnEmptyItemAndConcessionIsTrueOrFalse)
{
    config->sLoginField.clear();
    config->sBarcodeField.clear();
    Queue(QStringLiteral("Field1, Field2, Field3, Field9, Concession"), {"7", "Lee", "Jo", "77", true});
    // Builds the line straight from the row without a run, so it can be read without deciphering.
    auto query = dm.CreateQuery(QStringLiteral("select * from details where queued <> 0"), true);
    const QString line = OrderLine(PersonValuesOfRow(*query), *config);
    EXPECT_TRUE(line.endsWith(QStringLiteral(",''")));
    // Concession, printed ID and barcode follow one another; the barcode column was cleared as
    // well, so its item is empty but keeps its place.
    EXPECT_TRUE(line.contains(QStringLiteral(",'True','77','',")));
}

TEST_F(CardOrderTest, EachRecordIsDeliveredOnItsOwnAndStampedWithOneDate)
{
    QueueExample(QStringLiteral("1"));
    QueueExample(QStringLiteral("2"));
    TRecordingTransport transport;
    const auto result = Run().ProcessOrders(transport, progress);
    EXPECT_EQ(result.Ordered, 2);
    ASSERT_EQ(transport.Lines.size(), 2);
    EXPECT_NE(transport.Lines[0], transport.Lines[1]);
    // Both records must carry the date of the run, not one taken anew for each of them.
    EXPECT_EQ(StoredOf("DateOrdered", QStringLiteral("1")), StoredOf("DateOrdered", QStringLiteral("2")));
    EXPECT_EQ(progress.Steps, 2);
}

TEST_F(CardOrderTest, RecordsThatCannotBeOrderedStayQueued)
{
    Queue(QStringLiteral("Field1, Field2, Field3"), {"1", "NoPrinted", "Id"}); // no printed ID: silent
    Queue(QStringLiteral("Field1, Field2, Field3, Field4, Field9"), {"2", "Bad", "Date", "31/02/2005", "2"});
    Queue(QStringLiteral("Field1, Field2, Field9"), {"3", "NoGiven", "3"}); // missing data
    // The blanks between the slashes are an empty date mask. It counts as no date entered, unlike
    // 31/02/2005, so this is the one record that can go.
    Queue(QStringLiteral("Field1, Field2, Field3, Field4, Field9"), {"4", "Good", "One", "  /  /    ", "4"});
    // Two answers for three rejections: the record without a printed ID has an empty message, and
    // the report below shows nothing for it.
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    TRecordingTransport transport;
    TcbCardOrder run = Run();
    run.SetRejectionReport([this](const TOrderRejection& rejection) {
        if (const QString message = RejectionMessage(rejection); !message.isEmpty())
            prompt.ShowError(message);
    });
    const auto result = run.ProcessOrders(transport, progress);

    EXPECT_EQ(result.Ordered, 1);
    // Four records are queued but three steps are counted, so one of them takes no step.
    EXPECT_EQ(progress.Steps, 3);
    // The silent record is in this list too, and first, as it was queued first. The summary counts
    // it even though no message named it.
    ASSERT_EQ(result.HeldBack.size(), 3u);
    EXPECT_EQ(result.HeldBack[0].Reason, QStringLiteral("the Custom1 printed on the card is empty"));
    // Silent for the record, but counted at the end with the setting that decides it.
    EXPECT_TRUE(result.Summary.endsWith(
        QStringLiteral(
            "\r1 queued record(s) stayed queued because the field printed on the card (%1) is empty; it is chosen under "
            "\"ID Field to Print on Card\" in the configuration.")
            .arg(config->sCustom1Caption)))
        << result.Summary.toStdString();
    EXPECT_EQ(
        prompt.Records()[0].Text,
        QStringLiteral("The card order for Date Bad (ID: 2) has an invalid date of birth, so the card will not be "
                       "ordered.\rClick OK to continue processing any remaining orders; invalid orders will "
                       "remain queued so you can investigate why they could not be delivered after completing "
                       "this batch."));
    // Two blanks before the surname: the given names are empty, but the blank that follows them
    // remains.
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(
        QStringLiteral("The card order for  NoGiven (ID: 3) is missing required data so the card will not be ordered.\r"
                       "The given names have not been entered.\rClick OK")));
    for (const char* id : {"1", "2", "3"})
        EXPECT_TRUE(StoredOf("Queued", QLatin1String(id)).toBool()) << id;
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("4")).toBool());
}

TEST_F(CardOrderTest, PhotosAreShrunkBeforeEnciphermentAndSentWithoutConsentWhenNoneIsNeeded)
{
    // The limits are 247 by 330. The first picture lies within both; the second is exactly twice
    // as large each way and comes out at 247 by 330.
    QImage(200, 300, QImage::Format_RGB32).save(PhotoFolder() + QStringLiteral("small.jpg"));
    QImage(494, 660, QImage::Format_RGB32).save(PhotoFolder() + QStringLiteral("large.jpg"));
    // The ID doubles as the photo name, because the fixture takes both from Field1. Consent is
    // false for both people, yet the photos go out, since this configuration does not ask for it.
    for (const char* id : {"small", "large"})
        Queue(QStringLiteral("Field1, Field2, Field3, Field9, PhotoConsent"), {id, "S", "G", id, false});

    TRecordingTransport transport;
    Run().ProcessOrders(transport, progress);
    ASSERT_EQ(transport.Photos.size(), 2);
    // Equal to the bytes of the file enciphered as they are, so a photo that fits is not
    // compressed a second time.
    EXPECT_EQ(transport.Photos[0], cipher.EncryptBytes(folder.ReadFile(QStringLiteral("Photos/small.jpg"))));
    const QByteArray shrunk = ResizePhotoFile(PhotoFolder() + QStringLiteral("large.jpg"), 247, 330, 100);
    EXPECT_EQ(QImage::fromData(shrunk).size(), QSize(247, 330));
    // Enciphering comes after the shrinking; the other way round there would be no picture left to
    // resize.
    EXPECT_EQ(transport.Photos[1], cipher.EncryptBytes(shrunk));
    EXPECT_EQ(transport.PhotoNames, QStringList({"small.jpg", "large.jpg"}));
}

TEST_F(CardOrderTest, WithoutPhotoConsentNoPhotoGoesWhereConsentIsNeeded)
{
    config->bPhotoPermissionRequired = true;
    config->bPhotoEnabled = false; // otherwise the order check itself asks for the consent
    QImage(100, 100, QImage::Format_RGB32).save(PhotoFolder() + QStringLiteral("private.jpg"));
    Queue(QStringLiteral("Field1, Field2, Field3, Field9, PhotoConsent"), {"private", "S", "G", "p", false});
    TRecordingTransport transport;
    // The order itself still goes. This count also gives the two checks below their meaning,
    // because value(0) would be empty for a run that delivered nothing as well.
    EXPECT_EQ(Run().ProcessOrders(transport, progress).Ordered, 1);
    EXPECT_TRUE(transport.Photos.value(0).isEmpty());
    EXPECT_TRUE(transport.PhotoNames.value(0).isEmpty());
}

TEST_F(CardOrderTest, AFailedDeliveryHaltsAndKeepsTheRecordQueued)
{
    QueueExample(QStringLiteral("1"));
    QueueExample(QStringLiteral("2"));
    TRecordingTransport transport;
    transport.FailAfter = 1;
    prompt.AnswerMessage(TAnswer::Ok);
    const auto result = Run().ProcessOrders(transport, progress);
    EXPECT_EQ(result.Outcome, TcbCardOrder::TOutcome::Halted);
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("Transfer of card information has been halted.\rPlease correct "
                                                       "transport error before attempting again."));
    // The first record was delivered before the failure, so it is stamped although the run halted.
    // Left queued, it would be sent a second time.
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("1")).toBool());
    EXPECT_TRUE(StoredOf("Queued", QStringLiteral("2")).toBool());
    EXPECT_TRUE(StoredOf("DateOrdered", QStringLiteral("2")).toString().isEmpty());
}

TEST_F(CardOrderTest, AppendKeepsEarlierOrdersAndRefusingChangesNothing)
{
    QDir().mkpath(OrderFolder());
    folder.WriteFile(QStringLiteral("orders/data.txt"), "earlier order\r\n");
    QueueExample();
    {
        // The block ends the refusing transport before another one opens the same file.
        TcbFileTransport refusing(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
        prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_EQ(Run().ProcessOrders(refusing, progress).Outcome, TcbCardOrder::TOutcome::Halted);
        // Still the earlier line alone: refusing leaves the existing file as it was, and the
        // record waits in the queue.
        EXPECT_EQ(OrderFileLines().size(), 1);
        EXPECT_TRUE(StoredOf("Queued", QStringLiteral("1234")).toBool());
    }
    TcbFileTransport appending(prompt, OrderFolder(), TcbFileTransport::TExisting::Append);
    Run().ProcessOrders(appending, progress);
    const QList<QByteArray> lines = OrderFileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), QByteArray("earlier order"));
}

TEST_F(CardOrderTest, TheUserChoosesTheFolderAndWhatHappensToAnExistingFile)
{
    QDir().mkpath(OrderFolder());
    folder.WriteFile(QStringLiteral("orders/data.txt"), "earlier order\r\n");
    QueueExample();
    // The answers are given in the order of the questions: first the folder, then what to do with
    // the file found in it.
    prompt.AnswerFolder(OrderFolder());
    prompt.AnswerChoice(QStringLiteral("Overwrite"));
    // Without a third argument the transport asks the user. The folder passed here is not the one
    // the orders go to; the answer decides.
    TcbFileTransport transport(prompt, settings.DatabaseDir());
    Run().ProcessOrders(transport, progress);
    EXPECT_EQ(prompt.Records()[0].Title, QStringLiteral("Data Folder"));
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(QStringLiteral("Card order file already exists\r\rDated: ")));
    EXPECT_EQ(prompt.Records()[1].Captions, QStringList({"Overwrite", "Append", "Cancel"}));
    // One line and not two: overwriting has dropped the earlier order.
    EXPECT_EQ(OrderFileLines().size(), 1);
    EXPECT_EQ(DecipherLine(OrderFileLines()[0]), kWorkedExample);
}

TEST_F(CardOrderTest, AMissingDatabaseFolderStopsTheRunBeforeTheTransport)
{
    QueueExample();
    const QString missing = folder.FilePath(QStringLiteral("gone/"));
    prompt.AnswerMessage(TAnswer::Ok);
    TRecordingTransport transport;
    // Built by hand because Run would pass the real database folder.
    TcbCardOrder run(dm, *config, missing, cipher, prompt, clock);
    EXPECT_EQ(run.ProcessOrders(transport, progress).Outcome, TcbCardOrder::TOutcome::Halted);
    EXPECT_EQ(
        prompt.Records()[0].Text,
        QStringLiteral("ERROR - the folder to store temporary files does not exist.\rUnable to locate folder named "
                       "\"%1\"\rUnable to export data procedure halted.")
            .arg(missing));
    // The check comes before Prepare, so the transport is not touched by a run that cannot go
    // ahead.
    EXPECT_FALSE(transport.Prepared);
    EXPECT_TRUE(StoredOf("Queued", QStringLiteral("1234")).toBool());
}

TEST_F(CardOrderTest, WithoutAPhotoFolderTheRunStopsBeforeTheTransportUnlessPhotosAreOff)
{
    QueueExample();
    config->sPhotoDir.clear();
    prompt.AnswerMessage(TAnswer::Ok);
    TRecordingTransport refused;
    EXPECT_EQ(Run().ProcessOrders(refused, progress).Outcome, TcbCardOrder::TOutcome::Halted);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("No photo folder is set")));
    EXPECT_FALSE(refused.Prepared);
    EXPECT_TRUE(StoredOf("Queued", QStringLiteral("1234")).toBool());

    // With photos switched off the missing folder no longer matters, and the same record goes out.
    config->bPhotoEnabled = false;
    TRecordingTransport sent;
    Run().ProcessOrders(sent, progress);
    EXPECT_EQ(sent.Lines.size(), 1);
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("1234")).toBool());
}

namespace {

// What the process dying between delivery and stamp looks like to the run: it stops right there.
struct TKilled
{};

} // namespace

TEST_F(CardOrderTest, ARunKilledBetweenDeliveryAndStampIsSettledByTheNextWithoutSendingTwice)
{
    for (const char* id : {"1", "2", "3"})
        QueueExample(QLatin1String(id));
    {
        TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
        TcbCardOrder run = Run();
        // The hook runs when the lines are in the file but the records are not yet marked. The
        // exception leaves ProcessOrders at that point, and the end of the block closes the file
        // as the end of a process would.
        run.SetBeforeStamp([] { throw TKilled(); });
        EXPECT_THROW(run.ProcessOrders(transport, progress), TKilled);
    }
    ASSERT_EQ(OrderFileLines().size(), 3);
    // All three lines are written and yet all three records are still queued. Going by Queued
    // alone, the next run would send them twice.
    EXPECT_EQ(QueuedIds().size(), 3);

    // The process died before the third line reached the file.
    QFile data(OrderFolder() + QStringLiteral("/data.txt"));
    // Cuts off the last line together with its line feed, which the split had removed; that is the
    // 1. The file then ends cleanly after the second line.
    ASSERT_TRUE(data.resize(data.size() - OrderFileLines().last().size() - 1));

    TcbFileTransport transport = Appending();
    const auto result = Run().ProcessOrders(transport, progress);
    // The two lines found in the file are settled by stamping their records, without sending. The
    // third is missing there, so it is sent now.
    EXPECT_EQ(result.Recovered, 2);
    EXPECT_EQ(result.Ordered, 1);
    const QList<QByteArray> lines = OrderFileLines();
    EXPECT_EQ(lines.size(), 3);
    // Three lines, and three different ones: none was written twice.
    EXPECT_EQ(QSet<QByteArray>(lines.begin(), lines.end()).size(), 3);
    EXPECT_TRUE(QueuedIds().isEmpty());
    // Once each order is settled its journal entry goes, leaving nothing for the next run to look
    // into.
    EXPECT_EQ(dm.CreateQuery(QStringLiteral("SELECT * FROM tblOrderJournal"), true)->RecordCount(), 0);
}

TEST_F(CardOrderTest, AnOrderFolderRemovedOrMovedDuringTheRunHaltsItBeforeTheBatchIsStamped)
{
    const QString moved = folder.FilePath(QStringLiteral("handed-over"));
    // Removed, the first batch's lines are gone with the file: those people are queued again, as they were.
    for (const auto& [move, where, ordered] : std::vector<std::tuple<bool, QString, int>>{
             {false, QStringLiteral("a file that has since been deleted"), 0},
             {true, QStringLiteral("\"%1/data.txt\", as its last 50 line(s)").arg(moved), 50}}) {
        SCOPED_TRACE(move);
        dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
        // 120 records make batches of 50, 50 and 20, so there is one batch before the trouble is
        // noticed and one that meets it.
        for (int id = 1; id <= 120; ++id)
            QueueExample(QString::number(id));
        TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Overwrite);
        TcbCardOrder run = Run();
        bool first = true;
        // The binding is copied by name, because C++17 does not let a lambda capture a structured
        // binding by reference.
        run.SetBeforeStamp([&, move = move] {
            // exchange returns the old value and stores false, so the folder is disturbed once, at
            // the first batch. That batch is stamped; the second finds the folder gone, and the
            // run halts before stamping it.
            if (std::exchange(first, false))
                move ? QDir().rename(OrderFolder(), moved) : QDir(OrderFolder()).removeRecursively();
        });
        // The removed folder takes one answer more, for the message that the earlier batch is lost
        // too.
        for (int answer = move ? 2 : 3; answer > 0; --answer)
            prompt.AnswerMessage(TAnswer::Ok);
        const auto result = run.ProcessOrders(transport, progress);
        EXPECT_EQ(result.Ordered, ordered);
        // Moved, the first 50 stay ordered and 70 are queued. Removed, their lines no longer exist
        // either, so all 120 are back.
        EXPECT_EQ(QueuedIds().size(), 120u - ordered);
        // A record put back in the queue must lose its date too, so the number of dates has to
        // agree with the number ordered.
        EXPECT_EQ(dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM Details WHERE DateOrdered <> ''"), true)
                      ->Value(QStringLiteral("n"))
                      .toInt(),
                  ordered);
        EXPECT_EQ(dm.CreateQuery(QStringLiteral("SELECT * FROM tblOrderJournal"), true)->RecordCount(), 0);
        // Counted from the end, since the texts of the first pass are still in the list during the
        // second.
        const QString said = prompt.Texts().value(prompt.Texts().size() - (move ? 2 : 3));
        EXPECT_TRUE(said.contains(QStringLiteral("The last 50 order line(s) went to ") + where)) << said.toStdString();
        if (!move) {
            EXPECT_TRUE(prompt.Texts()
                            .value(prompt.Texts().size() - 2)
                            .startsWith(QStringLiteral(
                                "The 50 card order(s) this run had written before went into that same file")));
        }
        QDir(moved).removeRecursively();
    }
}

TEST_F(CardOrderTest, AnOrderFileCutShortDuringTheRunPutsTheRunsEarlierOrdersBackInTheQueue)
{
    for (int id = 1; id <= 120; ++id)
        QueueExample(QString::number(id));
    TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Overwrite);
    TcbCardOrder run = Run();
    bool first = true;
    run.SetBeforeStamp([&] {
        // Empties the file while the run has it in use. The folder and the file are still there,
        // so only the length shows that the first 50 lines are lost.
        if (std::exchange(first, false))
            QFile::resize(folder.FilePath(QStringLiteral("orders/data.txt")), 0);
    });
    for (int answer = 0; answer < 3; ++answer)
        prompt.AnswerMessage(TAnswer::Ok);
    const auto result = run.ProcessOrders(transport, progress);
    // The 50 already counted are taken off again: the result tells what is in the file at the end,
    // not what was once written.
    EXPECT_EQ(result.Ordered, 0);
    EXPECT_EQ(QueuedIds().size(), 120u);
    EXPECT_TRUE(prompt.Texts().value(0).contains(QStringLiteral("was cut short by another program")))
        << prompt.Texts().value(0).toStdString();
    EXPECT_TRUE(prompt.Texts().value(1).startsWith(QStringLiteral("The 50 card order(s) this run had written before")));
}

TEST_F(CardOrderTest, AKilledRunsOrdersAreResentOnlyWhereItsOwnComputerSeesTheyNeverArrived)
{
    // Replaced: the file handed to the bureau and a new one begun; Copied: another file holding the same lines, as an
    // older order of the same people would.
    enum class TFolder { Kept, Removed, Replaced, Copied };
    struct TCase
    {
        const char* Killed; // the computer whose run died; empty: a version that did not note it
        const char* Next;
        TFolder Folder;
        int Recovered;
        int Ordered;
        std::size_t HeldBack;
    };
    // Lines still where the killed run left them count as arrived, and the three records are
    // recovered on either computer. In every other state all three are held back. Ordered is 0
    // throughout, so no case sends an order again without asking.
    const TCase cases[] = {
        {"A", "B", TFolder::Kept, 3, 0, 0},     {"A", "B", TFolder::Removed, 0, 0, 3},
        {"A", "B", TFolder::Replaced, 0, 0, 3}, {"A", "A", TFolder::Removed, 0, 0, 3},
        {"A", "A", TFolder::Replaced, 0, 0, 3}, {"", "A", TFolder::Replaced, 0, 0, 3},
        {"A", "A", TFolder::Copied, 0, 0, 3},   {"A", "B", TFolder::Copied, 0, 0, 3},
        {"A", "A", TFolder::Kept, 3, 0, 0},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Killed) + " then " + test.Next + ", folder " +
                     std::to_string(static_cast<int>(test.Folder)));
        // People and journal are both cleared, so that entries left by one case cannot decide the
        // next.
        dm.ExecuteSQL(QStringLiteral("DELETE FROM Details"));
        dm.ExecuteSQL(QStringLiteral("DELETE FROM tblOrderJournal"));
        QDir(OrderFolder()).removeRecursively();
        for (const char* id : {"1", "2", "3"})
            QueueExample(QLatin1String(id));
        {
            TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
            TcbCardOrder run = Run();
            run.SetWorkstation(QLatin1String(test.Killed));
            run.SetBeforeStamp([] { throw TKilled(); });
            EXPECT_THROW(run.ProcessOrders(transport, progress), TKilled);
        }
        // The same path on the next computer: none, or a folder of its own.
        const QByteArray killedRunsLines = folder.ReadFile(QStringLiteral("orders/data.txt"));
        if (test.Folder != TFolder::Kept)
            QDir(OrderFolder()).removeRecursively();
        // The folder is made inside the condition, and only for the matching case; for Removed it
        // must stay absent.
        if (test.Folder == TFolder::Copied && QDir().mkpath(OrderFolder()))
            folder.WriteFile(QStringLiteral("orders/data.txt"), killedRunsLines);
        if (test.Folder == TFolder::Replaced && QDir().mkpath(OrderFolder()))
            folder.WriteFile(QStringLiteral("orders/data.txt"), QByteArray("an order of its own\r\n").repeated(20));

        TcbFileTransport transport = Appending();
        TcbCardOrder run = Run();
        run.SetWorkstation(QLatin1String(test.Next));
        const auto result = run.ProcessOrders(transport, progress);
        // Compared as one tuple, so a failure shows the three numbers of the case together.
        EXPECT_EQ(std::tuple(result.Recovered, result.Ordered, result.HeldBack.size()),
                  std::tuple(test.Recovered, test.Ordered, test.HeldBack));
        EXPECT_EQ(QueuedIds().size(), test.HeldBack);
    }
}

TEST_F(CardOrderTest, AKilledRunsOrderFileIsNeitherSoughtElsewhereNorOverwritten)
{
    for (const char* id : {"1", "2", "3"})
        QueueExample(QLatin1String(id));
    {
        // A folder given relative to where the run started.
        const QString started = QDir::currentPath();
        // Makes "orders" mean the folder OrderFolder names. It is set back after the kill, so a
        // journal holding the bare relative name would no longer lead there.
        QDir::setCurrent(folder.Path());
        TcbFileTransport transport(prompt, QStringLiteral("orders"), TcbFileTransport::TExisting::Refuse);
        TcbCardOrder run = Run();
        run.SetBeforeStamp([] { throw TKilled(); });
        EXPECT_THROW(run.ProcessOrders(transport, progress), TKilled);
        QDir::setCurrent(started);
    }
    // The journal must hold the full path, which stays right whatever the next run's current
    // folder is.
    EXPECT_EQ(dm.CreateQuery(QStringLiteral("SELECT DISTINCT Destination FROM tblOrderJournal"), true)
                  ->Value(QStringLiteral("Destination"))
                  .toString(),
              OrderFolder());

    // Overwrite would normally empty the file. Its lines are the only proof that the killed run's
    // orders went out, so the transport has to refuse as long as the journal points to them.
    TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Overwrite);
    prompt.AnswerMessage(TAnswer::Ok);
    EXPECT_EQ(Run().ProcessOrders(transport, progress).Ordered, 0);
    EXPECT_TRUE(prompt.Texts().last().contains(QStringLiteral("holds orders of an earlier run that stopped before it "
                                                              "finished, so it cannot be overwritten")));
    EXPECT_EQ(OrderFileLines().size(), 3);
}

TEST_F(CardOrderTest, AnUnconfirmedDeliveryStaysQueuedUntilTheUserSaysToSendItAgain)
{
    QueueExample(QStringLiteral("1"));
    QueueExample(QStringLiteral("2"));
    // An earlier run handed record 1 to a mail transport, which cannot tell whether the message arrived.
    dm.ExecuteSQL(
        QStringLiteral("INSERT INTO tblOrderJournal (RecordNo, Transport, Destination, StartOffset, OrderLine, "
                       "OrderDate) SELECT RecordNo, 1, 'bureau@example', 0, 'x', '01/03/2026' FROM Details "
                       "WHERE Field1 = '1'"));
    {
        TRecordingTransport transport;
        const auto kept = Run().ProcessOrders(transport, progress);
        // Record 2 goes as usual; one unanswered order does not hold up the others.
        EXPECT_EQ(kept.Ordered, 1);
        ASSERT_EQ(kept.HeldBack.size(), 1u);
        EXPECT_EQ(kept.HeldBack[0].Cause, TOrderRejection::TCause::Unconfirmed);
        EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1")});
    }
    {
        // Only the unanswered order left: nothing lacks a field, so the run says what it waits for instead.
        TRecordingTransport transport;
        const auto waiting = Run().ProcessOrders(transport, progress);
        EXPECT_EQ(waiting.Summary, QStringLiteral("The card order process has finished. 0 cards ordered.\r1 card "
                                                  "order(s) that an earlier run may have sent stayed queued until it "
                                                  "is known whether they arrived."));
    }
    TRecordingTransport transport;
    TcbCardOrder run = Run();
    // Without this choice the record is held back, as in the two runs above. Only the answer to
    // send it again lets it go out a second time.
    run.SetUnconfirmedChoice([](const TOrderRejection&) { return TcbCardOrder::TUnconfirmed::SendAgain; });
    EXPECT_EQ(run.ProcessOrders(transport, progress).Ordered, 1);
    EXPECT_TRUE(QueuedIds().isEmpty());
}

TEST_F(CardOrderTest, AReadOnlyDatabaseStopsTheRunBeforeAnythingLeaves)
{
    QueueExample();
    // The orders are noted in the journal before they are delivered. A database that takes no
    // writes fails at that note, while nothing has left yet.
    RefuseWrites(true);
    prompt.AnswerMessage(TAnswer::Ok);
    TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
    EXPECT_EQ(Run().ProcessOrders(transport, progress).Outcome, TcbCardOrder::TOutcome::Halted);
    // Lifted once the run is over, so that only the run itself meets the refusal.
    RefuseWrites(false);
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(
        QStringLiteral("The card orders could not be noted in the database, so they were not sent")));
    EXPECT_TRUE(OrderFileLines().isEmpty());
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1234")});
}

TEST_F(CardOrderTest, AWriteThatFailsPartWayLeavesTheOrderFileWholeAndTheRecordsQueued)
{
    QDir().mkpath(OrderFolder());
    QByteArray earlier;
    // 20000 lines of 15 bytes make 300000 bytes of earlier orders, all of which must come through
    // unchanged.
    for (int i = 0; i < 20000; ++i)
        earlier += "earlier order\r\n";
    folder.WriteFile(QStringLiteral("orders/data.txt"), earlier);
    QueueExample(QStringLiteral("1"));
    QueueExample(QStringLiteral("2"));
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    TcbFileTransport transport = Appending();
    TcbCardOrder::TResult result;
    {
        // The disk fills up half way through the first new line.
        const TFileSizeLimit fullDisk(earlier.size() + 40);
        result = Run().ProcessOrders(transport, progress);
    }
    EXPECT_EQ(result.Outcome, TcbCardOrder::TOutcome::Halted);
    EXPECT_TRUE(
        prompt.Records()[0].Text.startsWith(QStringLiteral("ERROR - unable to write to output folder location.")));
    // Byte for byte the old content: the 40 bytes that did fit have been cut off again, so no half
    // line is left behind.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("orders/data.txt")), earlier);
    EXPECT_EQ(QueuedIds().size(), 2);
}

TEST_F(CardOrderTest, APhotoThatCannotBeReadKeepsItsRecordQueuedWhileTheOthersGo)
{
    // Turned on so that an unusable photo holds its record back.
    config->bPhotoRequired = true;
    QByteArray good;
    {
        QBuffer buffer(&good);
        buffer.open(QIODevice::WriteOnly);
        QImage image(200, 260, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(&buffer, "jpeg", 100);
    }
    PhotoFolder();
    folder.WriteFile(QStringLiteral("Photos/good.jpg"), good);
    folder.WriteFile(QStringLiteral("Photos/garbage.jpg"), "this is not a picture");
    folder.WriteFile(QStringLiteral("Photos/empty.jpg"), QByteArray());
    // The first half of a real JPEG: it begins like a picture, so looking at the start of the file
    // is not enough to reject it.
    folder.WriteFile(QStringLiteral("Photos/truncated.jpg"), good.left(good.size() / 2));
    for (const char* id : {"good", "garbage", "empty", "truncated"})
        Queue(QStringLiteral("Field1, Field2, Field3, Field9"), {id, "S", "G", id});
    TRecordingTransport transport;
    const auto result = Run().ProcessOrders(transport, progress);
    EXPECT_EQ(result.Ordered, 1);
    // In the order of the IDs, not the order of queueing, in which garbage came before empty.
    EXPECT_EQ(QueuedIds(), QStringList({"empty", "garbage", "truncated"}));
    ASSERT_EQ(result.HeldBack.size(), 3u);
    for (const TOrderRejection& rejection : result.HeldBack) {
        EXPECT_EQ(rejection.Cause, TOrderRejection::TCause::PhotoFailed);
        // The reason names the photo file, so the user knows which one to replace.
        EXPECT_TRUE(rejection.Reason.contains(rejection.Id + QStringLiteral(".jpg"))) << rejection.Reason.toStdString();
    }
}

TEST_F(CardOrderTest, PhotosKeptInTheDatabaseFolderStayWhereTheyAre)
{
    // Photo folder and database folder are now the same, so a working copy written there under the
    // photo's name would replace the original.
    config->sPhotoDir = settings.DatabaseDir();
    QImage(100, 120, QImage::Format_RGB32).save(settings.DatabaseDir() + QStringLiteral("own.jpg"));
    const QByteArray own = folder.ReadFile(QStringLiteral("own.jpg"));
    Queue(QStringLiteral("Field1, Field2, Field3, Field9"), {"own", "S", "G", "own"});
    TRecordingTransport transport;
    EXPECT_EQ(Run().ProcessOrders(transport, progress).Ordered, 1);
    // Still the plain bytes: neither enciphered in place nor removed when the run tidied up.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("own.jpg")), own);
    EXPECT_EQ(transport.Photos.value(0), cipher.EncryptBytes(own));
}

TEST_F(CardOrderTest, FilesLeftByAnEarlierRunAreNeverSent)
{
    config->bPhotoRequired = false;
    // What an earlier version of the run left in the database folder when it halted: the enciphered photo and its
    // shrunk copy, for a person whose photo is gone since.
    folder.WriteFile(QStringLiteral("gone.jpg"), "stale enciphered photo");
    folder.WriteFile(QStringLiteral("__gone.jpg"), "stale shrunk photo");
    // The photo name leads to gone.jpg, which exists in the database folder but not in the photo
    // folder.
    Queue(QStringLiteral("Field1, Field2, Field3, Field9"), {"gone", "S", "G", "gone"});
    TRecordingTransport transport;
    // The order goes without a photo, since none is required. Had the run looked in the database
    // folder, the old file would have been sent as this person's picture.
    EXPECT_EQ(Run().ProcessOrders(transport, progress).Ordered, 1);
    EXPECT_TRUE(transport.Photos.value(0).isEmpty());
    EXPECT_TRUE(transport.PhotoNames.value(0).isEmpty());
}
