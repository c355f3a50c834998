#pragma once

#include "users/cbUsers.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class TcbConfig;
class TcbPrompt;

// The "User Login" dialog, and the automatic login at start-up that can bypass it.
class TfeUserLogin : public QDialog
{
    Q_OBJECT

public:
    // The automatic login of the start-up, begun so that its password is compared while the window gets ready;
    // nothing when automatic login is off, or when the user cannot be looked up now (LoginUser then says why).
    static std::optional<TPendingLogin> StartAutomaticLogin(const TcbConfig& config, TcbUsers& users);
    // Logs a user in: silently with the configured credentials while the main window is not shown yet (finishing the
    // automatic login started, when there is one: then the caller stamps it), else (or when that fails) through the
    // dialog, prefilled when automatic login is on. Nothing when the user gives up.
    static std::optional<TLoggedInUser> LoginUser(QWidget* parent, bool mainWindowVisible, const TcbConfig& config,
                                                  TcbUsers& users, TcbPrompt& prompt,
                                                  TPendingLogin* automatic = nullptr);

private:
    TfeUserLogin(QWidget* parent, TcbUsers& users, TcbPrompt& prompt);
    // Checks what the fields hold; shows the error and keeps the dialog open when it fails.
    bool CheckLogin();
    // Takes the outcome of a check: the user, or the error shown and the fields made ready for another try.
    bool Accept(const std::function<std::variant<TLoggedInUser, TUserError>()>& check);

    TcbUsers& FUsers;
    TcbPrompt& FPrompt;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    std::optional<TLoggedInUser> FUser;
};
