#include "ConfigFixture.h"

#include "cbCardOrder.h"
#include "cbProgress.h"
#include "LibPhoto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QProcess>

namespace {

QString Line(const QString& value, const QString& prefix = QString(), bool comma = false)
{
    QString line;
    AddField(line, value, prefix, comma);
    return line;
}

// Counts progress steps.
class TStepCounter final : public TcbProgress
{
public:
    void Start(const QString&, int total) override { Total = total; }
    void SetPosition(int position) override { Steps = position; }
    void SetStatus(const QString& status) override { Status = status; }
    void Finish() override {}
    int Total = 0;
    int Steps = 0;
    QString Status;
};

// Delivers to a folder like the File transport and keeps what each delivery carried.
class TRecordingTransport final : public TcbOrderTransport
{
public:
    bool Prepare() override
    {
        Prepared = true;
        return true;
    }
    bool Deliver(const QString& dataFile, const QString& encryptedPhoto) override
    {
        QFile data(dataFile);
        data.open(QIODevice::ReadOnly);
        Lines << data.readAll();
        QFile photo(encryptedPhoto);
        Photos << (photo.open(QIODevice::ReadOnly) ? photo.readAll() : QByteArray());
        ShrunkSizes << QImageReader(QFileInfo(encryptedPhoto).path() + QStringLiteral("/__") +
                                    QFileInfo(encryptedPhoto).fileName())
                           .size();
        return Lines.size() <= FailAfter;
    }
    QList<QByteArray> Lines;
    QList<QByteArray> Photos;
    QList<QSize> ShrunkSizes;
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
        process.closeWriteChannel();
        process.waitForFinished();
        return process.readAllStandardOutput();
    };
    const QString key = QString::fromLatin1(
        (QCryptographicHash::hash("5613378", QCryptographicHash::Sha1) + QByteArray(4, '\0')).toHex());
    const QByteArray vector = run({QStringLiteral("enc"), QStringLiteral("-aes-192-ecb"), QStringLiteral("-nopad"),
                                   QStringLiteral("-K"), key},
                                  QByteArray(16, '\0'));
    return run({QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-192-cfb8"), QStringLiteral("-K"), key,
                QStringLiteral("-iv"), QString::fromLatin1(vector.toHex())},
               QByteArray::fromBase64(base64.trimmed()));
}

const QByteArray kWorkedExample =
    "'1234','Smith','Ann','02/05/2010','','','WA','6000','','5678','','False','5678','1234','1234','M:Line A;Line B','','1234'";

class CardOrderTest : public ConfigFixture
{
protected:
    CardOrderTest()
    {
        config = MakeConfig(TEdition::Tessaly);
        config->iTransport = 2;
        config->sPrintedIDField = QStringLiteral("Field9");
        config->sBarcodeField = QStringLiteral("Field1");
        config->sPhotoNameField = QStringLiteral("Field1");
        config->sLoginField = QStringLiteral("Field1");
        config->bPhotoRequired = false;
        clock.Set(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)));
    }

    void Queue(const QString& columns, const QVariantList& values)
    {
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (%1, Queued) VALUES (%2, TRUE)").arg(columns, marks.join(',')),
                      values);
    }

    void QueueExample(const QString& id = QStringLiteral("1234"))
    {
        Queue(QStringLiteral("Field1, Field2, Field3, Field4, State, Field7, Field9, DetailsMemo"),
              {id, "Smith", "Ann", "02/05/2010", "WA", "6000", "5678", "Line A\r\nLine B"});
    }

    TcbCardOrder Run() { return TcbCardOrder(dm, *config, {settings.DatabaseDir(), TempFolder()}, cipher, prompt, clock); }

    QString TempFolder() const { return folder.FilePath(QStringLiteral("temp")); }

    QVariant StoredOf(const char* column, const QString& id)
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)),
                                    true, {id});
        return query->Value(QLatin1String(column));
    }

    QString OrderFolder() const { return folder.FilePath(QStringLiteral("orders")); }

    QList<QByteArray> OrderFileLines()
    {
        QFile file(OrderFolder() + QStringLiteral("/data.txt"));
        file.open(QIODevice::ReadOnly);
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
    EXPECT_EQ(Line(QStringLiteral("a,b;c")), QStringLiteral("'a b c'"));
    EXPECT_EQ(Line(QStringLiteral("x\r\ny"), QStringLiteral("M:")), QStringLiteral("'M:x;y'"));
    EXPECT_EQ(Line(QString(), QStringLiteral("M:")), QStringLiteral("'M:'"));
    EXPECT_EQ(Line(QStringLiteral("O'Neil"), QString(), true), QStringLiteral("'O'Neil',"));
}

