/*
 * Changes one user's password through a modal form. ChangePassword runs the dialog, whose OK step
 * is Store; that passes the three texts to TcbUsers and sorts the answer into a stored value or an
 * error. The stored value travels back through FStored, and cancelling returns nothing.
 */
#include "ueUserPassword.h"

#include "interfaces/cbPrompt.h"
#include "users/cbUsers.h"
#include "udDialogForm.h"
#include "udHelp.h"
#include "LibError.h"

#include <QFormLayout>
#include <QLineEdit>

TfeUserPassword::TfeUserPassword(QWidget* parent, int userId, TcbUsers& users, TcbPrompt& prompt)
    : QDialog(parent), FUserId(userId), FUsers(users), FPrompt(prompt)
{
    setObjectName(QStringLiteral("feUserPassword"));
    setWindowTitle(QStringLiteral("Change Password"));
    BindHelpKey(this, QStringLiteral("ChangePassword"));
    auto* form = new QFormLayout(this);
    edCurrent = NewTextField(this, "edCurrent", true);
    edNew = NewTextField(this, "edNew", true);
    edVerify = NewTextField(this, "edVerify", true);
    form->addRow(QStringLiteral("Current Password"), edCurrent);
    form->addRow(QStringLiteral("New Password"), edNew);
    form->addRow(QStringLiteral("Verify New Password"), edVerify);
    AddOkCancel(this, form, [this] { return Store(); });
}

bool TfeUserPassword::Store()
{
    try {
        auto result = FUsers.ChangePassword(FUserId, edCurrent->text(), edNew->text(), edVerify->text());
        if (auto* stored = std::get_if<QString>(&result)) {
            FStored = *stored;
            return true;
        }
        const TUserError& error = std::get<TUserError>(result);
        // Decides what must be retyped: an error on the current password clears that field alone
        // and keeps the new pair, while any other error clears both new fields and keeps the
        // current one.
        const bool current = error.Field == TUserError::TField::Password;
        if (current) {
            edCurrent->clear();
        } else {
            edNew->clear();
            edVerify->clear();
        }
        FPrompt.ShowError(error.Message);
        (current ? edCurrent : edNew)->setFocus();
    } catch (const ETollanbyError& error) {
        // A thrown error leaves all three fields as typed, so the same change can be tried again.
        FPrompt.ShowError(error.Message());
    }
    return false;
}

std::optional<QString> TfeUserPassword::ChangePassword(QWidget* parent, int userId, TcbUsers& users, TcbPrompt& prompt)
{
    TfeUserPassword dialog(parent, userId, users, prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.FStored;
}
