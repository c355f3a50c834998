#include "MainWindowFixture.h"

#include "MailServer.h"
#include "ModalHelpers.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {

// Presses OK on the Send Order dialog once its run has finished.
void PressOkWhenFinished(QWidget* dialog, QString* status)
{
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
    if (!ok->isEnabled()) {
        QTimer::singleShot(10, [dialog, status] { PressOkWhenFinished(dialog, status); });
        return;
    }
    *status = dialog->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
    ok->click();
}

const QString kFileTransport = QStringLiteral("iTransport = 2, bPhotoRequired = 0, bParentPermissionRequired = 0, "
                                              "bPhotoPermissionRequired = 0, bAddressRequired = 0, bDOBRequired = 0, "
                                              "sPrintedIDField = 'Field1'");

class SendOrderTest : public MainWindowFixture
{
protected:
    // Once the run has shown its error, notes the state of OK and closes the dialog from its title bar.
    void CloseWhenRunEnded(QWidget* dialog, bool* okEnabled)
    {
        if (prompt.Records().size() < 3) {
            QTimer::singleShot(10, [this, dialog, okEnabled] { CloseWhenRunEnded(dialog, okEnabled); });
            return;
        }
        *okEnabled = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled();
        dialog->close();
    }
};

} // namespace

TEST_F(SendOrderTest, NothingQueuedIsSaidAndNothingOpens)
{
    StartShown({QStringLiteral("(Field1, Field2, Field3) VALUES ('1', 'Able', 'Ann')")}, kFileTransport);
    prompt.AnswerMessage(TAnswer::Ok);
    Child<QAction>("actSendCards")->trigger();
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("No records queued to send."));
    // Nothing to review either, and the greyed button says why.
    EXPECT_FALSE(Child<QAction>("actReviewOrder")->isEnabled());
    EXPECT_TRUE(Child<QAction>("actReviewOrder")->toolTip().contains(QStringLiteral("No cards are queued to review")));
}

TEST_F(SendOrderTest, TheQueueIsSentToAFolderAndTheWindowReturnsToItsRecord)
{
    StartShown({QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('1', 'Able', 'Ann', 1)"),
                QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('2', 'Baker', 'Bob', 1)")},
               kFileTransport);
    window.findChild<QTableView*>(QStringLiteral("DBGrid1"))->selectRow(1);
    ASSERT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));

    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerFolder(folder.FilePath(QStringLiteral("orders")));
    QString status;
    const auto watch = WhenModalShows([&status](QWidget* dialog) { PressOkWhenFinished(dialog, &status); });
    Child<QAction>("actSendCards")->trigger();

    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("Do you wish to send your card order now?\r")));
    EXPECT_EQ(status, QStringLiteral("The card order process has finished. 2 cards ordered."));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("orders/data.txt")).count('\n'), 2);
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
    EXPECT_EQ(Child<QLabel>("sStatusPanel1")->text(), QStringLiteral("0 cards queued to order."));
    EXPECT_EQ(Child<QLineEdit>("deLastOrdered")->text(), clock.Today().toString(QStringLiteral("dd/MM/yyyy")));
}

