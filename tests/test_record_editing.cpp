/*
 * Drives record editing in the main window the way a user does: boxes are filled, actions
 * triggered and rows selected, then both the widgets and the database are checked. StartShown
 * receives the rows as column and value lists, and where needed the settings as assignments.
 * Answers to message boxes are queued before the action that raises them, and the recorded prompts
 * show what was asked. What the tests guard throughout is that typed input is neither lost nor
 * stored without the user's consent.
 */
#include "MainWindowFixture.h"
#include "ModalHelpers.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QImage>
#include <QTabBar>
#include <QTableView>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Finds widgets and actions by their object names and reads stored values through fresh queries,
// so a check sees the table and not what the window remembers.
class RecordEditingTest : public MainWindowFixture
{
protected:
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
    QComboBox* List(const char* name) { return Child<QComboBox>(name); }
    QAction* Action(const char* name) { return Child<QAction>(name); }
    void SelectRow(int row) { Child<QTableView>("DBGrid1")->selectRow(row); }

    // The column name is inserted into the text because SQL can bind values but not names; the ID
    // is bound. A missing row gives an invalid QVariant, which reads as an empty string or false,
    // so a check for emptiness alone does not prove that the row exists.
    QVariant StoredOf(const char* column, const QString& field1)
    {
        auto query = dm.CreateQuery(
            QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)), true, {field1});
        return query->IsEmpty() ? QVariant() : query->Value(QLatin1String(column));
    }

    int StoredRows()
    {
        // The count gets the alias n so that it can be read by name.
        auto query = dm.CreateQuery(QStringLiteral("SELECT count(*) AS n FROM Details"), true);
        return query->Value(QStringLiteral("n")).toInt();
    }
};

// Types the text character by character, as a keyboard would, including characters QTest cannot name.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The key code may stay unknown because a line edit inserts the event's text. sendEvent
        // delivers at once and does not take ownership, so events on the stack are fine.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// The surnames rise in the same order as the IDs, so Able, Baker and Cole are rows 0, 1 and 2 of
// the list. Only Able has a birth date, which lets a test move from a row with one to a row
// without.
const QString kAble = QStringLiteral("(Field1, Field2, Field3, Field4, State, Field7) "
                                     "VALUES ('1001', 'Able', 'Ann', '25/01/1993', 'WA', '6000')");
const QString kBaker =
    QStringLiteral("(Field1, Field2, Field3, State, Field7) VALUES ('1002', 'Baker', 'Bob', 'WA', '6001')");
const QString kCole =
    QStringLiteral("(Field1, Field2, Field3, State, Field7) VALUES ('1003', 'Cole', 'Cy', 'WA', '6002')");

} // namespace

TEST_F(RecordEditingTest, TheIdKeepsOnlyPlainAsciiAsItIsTyped)
{
    StartShown({kAble});
    QLineEdit* id = Edit("edStuNo");
    id->clear();
    // The euro sign and the é are dropped and the rest keeps its order: 12€3é-A becomes 123-A.
    Type(id, QStringLiteral("12€3é-A"));
    EXPECT_EQ(id->text(), QStringLiteral("123-A"));
    EXPECT_TRUE(Action("actDataSave")->isEnabled());
}

TEST_F(RecordEditingTest, AnEmptyExpiryIsNoChangeAndStaysEmpty)
{
    // The expiry box is switched on while the record has no expiry. A date box that filled in a
    // date of its own would make the untouched record look changed.
    StartShown({kAble}, QStringLiteral("bExpiryEnabled = 1"));
    EXPECT_FALSE(window.HasDataChanged());
    EXPECT_FALSE(Action("actDataSave")->isEnabled());
    // Any real change will do here: e after Ann gives Anne and enables Save, and the save must
    // still leave Field8 empty.
    QTest::keyClicks(Edit("edGivenNames"), QStringLiteral("e"));
    Action("actDataSave")->trigger();
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("1001")).toString(), QStringLiteral("Anne"));
    EXPECT_TRUE(StoredOf("Field8", QStringLiteral("1001")).toString().isEmpty());
}

