/*
 * Looks up, checks and changes the accounts in tblUser through the data module FDm. A login runs
 * in two halves: StartLogin reads the account and starts the password comparison on another
 * thread, and FinishLogin waits for the verdict and settles the result; CheckLogin joins both and
 * stamps the time. The editor's path is CheckUserEdit before SaveUser, and CheckDelete before
 * DeleteUser, because the writing methods repeat none of those checks. Refusals come back as
 * TUserError values. Passwords are stored only as the result of HashPassword, at the cost given to
 * the constructor.
 */
#include "cbUsers.h"

#include "database/dmMain.h"

namespace {

using F = TUserError::TField;

} // namespace

TcbUsers::TcbUsers(Tdm& dm, TPasswordCost cost) : FDm(dm), FCost(cost)
{
}

// Gives the first field of the result, or an invalid QVariant when no row matched. ChangePassword
// relies on that difference to notice a deleted account.
QVariant TcbUsers::Scalar(const QString& statement, const QVariantList& parameters)
{
    auto query = FDm.CreateQuery(statement, true, parameters);
    return query->IsEmpty() ? QVariant() : query->Value(query->FieldNames().value(0));
}

// Blocks until the comparison is done. LastLogin is stamped only when the result holds a user, so
// a refused attempt leaves it unchanged.
std::variant<TLoggedInUser, TUserError> TcbUsers::CheckLogin(const QString& login, const QString& password)
{
    TPendingLogin pending = StartLogin(login, password);
    auto result = FinishLogin(pending);
    if (const auto* user = std::get_if<TLoggedInUser>(&result))
        StampLogin(user->UserID);
    return result;
}

TPendingLogin TcbUsers::StartLogin(const QString& login, const QString& password)
{
    // This pending login carries no future, so FinishLogin returns the error at once without
    // waiting.
    if (login.isEmpty())
        return TPendingLogin(TUserError{QStringLiteral("Please enter a user login."), F::Login});
    // Should several rows match the login, ordering by UserID makes the lowest id the one that is
    // used.
    auto query =
        FDm.CreateQuery(QStringLiteral("SELECT UserID, Login, UserTypeID, Passwd FROM tblUser WHERE Login = ?") +
                            UnicodeNoCase + QStringLiteral(" ORDER BY UserID"),
                        true, {login});
    if (query->IsEmpty())
        return TPendingLogin(TUserError{QStringLiteral("The user login is invalid. Please try again."), F::Login});
    TLoggedInUser user;
    user.UserID = query->Value(QStringLiteral("UserID")).toInt();
    user.Login = query->Value(QStringLiteral("Login")).toString();
    user.UserTypeID = query->Value(QStringLiteral("UserTypeID")).toInt();
    user.StoredPassword = query->Value(QStringLiteral("Passwd")).toString();
    // The thread works on its own copies of both strings, so the caller's may go away. A future
    // from std::async waits in its destructor, so dropping an unfinished TPendingLogin still
    // blocks until the comparison ends.
    return TPendingLogin(user, std::async(std::launch::async, PasswordMatchesApart, password, user.StoredPassword));
}

// A future can be read only once: get() leaves it invalid, so a second call skips the test and
// returns the stored outcome. The invalid future is also what lets TPendingLogin::LoggedIn answer
// true, so it stays false until this has run.
std::variant<TLoggedInUser, TUserError> TcbUsers::FinishLogin(TPendingLogin& pending)
{
    // Kept, so that asking again can never turn a refusal into a login.
    if (pending.FMatches.valid() && !pending.FMatches.get())
        pending.FFound =
            TUserError{QStringLiteral("The user password is incorrect. Please try again."), F::Password, true};
    return pending.FFound;
}

void TcbUsers::StampLogin(int userId)
{
    FDm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET LastLogin = Now() WHERE UserID = ?"), {userId});
}

// The checks run from the account to the current password to the verification, and the first
// failure returns before anything is written. The stored value is read afresh, so a change made
// since the login counts.
std::variant<QString, TUserError> TcbUsers::ChangePassword(int userId, const QString& current,
                                                           const QString& newPassword, const QString& verify)
{
    const QVariant found = Scalar(QStringLiteral("SELECT Passwd FROM tblUser WHERE UserID = ?"), {userId});
    if (!found.isValid())
        return TUserError{
            QStringLiteral("Your user account no longer exists, so its password cannot be changed.\rPlease "
                           "log in again."),
            F::Password};
    const QString stored = found.toString();
    if (!PasswordMatches(current, stored))
        return TUserError{QStringLiteral("Please enter the correct password for the current user."), F::Password, true};
    if (newPassword != verify)
        return TUserError{QStringLiteral("Please enter the same password in the new password and verification fields."),
                          F::NewPassword, true};
    const QString hashed = HashPassword(newPassword, FCost);
    FDm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET Passwd = ? WHERE UserID = ?"), {hashed, userId});
    return hashed;
}

