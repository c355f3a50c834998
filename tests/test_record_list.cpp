/*
 * Drives the main window through its own widgets and checks that the list of people, its header,
 * the search panel, the status bar and the record form stay in agreement. A test first seeds
 * people with StartWith, then clicks, types or triggers actions, and reads the outcome back
 * through the small helpers of the fixture. Sorting, searching and opening a record affect one
 * another, so many checks look at several widgets after a single action. Steps within a test build
 * on the state left by the step before, so their order matters.
 */
#include "MainWindowFixture.h"
#include "ModalHelpers.h"

#include "database/cbSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Keeps no state of its own: the helpers look their widget up by object name on each call, so they
// report what the window holds at that moment.
class RecordListTest : public MainWindowFixture
{
protected:
    // People given as (Field1, Field2, Field3, Queued).
    void StartWith(const QStringList& people, const QString& settingsUpdate = QString())
    {
        QStringList rows;
        // Each person is a ready SQL tuple that goes into the statement as text, so "('1', 'Able',
        // 'Ann', 0)" becomes "(Field1, Field2, Field3, Queued) VALUES ('1', 'Able', 'Ann', 0)".
        // The order must match this column list, and a quote within a name would have to be
        // doubled.
        for (const QString& person : people)
            rows << QStringLiteral("(Field1, Field2, Field3, Queued) VALUES ") + person;
        // The settings update is a bare SQL assignment such as "bShowFilter = 1"; callers that
        // need none leave it empty.
        StartShown(rows, settingsUpdate);
    }

    QString Status(const char* panel) { return Child<QLabel>(panel)->text(); }

    QTableView* Grid() { return Child<QTableView>("DBGrid1"); }
    QHeaderView* Header() { return Grid()->horizontalHeader(); }
    QComboBox* List(const char* name) { return Child<QComboBox>(name); }

    QStringList Captions()
    {
        // Read from the model, left to right by section number, which is also the number that
        // Column, ClickHeader and Indicator use.
        QStringList captions;
        for (int section = 0; section < Grid()->model()->columnCount(); ++section)
            captions << Grid()->model()->headerData(section, Qt::Horizontal).toString();
        return captions;
    }

    // What the list shows in a column, top to bottom.
    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < Grid()->model()->rowCount(); ++row)
            texts << Grid()->model()->index(row, column).data().toString();
        return texts;
    }

    void ClickHeader(int section)
    {
        // The click goes to the viewport, in whose coordinates the section position is given. It
        // lands in the middle of the section, away from the edges where the mouse would resize a
        // column: a section that starts at 100 and is 80 wide is clicked at x = 140.
        QTest::mouseClick(Header()->viewport(), Qt::LeftButton, {},
                          QPoint(Header()->sectionViewportPosition(section) + Header()->sectionSize(section) / 2,
                                 Header()->height() / 2));
    }

    // The section the header marks as sorted (-1 for none) and its order.
    std::pair<int, Qt::SortOrder> Indicator()
    {
        // The order says something about the list only when the section is not -1.
        return {Header()->sortIndicatorSection(), Header()->sortIndicatorOrder()};
    }

    void Configure(const char* button)
    {
        // Set up before the action is triggered, because a modal editor keeps trigger() from
        // returning until it is closed.
        const auto watch = WhenModalShows([button](QWidget* editor) {
            // Compares the text, since == on two char pointers would compare addresses. Saving
            // flips one check box first, so that the editor has a changed value to store;
            // cancelling touches nothing.
            if (qstrcmp(button, "btnSave") == 0)
                editor->findChild<QCheckBox*>(QStringLiteral("chkAllowDelete"))->click();
            editor->findChild<QPushButton*>(QLatin1String(button))->click();
        });
        Child<QAction>("actConfigure")->trigger();
    }
};

} // namespace

// Another workstation renamed the person: the list shows the new name once the record is opened, as the form does.
TEST_F(RecordListTest, OpeningARecordRefreshesItsRowInTheList)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)"), QStringLiteral("('2', 'Baker', 'Bob', 0)")});
    // Row 1 is the second person by surname. Barker still sorts after Able, so the same index is
    // good for the check after the rename.
    ASSERT_EQ(Grid()->model()->index(1, 1).data().toString(), QStringLiteral("Baker"));
    Execute(QStringLiteral("UPDATE Details SET Field2 = 'Barker' WHERE Field1 = '2'"));
    Grid()->selectRow(1);
    EXPECT_EQ(Child<QLineEdit>("edSurname")->text(), QStringLiteral("Barker"));
    EXPECT_EQ(Grid()->model()->index(1, 1).data().toString(), QStringLiteral("Barker"));
}

