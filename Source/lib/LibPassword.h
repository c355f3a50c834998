#pragma once

#include <QString>

// The stored form of user passwords: a salted one-way hash (Argon2id) of the password with the letters a to z
// turned into A to Z, so that a typed password matches regardless of the case of those letters.

enum class TPasswordCost {
    Interactive, // the libsodium interactive limits, for real accounts
    Minimal      // cheap enough for tests; verifying reads the cost from the stored text, so both verify anywhere
};

QString HashPassword(const QString& password, TPasswordCost cost = TPasswordCost::Interactive);

bool IsPasswordHash(const QString& stored);

// Whether a typed password matches a stored value: a hash, or a clear-text value an earlier version stored.
bool PasswordMatches(const QString& typed, const QString& stored);

// The same, with the hash checked in a helper process beside the modules (tollanby-password-check), so that its
// memory does not stall this program's other threads; in this process when the helper cannot be run. Blocks.
bool PasswordMatchesApart(const QString& typed, const QString& stored);
