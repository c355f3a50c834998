/*
 * Runs TcbUsers against the fixture's database and checks what it returns and what it leaves in
 * tblUser. Results come back as variants: a TUserError carries the refusal's message, the other
 * alternative the success value. The tests rely on two users being there at the start, "admin"
 * with the password "kelpo" and "user" with an empty one. A login often comes first in a test,
 * because it supplies the UserID that the later calls need.
 */
#include "ConfigFixture.h"

#include "users/cbUsers.h"

namespace {

class UsersTest : public ConfigFixture
{
protected:
    // The base class is constructed before the members, so what ConfigFixture's constructor sets
    // up is ready when users is built on dm.
    UsersTest() : users(dm, TPasswordCost::Minimal) {}

    std::variant<TLoggedInUser, TUserError> Login(const QString& login, const QString& password)
    {
        return users.CheckLogin(login, password);
    }

    // get_if gives null when the variant holds a TLoggedInUser, so a success yields an empty
    // string, which cannot equal a refusal's text. That also makes it usable as the failure
    // message of an assertion on success.
    static QString ErrorOf(const std::variant<TLoggedInUser, TUserError>& result)
    {
        const auto* error = std::get_if<TUserError>(&result);
        return error ? error->Message : QString();
    }

    // Reads the column past TcbUsers, so a test can compare the stored value before and after a
    // call.
    QString Passwd(int userId)
    {
        auto query = dm.CreateQuery(QStringLiteral("SELECT Passwd FROM tblUser WHERE UserID = ?"), true, {userId});
        return query->Value(QStringLiteral("Passwd")).toString();
    }

    TcbUsers users;
};

} // namespace

TEST_F(UsersTest, ALoginIsCheckedInOrderAndStampsTheTime)
{
    // The password is wrong here too, but the missing login is reported first, before any user is
    // looked up.
    EXPECT_EQ(ErrorOf(Login(QString(), QStringLiteral("x"))), QStringLiteral("Please enter a user login."));
    EXPECT_EQ(ErrorOf(Login(QStringLiteral("nobody"), QStringLiteral("x"))),
              QStringLiteral("The user login is invalid. Please try again."));
    const auto wrong = Login(QStringLiteral("admin"), QStringLiteral("wrong"));
    EXPECT_EQ(ErrorOf(wrong), QStringLiteral("The user password is incorrect. Please try again."));
    // std::get throws if the login succeeded after all, which GoogleTest reports as a failure of
    // this test.
    EXPECT_TRUE(std::get<TUserError>(wrong).ClearFields);

    // Login and password both differ in case from the stored ones. The result must carry the
    // stored spelling "admin", not the typed "ADMIN".
    const auto ok = Login(QStringLiteral("ADMIN"), QStringLiteral("KELPO"));
    ASSERT_TRUE(std::holds_alternative<TLoggedInUser>(ok));
    const TLoggedInUser& user = std::get<TLoggedInUser>(ok);
    EXPECT_EQ(user.Login, QStringLiteral("admin"));
    EXPECT_EQ(user.UserTypeID, 1);
    auto stamp = dm.CreateQuery(QStringLiteral("SELECT LastLogin FROM tblUser WHERE UserID = ?"), true, {user.UserID});
    // The comparison is exact, so the fixture's clock must give the same time here as during the
    // login.
    EXPECT_EQ(stamp->Value(QStringLiteral("LastLogin")).toDateTime(), clock.Now());
}