TEST_F(RecordListTest, TheStatusBarCountsPeopleAndQueuedCards)
{
    // One queued card out of two people checks the singular wording; the zero further down checks
    // the plural.
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 1)"), QStringLiteral("('2', 'Baker', 'Bob', 0)")});
    EXPECT_EQ(Status("sStatusPanel0"), QStringLiteral("2 / 2 records displayed."));
    EXPECT_EQ(Status("sStatusPanel1"), QStringLiteral("1 card queued to order."));

    // The change is made in SQL, not through the form, so the window is then told to reset its
    // filter and display the details again before the panel is read.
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
    // The keys arrive one by one, and the list has to be right after the last. "bak" matches Baker
    // and Bakewell whatever the case, leaving 2 of 3 rows, with the first match, ID 2, in the
    // form.
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("bak"));
    EXPECT_EQ(window.Records()->RowCount(), 2);
    EXPECT_EQ(Status("sStatusPanel0"), QStringLiteral("2 / 3 records displayed."));
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));

    // The same action toggles the panel, so this second trigger hides it; with the search text
    // gone all three people are back.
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
    // Record 2 is neither the first nor the last row, so a list that reloaded and fell back to its
    // top would show up in the ID checked below.
    Child<QTableView>("DBGrid1")->selectRow(1);
    Child<QAction>("actShowFilter")->trigger();
    EndServerSession(dm.dbcMain());
    // Queued before the key is typed, because the message comes up while the keystroke is being
    // handled.
    prompt.AnswerMessage(TAnswer::Ok);
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("b"));
    // value(0) yields an empty string when no message was shown, so that case fails the check
    // instead of reading past the end.
    EXPECT_TRUE(prompt.Texts().value(0).startsWith(QStringLiteral("The connection to the database server was lost")))
        << prompt.Texts().value(0).toStdString();
    EXPECT_EQ(window.Records()->RowCount(), 3);
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
    EXPECT_EQ(Status("sStatusPanel0"), QStringLiteral("3 / 3 records displayed."));

    // The next keystroke connects again.
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("ake"));
    // The "b" from the failed search is still in the box, so the text is now "bake", which matches
    // Baker and Bakewell.
    EXPECT_EQ(window.Records()->RowCount(), 2);
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
}

TEST_F(RecordListTest, TheFieldListsAreRebuiltUnderNewCaptions)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)")}, QStringLiteral("bCustom1Enabled = 1"));
    auto* sortBy = Child<QComboBox>("cbSortBy");
    // The count is taken before the captions change: lists that were filled again without being
    // cleared would end up longer.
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
    // The panel starts hidden, so the stored true below can only come from this trigger, kept when
    // the window closes.
    Child<QAction>("actShowFilter")->trigger();
    window.close();
    EXPECT_TRUE(Stored(QStringLiteral("bShowFilter")).toBool());
}

TEST_F(RecordListTest, TheListShowsTheIdAndTheNamesUnderTheCaptionsOfTheFieldLists)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)"), QStringLiteral("('2', 'Baker', 'Bob', 0)"),
               QStringLiteral("('3', 'Cole', 'Cy', 0)")},
              QStringLiteral("sIDCaption = 'Pupil'"));
    EXPECT_EQ(Captions(), QStringList({"Pupil", "Surname", "Given Names"}));
    EXPECT_EQ(Column(0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Column(1), QStringList({"Able", "Baker", "Cole"}));
    EXPECT_EQ(Column(2), QStringList({"Ann", "Bob", "Cy"}));
    EXPECT_EQ(Indicator(), std::make_pair(1, Qt::AscendingOrder));

    // A saved name is shown at once, where the sort puts it.
    Child<QLineEdit>("edSurname")->setText(QStringLiteral("Zed"));
    // Able becomes Zed, so the row moves from the top of the surname order to the bottom.
    Child<QAction>("actDataSave")->trigger();
    EXPECT_EQ(Column(1), QStringList({"Baker", "Cole", "Zed"}));

    // A width the user gave a column stays through searches and a new caption.
    Header()->resizeSection(1, 150);
    Child<QAction>("actShowFilter")->trigger();
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("c"));
    EXPECT_EQ(Column(0), QStringList{"3"});
    // Changing the configuration object alone does not rename the column; FillFieldLists carries
    // the new caption to the list.
    window.cConfig()->sIDCaption = QStringLiteral("Student");
    window.FillFieldLists();
    EXPECT_EQ(Captions().value(0), QStringLiteral("Student"));
    EXPECT_EQ(Header()->sectionSize(1), 150);
}

