// Flows of the main window that span several dialogs: closing, logging in again, the password and user dialogs,
// and the order controls that depend on the record's state.

#include "MainWindowFixture.h"

#include "ModalHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <optional>

namespace {

// Adds a direct look at the stored record, so a test can tell what was saved from what the window
// shows.
class WindowFlowTest : public MainWindowFixture
{
protected:
    // A column name cannot be bound as a parameter, so it is put into the SQL text and must be a
    // plain column name; the key is bound. If no row matches, the result is an invalid QVariant,
    // which reads as an empty string or false.
    QVariant StoredOf(const char* column, const QString& field1)
    {
        auto query = dm.CreateQuery(
            QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)), true, {field1});
        return query->IsEmpty() ? QVariant() : query->Value(QLatin1String(column));
    }
};

// Expects a QDialogButtonBox with an Ok button, as neither pointer is checked. click() runs the
// connected slots before it returns, so the dialog's fields can be read right afterwards.
void PressOk(QWidget* dialog)
{
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Gives null when the dialog has no line edit of that object name, so a renamed field crashes the
// test at its first use.
QLineEdit* Field(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

// The column list and values of one record. The window shows Field1 in edStuNo, Field2 in
// edSurname and Field3 in edGivenNames.
const QString kAble = QStringLiteral("(Field1, Field2, Field3) VALUES ('1001', 'Able', 'Ann')");

} // namespace

TEST_F(WindowFlowTest, ClosingWithUnsavedEditsAsksAndSavesFirst)
{
    StartShown({kAble});
    Child<QLineEdit>("edSurname")->setText(QStringLiteral("Abel"));
    // The answer has to be queued before close(), because the question is asked while close()
    // runs.
    prompt.AnswerMessage(TAnswer::Yes);
    EXPECT_TRUE(window.close());
    ASSERT_EQ(prompt.Texts(), QStringList{QStringLiteral("Do you wish to save your changes?")});
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Abel"));
}

TEST_F(WindowFlowTest, LoggingInAgainLaysTheWindowOutForTheNewUser)
{
    StartShown({kAble});
    ASSERT_TRUE(Child<QAction>("actUsers")->isVisible());
    // Changed in memory after the window was laid out, so the panel checked at the end can appear
    // only if the new login lays the window out again.
    window.cConfig()->bCustom1Enabled = true;
    // Set up before the action is triggered: trigger() does not return until the modal dialog has
    // closed, so the dialog must be worked from this handler.
    const auto watch = WhenModalShows([](QWidget* login) {
        Field(login, "edLogin")->setText(QStringLiteral("user"));
        Field(login, "edPassword")->clear();
        PressOk(login);
    });
    Child<QAction>("actLogout")->trigger();
    EXPECT_EQ(session.User()->Login, QStringLiteral("user"));
    EXPECT_FALSE(Child<QAction>("actUsers")->isVisible());
    EXPECT_TRUE(Shown("pnlDetailsCustom1"));
}

TEST_F(WindowFlowTest, ChangePasswordClearsOnlyTheFieldsInError)
{
    StartShown({kAble});
    // One answer for each of the two refusals below; the third attempt succeeds and shows no
    // message.
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    QStringList afterWrongCurrent;
    QStringList afterMismatch;
    const auto watch = WhenModalShows([&](QWidget* dialog) {
        // Fills the three fields, presses Ok and returns what they hold afterwards. After a
        // refusal the dialog stays open, so this shows which fields were cleared.
        const auto fill = [dialog](const char* current, const char* next, const char* verify) {
            Field(dialog, "edCurrent")->setText(QLatin1String(current));
            Field(dialog, "edNew")->setText(QLatin1String(next));
            Field(dialog, "edVerify")->setText(QLatin1String(verify));
            PressOk(dialog);
            return QStringList{Field(dialog, "edCurrent")->text(), Field(dialog, "edNew")->text(),
                               Field(dialog, "edVerify")->text()};
        };
        afterWrongCurrent = fill("wrong", "new1", "new1");
        afterMismatch = fill("kelpo", "new1", "new2");
        fill("kelpo", "new1", "new1");
    });
    Child<QAction>("actChangePass")->trigger();
    EXPECT_EQ(prompt.Texts(), QStringList({QStringLiteral("Please enter the correct password for the current user."),
                                           QStringLiteral("Please enter the same password in the new password and "
                                                          "verification fields.")}));
    // A wrong current password clears that field alone. A mismatch keeps the current password and
    // clears the new one and its verification.
    EXPECT_EQ(afterWrongCurrent, QStringList({QString(), QStringLiteral("new1"), QStringLiteral("new1")}));
    EXPECT_EQ(afterMismatch, QStringList({QStringLiteral("kelpo"), QString(), QString()}));
    EXPECT_TRUE(
        std::holds_alternative<TLoggedInUser>(users.CheckLogin(QStringLiteral("admin"), QStringLiteral("new1"))));
}

TEST_F(WindowFlowTest, TheUsersListShowsAUserAsSoonAsItIsAdded)
{
    StartShown({kAble});
    int rowsAfterAdd = 0;
    // Declared outside the handler, so that the watch set up inside it lives on until the test
    // ends.
    std::optional<TModalWatch> editorWatch;
    const auto watch = WhenModalShows([&](QWidget* list) {
        // The watch for the editor is set up once the list is already showing; set up earlier, it
        // could take the list for the editor.
        editorWatch.emplace([](QWidget* editor) {
            Field(editor, "edLogin")->setText(QStringLiteral("clerk"));
            // A new user needs a type, as the editor refuses to save without one.
            editor->findChild<QComboBox*>(QStringLiteral("cbUserType"))->setCurrentText(QStringLiteral("User"));
            PressOk(editor);
        });
        list->findChild<QAction*>(QStringLiteral("actAdd"))->trigger();
        // The inner trigger() returns after the editor has closed, so this counts the rows while
        // the list is still open. Two users are there at the start, and "clerk" makes three.
        rowsAfterAdd = list->findChild<QTableView*>(QStringLiteral("grdUsers"))->model()->rowCount();
        // Closes the list, which lets the triggering of actUsers below return.
        qobject_cast<QDialog*>(list)->accept();
    });
    Child<QAction>("actUsers")->trigger();
    EXPECT_EQ(rowsAfterAdd, 3);
}

TEST_F(WindowFlowTest, TheUsersListKeepsItsSelectionAndNamesTheUserItAsksToDelete)
{
    StartShown({kAble});
    QString selectedAfterEdit;
    std::optional<TModalWatch> editorWatch;
    const auto watch = WhenModalShows([&](QWidget* list) {
        auto* grid = list->findChild<QTableView*>(QStringLiteral("grdUsers"));
        // Rows count from 0, so this is the second user, "user".
        grid->selectRow(1);
        // Saves the editor without a change, so that the list refreshes with nothing in the row to
        // explain a moved selection.
        editorWatch.emplace([](QWidget* editor) { PressOk(editor); });
        list->findChild<QAction*>(QStringLiteral("actEdit"))->trigger();
        // Read through the current index, not through row 1. A lost selection would give row -1
        // and an empty string, and a jump to the first row another name.
        selectedAfterEdit = grid->model()->index(grid->currentIndex().row(), 0).data().toString();
        list->findChild<QAction*>(QStringLiteral("actDelete"))->trigger();
        qobject_cast<QDialog*>(list)->accept();
    });
    // Queued before actUsers is triggered, because the question comes up inside the handler above.
    prompt.AnswerMessage(TAnswer::No);
    Child<QAction>("actUsers")->trigger();
    EXPECT_EQ(selectedAfterEdit, QStringLiteral("user"));
    EXPECT_EQ(prompt.Texts(), QStringList{QStringLiteral("Delete the selected user \"user\"?")});
}

TEST_F(WindowFlowTest, ADisabledActionSaysWhatWouldEnableIt)
{
    // Two things block the photo: Field9, which names it, is empty, and consent is required but
    // not given. The caption set here is what the tool tip calls the field.
    StartShown({QStringLiteral("(Field1, Field2, Field3, Field7, Field9) VALUES ('1', 'Able', 'Ann', '6000', '')")},
               QStringLiteral("bPhotoPermissionRequired = 1, sPhotoNameField = 'Field9', "
                              "sCustom1Caption = 'Curriculum No'"));
    auto* takePhoto = Child<QAction>("actTakePhoto");
    ASSERT_FALSE(takePhoto->isEnabled());
    EXPECT_TRUE(takePhoto->toolTip().contains(QStringLiteral("Enter the Curriculum No first")))
        << takePhoto->toolTip().toStdString();
    // The toolbar's drop-down button says the same.
    EXPECT_EQ(Child<QToolButton>("btnTakePhoto")->toolTip(), takePhoto->toolTip());

    // Fills the first gap, so the tool tip moves on to the next one. The action stays disabled
    // until both are met.
    QTest::keyClicks(Child<QLineEdit>("edCustom1"), QStringLiteral("C1"));
    EXPECT_FALSE(takePhoto->isEnabled());
    EXPECT_TRUE(takePhoto->toolTip().contains(QStringLiteral("Tick Photo Consent first")));
    Child<QCheckBox>("chbPhotoConsent")->click();
    EXPECT_TRUE(takePhoto->isEnabled());
    EXPECT_EQ(takePhoto->toolTip(), QStringLiteral("Take Photo"));

    // The typed value and the ticked box are still unsaved, so Save is available and its tool tip
    // has no reason added. After Undo there is nothing to save and the second line appears.
    EXPECT_EQ(Child<QAction>("actDataSave")->toolTip(), QStringLiteral("Save (Ctrl+S)"));
    Child<QAction>("actDataUndo")->trigger();
    EXPECT_EQ(Child<QAction>("actDataSave")->toolTip(),
              QStringLiteral("Save (Ctrl+S)\nNothing in this record has been changed."));
    // A button that did nothing is gone.
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("btnExpiry")), nullptr);
}

