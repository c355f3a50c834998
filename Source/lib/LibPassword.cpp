#include "LibPassword.h"

#include "LibError.h"

#include <sodium.h>

namespace {

QByteArray CaseFolded(const QString& password)
{
    QString folded = password;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return folded.toUtf8();
}

void InitSodium()
{
    if (sodium_init() < 0)
        throw ETollanbyError(QStringLiteral("The password library could not be initialised."));
}

} // namespace

QString HashPassword(const QString& password, TPasswordCost cost)
{
    InitSodium();
    const bool interactive = cost == TPasswordCost::Interactive;
    const unsigned long long opsLimit = interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : 2;
    const size_t memLimit = interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : 1024 * 1024;
    const QByteArray plain = CaseFolded(password);
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, plain.constData(), static_cast<unsigned long long>(plain.size()), opsLimit,
                          memLimit) != 0)
        throw ETollanbyError(QStringLiteral("The password could not be stored: the computer is out of memory."));
    return QString::fromLatin1(hashed);
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool PasswordMatches(const QString& typed, const QString& stored)
{
    if (!IsPasswordHash(stored))
        return CaseFolded(typed) == CaseFolded(stored);
    InitSodium();
    const QByteArray plain = CaseFolded(typed);
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), plain.constData(),
                                    static_cast<unsigned long long>(plain.size())) == 0;
}
