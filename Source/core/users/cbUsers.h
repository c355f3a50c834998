#pragma once

#include "LibPassword.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <future>
#include <optional>
#include <variant>
#include <vector>

class Tdm;

// The two user types every database has.
inline constexpr int AdministratorType = 1;
inline constexpr int UserType = 2;

// User accounts: checking a login, changing a password, and adding, editing and deleting users. Every typed value
// reaches the database as a bound parameter. The checks return what went wrong for the dialogs to show.

struct TLoggedInUser
{
    int UserID = 0;
    QString Login;
    int UserTypeID = 0;
    QString StoredPassword;
};

// A refused step: the message and the field it concerns, and whether the fields it names are to be cleared.
struct TUserError
{
    enum class TField { Login, Password, NewPassword, UserType };
    QString Message;
    TField Field = TField::Login;
    bool ClearFields = false;
};

// One line of the Users list.
struct TUserListEntry
{
    int UserID = 0;
    QString Login;
    QString UserType;
    QString LastLogin;
};

// A user type as the editor offers it.
struct TUserTypeEntry
{
    int UserTypeID = 0;
    QString Name;
};

// What the user editor holds.
struct TUserEdit
{
    QString Login;
    std::optional<int> UserTypeID;
    QString Password;
    QString Verify;
};

// A login whose password is being compared apart (another thread, which waits for a helper process): the comparison
// costs tens of milliseconds of one core by design, and the start-up has other work to do meanwhile.
class TPendingLogin
{
public:
    explicit TPendingLogin(std::variant<TLoggedInUser, TUserError> found, std::future<bool> matches = {})
        : FFound(std::move(found)), FMatches(std::move(matches))
    {
    }

    // Whether the password is still being compared.
    bool Comparing() const
    {
        return FMatches.valid() && FMatches.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }
    // Whether finishing it logged the user in.
    bool LoggedIn() const { return !FMatches.valid() && std::holds_alternative<TLoggedInUser>(FFound); }

private:
    friend class TcbUsers;
    std::variant<TLoggedInUser, TUserError> FFound;
    std::future<bool> FMatches;
};

class TcbUsers
{
public:
    explicit TcbUsers(Tdm& dm, TPasswordCost cost = TPasswordCost::Interactive);

    // Checks the login, stamps LastLogin and returns the user; or the error to show.
    std::variant<TLoggedInUser, TUserError> CheckLogin(const QString& login, const QString& password);
    // CheckLogin in two steps: the user is looked up at the start, the password compared on another thread, and the
    // finish waits for the comparison; it stamps nothing. Then StampLogin, once the user is in.
    TPendingLogin StartLogin(const QString& login, const QString& password);
    std::variant<TLoggedInUser, TUserError> FinishLogin(TPendingLogin& pending);
    void StampLogin(int userId);

    // Stores the new password for the user after checking the current one; returns the new stored value.
    std::variant<QString, TUserError> ChangePassword(int userId, const QString& current, const QString& newPassword,
                                                     const QString& verify);

    // The editor's checks in their order; nothing when the entry may be saved.
    static std::optional<TUserError> CheckUserEdit(const TUserEdit& edit);
    // Adds a user (no id) or updates one; an empty password on update keeps the stored one.
    void SaveUser(std::optional<int> userId, const TUserEdit& edit);
    // Why no user may be deleted now: the only user keeps the database usable.
    std::optional<TUserError> CheckDelete();
    void DeleteUser(int userId);
    int UserCount();

    std::vector<TUserListEntry> ListUsers();
    // Sorted by name.
    std::vector<TUserTypeEntry> UserTypes();
    // The stored login and type of a user, without the password; nothing when the user no longer exists.
    std::optional<TUserEdit> FindUser(int userId);

private:
    QVariant Scalar(const QString& statement, const QVariantList& parameters);

    Tdm& FDm;
    TPasswordCost FCost;
};