TEST_F(RecordEditingTest, DateOfBirthListsFollowTheRowAndSaveDayFirst)
{
    StartShown({kAble, kBaker});
    // The stored 25/01/1993 is split over three lists, with the month shown by name.
    EXPECT_EQ(List("cbDOBDay")->currentText(), QStringLiteral("25"));
    EXPECT_EQ(List("cbDOBMonth")->currentText(), QStringLiteral("Jan"));
    EXPECT_EQ(List("cbDOBYear")->currentText(), QStringLiteral("1993"));

    // Baker has no birth date, so the lists have to be cleared; otherwise Able's date would stay
    // in view and could be saved to Baker.
    SelectRow(1);
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));
    EXPECT_TRUE(List("cbDOBDay")->currentText().isEmpty());
    EXPECT_TRUE(List("cbDOBMonth")->currentText().isEmpty());
    EXPECT_TRUE(List("cbDOBYear")->currentText().isEmpty());

    // Day and month alone are no date.
    List("cbDOBDay")->setCurrentText(QStringLiteral("07"));
    List("cbDOBMonth")->setCurrentText(QStringLiteral("Mar"));
    EXPECT_FALSE(Action("actDataSave")->isEnabled());
    // The year completes the date, and with it the change counts.
    List("cbDOBYear")->setCurrentText(QStringLiteral("2010"));
    ASSERT_TRUE(Action("actDataSave")->isEnabled());
    Action("actDataSave")->trigger();
    // Day 07, Mar and 2010 are joined day first with two digits each for day and month, the form
    // of the stored dates.
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("1002")).toString(), QStringLiteral("07/03/2010"));
}

TEST_F(RecordEditingTest, AnImpossibleDateStopsTheSaveAndKeepsTheInput)
{
    StartShown({kAble});
    // A valid change goes along with the impossible date, to show that the save stops as a whole
    // and does not store the surname alone.
    QTest::keyClicks(Edit("edSurname"), QStringLiteral("r"));
    List("cbDOBDay")->setCurrentText(QStringLiteral("31"));
    List("cbDOBMonth")->setCurrentText(QStringLiteral("Feb"));
    List("cbDOBYear")->setCurrentText(QStringLiteral("2001"));
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();

    ASSERT_EQ(prompt.Records().size(), 1u);
    // The message gives the date as year, month and day, unlike the stored form.
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("2001-02-31 Invalid Date of Birth. Please correct."));
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Able"));
    EXPECT_EQ(StoredOf("Field4", QStringLiteral("1001")).toString(), QStringLiteral("25/01/1993"));
    // The input stays in the boxes, so the user corrects the day and need not type the rest again.
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Abler"));
    EXPECT_EQ(List("cbDOBDay")->currentText(), QStringLiteral("31"));

    // Undo brings back the stored row, without the half-written save.
    Action("actDataUndo")->trigger();
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Able"));
    EXPECT_EQ(List("cbDOBDay")->currentText(), QStringLiteral("25"));
}

TEST_F(RecordEditingTest, NamesAreTrimmedButCustomFieldsAreNot)
{
    StartShown({kAble}, QStringLiteral("bCustom1Enabled = 1"));
    Edit("edSurname")->setText(QStringLiteral("  Smith  "));
    // A custom field may hold spaces on purpose, so it is stored as typed, while the surname above
    // loses the spaces at both ends.
    Edit("edCustom1")->setText(QStringLiteral(" C 1 "));
    Action("actDataSave")->trigger();
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Smith"));
    EXPECT_EQ(StoredOf("Field9", QStringLiteral("1001")).toString(), QStringLiteral(" C 1 "));
}

TEST_F(RecordEditingTest, TheConfigurationForcesConcessionAndPhotoConsent)
{
    StartShown({kAble}, QStringLiteral("bConcessionDefault = 1, bConcessionEnabled = 1, bPhotoPermissionRequired = 0"));
    // Unticked by hand, yet stored as ticked: with bConcessionDefault on, the save sets the flag
    // itself. With bPhotoPermissionRequired off, PhotoConsent is also stored as given;
    // ParentConsent is left alone.
    Child<QCheckBox>("chbConcession")->setChecked(false);
    QTest::keyClicks(Edit("edSurname"), QStringLiteral("s"));
    Action("actDataSave")->trigger();
    EXPECT_TRUE(StoredOf("Concession", QStringLiteral("1001")).toBool());
    EXPECT_TRUE(StoredOf("PhotoConsent", QStringLiteral("1001")).toBool());
    EXPECT_FALSE(StoredOf("ParentConsent", QStringLiteral("1001")).toBool());
}

