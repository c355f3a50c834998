/*
 * Hashes passwords with libsodium and checks typed ones against a stored hash or stored clear
 * text, in this process or in a helper. Storing and checking both pass the password through
 * CaseFolded, so a change to that folding would stop existing hashes from matching.
 * PasswordMatchesApart turns to PasswordMatches when the helper gives no answer.
 */
#include "LibPassword.h"

#include "LibError.h"
#include "LibModule.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

extern char** environ;

namespace {

// Letters outside a to z stay as they are, whatever the locale: "zoë1" becomes "ZOë1".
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
    // Calling this before each use is harmless: sodium_init returns 1 when it has already run, and
    // only a negative result is a failure.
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
    // The text carries its own random salt and both limits, so hashing one password twice gives
    // two different texts; they can only be compared by verifying.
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

namespace {

// The helper's answer: true or false, or nothing when it could not give one.
std::optional<bool> CheckedApart(const QByteArray& hash, const QByteArray& plain)
{
    QString helper;
    for (const QString& folder : ModuleFolders())
        if (QFileInfo(folder + QLatin1String("tollanby-password-check")).isExecutable()) {
            helper = folder + QLatin1String("tollanby-password-check");
            break;
        }
    if (helper.isEmpty())
        return std::nullopt;
    // The whole input is in the pipe before the helper starts: nothing is written to a reader that may be gone.
    const QByteArray input = hash + '\0' + plain;
    int channel[2];
    // This much fits into an empty Linux pipe, so the write below cannot block although nobody
    // reads yet. Longer input is left to the check in this process.
    if (input.size() > 4096 || ::pipe2(channel, O_CLOEXEC) != 0)
        return std::nullopt;
    const bool written = ::write(channel[1], input.constData(), static_cast<size_t>(input.size())) == input.size();
    ::close(channel[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made as standard input loses the close-on-exec flag, so it is the one pipe end the
    // helper keeps.
    posix_spawn_file_actions_adddup2(&actions, channel[0], STDIN_FILENO);
    const QByteArray program = QFile::encodeName(helper);
    char* arguments[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t child = 0;
    const bool started =
        written && ::posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[0]);
    if (!started)
        return std::nullopt;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    // Exit code 0 is a match and 1 is none; another code or death by a signal is no answer, not a
    // wrong password.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

} // namespace

bool PasswordMatchesApart(const QString& typed, const QString& stored)
{
    if (!IsPasswordHash(stored))
        return PasswordMatches(typed, stored);
    // This tests whether there is an answer, not what it is: a clear "no" is returned without a
    // second check.
    if (const std::optional<bool> matches = CheckedApart(stored.toLatin1(), CaseFolded(typed)))
        return *matches;
    return PasswordMatches(typed, stored);
}