// The start-up's automatic login: compared on another thread, stamped only when the caller says so.
TEST_F(UsersTest, ALoginInTwoStepsStampsNothingAndKeepsARefusal)
{
    // StartLogin does not report the refusal itself; the message comes from FinishLogin, which may
    // be called again with the same pending login.
    TPendingLogin wrong = users.StartLogin(QStringLiteral("admin"), QStringLiteral("wrong"));
    EXPECT_FALSE(wrong.LoggedIn());
    EXPECT_EQ(ErrorOf(users.FinishLogin(wrong)), QStringLiteral("The user password is incorrect. Please try again."));
    // Asked again, the refusal stands.
    EXPECT_EQ(ErrorOf(users.FinishLogin(wrong)), QStringLiteral("The user password is incorrect. Please try again."));
    EXPECT_FALSE(wrong.LoggedIn());

    TPendingLogin right = users.StartLogin(QStringLiteral("admin"), QStringLiteral("kelpo"));
    const auto result = users.FinishLogin(right);
    ASSERT_TRUE(std::holds_alternative<TLoggedInUser>(result)) << ErrorOf(result).toStdString();
    EXPECT_TRUE(right.LoggedIn());
    const int userId = std::get<TLoggedInUser>(result).UserID;
    // Runs the query anew on each call, so the checks before and after StampLogin see the row as
    // it is at that moment.
    const auto lastLogin = [&] {
        auto stamp = dm.CreateQuery(QStringLiteral("SELECT LastLogin FROM tblUser WHERE UserID = ?"), true, {userId});
        return stamp->Value(QStringLiteral("LastLogin"));
    };
    // Unlike CheckLogin, FinishLogin leaves LastLogin null; the time is written by the separate
    // StampLogin call.
    EXPECT_TRUE(lastLogin().isNull());
    users.StampLogin(userId);
    EXPECT_EQ(lastLogin().toDateTime(), clock.Now());

    TPendingLogin nobody = users.StartLogin(QStringLiteral("nobody"), QStringLiteral("x"));
    EXPECT_EQ(ErrorOf(users.FinishLogin(nobody)), QStringLiteral("The user login is invalid. Please try again."));
}

TEST_F(UsersTest, ApostrophesAreStoredAndMatchedAsTyped)
{
    // Without an ID SaveUser adds a user. The braces give login, user type, password and
    // verification in that order.
    users.SaveUser(std::nullopt, {QStringLiteral("o'neil"), 2, QStringLiteral("it's me"), QStringLiteral("it's me")});
    const auto result = Login(QStringLiteral("O'Neil"), QStringLiteral("IT'S ME"));
    ASSERT_TRUE(std::holds_alternative<TLoggedInUser>(result)) << ErrorOf(result).toStdString();
    EXPECT_EQ(std::get<TLoggedInUser>(result).Login, QStringLiteral("o'neil"));
}

TEST_F(UsersTest, ThePasswordCanBeChangedTwiceInARow)
{
    const int admin = std::get<TLoggedInUser>(Login(QStringLiteral("admin"), QStringLiteral("kelpo"))).UserID;
    // The new password and its verification are both empty and so equal, which leaves the wrong
    // current password as the cause. The next call has the right one and differs in "a" and "b".
    EXPECT_EQ(std::get<TUserError>(users.ChangePassword(admin, QStringLiteral("nope"), QString(), QString())).Message,
              QStringLiteral("Please enter the correct password for the current user."));
    EXPECT_EQ(std::get<TUserError>(
                  users.ChangePassword(admin, QStringLiteral("kelpo"), QStringLiteral("a"), QStringLiteral("b")))
                  .Message,
              QStringLiteral("Please enter the same password in the new password and verification fields."));

    ASSERT_TRUE(std::holds_alternative<QString>(
        users.ChangePassword(admin, QStringLiteral("kelpo"), QStringLiteral("First1"), QStringLiteral("First1"))));
    // The password just set as "First1" is accepted as "first1", and an empty new password is a
    // valid choice.
    const auto second = users.ChangePassword(admin, QStringLiteral("first1"), QString(), QString());
    ASSERT_TRUE(std::holds_alternative<QString>(second));
    // On success the variant holds the value now stored in Passwd, so a caller can keep its own
    // copy current.
    EXPECT_EQ(std::get<QString>(second), Passwd(admin));
    EXPECT_TRUE(std::holds_alternative<TLoggedInUser>(Login(QStringLiteral("admin"), QString())));
}