TEST_F(RecordEditingTest, AConsentBoxEnablesSaveEvenWithoutAnId)
{
    // The row has no Field1, so the ID box is empty and typing a surname does not enable Save.
    StartShown({QStringLiteral("(Field2) VALUES ('Nobody')")});
    QTest::keyClicks(Edit("edSurname"), QStringLiteral("x"));
    EXPECT_FALSE(Action("actDataSave")->isEnabled());
    // The consent boxes do not wait for an ID: one click enables Save.
    Child<QCheckBox>("chbParentConsent")->click();
    EXPECT_TRUE(Action("actDataSave")->isEnabled());
}

TEST_F(RecordEditingTest, AddingLocksTheWindowAndSavingNothingCancelsTheRow)
{
    StartShown({kAble});
    Action("actDataAdd")->trigger();
    EXPECT_TRUE(window.InsertMode());
    // While a row is being added, the Delete action serves as Cancel; it changes back when insert
    // mode ends.
    EXPECT_EQ(Action("actDataDelete")->text(), QStringLiteral("&Cancel"));
    // The grid, the filter, the tabs and the setup toolbar are locked, so the new row cannot be
    // left through them before it is saved or cancelled.
    for (const char* name : {"DBGrid1", "pnlFilter", "sTabControl1", "tbSetup"})
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(Action("actShowFilter")->isEnabled());
    // A new row does not start quite empty: the state is filled in, and that alone must not count
    // as input.
    EXPECT_EQ(List("cbState")->currentText(), QStringLiteral("WA"));
    EXPECT_TRUE(Edit("edStuNo")->text().isEmpty());

    // The button stays disabled without an ID; the save itself must still refuse to store an empty row.
    EXPECT_FALSE(Action("actDataSave")->isEnabled());
    // Called directly, because trigger() does nothing on a disabled action. It returns true, since
    // there was nothing to save, and the new row is cancelled.
    EXPECT_TRUE(window.actDataSaveExecute());
    EXPECT_FALSE(window.InsertMode());
    EXPECT_EQ(StoredRows(), 1);
    EXPECT_EQ(Action("actDataDelete")->text(), QStringLiteral("&Delete"));
    EXPECT_TRUE(Child<QWidget>("DBGrid1")->isEnabled());
}

TEST_F(RecordEditingTest, ANewRowIsSavedAndBecomesCurrent)
{
    StartShown({kAble, kBaker});
    Action("actDataAdd")->trigger();
    // 1000 is the lowest ID while Zed is the last surname, so the row's place tells which of the
    // two the list is sorted by.
    QTest::keyClicks(Edit("edStuNo"), QStringLiteral("1000"));
    QTest::keyClicks(Edit("edSurname"), QStringLiteral("Zed"));
    ASSERT_TRUE(Action("actDataSave")->isEnabled());
    Action("actDataSave")->trigger();
    EXPECT_FALSE(window.InsertMode());
    EXPECT_EQ(StoredRows(), 3);
    EXPECT_EQ(StoredOf("State", QStringLiteral("1000")).toString(), QStringLiteral("WA"));
    // The postcode was never typed; a new record starts with 0.
    EXPECT_EQ(StoredOf("Field7", QStringLiteral("1000")).toString(), QStringLiteral("0"));
    // The list is sorted by surname, so the new row comes last and stays current.
    EXPECT_EQ(window.Records()->CurrentRow(), 2);
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Zed"));
}

