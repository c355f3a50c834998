#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;
class TcbPrompt;
class TcbUsers;

// The "Change Password" dialog for the logged-in user.
class TfeUserPassword : public QDialog
{
    Q_OBJECT

public:
    // The new stored password value, or nothing when the user cancelled.
    static std::optional<QString> ChangePassword(QWidget* parent, int userId, TcbUsers& users, TcbPrompt& prompt);

private:
    TfeUserPassword(QWidget* parent, int userId, TcbUsers& users, TcbPrompt& prompt);
    bool Store();

    int FUserId;
    TcbUsers& FUsers;
    TcbPrompt& FPrompt;
    QLineEdit* edCurrent = nullptr;
    QLineEdit* edNew = nullptr;
    QLineEdit* edVerify = nullptr;
    QString FStored;
};
