#pragma once

#include "users/cbUsers.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class TcbConfig;
class TcbPrompt;

// The "User Login" dialog, and the automatic login at start-up that can bypass it.
class TfeUserLogin : public QDialog
{
    Q_OBJECT

public:
    // Logs a user in: silently with the configured credentials while the main window is not shown yet, else (or
    // when that fails) through the dialog, prefilled when automatic login is on. Nothing when the user gives up.
    static std::optional<TLoggedInUser> LoginUser(QWidget* parent, bool mainWindowVisible, const TcbConfig& config,
                                                  TcbUsers& users, TcbPrompt& prompt);

private:
    TfeUserLogin(QWidget* parent, TcbUsers& users, TcbPrompt& prompt);
    // Checks what the fields hold; shows the error and keeps the dialog open when it fails.
    bool CheckLogin();

    TcbUsers& FUsers;
    TcbPrompt& FPrompt;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    std::optional<TLoggedInUser> FUser;
};
