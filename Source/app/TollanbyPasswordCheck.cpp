// The password check at start-up, apart from the program: Argon2id takes and fills 64 MiB, and doing that inside
// the program stalls every other thread that maps memory meanwhile (the window being built), so the check runs in
// a process of its own. Standard input holds the stored hash, a NUL and the password as the program prepared it.
// Exit status: 0 the password matches, 1 it does not, 2 the input or the library failed.

#include <sodium.h>

#include <cstdio>
#include <string>

int main()
{
    std::string input;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        input.append(buffer, got);
    const std::size_t split = input.find('\0');
    if (split == std::string::npos || sodium_init() < 0)
        return 2;
    const std::string hash = input.substr(0, split);
    const std::string password = input.substr(split + 1);
    const int verified = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size());
    sodium_memzero(input.data(), input.size());
    return verified == 0 ? 0 : 1;
}