TEST_F(RecordEditingTest, ChangingThePhotoKeyOffersToRenameThePhoto)
{
    StartShown({kAble, kBaker});
    const QString photos = settings.DatabaseDir() + QStringLiteral("Photos/");
    QDir().mkpath(photos);
    QImage photo(20, 26, QImage::Format_RGB32);
    photo.fill(Qt::green);
    // The two pictures differ in colour, so their bytes show later which file was moved.
    photo.save(photos + QStringLiteral("1001.jpg"));
    photo.fill(Qt::blue);
    photo.save(photos + QStringLiteral("1003.jpg"));
    const QByteArray other = folder.ReadFile(QStringLiteral("Photos/1003.jpg"));

    // Renaming 1001.jpg to 1003.jpg would replace the picture already there, so the ID is saved
    // without a question.
    Edit("edStuNo")->setText(QStringLiteral("1003"));
    Action("actDataSave")->trigger(); // a photo of that name exists: no offer
    EXPECT_TRUE(prompt.Records().empty());

    // The record's key is now 1003, so the photo that goes with it is the blue one. Saving 1009
    // offers to rename that file, and 1001.jpg is no longer involved.
    Edit("edStuNo")->setText(QStringLiteral("1009"));
    prompt.AnswerMessage(TAnswer::Yes);
    Action("actDataSave")->trigger();
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("Do you wish to rename the photo file to match the new ID?"));
    // Equal bytes mean the file was renamed and not written again as a new JPEG.
    EXPECT_EQ(folder.ReadFile(QStringLiteral("Photos/1009.jpg")), other);
    EXPECT_FALSE(QFileInfo::exists(photos + QStringLiteral("1003.jpg")));
}

TEST_F(RecordEditingTest, AnEmptyBarcodeFieldGetsTheNextNumber)
{
    // The next number is 41 + 1 = 42, padded to ten digits and put after the header S, which does
    // not count towards the length: S0000000042.
    StartShown({kAble}, QStringLiteral("bBarcodeGenerate = 1, sBarcodeField = 'Field11', bCustom3Enabled = 1, "
                                       "iBarcodeLastNumber = 41, iBarcodeIncrement = 1, iBarcodeLength = 10, "
                                       "sBarcodeHeader = 'S', sBarcodeFooter = ''"));
    // The save needs a change to start from; the barcode is then issued because Field11 is empty.
    QTest::keyClicks(Edit("edSurname"), QStringLiteral("s"));
    Action("actDataSave")->trigger();
    EXPECT_EQ(StoredOf("Field11", QStringLiteral("1001")).toString(), QStringLiteral("S0000000042"));
    EXPECT_EQ(Edit("edCustom3")->text(), QStringLiteral("S0000000042"));
    // The counter is stored together with the issue, so the next record cannot get 42 again.
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 42);
}

TEST_F(RecordEditingTest, BarcodeSettingsThatCannotMakeABarcodeRefuseTheSaveAndKeepTheInput)
{
    // An increment of 0 would issue the same number for ever, so no barcode can be made.
    StartShown({kAble}, QStringLiteral("bBarcodeGenerate = 1, sBarcodeField = 'Field11', bCustom3Enabled = 1, "
                                       "iBarcodeLastNumber = 41, iBarcodeIncrement = 0, iBarcodeLength = 10"));
    Edit("edSurname")->setText(QStringLiteral("Changed"));
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();
    ASSERT_EQ(prompt.Records().size(), 1u);
    // The message names the setting at fault, so the user knows what to correct.
    EXPECT_TRUE(prompt.Records()[0].Text.startsWith(QStringLiteral("No barcode could be issued: iBarcodeIncrement")))
        << prompt.Records()[0].Text.toStdString();
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Changed"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Able"));
    // A refused save uses up no number.
    EXPECT_EQ(Stored(QStringLiteral("iBarcodeLastNumber")).toInt(), 41);
}

TEST_F(RecordEditingTest, ADatabaseErrorWhileSavingKeepsTheInput)
{
    StartShown({kAble});
    // Updates are refused with this text, which must reach the user within the error message.
    RefuseRows(QStringLiteral("UPDATE"), QStringLiteral("TRUE"), QStringLiteral("the disk is full"));
    Edit("edSurname")->setText(QStringLiteral("Changed"));
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Kind, TMessageKind::Error);
    EXPECT_TRUE(prompt.Records()[0].Text.contains(QStringLiteral("the disk is full")));
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Changed"));
    // Save stays enabled, so the user can try again once the cause is gone.
    EXPECT_TRUE(Action("actDataSave")->isEnabled());
}

