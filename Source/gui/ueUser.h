#pragma once

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class TcbPrompt;
class TcbUsers;

// The user editor of the Users dialog: adds or edits one user; and the delete step.
class TfeUser : public QDialog
{
    Q_OBJECT

public:
    // True when a user was saved.
    static bool AddUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt);
    static bool EditUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt, int iID);
    // Asks first; refuses to delete the only user. True when the user was deleted.
    static bool DeleteUser(TcbUsers& users, TcbPrompt& prompt, int iID, const QString& login);

private:
    TfeUser(QWidget* parent, TcbUsers& users, TcbPrompt& prompt, std::optional<int> userId);
    void LoadUser(int userId);
    bool Save();

    TcbUsers& FUsers;
    TcbPrompt& FPrompt;
    std::optional<int> FUserId;
    QLineEdit* edLogin = nullptr;
    QComboBox* cbUserType = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edVerify = nullptr;
};
