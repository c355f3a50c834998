#include "ConfigFixture.h"

#include "interfaces/cbProgress.h"
#include "orders/cbCardOrder.h"
#include "orders/cbOrderSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// What another program makes of a file: its standard output, or nothing when it failed.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Keeps what each delivery carried; every delivery arrives.
class TKeepingTransport final : public TcbOrderTransport
{
public:
    bool Prepare() override { return true; }
    int Kind() const override { return static_cast<int>(TTransport::Smtp); }
    TDeliveryMark Mark() const override { return {QStringLiteral("kept"), Sent, QString()}; }
    int BatchSize() const override { return 50; }
    TDelivery Deliver(const TOrderPackage&) override
    {
        ++Sent;
        return TDelivery::Delivered;
    }
    bool Flush() override { return true; }
    int Sent = 0;
};

class OrderSheetTest : public ConfigFixture
{
protected:
    OrderSheetTest()
    {
        config = MakeConfig(TEdition::Tessaly);
        config->sOrganization = QStringLiteral("Hillside College");
        config->sPrintedIDField = QStringLiteral("Field1");
        config->sBarcodeField = QStringLiteral("Field1");
        config->sPhotoNameField = QStringLiteral("Field1");
        config->bBarcodeEnabled = true;
        config->bPhotoRequired = true;
        config->bPhotoPermissionRequired = false;
        config->bParentPermissionRequired = false;
        config->bAddressRequired = false;
        config->bDOBRequired = false;
        clock.Set(QDateTime(QDate(2027, 2, 1), QTime(9, 0)));
        QDir().mkpath(config->sPhotoDir);
    }

    // A queued person; with a photo unless told otherwise.
    void Queue(const QString& id, const QString& surname, const QString& given, const QString& birth = QString(),
               bool photo = true)
    {
        if (photo) {
            QImage picture(494, 660, QImage::Format_RGB32);
            picture.fill(QColor(40, 90, 160));
            ASSERT_TRUE(picture.save(config->sPhotoDir + id + QStringLiteral(".jpg")));
        }
        dm.ExecuteSQL(
            QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Field4, Queued) VALUES (?, ?, ?, ?, 1)"),
            {id, surname, given, birth});
    }

    QString Rows()
    {
        auto rows = dm.CreateQuery(QStringLiteral("SELECT * FROM Details ORDER BY RecordNo"), true);
        QStringList all;
        for (int row = 0; row < rows->RecordCount(); ++row)
            for (const char* column : {"Field1", "Field2", "Queued", "DateOrdered", "PhotoConsent"})
                all << rows->ValueAt(row, QLatin1String(column)).toString();
        return all.join(QLatin1Char('|'));
    }

    TcbOrderSheet::TResult WriteSheet(const QString& path)
    {
        TcbOrderSheet sheet(dm, *config, clock);
        TcbNoProgress progress;
        return sheet.Write(path, progress);
    }

    std::unique_ptr<TcbConfig> config;
};

} // namespace