TEST_F(SendOrderTest, AnOrderGoesByMailAndTheWindowShowsThePersonOrdered)
{
    TMailServer server({});
    install.SmtpCAFile = TestCertificate().Certificate;
    const QString photos = folder.FilePath(QStringLiteral("Photos/"));
    QDir().mkpath(photos);
    QImage(200, 300, QImage::Format_RGB32).save(photos + QStringLiteral("1.jpg"));
    StartShown({QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('1', 'Able', 'Ann', 1)")},
               QString(kFileTransport).replace(QStringLiteral("iTransport = 2"), QStringLiteral("iTransport = 1")) +
                   QStringLiteral(", sEmailServer = '127.0.0.1', iSMTPPort = %1, bSMTPtls = 1, sEmailUsername = "
                                  "'office', sEmailPassword = '%2', sEmailAddress = 'office@school.test', "
                                  "sQuorrelEmail = 'cards@bureau.test', sPhotoDir = '%3', sPhotoNameField = 'Field1'")
                       .arg(server.Port())
                       .arg(cipher.EncryptString(TMailServer::TOptions().Password), photos));

    prompt.AnswerMessage(TAnswer::Yes);
    QString status;
    const auto watch = WhenModalShows([&status](QWidget* dialog) { PressOkWhenFinished(dialog, &status); });
    Child<QAction>("actSendCards")->trigger();

    EXPECT_EQ(status, QStringLiteral("The card order process has finished. 1 card ordered."));
    ASSERT_EQ(server.Messages().size(), 1);
    EXPECT_TRUE(server.Messages()[0][QStringLiteral("attachments")].toObject().contains(QStringLiteral("1.jpg")));
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("1"));
    EXPECT_EQ(Child<QLineEdit>("deLastOrdered")->text(), clock.Today().toString(QStringLiteral("dd/MM/yyyy")));
}

TEST_F(SendOrderTest, FiftyIsAPlainQuestionAndFiftyOneAWarningWithYesAndAbort)
{
    QStringList people;
    for (int i = 0; i < 50; ++i)
        people << QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('%1', 'S', 'G', 1)").arg(i + 1);
    StartShown(people, kFileTransport);
    prompt.AnswerMessage(TAnswer::No);
    Child<QAction>("actSendCards")->trigger();
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Buttons, TButtons::YesNo);

    dm.ExecuteSQL(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ('51', 'S', 'G', 1)"));
    prompt.AnswerMessage(TAnswer::Abort);
    Child<QAction>("actSendCards")->trigger();
    ASSERT_EQ(prompt.Records().size(), 2u);
    EXPECT_EQ(prompt.Records()[1].Kind, TMessageKind::Warning);
    EXPECT_EQ(prompt.Records()[1].Buttons, TButtons::YesAbort);
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(
        QStringLiteral("WARNING!! You are about to send a LARGE order of 51 cards.\r")));
    EXPECT_TRUE(prompt.Records()[1].Text.endsWith(QStringLiteral("\r\rDo you wish to send your card order now?")));
}

