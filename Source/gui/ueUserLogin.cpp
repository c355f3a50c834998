/*
 * Logs a user in through a modal form or, at start-up, with the configured name and password. Both
 * ways end in Accept, which runs a check and turns its variant into either a kept user or a shown
 * error, so they fail alike. When StartAutomaticLogin is used it comes first, and LoginUser
 * finishes the pending login it gave.
 */
#include "ueUserLogin.h"

#include "config/cbConfig.h"
#include "interfaces/cbPrompt.h"
#include "udDialogForm.h"
#include "udHelp.h"
#include "LibError.h"

#include <QFormLayout>
#include <QLineEdit>

TfeUserLogin::TfeUserLogin(QWidget* parent, TcbUsers& users, TcbPrompt& prompt)
    : QDialog(parent), FUsers(users), FPrompt(prompt)
{
    setObjectName(QStringLiteral("feUserLogin"));
    setWindowTitle(QStringLiteral("User Login"));
    BindHelpKey(this, QStringLiteral("Login"));
    auto* form = new QFormLayout(this);
    edLogin = NewTextField(this, "edLogin", false, 40);
    edPassword = NewTextField(this, "edPassword", true);
    form->addRow(QStringLiteral("Login"), edLogin);
    form->addRow(QStringLiteral("Password"), edPassword);
    AddOkCancel(this, form, [this] { return CheckLogin(); });
}

bool TfeUserLogin::CheckLogin()
{
    return Accept([this] { return FUsers.CheckLogin(edLogin->text(), edPassword->text()); });
}

bool TfeUserLogin::Accept(const std::function<std::variant<TLoggedInUser, TUserError>()>& check)
{
    try {
        auto result = check();
        // get_if yields null when the variant holds the error, so the std::get after this block
        // finds the type it asks for.
        if (auto* user = std::get_if<TLoggedInUser>(&result)) {
            FUser = *user;
            return true;
        }
        const TUserError& error = std::get<TUserError>(result);
        if (error.ClearFields)
            edPassword->clear();
        FPrompt.ShowError(error.Message);
        // During the automatic login the dialog is not shown yet; LoginUser then places the focus
        // itself.
        if (isVisible())
            (error.Field == TUserError::TField::Password ? edPassword : edLogin)->setFocus();
    } catch (const ETollanbyError& error) {
        FPrompt.ShowError(error.Message());
    }
    return false;
}

std::optional<TPendingLogin> TfeUserLogin::StartAutomaticLogin(const TcbConfig& config, TcbUsers& users)
{
    if (!config.bAutoLogin)
        return std::nullopt;
    try {
        return users.StartLogin(config.sUserName, config.sUserPassword());
    } catch (const ETollanbyError&) {
        // Met again, and told, when the login is checked.
        return std::nullopt;
    }
}

std::optional<TLoggedInUser> TfeUserLogin::LoginUser(QWidget* parent, bool mainWindowVisible, const TcbConfig& config,
                                                     TcbUsers& users, TcbPrompt& prompt, TPendingLogin* automatic)
{
    // Built even for a silent login, because Accept and the fields belong to it; exec is skipped
    // when that login succeeds.
    TfeUserLogin dialog(parent, users, prompt);
    // Only at start-up: logging in again later must not hand the stored automatic login to whoever sits there.
    if (config.bAutoLogin && !mainWindowVisible) {
        dialog.edLogin->setText(config.sUserName);
        dialog.edPassword->setText(config.sUserPassword());
        // Without a login already begun, CheckLogin reads the two fields, so they must be filled
        // before this.
        const bool loggedIn =
            automatic ? dialog.Accept([&] { return users.FinishLogin(*automatic); }) : dialog.CheckLogin();
        if (loggedIn)
            return dialog.FUser;
        // The stored password failed: the name stands, the password is to be typed.
        dialog.edPassword->setFocus();
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.FUser;
}
