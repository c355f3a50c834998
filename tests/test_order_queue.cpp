/*
 * Tests how the main window orders cards: when the order command is available, what the hint says,
 * and how saving, single orders and bulk orders change the stored queue. Each test starts the
 * window with given rows and settings, acts on its controls by object name, and then compares the
 * screen with the Queued column in the database. Answers to message boxes are supplied before the
 * action that asks for them, because the question comes up while the action is still running.
 */
#include "MainWindowFixture.h"

#include "ModalHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Nothing but the names is required, so the given names decide.
const QString kSimpleRules = QStringLiteral("bPhotoRequired = 0, bParentPermissionRequired = 0, "
                                            "bPhotoPermissionRequired = 0, bAddressRequired = 0, bDOBRequired = 0, "
                                            "sPrintedIDField = 'Field1'");

class OrderQueueTest : public MainWindowFixture
{
protected:
    // Reads the flag from the database and not from the window, so a change that was only shown
    // but never stored fails the test.
    bool StoredQueued(const char* id)
    {
        auto query =
            dm.CreateQuery(QStringLiteral("SELECT Queued FROM Details WHERE Field1 = ?"), true, {QLatin1String(id)});
        return query->Value(QStringLiteral("Queued")).toBool();
    }
    QAction* OrderCard() { return Child<QAction>("actCardOrder"); }
};

// The tail of an INSERT for a person with a surname only. Under kSimpleRules the missing given
// names are the one thing that stands in the way of an order.
const QString kNoGivenNames = QStringLiteral("(Field1, Field2) VALUES ('1001', 'Able')");

} // namespace

TEST_F(OrderQueueTest, WithoutARecordTheCommandIsOffAndNoReasonShows)
{
    StartShown({}, kSimpleRules);
    EXPECT_FALSE(OrderCard()->isEnabled());
    EXPECT_TRUE(Child<QLabel>("pnlOrder")->text().isEmpty());
}

TEST_F(OrderQueueTest, TheHintShowsWhyARecordCannotBeOrdered)
{
    StartShown({kNoGivenNames}, kSimpleRules);
    EXPECT_FALSE(OrderCard()->isEnabled());
    EXPECT_EQ(Child<QLabel>("pnlOrder")->text(), QStringLiteral("The given names have not been entered."));
    EXPECT_EQ(OrderCard()->text(), QStringLiteral("Order Card"));

    // Typing is enough to enable the command and clear the hint; the record has not been saved at
    // this point.
    QTest::keyClicks(Child<QLineEdit>("edGivenNames"), QStringLiteral("Ann"));
    EXPECT_TRUE(OrderCard()->isEnabled());
    EXPECT_TRUE(Child<QLabel>("pnlOrder")->text().isEmpty());
}

TEST_F(OrderQueueTest, ARecordWithoutThePrintedIdMayBeOrderedButTheHintSaysItWillWait)
{
    // Pointing the printed ID at Field9, which the row leaves empty, sets up the case. The hint
    // must call that field by its caption, 'Card No'.
    StartShown({QStringLiteral("(Field1, Field2, Field3) VALUES ('1001', 'Able', 'Ann')")},
               QString(kSimpleRules).replace(QStringLiteral("'Field1'"), QStringLiteral("'Field9'")) +
                   QStringLiteral(", sCustom1Caption = 'Card No'"));
    EXPECT_TRUE(OrderCard()->isEnabled());
    EXPECT_TRUE(Child<QLabel>("pnlOrder")
                    ->text()
                    .startsWith(QStringLiteral(
                        "The Card No printed on the card is empty, so the card order will wait for it")));
}

TEST_F(OrderQueueTest, OrderingWithUnsavedChangesSavesFirstAndAutomaticOrderingQueues)
{
    StartShown({kNoGivenNames}, kSimpleRules);
    QTest::keyClicks(Child<QLineEdit>("edGivenNames"), QStringLiteral("Ann"));
    // The command finds unsaved changes and asks first, so the answer has to be waiting before the
    // trigger.
    prompt.AnswerMessage(TAnswer::Yes);
    OrderCard()->trigger();
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("Do you wish to save your changes?"));
    // The record must end up queued after the save and the command together. Were the command to
    // act as a toggle on a record the save had just queued, it would cancel the order again.
    EXPECT_TRUE(StoredQueued("1001"));
    EXPECT_EQ(OrderCard()->text(), QStringLiteral("Cancel Order"));

    // Nothing is unsaved now, so no further answer is prepared, and the same command takes the
    // card off the queue.
    OrderCard()->trigger();
    EXPECT_FALSE(StoredQueued("1001"));
    EXPECT_EQ(OrderCard()->text(), QStringLiteral("Order Card"));
    EXPECT_EQ(Child<QLabel>("sStatusPanel1")->text(), QStringLiteral("0 cards queued to order."));
}

