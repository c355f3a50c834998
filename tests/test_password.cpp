/*
 * Checks password hashing and matching, first within the program and then through a separate
 * helper process. HashPassword makes the stored text, IsPasswordHash tells it from clear text, and
 * PasswordMatches accepts either kind. PasswordMatchesApart has to give the same answers.
 */
#include "LibModule.h"
#include "LibPassword.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

TEST(Password, HashMatchesRegardlessOfTheCaseOfAToZ)
{
    // Hashed from mixed case, so the matches below need folding on both sides.
    const QString stored = HashPassword(QStringLiteral("Kelpo's"), TPasswordCost::Minimal);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("kelpo's"), stored));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("KELPO'S"), stored));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("kelpo"), stored));
    // Salted: the same password never gives the same text twice.
    EXPECT_NE(HashPassword(QStringLiteral("Kelpo's"), TPasswordCost::Minimal), stored);
}

TEST(Password, OnlyAToZFoldsCase)
{
    // Only the letters after Ä fold: ÄPFEL keeps that first letter and matches, äpfel changes it
    // and fails.
    const QString stored = HashPassword(QStringLiteral("Äpfel"), TPasswordCost::Minimal);
    EXPECT_TRUE(PasswordMatches(QStringLiteral("ÄPFEL"), stored));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("äpfel"), stored));

    // The ends of the range, and their neighbours in ASCII ("`" and "{" beside a and z, "@" and "[" beside A and Z).
    for (const auto& [typed, kept, matches] :
         std::vector<std::tuple<const char*, const char*, bool>>{{"az", "AZ", true},
                                                                 {"AZ", "az", true},
                                                                 {"aZ", "Az", true},
                                                                 {"`", "@", false},
                                                                 {"@", "`", false},
                                                                 {"{", "[", false},
                                                                 {"[", "{", false}}) {
        // A backtick is 0x60 and @ is 0x40, as far apart as a and A, so a fold whose range is one
        // character too wide would match them.
        EXPECT_EQ(PasswordMatches(QLatin1String(typed), HashPassword(QLatin1String(kept), TPasswordCost::Minimal)),
                  matches)
            << typed << " against " << kept;
        // The kept text is no hash here, so the clear-text comparison must fold exactly as hashing
        // does.
        EXPECT_EQ(PasswordMatches(QLatin1String(typed), QLatin1String(kept)), matches) << typed << " against " << kept;
    }
}

TEST(Password, EmptyAndClearTextPasswordsFromEarlierVersions)
{
    EXPECT_TRUE(PasswordMatches(QString(), HashPassword(QString(), TPasswordCost::Minimal)));
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("secret")));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("SECRET"), QStringLiteral("secret")));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("secrets"), QStringLiteral("secret")));
}

// The start-up's check apart gives the answers of the check here, through the helper the build made: one whose
// answer were lost would fall back to the check here without a sign, so the helper is asked directly as well.
TEST(Password, TheCheckApartAgreesWithTheCheckHere)
{
    const QString stored = HashPassword(QStringLiteral("Kelpo's"), TPasswordCost::Minimal);
    for (const auto& [typed, against, matches] :
         std::vector<std::tuple<QString, QString, bool>>{{QStringLiteral("KELPO'S"), stored, true},
                                                         {QStringLiteral("kelpo"), stored, false},
                                                         {QString(), stored, false},
                                                         {QStringLiteral("plain"), QStringLiteral("PLAIN"), true}}) {
        EXPECT_EQ(PasswordMatchesApart(typed, against), matches) << qPrintable(typed);
        EXPECT_EQ(PasswordMatches(typed, against), matches) << qPrintable(typed);
    }

    QString helper;
    // Keeps the first folder that has the helper. The name is appended without a separator, so the
    // folder text must end in one.
    for (const QString& folder : ModuleFolders())
        if (helper.isEmpty() && QFileInfo(folder + QStringLiteral("tollanby-password-check")).isExecutable())
            helper = folder + QStringLiteral("tollanby-password-check");
    ASSERT_FALSE(helper.isEmpty()) << "the build made no tollanby-password-check";
    // The helper reads the stored hash, a zero byte and the password, and exits with 0 for a
    // match, 1 for a mismatch and 2 when the zero byte is missing. It does not fold case: kelpo's
    // fails against a hash of Kelpo's, so its caller must send A to Z in capitals.
    for (const auto& [input, status] :
         std::vector<std::pair<QByteArray, int>>{{stored.toLatin1() + '\0' + "KELPO'S", 0},
                                                 {stored.toLatin1() + '\0' + "kelpo's", 1},
                                                 {stored.toLatin1() + "KELPO'S", 2}}) {
        QProcess check;
        check.start(helper, {});
        check.write(input);
        // Ends the helper's input; a program that reads to the end would otherwise wait until the
        // ten seconds below run out.
        check.closeWriteChannel();
        // An exit code means nothing before the process has finished, so the test stops here on a
        // timeout.
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), status) << input.toStdString();
    }
}