TEST_F(CardOrderTest, TheWorkedExampleIsWrittenAndEnciphered)
{
    QueueExample();
    TcbFileTransport transport(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
    const auto result = Run().ProcessOrders(transport, progress);
    EXPECT_EQ(result.Outcome, TcbCardOrder::TOutcome::Finished);
    EXPECT_EQ(result.Ordered, 1);
    EXPECT_EQ(progress.Status, QStringLiteral("The card order processs has finished. 1 card ordered."));

    const QList<QByteArray> lines = OrderFileLines();
    ASSERT_EQ(lines.size(), 1);
    const QByteArray line = DecipherLine(lines[0]);
    EXPECT_EQ(line, kWorkedExample);
    EXPECT_EQ(line.count(','), 17);
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("1234")).toBool());
    EXPECT_EQ(StoredOf("DateOrdered", QStringLiteral("1234")).toString(), QStringLiteral("09/03/2026"));
    EXPECT_FALSE(QFileInfo::exists(settings.DatabaseDir() + QStringLiteral("data1.txt")));
}

TEST_F(CardOrderTest, AnEmptyLoginColumnGivesAnEmptyItemAndConcessionIsTrueOrFalse)
{
    config->sLoginField.clear();
    config->sBarcodeField.clear();
    Queue(QStringLiteral("Field1, Field2, Field3, Field9, Concession"), {"7", "Lee", "Jo", "77", true});
    auto query = dm.CreateQuery(QStringLiteral("select * from details where queued = true"), true);
    const QString line = OrderLine(*query, *config);
    EXPECT_TRUE(line.endsWith(QStringLiteral(",''")));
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
    EXPECT_EQ(transport.Lines[0].count('\n'), 1);
    EXPECT_NE(transport.Lines[0], transport.Lines[1]);
    EXPECT_EQ(StoredOf("DateOrdered", QStringLiteral("1")), StoredOf("DateOrdered", QStringLiteral("2")));
    EXPECT_EQ(progress.Steps, 2);
}

TEST_F(CardOrderTest, RecordsThatCannotBeOrderedStayQueued)
{
    Queue(QStringLiteral("Field1, Field2, Field3"), {"1", "NoPrinted", "Id"});              // no printed ID: silent
    Queue(QStringLiteral("Field1, Field2, Field3, Field4, Field9"), {"2", "Bad", "Date", "31/02/2005", "2"});
    Queue(QStringLiteral("Field1, Field2, Field9"), {"3", "NoGiven", "3"});                 // missing data
    Queue(QStringLiteral("Field1, Field2, Field3, Field4, Field9"), {"4", "Good", "One", "  /  /    ", "4"});
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    TRecordingTransport transport;
    const auto result = Run().ProcessOrders(transport, progress);

    EXPECT_EQ(result.Ordered, 1);
    EXPECT_EQ(progress.Steps, 3);
    EXPECT_EQ(prompt.Records()[0].Text,
              QStringLiteral("The card order for Date Bad (ID: 2) has an invlaid date of birth, so the card will not be "
                             "ordered.\rClick OK to continue processing any remaining orders; invalid orders will "
                             "remain queued so you can investigate why they could not be delivered after completing "
                             "this batch."));
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(
        QStringLiteral("The card order for  NoGiven (ID: 3) is missing required data so the card will not be ordered.")));
    for (const char* id : {"1", "2", "3"})
        EXPECT_TRUE(StoredOf("Queued", QLatin1String(id)).toBool()) << id;
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("4")).toBool());
}

