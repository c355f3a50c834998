/*
 * Edits one user account in a small form, and offers static calls to add, edit or delete one.
 * AddUser and EditUser build the form on the stack and return whether it was accepted; the
 * optional id tells the two apart, from the window title to the final SaveUser. Input is checked
 * before anything is stored, and a refusal keeps the form open. Deleting needs no form, only a
 * confirmation.
 */
#include "ueUser.h"

#include "interfaces/cbPrompt.h"
#include "users/cbUsers.h"
#include "udDialogForm.h"
#include "udHelp.h"
#include "LibError.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

TfeUser::TfeUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt, std::optional<int> userId)
    : QDialog(parent), FUsers(users), FPrompt(prompt), FUserId(userId)
{
    setObjectName(QStringLiteral("feUser"));
    setWindowTitle(userId ? QStringLiteral("Edit User") : QStringLiteral("Add User"));
    BindHelpKey(this, QStringLiteral("UserAccounts"));
    auto* form = new QFormLayout(this);
    edLogin = NewTextField(this, "edLogin", false, 40);
    cbUserType = new QComboBox(this);
    cbUserType->setObjectName(QStringLiteral("cbUserType"));
    edPassword = NewTextField(this, "edPassword", true);
    edVerify = NewTextField(this, "edVerify", true);
    form->addRow(QStringLiteral("Login"), edLogin);
    form->addRow(QStringLiteral("User Type"), cbUserType);
    form->addRow(QStringLiteral("Password"), edPassword);
    form->addRow(QStringLiteral("Verify Password"), edVerify);
    AddOkCancel(this, form, [this] { return Save(); });

    for (const TUserTypeEntry& type : FUsers.UserTypes())
        cbUserType->addItem(type.Name, type.UserTypeID);
    // Adding the first item to an empty list selects it. Clearing the selection makes the user
    // type a deliberate choice for a new account.
    cbUserType->setCurrentIndex(-1);
    if (userId)
        LoadUser(*userId);
}

// The password fields stay empty, as the stored password is not loaded. An id that is not found
// leaves the whole form blank.
void TfeUser::LoadUser(int userId)
{
    const std::optional<TUserEdit> user = FUsers.FindUser(userId);
    if (!user)
        return;
    edLogin->setText(user->Login);
    cbUserType->setCurrentIndex(cbUserType->findData(*user->UserTypeID));
}

bool TfeUser::Save()
{
    TUserEdit edit;
    edit.Login = edLogin->text();
    // With nothing selected the type stays unset, so CheckUserEdit can tell that from a real
    // choice.
    if (cbUserType->currentIndex() >= 0)
        edit.UserTypeID = cbUserType->currentData().toInt();
    edit.Password = edPassword->text();
    edit.Verify = edVerify->text();
    if (const auto error = TcbUsers::CheckUserEdit(edit)) {
        if (error->ClearFields) {
            edPassword->clear();
            edVerify->clear();
        }
        // The message comes before the focus change, so the cursor is in the field at fault once
        // the user has read it.
        FPrompt.ShowError(error->Message);
        switch (error->Field) {
        case TUserError::TField::UserType: cbUserType->setFocus(); break;
        case TUserError::TField::Password: edPassword->setFocus(); break;
        default: edLogin->setFocus(); break;
        }
        return false;
    }
    try {
        // An empty FUserId stands for a new account, an id for the one being edited.
        FUsers.SaveUser(FUserId, edit);
        return true;
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
        return false;
    }
}

bool TfeUser::AddUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt)
{
    TfeUser editor(parent, users, prompt, std::nullopt);
    return editor.exec() == QDialog::Accepted;
}

bool TfeUser::EditUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt, int iID)
{
    TfeUser editor(parent, users, prompt, iID);
    return editor.exec() == QDialog::Accepted;
}

// Whether deletion is allowed is checked first, so the user is not asked to confirm something that
// would be refused. True means the account was deleted; a refusal, a No and an error all give
// false.
bool TfeUser::DeleteUser(TcbUsers& users, TcbPrompt& prompt, int iID, const QString& login)
{
    try {
        if (const auto refused = users.CheckDelete()) {
            prompt.ShowError(refused->Message);
            return false;
        }
        if (!prompt.Confirm(QStringLiteral("Delete the selected user \"%1\"?").arg(login)))
            return false;
        users.DeleteUser(iID);
        return true;
    } catch (const ETollanbyError& error) {
        prompt.ShowError(error.Message());
        return false;
    }
}