// Needs no database. Two empty password fields count as equal and pass, which is how an edit
// leaves the password alone.
std::optional<TUserError> TcbUsers::CheckUserEdit(const TUserEdit& edit)
{
    if (edit.Login.isEmpty())
        return TUserError{QStringLiteral("Enter a login name for the user."), F::Login};
    if (!edit.UserTypeID)
        return TUserError{QStringLiteral("Select a user type."), F::UserType};
    if (edit.Password != edit.Verify)
        return TUserError{QStringLiteral("Please enter the same password in the password and verification fields."),
                          F::Password, true};
    return std::nullopt;
}

// CheckUserEdit must have passed first: UserTypeID is dereferenced here without a test.
void TcbUsers::SaveUser(std::optional<int> userId, const TUserEdit& edit)
{
    if (!userId) {
        FDm.ExecuteSQL(QStringLiteral("INSERT INTO tblUser (Login, UserTypeID, Passwd) VALUES (?, ?, ?)"),
                       {edit.Login, *edit.UserTypeID, HashPassword(edit.Password, FCost)});
    } else if (edit.Password.isEmpty()) {
        // Passwd is left out of this statement, so the stored password survives a change of login
        // or type.
        FDm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET Login = ?, UserTypeID = ? WHERE UserID = ?"),
                       {edit.Login, *edit.UserTypeID, *userId});
    } else {
        FDm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET Login = ?, UserTypeID = ?, Passwd = ? WHERE UserID = ?"),
                       {edit.Login, *edit.UserTypeID, HashPassword(edit.Password, FCost), *userId});
    }
}

// Call it just before DeleteUser, which deletes without asking. With two users it returns nothing;
// once one is gone it refuses.
std::optional<TUserError> TcbUsers::CheckDelete()
{
    if (UserCount() == 1)
        return TUserError{QStringLiteral("You cannot delete the only user in the database as this would prevent "
                                         "future logins."),
                          F::Login};
    return std::nullopt;
}

void TcbUsers::DeleteUser(int userId)
{
    FDm.ExecuteSQL(QStringLiteral("DELETE FROM tblUser WHERE UserID = ?"), {userId});
}

int TcbUsers::UserCount()
{
    return Scalar(QStringLiteral("SELECT count(*) FROM tblUser"), {}).toInt();
}

// The LEFT JOIN keeps users whose type has no row in tblUserType; an inner join would drop them
// from the list.
std::vector<TUserListEntry> TcbUsers::ListUsers()
{
    auto query = FDm.CreateQuery(QStringLiteral("SELECT U.UserID, U.Login, UT.Name, U.LastLogin\n"
                                                "FROM tblUser U\n"
                                                "LEFT JOIN tblUserType UT ON U.UserTypeID = UT.UserTypeID\n"
                                                "ORDER BY U.UserID"),
                                 true);
    std::vector<TUserListEntry> users;
    for (int row = 0; row < query->RecordCount(); ++row)
        users.push_back({query->ValueAt(row, QStringLiteral("UserID")).toInt(),
                         query->ValueAt(row, QStringLiteral("Login")).toString(),
                         query->ValueAt(row, QStringLiteral("Name")).toString(),
                         query->ValueAt(row, QStringLiteral("LastLogin")).toString()});
    return users;
}

// Rows come by name, so a position in the list says nothing about the type's id; use the
// UserTypeID carried in each entry.
std::vector<TUserTypeEntry> TcbUsers::UserTypes()
{
    auto query = FDm.CreateQuery(QStringLiteral("SELECT UserTypeID, Name FROM tblUserType ORDER BY Name"), true);
    std::vector<TUserTypeEntry> types;
    for (int row = 0; row < query->RecordCount(); ++row)
        types.push_back({query->ValueAt(row, QStringLiteral("UserTypeID")).toInt(),
                         query->ValueAt(row, QStringLiteral("Name")).toString()});
    return types;
}

// Password and Verify stay empty in the result, so passing it back to SaveUser with the same id
// keeps the stored password.
std::optional<TUserEdit> TcbUsers::FindUser(int userId)
{
    auto query =
        FDm.CreateQuery(QStringLiteral("SELECT Login, UserTypeID FROM tblUser WHERE UserID = ?"), true, {userId});
    if (query->IsEmpty())
        return std::nullopt;
    TUserEdit user;
    user.Login = query->Value(QStringLiteral("Login")).toString();
    user.UserTypeID = query->Value(QStringLiteral("UserTypeID")).toInt();
    return user;
}
