#include "LibPassword.h"

#include <gtest/gtest.h>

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
}

TEST(Password, EmptyAndClearTextPasswordsFromEarlierVersions)
{
    EXPECT_TRUE(PasswordMatches(QString(), HashPassword(QString(), TPasswordCost::Minimal)));
    EXPECT_FALSE(IsPasswordHash(QStringLiteral("secret")));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("SECRET"), QStringLiteral("secret")));
    EXPECT_FALSE(PasswordMatches(QStringLiteral("secrets"), QStringLiteral("secret")));
}