TEST_F(RecordEditingTest, MovingAwayFromUnsavedEditsAsksFirst)
{
    StartShown({kAble, kBaker});
    Edit("edSurname")->setText(QStringLiteral("Changed"));
    // Yes saves the row being left before the selected one is loaded, so 1001 is stored and 1002
    // is shown.
    prompt.AnswerMessage(TAnswer::Yes);
    SelectRow(1);
    EXPECT_EQ(prompt.Records()[0].Text, QStringLiteral("Do you wish to save your changes?"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Changed"));
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));

    // Sorted by surname the list now reads Baker, Changed.
    Edit("edSurname")->setText(QStringLiteral("Dropped"));
    prompt.AnswerMessage(TAnswer::No);
    // Row 1 is now 1001, whose new surname, Changed, sorts after Baker. No discards the edit to
    // 1002 and the move goes ahead.
    SelectRow(1);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1002")).toString(), QStringLiteral("Baker"));
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1001"));
}

TEST_F(RecordEditingTest, DeleteAsksAndAnEmptyTableDisablesTheControls)
{
    StartShown({kAble});
    // Each trigger asks once: the first answer keeps the row, the second deletes it.
    prompt.AnswerMessage(TAnswer::No);
    Action("actDataDelete")->trigger();
    EXPECT_EQ(StoredRows(), 1);
    prompt.AnswerMessage(TAnswer::Yes);
    Action("actDataDelete")->trigger();
    EXPECT_EQ(prompt.Records()[1].Text, QStringLiteral("Are you sure you wish to delete this record?"));
    EXPECT_EQ(StoredRows(), 0);
    // Without a record there is nothing to edit or delete, so the box is emptied and locked. Add
    // stays enabled, as the way to a first record.
    EXPECT_FALSE(Edit("edStuNo")->isEnabled());
    EXPECT_TRUE(Edit("edStuNo")->text().isEmpty());
    EXPECT_FALSE(Action("actDataDelete")->isEnabled());
    EXPECT_TRUE(Action("actDataAdd")->isEnabled());
}

TEST_F(RecordEditingTest, ThePreviewShowsSmallPhotosAsTheyAreAndFitsLargeOnes)
{
    const QString photos = folder.FilePath(QStringLiteral("Photos/"));
    QDir().mkpath(photos);
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    // Both pictures are written before the window starts, so the first record finds its photo as
    // soon as it is shown.
    photo.save(photos + QStringLiteral("1001.jpg"));
    QImage(400, 500, QImage::Format_RGB32).save(photos + QStringLiteral("1002.jpg"));
    StartShown({kAble, kBaker});

    auto* card = Child<TCardPreview>("pnlCardData");
    // A picture of 40 x 50 fits the place on the card and is not enlarged.
    EXPECT_EQ(CardPhotoPlace(card->Face().Photo.size()).size(), QSize(40, 50));
    EXPECT_FALSE(card->Face().Photo.isNull());
    SelectRow(1);
    // A picture of 400 x 500 is reduced to the height of 101 and keeps its proportions: 400 * 101
    // / 500 = 80.8, rounded to 81.
    EXPECT_EQ(CardPhotoPlace(card->Face().Photo.size()).size(), QSize(81, 101));
}