TEST_F(SendOrderTest, AnErrorDuringTheRunIsShownAndOkStaysDisabled)
{
    // A printed-ID column the table does not have fails the run at its first record.
    StartShown({QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('1', 'Able', 'Ann', 1)")},
               QString(kFileTransport).replace(QStringLiteral("'Field1'"), QStringLiteral("'Field99'")));
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerFolder(folder.FilePath(QStringLiteral("orders")));
    prompt.AnswerMessage(TAnswer::Ok);
    bool okEnabled = true;
    const auto watch = WhenModalShows([this, &okEnabled](QWidget* dialog) { CloseWhenRunEnded(dialog, &okEnabled); });
    Child<QAction>("actSendCards")->trigger();
    ASSERT_EQ(prompt.Records().size(), 3u);
    EXPECT_TRUE(prompt.Records()[2].Text.contains(QStringLiteral("Field99")));
    EXPECT_FALSE(okEnabled);
    auto stored = dm.CreateQuery(QStringLiteral("SELECT Queued FROM Details"), true);
    EXPECT_TRUE(stored->Value(QStringLiteral("Queued")).toBool());
}

TEST_F(SendOrderTest, TheUserDecidesAboutAnOrderAnEarlierRunCouldNotConfirm)
{
    StartShown({QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('1', 'Able', 'Ann', 1)"),
                QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('2', 'Baker', 'Bob', 1)")},
               kFileTransport);
    // An earlier run handed Able's order to the mail server and stopped before it heard back.
    Execute(QStringLiteral(
        "INSERT INTO tblOrderJournal (RecordNo, Transport, Destination, StartOffset, OrderLine, "
        "OrderDate) SELECT RecordNo, 1, 'bureau', 0, 'x', '01/03/2026' FROM Details WHERE Field1 = '1'"));
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerChoice(QStringLiteral("Keep Queued"));
    prompt.AnswerFolder(folder.FilePath(QStringLiteral("orders")));
    QString status;
    const auto watch = WhenModalShows([&status](QWidget* dialog) { PressOkWhenFinished(dialog, &status); });
    Child<QAction>("actSendCards")->trigger();
    EXPECT_TRUE(prompt.Records()[1].Text.startsWith(
        QStringLiteral("The card order for Ann Able (ID: 1) may have been sent, to bureau, by an earlier run")));
    EXPECT_EQ(status, QStringLiteral("The card order process has finished. 1 card ordered.\n1 card order(s) that an "
                                     "earlier run may have sent stayed queued until it is known whether they "
                                     "arrived."));
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1")});
}

// Review Order beside Send Order: the sheet of the queued cards opens in the desktop's viewer from a private folder and
// is gone when the window closes, or goes to the printer; nothing in the database changes.
TEST_F(SendOrderTest, ReviewOrderOpensOrPrintsTheQueuedCardsAndChangesNothing)
{
    ASSERT_TRUE(dm.OpenDatabase());
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ('1', 'Able', 'Ann', 1)"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ('2', 'Иванова', 'Мария', 1)"));
    Execute(QStringLiteral("INSERT INTO Details (Field1, Field2, Field3, Queued) VALUES ('3', 'Cole', '', 1)"));
    dm.CloseDatabase();
    Start(kFileTransport);
    window.close();

    QString opened;
    {
        TfdMain own(session);
        ASSERT_TRUE(own.FormCreate({}));
        own.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
        // Beside Send Order, and as enabled as the queue has cards.
        auto* toolbar = own.findChild<QToolBar*>(QStringLiteral("tbMaintain"));
        QStringList names;
        for (QAction* action : toolbar->actions()) {
            const QWidget* button = toolbar->widgetForAction(action);
            names << (button && !button->objectName().isEmpty() ? button->objectName() : action->objectName());
        }
        EXPECT_EQ(names.indexOf(QStringLiteral("btnReviewOrder")) + 1, names.indexOf(QStringLiteral("actSendCards")));
        QAction* review = own.findChild<QAction*>(QStringLiteral("actReviewOrder"));
        ASSERT_TRUE(review->isEnabled());

        own.OpenUrl = [&opened](const QUrl& url) {
            opened = url.toLocalFile();
            return true;
        };
        prompt.AnswerChoice(QStringLiteral("Open in PDF Viewer"));
        review->trigger();
        ASSERT_FALSE(opened.isEmpty());
        const QFileInfo sheet(opened);
        EXPECT_EQ(sheet.permissions() & 0x0077, 0);
        EXPECT_EQ(QFileInfo(sheet.absolutePath()).permissions() & 0x0077, 0);
        EXPECT_TRUE(sheet.absolutePath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {opened, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        EXPECT_TRUE(words.contains(QStringLiteral("Ann Able")));
        EXPECT_TRUE(words.contains(QStringLiteral("Мария Иванова")));
        EXPECT_TRUE(words.contains(QStringLiteral("Cole (ID 3): The given names have not been entered.")));

        const QString printed = folder.FilePath(QStringLiteral("printed.pdf"));
        own.ChoosePrinter = [&printed] {
            auto printer = std::make_unique<QPrinter>();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            return printer;
        };
        prompt.AnswerChoice(QStringLiteral("Print..."));
        review->trigger();
        text.start(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        EXPECT_TRUE(
            QString::fromUtf8(text.readAllStandardOutput()).simplified().contains(QStringLiteral("Мария Иванова")));
        EXPECT_EQ(own.findChild<QLabel*>(QStringLiteral("sStatusPanel1"))->text(),
                  QStringLiteral("3 cards queued to order."));
        own.close();
    }
    EXPECT_FALSE(QFileInfo::exists(opened));
    ASSERT_TRUE(dm.OpenDatabase());
    EXPECT_EQ(QueuedIds(), QStringList({"1", "2", "3"}));
}