TEST_F(RecordListTest, AClickOnTheHeaderSortsAsTheSearchPanelDoesAndEachShowsTheOthersSort)
{
    // By surname the IDs run 3, 1, 2. By ID and by given name they both run 1, 2, 3, so those two
    // sorts are told apart by the combo box and the header mark, not by the rows.
    StartWith({QStringLiteral("('3', 'Able', 'Cy', 0)"), QStringLiteral("('1', 'Baker', 'Ann', 0)"),
               QStringLiteral("('2', 'Cole', 'Bob', 0)")});
    Child<QAction>("actShowFilter")->trigger();
    const QString id = window.cConfig()->sIDCaption;
    const auto sortBy = [this](const char* label) {
        // A label that is not found gives -1, which clears the combo box, and the check of its
        // text then fails.
        List("cbSortBy")->setCurrentIndex(List("cbSortBy")->findText(QLatin1String(label)));
    };
    // One action and the state expected after it. SortOrder is the index in the combo box, 0 for
    // ascending and 1 for descending; empty Ids mean that the row order is not checked.
    struct TStep
    {
        const char* Name;
        std::function<void()> Act;
        QString SortBy;
        int SortOrder;
        std::pair<int, Qt::SortOrder> Indicator;
        QStringList Ids;
    };
    // The steps run in sequence on one window. A second click on the same column turns the order
    // round, while a click on another column starts ascending, even after the panel was left on
    // descending. Choosing a field in the panel keeps the order in force, which is why State is
    // still descending.
    const std::vector<TStep> steps = {
        {"click on the ID", [&] { ClickHeader(0); }, id, 0, {0, Qt::AscendingOrder}, {"1", "2", "3"}},
        {"click on it again", [&] { ClickHeader(0); }, id, 1, {0, Qt::DescendingOrder}, {"3", "2", "1"}},
        {"click on the given names",
         [&] { ClickHeader(2); },
         "Given Names",
         0,
         {2, Qt::AscendingOrder},
         {"1", "2", "3"}},
        {"Sort By in the panel", [&] { sortBy("Surname"); }, "Surname", 0, {1, Qt::AscendingOrder}, {"3", "1", "2"}},
        {"Sort Order in the panel",
         [&] { List("cbSortOrder")->setCurrentIndex(1); },
         "Surname",
         1,
         {1, Qt::DescendingOrder},
         {"2", "1", "3"}},
        // Everybody's state is the same: their order is the database's.
        {"a field the list does not show", [&] { sortBy("State"); }, "State", 1, {-1, Qt::DescendingOrder}, {}},
        {"a click from no column", [&] { ClickHeader(1); }, "Surname", 0, {1, Qt::AscendingOrder}, {"3", "1", "2"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        EXPECT_EQ(List("cbSortBy")->currentText(), step.SortBy);
        EXPECT_EQ(List("cbSortOrder")->currentIndex(), step.SortOrder);
        EXPECT_EQ(Indicator().first, step.Indicator.first);
        if (step.Indicator.first >= 0) {
            EXPECT_EQ(Indicator().second, step.Indicator.second);
        }
        if (!step.Ids.isEmpty()) {
            EXPECT_EQ(Column(0), step.Ids);
        }
    }
}

// Sorting replaces the record on screen, so unsaved edits are settled first; a user who stays keeps list and header.
TEST_F(RecordListTest, AHeaderClickWithUnsavedEditsAsksAndPutsTheSortBackWhenTheUserStays)
{
    StartWith({QStringLiteral("('3', 'Able', 'Cy', 0)"), QStringLiteral("('1', 'Baker', 'Ann', 0)")});
    RefuseRows(QStringLiteral("UPDATE"), QStringLiteral("TRUE"), QStringLiteral("the disk is full"));
    Child<QLineEdit>("edSurname")->setText(QStringLiteral("Changed"));
    // Answers are used in the order queued: Yes to the question about saving, then Ok to the
    // message that the refused update brings up.
    prompt.AnswerMessage(TAnswer::Yes);
    prompt.AnswerMessage(TAnswer::Ok);
    ClickHeader(0);
    EXPECT_EQ(prompt.Texts().value(0), QStringLiteral("Do you wish to save your changes?"));
    EXPECT_EQ(Indicator(), std::make_pair(1, Qt::AscendingOrder));
    EXPECT_EQ(List("cbSortBy")->currentText(), QStringLiteral("Surname"));
    EXPECT_EQ(Column(0), QStringList({"3", "1"}));
    EXPECT_EQ(Child<QLineEdit>("edSurname")->text(), QStringLiteral("Changed"));

    // Dropping the edits lets the sort go ahead.
    prompt.AnswerMessage(TAnswer::No);
    // Nothing needs to be written this time, so the refused update no longer stands in the way. ID
    // 1 comes first, and its surname Baker replaces the dropped edit in the form.
    ClickHeader(0);
    EXPECT_EQ(Indicator(), std::make_pair(0, Qt::AscendingOrder));
    EXPECT_EQ(Column(0), QStringList({"1", "3"}));
    EXPECT_EQ(Child<QLineEdit>("edSurname")->text(), QStringLiteral("Baker"));
}

TEST_F(RecordListTest, TheIdAloneIsAChoiceThisUserKeepsOnThisWorkstation)
{
    // Set before StartWith so that the window already comes up with the ID column alone.
    ASSERT_TRUE(settings.SetListShowsNames(false));
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)")});
    auto* names = Child<QAction>("actListNames");
    EXPECT_EQ(names->text(), QStringLiteral("&Names in List"));
    EXPECT_FALSE(names->isChecked());
    EXPECT_EQ(Captions(), QStringList{window.cConfig()->sIDCaption});
    // Sorted by the surname, which the list does not show.
    EXPECT_EQ(Indicator().first, -1);

    names->trigger();
    EXPECT_EQ(Captions().size(), 3);
    // The sort by surname was in force all along; the header can mark it now that section 1
    // exists.
    EXPECT_EQ(Indicator(), std::make_pair(1, Qt::AscendingOrder));
    EXPECT_EQ(Grid()->currentIndex().row(), 0);
    // A new settings object on the same folder shows that the choice was written out, not merely
    // remembered by the one in use.
    EXPECT_TRUE(TcbSettings(folder.Path(), prompt, {}).ListShowsNames());
    names->trigger();
    EXPECT_FALSE(TcbSettings(folder.Path(), prompt, {}).ListShowsNames());
}

// Closed either way, the configuration editor leaves the search panel as the user had it, though another workstation
// stored it hidden meanwhile, with its search, its sort and the record on screen.
TEST_F(RecordListTest, ConfigureKeepsTheSearchPanelTheSearchTheSortAndTheRecord)
{
    StartWith({QStringLiteral("('1', 'Able', 'Ann', 0)"), QStringLiteral("('2', 'Baker', 'Bob', 0)"),
               QStringLiteral("('3', 'Cole', 'Cy', 0)"), QStringLiteral("('4', 'Dunn', 'Di', 0)")},
              QStringLiteral("bShowFilter = 1"));
    ASSERT_TRUE(Shown("pnlFilter"));
    List("cbFindMatch")->setCurrentIndex(0);
    // The "e" is found within Able, Baker and Cole but not in Dunn, so the search leaves three of
    // the four people.
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("e"));
    ClickHeader(0);
    // The first click sorts by ID ascending and the second turns it to 3, 2, 1, which puts ID 2 on
    // row 1.
    ClickHeader(0);
    Grid()->selectRow(1);
    ASSERT_EQ(Column(0), QStringList({"3", "2", "1"}));
    ASSERT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
    for (const char* button : {"btnCancel", "btnSave"}) {
        SCOPED_TRACE(button);
        // Repeated in each round, so that both ways of closing the editor meet a stored value that
        // contradicts the visible panel.
        Execute(QStringLiteral("UPDATE tblSettings SET bShowFilter = 0"));
        Configure(button);
        EXPECT_TRUE(Shown("pnlFilter"));
        EXPECT_EQ(Child<QLineEdit>("edFindValue")->text(), QStringLiteral("e"));
        EXPECT_EQ(Column(0), QStringList({"3", "2", "1"}));
        EXPECT_EQ(Indicator(), std::make_pair(0, Qt::DescendingOrder));
        EXPECT_EQ(Grid()->currentIndex().row(), 1);
        EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
    }
}