// Closed either way, the configuration editor leaves the window on the record and the search it had, and a save then
// writes that record alone.
TEST_F(RecordEditingTest, ConfigureKeepsTheRecordAndTheSearch)
{
    StartShown({kAble, kBaker, kCole});
    Action("actShowFilter")->trigger();
    // The sort order is changed from its default, so a window that reset its search would be
    // noticed. Baker stays in the middle of the three.
    List("cbSortOrder")->setCurrentIndex(1);
    SelectRow(1);
    ASSERT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));
    for (const char* button : {"btnCancel", "btnSave"}) {
        SCOPED_TRACE(button);
        const auto watch = WhenModalShows([button](QWidget* editor) {
            // Before Save one setting is changed, so there is something to store; Cancel closes
            // the editor untouched.
            if (qstrcmp(button, "btnSave") == 0)
                editor->findChild<QCheckBox*>(QStringLiteral("chkAllowDelete"))->click();
            editor->findChild<QPushButton*>(QLatin1String(button))->click();
        });
        Action("actConfigure")->trigger();
        EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));
        // The boxes, the record held in memory and the grid are checked one by one: if they
        // disagreed, the next save could go to another row.
        EXPECT_EQ(window.Records()->Current().StuNo, QStringLiteral("1002"));
        EXPECT_EQ(Child<QTableView>("DBGrid1")->currentIndex().row(), 1);
        EXPECT_TRUE(Shown("pnlFilter"));
        EXPECT_EQ(List("cbSortOrder")->currentIndex(), 1);
    }
    // An edit after both rounds shows which row the save addresses: Baker changes and Cole keeps
    // his name.
    Edit("edGivenNames")->setText(QStringLiteral("Bobby"));
    Action("actDataSave")->trigger();
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("1002")).toString(), QStringLiteral("Bobby"));
    EXPECT_EQ(StoredOf("Field3", QStringLiteral("1003")).toString(), QStringLiteral("Cy"));
    EXPECT_EQ(StoredRows(), 3);
}

// Cancel (what Escape answers) goes back to the edit: nothing is saved or thrown away, and the record stays current.
TEST_F(RecordEditingTest, CancelOnTheSaveQuestionKeepsTheEditAndTheRecord)
{
    StartShown({kAble, kBaker});
    Edit("edSurname")->setText(QStringLiteral("Changed"));
    prompt.AnswerMessage(TAnswer::Cancel);
    // The selection starts to move to Baker and has to be put back to row 0, so that the grid
    // agrees with the boxes.
    SelectRow(1);
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(prompt.Records()[0].Buttons, TButtons::YesNoCancel);
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1001"));
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Changed"));
    EXPECT_EQ(Child<QTableView>("DBGrid1")->currentIndex().row(), 0);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Able"));
    prompt.AnswerMessage(TAnswer::Cancel);
    // Closing asks the same question, and Cancel keeps the window open with the edit in it.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(Edit("edSurname")->text(), QStringLiteral("Changed"));
}