TEST_F(UsersTest, TheLoginNameIgnoresCaseBeyondAscii)
{
    users.SaveUser(std::nullopt, {QStringLiteral("Zoë"), UserType, QString(), QString()});
    // The two letters differ in case outside ASCII; a comparison that folds just A to Z would not
    // find the user.
    EXPECT_TRUE(std::holds_alternative<TLoggedInUser>(Login(QStringLiteral("ZOË"), QString())));
}

TEST_F(UsersTest, APasswordChangeForAUserDeletedMeanwhileFails)
{
    users.SaveUser(std::nullopt, {QStringLiteral("gone"), UserType, QString(), QString()});
    const int gone = std::get<TLoggedInUser>(Login(QStringLiteral("gone"), QString())).UserID;
    users.DeleteUser(gone);
    // The empty current password was right for this user, so the refusal has to come from the
    // missing row and not from a password mismatch.
    const auto result = users.ChangePassword(gone, QString(), QStringLiteral("new"), QStringLiteral("new"));
    ASSERT_TRUE(std::holds_alternative<TUserError>(result));
    EXPECT_TRUE(std::get<TUserError>(result).Message.startsWith(QStringLiteral("Your user account no longer exists")));
}

TEST_F(UsersTest, AClearTextPasswordOfAnEarlierVersionWorksUntilItIsReplaced)
{
    // Written straight into the table, since a password set through TcbUsers would not be stored
    // as clear text.
    dm.ExecuteSQL(QStringLiteral("UPDATE tblUser SET Passwd = 'Secret' WHERE Login = 'admin'"));
    const auto login = Login(QStringLiteral("admin"), QStringLiteral("SECRET"));
    ASSERT_TRUE(std::holds_alternative<TLoggedInUser>(login));
    const int admin = std::get<TLoggedInUser>(login).UserID;
    ASSERT_TRUE(std::holds_alternative<QString>(
        users.ChangePassword(admin, QStringLiteral("secret"), QStringLiteral("New"), QStringLiteral("New"))));
    // Changing the password is what replaces the clear text: "New" is stored as a hash.
    EXPECT_TRUE(IsPasswordHash(Passwd(admin)));
}

TEST_F(UsersTest, TheOnlyUserCannotBeDeleted)
{
    EXPECT_EQ(users.UserCount(), 2);
    // No error means that a deletion may go ahead. CheckDelete takes no user: it allows with two
    // users and refuses once one is left.
    EXPECT_EQ(users.CheckDelete(), std::nullopt);
    users.DeleteUser(std::get<TLoggedInUser>(Login(QStringLiteral("user"), QString())).UserID);
    const auto refused = users.CheckDelete();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Message, QStringLiteral("You cannot delete the only user in the database as this would prevent "
                                               "future logins."));
}

TEST_F(UsersTest, TheEditorChecksInOrderAndAnEmptyPasswordKeepsTheStoredOne)
{
    const auto message = [](const TUserEdit& edit) {
        const auto error = TcbUsers::CheckUserEdit(edit);
        return error ? error->Message : QString();
    };
    // This edit breaks three rules at once. Each following call mends one of them, so the next
    // message in the order shows: login, then user type, then matching passwords.
    EXPECT_EQ(message({QString(), std::nullopt, QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("Enter a login name for the user."));
    EXPECT_EQ(message({QStringLiteral("x"), std::nullopt, QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("Select a user type."));
    EXPECT_EQ(message({QStringLiteral("x"), 2, QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("Please enter the same password in the password and verification fields."));
    EXPECT_EQ(message({QStringLiteral("x"), 2, QString(), QString()}), QString());

    const int admin = std::get<TLoggedInUser>(Login(QStringLiteral("admin"), QStringLiteral("kelpo"))).UserID;
    const QString before = Passwd(admin);
    // With an ID the existing row is changed. The empty password fields mean "keep" here, whereas
    // in ChangePassword an empty new password replaces the old one.
    users.SaveUser(admin, {QStringLiteral("boss"), 1, QString(), QString()});
    EXPECT_EQ(Passwd(admin), before);
    EXPECT_TRUE(std::holds_alternative<TLoggedInUser>(Login(QStringLiteral("boss"), QStringLiteral("kelpo"))));
}