namespace {

// Switches off the requirements that a record with just a number and names would fail, so that it
// can be ordered as it is.
const QString kSimpleRules = QStringLiteral("bPhotoRequired = 0, bParentPermissionRequired = 0, "
                                            "bPhotoPermissionRequired = 0, bAddressRequired = 0, bDOBRequired = 0");

} // namespace

TEST_F(WindowFlowTest, ThePanelsOrderButtonIsTheActionItself)
{
    StartShown({kAble}, kSimpleRules);
    auto* button = Child<QToolButton>("btnOrder");
    EXPECT_EQ(button->text(), QStringLiteral("Order Card"));
    button->click();
    // The click orders the card at once, and the same button then offers to cancel the order.
    EXPECT_EQ(QueuedIds(), QStringList{QStringLiteral("1001")});
    EXPECT_EQ(button->text(), QStringLiteral("Cancel Order"));
    // A tool button shows its action's iconText, so comparing the two proves that the button
    // follows the action and keeps no text of its own.
    EXPECT_EQ(button->text(), Child<QAction>("actCardOrder")->iconText());
}

TEST_F(WindowFlowTest, WhatReloadsTheListAsksAboutUnsavedEditsFirst)
{
    StartShown({kAble}, kSimpleRules);
    // A new record typed in, then Bulk Actions.
    Child<QAction>("actDataAdd")->trigger();
    QTest::keyClicks(Child<QLineEdit>("edStuNo"), QStringLiteral("1002"));
    QTest::keyClicks(Child<QLineEdit>("edSurname"), QStringLiteral("Baker"));
    // Answers the save question that comes before the Bulk Actions dialog; the dialog itself is
    // simply rejected by the handler below.
    prompt.AnswerMessage(TAnswer::Yes);
    const auto watch = WhenModalShows([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    Child<QAction>("actQueueAll")->trigger();
    EXPECT_EQ(prompt.Texts(), QStringList{QStringLiteral("Do you wish to save your changes?")});
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1002")).toString(), QStringLiteral("Baker"));
    // Saving the new record ends insert mode, and the list can be used again.
    EXPECT_FALSE(window.InsertMode());
    EXPECT_TRUE(Child<QTableView>("DBGrid1")->isEnabled());

    // An edit, then a keystroke in the search box: with No the edit goes and the search runs.
    Child<QAction>("actShowFilter")->trigger();
    // Baker, just saved, is still the current record, so this edit is made to 1002.
    Child<QLineEdit>("edSurname")->setText(QStringLiteral("Changed"));
    prompt.AnswerMessage(TAnswer::No);
    QTest::keyClicks(Child<QLineEdit>("edFindValue"), QStringLiteral("B"));
    // The texts add up over the whole test: the question before Bulk Actions and the one before
    // the search.
    EXPECT_EQ(prompt.Texts().size(), 2);
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("1002"));
    // Both "Changed" and "Baker" would match a search for "B", so the stored surname showing again
    // is what proves the edit was dropped.
    EXPECT_EQ(Child<QLineEdit>("edSurname")->text(), QStringLiteral("Baker"));
}

TEST_F(WindowFlowTest, PostcodesAreTextThatDisplayNeverChanges)
{
    // The leading zero is the point: handled as a number, "0800" would come back as "800". The
    // second record has no postcode at all.
    StartShown({QStringLiteral("(Field1, Field2, Field3, Field7) VALUES ('1001', 'Able', 'Ann', '0800')"),
                QStringLiteral("(Field1, Field2, Field3) VALUES ('1002', 'Baker', 'Bob')")});
    auto* postcode = Child<QLineEdit>("sePostCode");
    EXPECT_EQ(postcode->text(), QStringLiteral("0800"));
    Child<QCheckBox>("chbParentConsent")->click();
    // The second click restores the stored state. Save stays disabled, so a change taken back by
    // hand does not count as an edit.
    Child<QCheckBox>("chbParentConsent")->click();
    EXPECT_FALSE(Child<QAction>("actDataSave")->isEnabled());
    // A real edit in another field makes the save possible; the untouched postcode must come
    // through it unchanged.
    Child<QLineEdit>("edGivenNames")->setText(QStringLiteral("Anne"));
    Child<QAction>("actDataSave")->trigger();
    EXPECT_EQ(StoredOf("Field7", QStringLiteral("1001")).toString(), QStringLiteral("0800"));

    Child<QTableView>("DBGrid1")->selectRow(1);
    // A missing postcode shows as empty, not as 0, and saving another field below must not put a
    // value in its place.
    EXPECT_TRUE(postcode->text().isEmpty());
    Child<QLineEdit>("edGivenNames")->setText(QStringLiteral("Bobby"));
    Child<QAction>("actDataSave")->trigger();
    EXPECT_TRUE(StoredOf("Field7", QStringLiteral("1002")).toString().isEmpty());
}

TEST_F(WindowFlowTest, LoggingInAgainNeverFillsInTheStoredPassword)
{
    StartShown({kAble});
    // Starts with a text that is not empty, so the check below fails if the handler never ran.
    QString shownPassword = QStringLiteral("not looked at");
    const auto watch = WhenModalShows([&shownPassword](QWidget* login) {
        shownPassword = Field(login, "edPassword")->text();
        // Rejecting the login dialog keeps the session as it was, with admin still logged in.
        qobject_cast<QDialog*>(login)->reject();
    });
    Child<QAction>("actLogout")->trigger();
    EXPECT_TRUE(shownPassword.isEmpty());
    EXPECT_EQ(session.User()->Login, QStringLiteral("admin"));
}

TEST_F(WindowFlowTest, APlainUserChangesTheirOwnPassword)
{
    // These settings log "user" in at the start, in place of admin.
    StartShown({kAble}, QStringLiteral("sUserName = 'user', sUserPassword = ''"));
    ASSERT_EQ(session.User()->UserTypeID, UserType);
    ASSERT_TRUE(Child<QAction>("actChangePass")->isEnabled());
    const auto watch = WhenModalShows([](QWidget* dialog) {
        // The current password is left blank, which is correct for this user, whose password is
        // empty.
        Field(dialog, "edNew")->setText(QStringLiteral("mine"));
        Field(dialog, "edVerify")->setText(QStringLiteral("mine"));
        PressOk(dialog);
    });
    Child<QAction>("actChangePass")->trigger();
    EXPECT_TRUE(
        std::holds_alternative<TLoggedInUser>(users.CheckLogin(QStringLiteral("user"), QStringLiteral("mine"))));
}

// The keys a desktop program's users expect, each doing what its menu entry does.
TEST_F(WindowFlowTest, TheKeyboardReachesTheCommands)
{
    StartShown({kAble, QStringLiteral("(Field1, Field2, Field3) VALUES ('1002', 'Baker', 'Bob')")}, kSimpleRules);
    window.activateWindow();
    // Keyboard focus and shortcuts depend on the window being active, so the test stops here if it
    // does not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* surname = Child<QLineEdit>("edSurname");
    surname->setFocus();
    // The cursor stands at the end, so "Able" becomes "Ables"; Delete at position 0 then leaves
    // "bles".
    QTest::keyClicks(surname, QStringLiteral("s"));
    // Delete in a text box edits the text, never the record.
    surname->setCursorPosition(0);
    QTest::keyClick(surname, Qt::Key_Delete);
    EXPECT_EQ(surname->text(), QStringLiteral("bles"));
    QTest::keyClick(surname, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("bles"));
    // Delete deletes from the list alone, and asks first; a slip in another control does nothing.
    Child<QCheckBox>("chbPhotoConsent")->setFocus();
    // Sent to whatever has the focus, as a real key press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    // No record of a prompt means the key did not even reach the question about deleting.
    EXPECT_TRUE(prompt.Records().empty());
    Child<QTableView>("DBGrid1")->setFocus();
    // With No the record must survive, which is checked by reading its surname from the database.
    prompt.AnswerMessage(TAnswer::No);
    QTest::keyClick(Child<QTableView>("DBGrid1"), Qt::Key_Delete);
    ASSERT_EQ(prompt.Records().size(), 1u);
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("bles"));

    QTest::keyClick(surname, Qt::Key_F, Qt::ControlModifier);
    auto* find = Child<QLineEdit>("edFindValue");
    EXPECT_TRUE(Shown("pnlFilter"));
    EXPECT_TRUE(find->hasFocus());
    QTest::keyClicks(find, QStringLiteral("Bak"));
    // Escape hands the focus back to the list but keeps the search text, so the record found by
    // "Bak" stays the current one.
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_TRUE(Child<QTableView>("DBGrid1")->hasFocus());
    EXPECT_EQ(find->text(), QStringLiteral("Bak"));
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("1002"));

    // Another workstation's change shows after F5, on the same record.
    Execute(QStringLiteral("UPDATE Details SET Field3 = 'Robert' WHERE Field1 = '1002'"));
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(Child<QLineEdit>("edGivenNames")->text(), QStringLiteral("Robert"));

    // The state is noted first, as the test asks for a switch and does not depend on whether the
    // panel is shown at the start.
    const bool cardShown = Shown("pnlCardSample");
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(Shown("pnlCardSample"), cardShown);

    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(window.InsertMode());
    EXPECT_TRUE(Child<QLineEdit>("edStuNo")->hasFocus());
    // In a new record the Delete key is no Cancel: typed values stay.
    QTest::keyClicks(Child<QLineEdit>("edStuNo"), QStringLiteral("1003"));
    Child<QTableView>("DBGrid1")->setFocus();
    QTest::keyClick(&window, Qt::Key_Delete);
    EXPECT_TRUE(window.InsertMode());
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("1003"));

    // Quitting with the new record unsaved brings up the save question; No discards the record and
    // lets the window close.
    prompt.AnswerMessage(TAnswer::No);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

