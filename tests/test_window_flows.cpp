// Flows of the main window that span several dialogs: closing, logging in again, the password and user dialogs,
// and the order controls that depend on the record's state.

#include "MainWindowFixture.h"

#include "ModalHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <optional>

namespace {

class WindowFlowTest : public MainWindowFixture
{
protected:
    QVariant StoredOf(const char* column, const QString& field1)
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT %1 FROM Details WHERE Field1 = ?").arg(QLatin1String(column)),
                                    true, {field1});
        return query->IsEmpty() ? QVariant() : query->Value(QLatin1String(column));
    }
};

void PressOk(QWidget* dialog)
{
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

QLineEdit* Field(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

const QString kAble = QStringLiteral("(Field1, Field2, Field3) VALUES ('1001', 'Able', 'Ann')");

} // namespace

TEST_F(WindowFlowTest, ClosingWithUnsavedEditsAsksAndSavesFirst)
{
    StartShown({kAble});
    Child<QLineEdit>("edSurname")->setText(QStringLiteral("Abel"));
    prompt.AnswerMessage(TAnswer::Yes);
    EXPECT_TRUE(window.close());
    ASSERT_EQ(prompt.Texts(), QStringList{QStringLiteral("Do you wish to save your changes?")});
    EXPECT_EQ(StoredOf("Field2", QStringLiteral("1001")).toString(), QStringLiteral("Abel"));
}

TEST_F(WindowFlowTest, LoggingInAgainLaysTheWindowOutForTheNewUser)
{
    StartShown({kAble});
    ASSERT_TRUE(Child<QAction>("actUsers")->isVisible());
    window.cConfig()->bCustom1Enabled = true;
    const auto watch = WhenModalShows([](QWidget* login) {
        Field(login, "edLogin")->setText(QStringLiteral("user"));
        Field(login, "edPassword")->clear();
        PressOk(login);
    });
    Child<QAction>("actLogout")->trigger();
    EXPECT_EQ(window.CurrentUserName, QStringLiteral("user"));
    EXPECT_FALSE(Child<QAction>("actUsers")->isVisible());
    EXPECT_TRUE(Shown("pnlDetailsCustom1"));
}

TEST_F(WindowFlowTest, ChangePasswordClearsOnlyTheFieldsInError)
{
    StartShown({kAble});
    prompt.AnswerMessage(TAnswer::Ok);
    prompt.AnswerMessage(TAnswer::Ok);
    QStringList afterWrongCurrent;
    QStringList afterMismatch;
    const auto watch = WhenModalShows([&](QWidget* dialog) {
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
    EXPECT_EQ(afterWrongCurrent, QStringList({QString(), QStringLiteral("new1"), QStringLiteral("new1")}));
    EXPECT_EQ(afterMismatch, QStringList({QStringLiteral("kelpo"), QString(), QString()}));
    EXPECT_TRUE(std::holds_alternative<TLoggedInUser>(users.CheckLogin(QStringLiteral("admin"), QStringLiteral("new1"))));
}

TEST_F(WindowFlowTest, TheUsersListShowsAUserAsSoonAsItIsAdded)
{
    StartShown({kAble});
    int rowsAfterAdd = 0;
    std::optional<TModalWatch> editorWatch;
    const auto watch = WhenModalShows([&](QWidget* list) {
        editorWatch.emplace([](QWidget* editor) {
            Field(editor, "edLogin")->setText(QStringLiteral("clerk"));
            editor->findChild<QComboBox*>(QStringLiteral("cbUserType"))->setCurrentText(QStringLiteral("User"));
            PressOk(editor);
        });
        list->findChild<QAction*>(QStringLiteral("actAdd"))->trigger();
        rowsAfterAdd = list->findChild<QTableView*>(QStringLiteral("grdUsers"))->model()->rowCount();
        qobject_cast<QDialog*>(list)->accept();
    });
    Child<QAction>("actUsers")->trigger();
    EXPECT_EQ(rowsAfterAdd, 3);
}

TEST_F(WindowFlowTest, ExtendExpiryIsOfferedOnlyForAReOrderOfAConcessionCard)
{
    StartShown({QStringLiteral("(Field1, Field2, Field3, Field7, Concession, DateOrdered) "
                               "VALUES ('1', 'Able', 'Ann', '6000', 1, '01/02/2025')"),
                QStringLiteral("(Field1, Field2, Field3, Field7, Concession) VALUES ('2', 'Baker', 'Bob', '6000', 1)")},
               QStringLiteral("bConcessionEnabled = 1, bPhotoRequired = 0, bParentPermissionRequired = 0, "
                              "bPhotoPermissionRequired = 0, bAddressRequired = 0, bDOBRequired = 0"));
    auto* extend = Child<QPushButton>("btnExpiry");
    EXPECT_TRUE(extend->isEnabled());

    Child<QCheckBox>("chbConcession")->click();
    EXPECT_FALSE(extend->isEnabled());
    Child<QCheckBox>("chbConcession")->click();
    ASSERT_TRUE(extend->isEnabled());

    Child<QAction>("actCardOrder")->trigger(); // now queued: the command cancels
    EXPECT_FALSE(extend->isEnabled());

    Child<QTableView>("DBGrid1")->selectRow(1); // never ordered
    EXPECT_EQ(Child<QLineEdit>("edStuNo")->text(), QStringLiteral("2"));
    EXPECT_FALSE(extend->isEnabled());
}
