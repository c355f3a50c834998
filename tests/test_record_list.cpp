#include "MainWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace {

class RecordListTest : public MainWindowFixture
{
protected:
    // People given as (Field1, Field2, Field3, Queued).
    void StartWith(const QStringList& people, const QString& settingsUpdate = QString())
    {
        QStringList rows;
        for (const QString& person : people)
            rows << QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ") + person;
        StartShown(rows, settingsUpdate);
    }

    QString Status(const char* panel) { return Child<QLabel>(panel)->text(); }
};

} // namespace

TEST_F(RecordListTest, TheStatusBarCountsPeopleAndQueuedCards)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 1)"), QStringLiteral("('2', 'Baker', 'Bob', 0)")});
    EXPECT_EQ(Status("sStatusPanel0"), QStringLiteral("2 / 2 records displayed."));
    EXPECT_EQ(Status("sStatusPanel1"), QStringLiteral("1 card queued to order."));

    dm.ExecuteSQL(QStringLiteral("UPDATE Details SET Queued = 0"));
    window.ResetFilter();
    window.DisplayDetails();
    EXPECT_EQ(Status("sStatusPanel1"), QStringLiteral("0 cards queued to order."));
}

TEST_F(RecordListTest, TheListFollowsEachKeystrokeAndHidingThePanelClearsTheSearch)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)"), QStringLiteral("('2', 'Baker', 'Bob', 0)"),
               QStringLiteral("('3', 'Bakewell', 'Cy', 0)")});
    Child<QAction>("actShowFilter")->trigger();
    ASSERT_TRUE(Shown("pnlFilter"));
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("bak"));
    EXPECT_EQ(window.Records()->RowCount(), 2);
    EXPECT_EQ(Status("sStatusPanel0"), QStringLiteral("2 / 3 records displayed."));
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));

    Child<QAction>("actShowFilter")->trigger();
    EXPECT_FALSE(Shown("pnlFilter"));
    EXPECT_TRUE(Child<QLineEdit>("edFindValue")->text().isEmpty());
    EXPECT_EQ(window.Records()->RowCount(), 3);
}

TEST_F(RecordListTest, ASearchTheServerCannotAnswerKeepsTheListAndTheRecordOnScreen)
{
    if (TestServerFolder().isEmpty())
        GTEST_SKIP() << "a connection that is lost belongs to a server";
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)"), QStringLiteral("('2', 'Baker', 'Bob', 0)"),
               QStringLiteral("('3', 'Bakewell', 'Cy', 0)")});
    Child<QTableView>("DBGrid1")->selectRow(1);
    Child<QAction>("actShowFilter")->trigger();
    EndServerSession(dm.dbcMain());
    prompt.AnswerMessage(TAnswer::Ok);
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("b"));
    EXPECT_TRUE(prompt.Texts().value(0).startsWith(QStringLiteral("The connection to the database server was lost")))
        << prompt.Texts().value(0).toStdString();
    EXPECT_EQ(window.Records()->RowCount(), 3);
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
    EXPECT_EQ(Status("sStatusPanel0"), QStringLiteral("3 / 3 records displayed."));

    // The next keystroke connects again.
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("ake"));
    EXPECT_EQ(window.Records()->RowCount(), 2);
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
}

TEST_F(RecordListTest, TheFieldListsAreRebuiltUnderNewCaptions)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)")}, QStringLiteral("bCustom1Enabled = 1"));
    auto* sortBy = Child<QComboBox>("cbSortBy");
    const int entries = sortBy->count();
    EXPECT_EQ(sortBy->currentText(), QStringLiteral("Surname"));

    window.cConfig()->sCustom1Caption = QStringLiteral("House");
    window.SetupFields();
    EXPECT_EQ(sortBy->count(), entries);
    EXPECT_EQ(Child<QComboBox>("cbFindInField")->count(), entries);
    EXPECT_NE(sortBy->findText(QStringLiteral("House")), -1);
    EXPECT_EQ(sortBy->findText(QStringLiteral("Curriculum No")), -1);
}

TEST_F(RecordListTest, TheSearchPanelStateSurvivesARestart)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)")});
    EXPECT_FALSE(Shown("pnlFilter"));
    Child<QAction>("actShowFilter")->trigger();
    window.close();
    EXPECT_TRUE(Stored(QStringLiteral("bShowFilter")).toBool());
}