// A new record's postcode starts as "0"; however the box is entered, typing replaces it.
TEST_F(RecordEditingTest, TypingIntoTheNewRecordsPostcodeReplacesTheDefault)
{
    StartShown({kAble}, QStringLiteral("bAddressEnabled = 1"));
    window.activateWindow();
    // Focus is given to widgets of the active window only, so the test waits for activation before
    // it clicks or tabs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* postcode = Edit("sePostCode");
    for (const bool byClick : {true, false}) {
        Action("actDataAdd")->trigger();
        ASSERT_EQ(postcode->text(), QStringLiteral("0"));
        if (byClick) {
            // A click usually just places the cursor. Unless the default is selected as well,
            // typing 6000 would give something like 06000 or 60000.
            QTest::mouseClick(postcode, Qt::LeftButton, Qt::NoModifier, postcode->rect().center());
        } else {
            List("cbState")->setFocus(Qt::OtherFocusReason);
            // Sent to whichever widget holds the focus after setFocus; one Tab from the state list
            // has to lead to the postcode.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(postcode->hasFocus()) << byClick;
        // Lets pending events run before the typing starts, so a selection made after the focus
        // change is in place.
        QTest::qWait(0);
        QTest::keyClicks(postcode, QStringLiteral("6000"));
        EXPECT_EQ(postcode->text(), QStringLiteral("6000")) << byClick;
        Action("actDataDelete")->trigger(); // cancels the new record
    }
}

// A save the database refuses leaves the typed values unsaved: leaving them still asks, for a new record too.
TEST_F(RecordEditingTest, AFailedSaveStillAsksBeforeTheEditIsLeft)
{
    StartShown({kAble, kBaker});
    RefuseRows(QStringLiteral("UPDATE"), QStringLiteral("TRUE"), QStringLiteral("the disk is full"));
    Edit("edSurname")->setText(QStringLiteral("Changed"));
    // Two prompts follow in this order: Ok closes the error box of the failed save, and No then
    // answers the question asked on leaving.
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();
    prompt.AnswerMessage(TAnswer::No);
    SelectRow(1);
    // Index 1 is the second prompt. value() gives an empty string if there was none, so the check
    // fails instead of reading past the end.
    EXPECT_EQ(prompt.Texts().value(1), QStringLiteral("Do you wish to save your changes?"));
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Able"));
}

TEST_F(RecordEditingTest, AFailedSaveOfANewRecordStillAsksBeforeItIsLeft)
{
    StartShown({kAble});
    // Inserts are refused this time, because a new record is not an update.
    RefuseRows(QStringLiteral("INSERT"), QStringLiteral("TRUE"), QStringLiteral("the disk is full"));
    Action("actDataAdd")->trigger();
    Edit("edStuNo")->setText(QStringLiteral("1005"));
    Edit("edSurname")->setText(QStringLiteral("Eve"));
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();
    prompt.AnswerMessage(TAnswer::No);
    // No lets the window close, and the refused record is gone: Able is still the one row.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(prompt.Texts().value(1), QStringLiteral("Do you wish to save your changes?"));
    EXPECT_EQ(StoredRows(), 1);
}

// The first record read after the server lost the session can be saved: its key is read on the new one.
TEST_F(RecordEditingTest, AfterALostConnectionTheNextRecordOpenedCanBeSaved)
{
    if (TestServerFolder().isEmpty())
        GTEST_SKIP() << "a connection that is lost belongs to a server";
    StartShown({kAble, kBaker});
    // The session ends after the records were loaded, so the window notices nothing until the save
    // below fails.
    EndServerSession(dm.dbcMain());
    Edit("edSurname")->setText(QStringLiteral("Abler"));
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();
    // The failed edit to Able is given up, so that Baker is read on a new session.
    prompt.AnswerMessage(TAnswer::No);
    SelectRow(1);
    ASSERT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));
    Edit("edSurname")->setText(QStringLiteral("Bakerly"));
    Action("actDataSave")->trigger();
    // The two prompts are the failed save and the question on leaving; the save of Baker must not
    // add a third.
    EXPECT_EQ(prompt.Records().size(), 2u) << prompt.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1002")).toString(), QStringLiteral("Bakerly"));
}

// The card shows the photo the saved key names: none after a new ID whose photo was not renamed, and the photo a new
// record's key already has.
TEST_F(RecordEditingTest, ThePhotoShownIsTheOneTheSavedKeyNames)
{
    const QString photos = folder.FilePath(QStringLiteral("Photos/"));
    QDir().mkpath(photos);
    QImage photo(20, 26, QImage::Format_RGB32);
    photo.fill(Qt::green);
    // There are photos for 1001 and 1005 but none for 1009, the ID used in between.
    for (const char* key : {"1001", "1005"})
        ASSERT_TRUE(photo.save(photos + QLatin1String(key) + QStringLiteral(".jpg")));
    StartShown({kAble}, QStringLiteral("sPhotoDir = '%1'").arg(photos));
    EXPECT_TRUE(ShowsPhoto());

    Edit("edStuNo")->setText(QStringLiteral("1009"));
    // With No the file keeps the name 1001.jpg while the record's key becomes 1009. The card must
    // go empty, although the old picture is still in the folder.
    prompt.AnswerMessage(TAnswer::No);
    Action("actDataSave")->trigger();
    EXPECT_FALSE(ShowsPhoto());

    Action("actDataAdd")->trigger();
    // No answer is queued for this save: a new record has no earlier key, so no rename may be
    // offered.
    Edit("edStuNo")->setText(QStringLiteral("1005"));
    Edit("edSurname")->setText(QStringLiteral("Eve"));
    Edit("edGivenNames")->setText(QStringLiteral("Eva"));
    Action("actDataSave")->trigger();
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1005"));
    EXPECT_TRUE(ShowsPhoto());
}

