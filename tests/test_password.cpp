#include "LibPassword.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

TEST(Password, HashMatchesRegardlessOfTheCaseOfAToZ)
{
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
        EXPECT_EQ(PasswordMatches(QLatin1String(typed), HashPassword(QLatin1String(kept), TPasswordCost::Minimal)),
                  matches)
            << typed << " against " << kept;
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