// An empty database says what to do first; each step opens where it is done.
TEST_F(WindowFlowTest, AFirstStartShowsTheFirstSteps)
{
    // The list holds no record, which is what makes the first steps appear.
    StartShown({});
    ASSERT_TRUE(Shown("pnlFirstSteps"));
    QString page;
    QString focused;
    {
        // The inner block ends this watch before the test goes on with the main window.
        const auto watch = WhenModalShows([&](QWidget* editor) {
            page = editor->findChild<QTabWidget*>(QStringLiteral("pcPages"))
                       ->tabText(editor->findChild<QTabWidget*>(QStringLiteral("pcPages"))->currentIndex());
            // For a window, focusWidget() names the child that has the focus or would get it on
            // activation, so this holds even if the editor is not the active window. It is null if
            // no child was given the focus.
            focused = editor->focusWidget() ? editor->focusWidget()->objectName() : QString();
            editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        Child<QPushButton>("btnFirstPhotoFolder")->click();
    }
    EXPECT_EQ(page, QStringLiteral("Photos"));
    EXPECT_EQ(focused, QStringLiteral("dePhotoDir"));

    // Only an administrator changes the configuration.
    EXPECT_TRUE(Child<QPushButton>("btnFirstDelivery")->isEnabled());

    Child<QPushButton>("btnFirstAdd")->click();
    EXPECT_TRUE(window.InsertMode());
    // The panel goes as soon as a new record is begun, although none is stored yet, and stays away
    // after the save because the list is no longer empty.
    EXPECT_FALSE(Shown("pnlFirstSteps"));
    QTest::keyClicks(Child<QLineEdit>("edStuNo"), QStringLiteral("1001"));
    QTest::keyClicks(Child<QLineEdit>("edSurname"), QStringLiteral("Able"));
    Child<QAction>("actDataSave")->trigger();
    EXPECT_FALSE(Shown("pnlFirstSteps"));
}

TEST_F(WindowFlowTest, AnotherUsersFirstStepsLeaveTheConfigurationToAnAdministrator)
{
    // The database is opened and closed once before the window starts, and no record is added, so
    // the first steps are due.
    ASSERT_TRUE(dm.OpenDatabase());
    dm.CloseDatabase();
    // Start, unlike StartShown, is followed here by showing the window and waiting for it, as the
    // checks on visible panels need.
    Start(QStringLiteral("sUserName = 'user', sUserPassword = ''"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(Shown("pnlFirstSteps"));
    for (const char* name : {"btnFirstPhotoFolder", "btnFirstDelivery"}) {
        // The name is printed on failure, since the loop would otherwise not tell which button was
        // wrong.
        EXPECT_FALSE(Child<QPushButton>(name)->isEnabled()) << name;
        EXPECT_TRUE(Child<QPushButton>(name)->toolTip().startsWith(QStringLiteral("Only an administrator"))) << name;
    }
}

// Consent ticked, then not kept at the save question: the record as stored is not ordered.
TEST_F(WindowFlowTest, AnOrderAfterDroppedEditsFollowsTheStoredRecord)
{
    // Consent is stored as 0 and the other requirements are switched off, so consent alone decides
    // whether the card can be ordered.
    StartShown(
        {QStringLiteral("(Field1, Field2, Field3, Field7, PhotoConsent) VALUES ('1001', 'Able', 'Ann', '6000', 0)")},
        QStringLiteral("bPhotoRequired = 0, bParentPermissionRequired = 0, bPhotoPermissionRequired = 1, "
                       "bAddressRequired = 0, bDOBRequired = 0, bAutoOrderCards = 0"));
    Child<QCheckBox>("chbPhotoConsent")->click();
    // The action follows the ticked box on the form before anything is saved, which is why the
    // order has to be checked again once the edits are dropped.
    ASSERT_TRUE(Child<QAction>("actCardOrder")->isEnabled());
    // The answers are used in this order: No to saving the changes, then Ok to the message that
    // the card was not ordered.
    prompt.AnswerMessage(TAnswer::No);
    prompt.AnswerMessage(TAnswer::Ok);
    Child<QAction>("actCardOrder")->trigger();
    EXPECT_FALSE(StoredOf("Queued", QStringLiteral("1001")).toBool());
    // Index 1 is the second text, after the save question. value() gives an empty string if there
    // is no second one, so the check fails without an index out of range.
    EXPECT_EQ(prompt.Texts().value(1), QStringLiteral("The card was not ordered. Photo consent has not been given."));
    // With the tick gone the form shows the stored record again, and the action is disabled to
    // match.
    EXPECT_FALSE(Child<QAction>("actCardOrder")->isEnabled());
}