TEST_F(RecordEditingTest, ABarcodeIssuedByASaveThatStoppedIsOnTheCard)
{
    StartShown({kAble},
               QStringLiteral("bShowCard = 1, bBarcodeEnabled = 1, bBarcodeGenerate = 1, sBarcodeField = "
                              "'Field11', bCustom3Enabled = 1, iBarcodeLastNumber = 41, iBarcodeIncrement = 1, "
                              "iBarcodeLength = 10, sBarcodeHeader = 'S', sBarcodeFooter = ''"));
    // With the year 1993 already in the list this makes 31 February, so the save stops at the
    // date. The barcode has been issued by then, and the user must see the number.
    List("cbDOBDay")->setCurrentText(QStringLiteral("31"));
    List("cbDOBMonth")->setCurrentText(QStringLiteral("Feb"));
    prompt.AnswerMessage(TAnswer::Ok);
    Action("actDataSave")->trigger();
    EXPECT_EQ(Edit("edCustom3")->text(), QStringLiteral("S0000000042"));
    // The card's barcode text has an asterisk at each end, while the box shows the number alone.
    EXPECT_EQ(Child<TCardPreview>("pnlCardData")->Face().Barcode, QStringLiteral("*S0000000042*"));
}

// A stored value longer than its box (an import, the SIS, another tool may store one) is shown whole: cut, it would
// look like a change, and a save would store the cut value. What is typed keeps to the box's length.
TEST_F(RecordEditingTest, AStoredValueLongerThanItsBoxIsShownWholeAndIsNoChange)
{
    // 68 characters, more than the 50 that the given names box accepts from the keyboard.
    const QString surname = QStringLiteral("Featherstonehaugh-Cholmondeley-Marjoribanks-Wolfeschlegelsteinhausen");
    StartShown({QStringLiteral("(Field1, Field2, Field3, State, Field8) VALUES ('1001', '%1', 'Ann', 'Western "
                               "Australia', 'Year 7')")
                    .arg(surname)},
               QStringLiteral("bExpiryEnabled = 1"));
    EXPECT_EQ(Edit("edSurname")->text(), surname);
    EXPECT_EQ(List("cbState")->currentText(), QStringLiteral("Western Australia"));
    // The expiry is free text here and no date, and it must still be shown and kept as stored.
    EXPECT_EQ(Edit("deCardExpiry")->text(), QStringLiteral("Year 7"));
    EXPECT_FALSE(window.HasDataChanged());
    EXPECT_FALSE(Action("actDataSave")->isEnabled());

    Edit("edGivenNames")->clear();
    // Of the 60 characters typed, 50 are kept.
    QTest::keyClicks(Edit("edGivenNames"), QString(60, QLatin1Char('n')));
    EXPECT_EQ(Edit("edGivenNames")->text().size(), 50);
    Action("actDataSave")->trigger();
    // Saving the given names must not shorten the surname or turn the expiry into something else.
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), surname);
    EXPECT_EQ(StoredOf("Field8", QStringLiteral("1001")).toString(), QStringLiteral("Year 7"));
}

// A new record the search leaves out is saved, and the window says where it went.
TEST_F(RecordEditingTest, ANewRecordTheSearchHidesIsSavedAndSaidToBe)
{
    StartShown({kAble, kBaker}, QStringLiteral("bShowFilter = 1"));
    // The search leaves Baker as the one row shown. Zed does not match it, so the new record is
    // hidden as soon as it is saved.
    Edit("edFindValue")->setText(QStringLiteral("Bak"));
    Action("actDataAdd")->trigger();
    QTest::keyClicks(Edit("edStuNo"), QStringLiteral("1009"));
    QTest::keyClicks(Edit("edSurname"), QStringLiteral("Zed"));
    Action("actDataSave")->trigger();
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1009")).toString(), QStringLiteral("Zed"));
    // With the new record out of the list, the window falls back to a record that is shown.
    // Without the message in the status bar the save would look as if it had failed.
    EXPECT_EQ(Edit("edStuNo")->text(), QStringLiteral("1002"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Student Number 1009 was saved, but the search does not show it: clear the search to "
                             "see it."));
}