TEST_F(CardOrderTest, PhotosAreShrunkBeforeEnciphermentAndSentWithoutConsentWhenNoneIsNeeded)
{
    const QString photos = settings.DatabaseDir() + QStringLiteral("Photos/");
    QDir().mkpath(photos);
    QImage(200, 300, QImage::Format_RGB32).save(photos + QStringLiteral("small.jpg"));
    QImage(494, 660, QImage::Format_RGB32).save(photos + QStringLiteral("large.jpg"));
    for (const char* id : {"small", "large"})
        Queue(QStringLiteral("Field1, Field2, Field3, Field9, PhotoConsent"), {id, "S", "G", id, false});

    TRecordingTransport transport;
    Run().ProcessOrders(transport, progress);
    ASSERT_EQ(transport.Photos.size(), 2);
    cipher.EncryptFile(photos + QStringLiteral("small.jpg"), folder.FilePath(QStringLiteral("expected.enc")));
    EXPECT_EQ(transport.Photos[0], folder.ReadFile(QStringLiteral("expected.enc")));
    EXPECT_EQ(transport.ShrunkSizes[1], QSize(247, 330));
    EXPECT_FALSE(QFileInfo::exists(settings.DatabaseDir() + QStringLiteral("__small.jpg")));
}

TEST_F(CardOrderTest, WithoutPhotoConsentNoPhotoGoesWhereConsentIsNeeded)
{
    config->bPhotoPermissionRequired = true;
    config->bPhotoEnabled = false; // otherwise the order check itself asks for the consent
    const QString photos = settings.DatabaseDir() + QStringLiteral("Photos/");
    QDir().mkpath(photos);
    QImage(100, 100, QImage::Format_RGB32).save(photos + QStringLiteral("private.jpg"));
    Queue(QStringLiteral("Field1, Field2, Field3, Field9, PhotoConsent"), {"private", "S", "G", "p", false});
    TRecordingTransport transport;
    EXPECT_EQ(Run().ProcessOrders(transport, progress).Ordered, 1);
    EXPECT_TRUE(transport.Photos.value(0).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settings.DatabaseDir() + QStringLiteral("private.jpg")));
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
        TcbFileTransport refusing(prompt, OrderFolder(), TcbFileTransport::TExisting::Refuse);
        prompt.AnswerMessage(TAnswer::Ok);
        EXPECT_EQ(Run().ProcessOrders(refusing, progress).Outcome, TcbCardOrder::TOutcome::Halted);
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
    prompt.AnswerFolder(OrderFolder());
    prompt.AnswerChoice(QStringLiteral("Overwrite"));
    TcbFileTransport transport(prompt, settings.DatabaseDir());
    Run().ProcessOrders(transport, progress);
    EXPECT_EQ(prompt.Records()[0].Title, QStringLiteral("Data Folder"));
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(QStringLiteral("Card order file already exists\r\rDated: ")));
    EXPECT_EQ(prompt.Records()[1].Captions, QStringList({"Overwrite", "Append", "Cancel"}));
    EXPECT_EQ(OrderFileLines().size(), 1);
    EXPECT_EQ(DecipherLine(OrderFileLines()[0]), kWorkedExample);
}

TEST_F(CardOrderTest, ADataFileThatCannotBeMadeInTheDatabaseFolderGoesToTemp)
{
    QDir().mkpath(settings.DatabaseDir() + QStringLiteral("data1.txt")); // a folder in the file's way
    QDir().mkpath(TempFolder());
    QueueExample();
    TRecordingTransport transport;
    const auto result = Run().ProcessOrders(transport, progress);
    EXPECT_EQ(result.Ordered, 1);
    EXPECT_EQ(DecipherLine(transport.Lines.value(0)), kWorkedExample);
}

TEST_F(CardOrderTest, AMissingDatabaseFolderStopsTheRunBeforeTheTransport)
{
    QueueExample();
    const QString missing = folder.FilePath(QStringLiteral("gone/"));
    prompt.AnswerMessage(TAnswer::Ok);
    TRecordingTransport transport;
    TcbCardOrder run(dm, *config, {missing, TempFolder()}, cipher, prompt, clock);
    EXPECT_EQ(run.ProcessOrders(transport, progress).Outcome, TcbCardOrder::TOutcome::Halted);
    EXPECT_EQ(prompt.Records()[0].Text,
              QStringLiteral("ERROR - the folder to store temporary files does not exist.\rUnable to locate folder named "
                             "\"%1\"\rUnable to export data procedure halted.")
                  .arg(missing));
    EXPECT_FALSE(transport.Prepared);
    EXPECT_TRUE(StoredOf("Queued", QStringLiteral("1234")).toBool());
}