// Every card the run would send is on the sheet, in any script, and every record it would hold back is named with the
// run's own reason; the barcodes read back from the printed page, the file is the user's alone and nothing changes.
TEST_F(OrderSheetTest, ShowsWhatTheRunWouldSendAndWhyTheRestWouldStay)
{
    const QList<std::pair<QString, QString>> sent = {
        {QStringLiteral("Able"), QStringLiteral("Ann")},           {QStringLiteral("Иванова"), QStringLiteral("Мария")},
        {QStringLiteral("Παπαδόπουλος"), QStringLiteral("Νίκος")}, {QStringLiteral("王"), QStringLiteral("小明")},
        {QStringLiteral("ใจดี"), QStringLiteral("สมชาย")},
    };
    int id = 1001;
    for (const auto& [surname, given] : sent)
        Queue(QString::number(id++), surname, given, QStringLiteral("25/01/2012"));
    // More, so that the cards take a second page.
    for (int more = 0; more < 5; ++more)
        Queue(QString::number(id++), QStringLiteral("Zeta%1").arg(more), QStringLiteral("Zed"));
    Queue(QStringLiteral("2001"), QStringLiteral("Given"), QString()); // missing data
    // A right-to-left name leaves its line reading left to right.
    Queue(QStringLiteral("2005"), QStringLiteral("כהן"), QString());
    Queue(QStringLiteral("2002"), QStringLiteral("Date"), QStringLiteral("Bad"), QStringLiteral("31/02/2012"));
    Queue(QStringLiteral("2003"), QStringLiteral("Photo"), QStringLiteral("No"), QString(), false);
    Queue(QStringLiteral("2004"), QStringLiteral("Damaged"), QStringLiteral("Photo"), QString(), false);
    const char damaged[] = "\xff\xd8\xff\xe0 not a picture";
    folder.WriteFile(QStringLiteral("Photos/2004.jpg"), QByteArray(damaged, sizeof damaged - 1));
    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ('9999', 'Not', "
                                 "'Queued', 0)"));

    const QString before = Rows();
    const QString path = folder.FilePath(QStringLiteral("review.pdf"));
    const TcbOrderSheet::TResult result = WriteSheet(path);
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(result.Cards, 10);
    EXPECT_EQ(result.Pages, 3);
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages: +3\n"))));

    // The run itself, on the same queue: the sheet holds back what it holds back, for the same reasons.
    TKeepingTransport transport;
    TcbNoProgress progress;
    TcbCardOrder run(dm, *config, settings.DatabaseDir(), cipher, prompt, clock);
    const TcbCardOrder::TResult ran = run.ProcessOrders(transport, progress);
    EXPECT_EQ(transport.Sent, result.Cards);
    const auto held = [](const std::vector<TOrderRejection>& list) {
        QStringList held;
        for (const TOrderRejection& r : list)
            held << QStringLiteral("%1 %2 %3").arg(r.Id).arg(static_cast<int>(r.Cause)).arg(r.Reason);
        held.sort();
        return held;
    };
    EXPECT_EQ(held(result.HeldBack), held(ran.HeldBack));
    ASSERT_EQ(result.HeldBack.size(), 5u);

    // pdftotext joins a wrapped line with a line break; the words are what count.
    const QString text = RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified();
    for (const auto& [surname, given] : sent)
        EXPECT_TRUE(text.contains(given + QLatin1Char(' ') + surname)) << surname.toStdString();
    for (const TOrderRejection& r : result.HeldBack) {
        QString reason = r.Reason.simplified();
        reason[0] = reason[0].toUpper();
        // The reason follows its ID whatever the name's direction (pdftotext moves a bracket next to a right-to-left
        // name).
        EXPECT_TRUE(text.contains(QStringLiteral("ID %1): %2").arg(r.Id, reason))) << reason.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("The given names have not been entered.")));
    EXPECT_TRUE(text.contains(QStringLiteral("The patron does not have a photo.")));

    // The first page's barcodes as a reader sees them on paper.
    const QString page = folder.FilePath(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), path, page});
    QStringList read = RunTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                                           QStringLiteral("-Scode39.enable=1"), page + ".png"})
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    read.sort();
    // The first page, in the sheet's order (by surname): Able, Zeta0 to Zeta4, then the Greek and the Cyrillic names.
    EXPECT_EQ(read, QStringList({"1001", "1002", "1003", "1006", "1007", "1008", "1009", "1010"}));
}

// The sheet of children's records never lands where other users can write, nor half-written.
TEST_F(OrderSheetTest, AFolderEveryUserMayWriteToIsRefusedAndNothingIsLeftThere)
{
    Queue(QStringLiteral("1001"), QStringLiteral("Able"), QStringLiteral("Ann"));
    const QString shared = folder.FilePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    QFile::setPermissions(shared, QFileDevice::Permissions(0x7777));
    try {
        WriteSheet(shared + QStringLiteral("/review.pdf"));
        ADD_FAILURE() << "the sheet was written into a folder every user may write to";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("every user of the computer may write")));
    }
    EXPECT_TRUE(QDir(shared).isEmpty());

    // A link planted at the sheet's name leads neither into that folder nor over another file.
    const QString own = folder.FilePath(QStringLiteral("own"));
    QDir().mkpath(own);
    folder.WriteFile(QStringLiteral("kept.txt"), "kept");
    for (const QString& target :
         {shared + QStringLiteral("/planted.pdf"), folder.FilePath(QStringLiteral("kept.txt"))}) {
        QFile::remove(own + QStringLiteral("/review.pdf"));
        ASSERT_TRUE(QFile::link(target, own + QStringLiteral("/review.pdf")));
        EXPECT_THROW(WriteSheet(own + QStringLiteral("/review.pdf")), ETollanbyError) << target.toStdString();
    }
    EXPECT_TRUE(QDir(shared).isEmpty());
    EXPECT_EQ(folder.ReadFile(QStringLiteral("kept.txt")), QByteArray("kept"));

    // A group's folder gives the group what its other files have.
    const QString group = folder.FilePath(QStringLiteral("group"));
    QDir().mkpath(group);
    QFile::setPermissions(group, QFileDevice::Permissions(0x7770));
    WriteSheet(group + QStringLiteral("/review.pdf"));
    const QFileDevice::Permissions mode = QFileInfo(group + QStringLiteral("/review.pdf")).permissions();
    EXPECT_TRUE(mode & QFile::WriteGroup);
    EXPECT_FALSE(mode & (QFile::ReadOther | QFile::WriteOther));
}