TEST_F(OrderQueueTest, WithoutAutomaticOrderingTheCommandQueuesAfterTheSave)
{
    // With automatic ordering switched off, the save alone does not queue the record; the command
    // has to do so once the save is done.
    StartShown({kNoGivenNames}, kSimpleRules + QStringLiteral(", bAutoOrderCards = 0"));
    QTest::keyClicks(Child<QLineEdit>("edGivenNames"), QStringLiteral("Ann"));
    prompt.AnswerMessage(TAnswer::Yes);
    OrderCard()->trigger();
    EXPECT_TRUE(StoredQueued("1001"));
    EXPECT_EQ(OrderCard()->text(), QStringLiteral("Cancel Order"));
    EXPECT_EQ(Child<QLabel>("sStatusPanel1")->text(), QStringLiteral("1 card queued to order."));
}

TEST_F(OrderQueueTest, SavingUnqueuesARecordThatNoLongerPasses)
{
    StartShown({QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ('1001', 'Able', 'Ann', 1)")}, kSimpleRules);
    EXPECT_EQ(OrderCard()->text(), QStringLiteral("Cancel Order"));
    // Without given names the record fails the rules again. Saving it must clear the stored flag,
    // or the card would stay in the queue.
    Child<QLineEdit>("edGivenNames")->clear();
    Child<QAction>("actDataSave")->trigger();
    EXPECT_FALSE(StoredQueued("1001"));
}

TEST_F(OrderQueueTest, BulkOrderCanCancelEveryOrder)
{
    // Neither record has given names, so neither could be ordered now; cancelling must work on
    // them all the same.
    StartShown({QStringLiteral("(Field1, Field2, Queued) VALUES ('1001', 'Able', 1)"),
                QStringLiteral("(Field1, Field2, Queued) VALUES ('1002', 'Baker', 1)")},
               kSimpleRules);
    // The answers are used in turn: Yes to the warning, then Ok to the message that the queue has
    // been emptied.
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerMessage(TAnswer::Ok);
    // The handler is set up before the trigger because the modal dialog holds up the test until it
    // is closed. Its result is kept in a variable to last until the end of the test.
    const auto watch = WhenModalShows([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("rbAction2"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    Child<QAction>("actQueueAll")->trigger();
    EXPECT_EQ(prompt.Records()[0].Text,
              QStringLiteral("You are about to remove all card orders from the queue. Continue?"));
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Warning);
    EXPECT_EQ(prompt.Records()[1].Text, QStringLiteral("All card orders have been removed from the queue."));
    EXPECT_FALSE(StoredQueued("1001"));
    EXPECT_FALSE(StoredQueued("1002"));
    EXPECT_EQ(Child<QLabel>("sStatusPanel1")->text(), QStringLiteral("0 cards queued to order."));
}

TEST_F(OrderQueueTest, BulkOrderStoresTheAutomaticPhotoConsentOfThoseItQueues)
{
    // Photo permission is required here and neither row has it. Able passes only because the
    // dialog's box grants it, while Baker still lacks given names.
    StartShown({QStringLiteral("(Field1, Field2, Field3) VALUES ('1001', 'Able', 'Ann')"),
                QStringLiteral("(Field1, Field2) VALUES ('1002', 'Baker')")},
               QStringLiteral("bPhotoRequired = 0, bParentPermissionRequired = 0, bPhotoPermissionRequired = 1, "
                              "bAddressRequired = 0, bDOBRequired = 0"));
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerMessage(TAnswer::Ok);
    const auto watch = WhenModalShows([](QWidget* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("chbAutoPhoto"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    Child<QAction>("actQueueAll")->trigger();
    // Both records were looked at and only Able was queued, which gives 1 queued out of 2 counted.
    EXPECT_EQ(prompt.Records()[1].Text, QStringLiteral("Auto Queue complete: 1 Queued 2 Counted"));
    auto stored = dm.CreateQuery(QStringLiteral("SELECT Queued, PhotoConsent FROM Details ORDER BY Field1"), true);
    EXPECT_TRUE(stored->ValueAt(0, QStringLiteral("Queued")).toBool());
    // The consent is stored together with the order. A record that is refused must not gain a
    // consent that nobody gave for it.
    EXPECT_TRUE(stored->ValueAt(0, QStringLiteral("PhotoConsent")).toBool());
    EXPECT_FALSE(stored->ValueAt(1, QStringLiteral("PhotoConsent")).toBool()); // not queued: no given names
}
