// The bureau's cipher: hostile order lines and files deciphered, and any text or file enciphered and read back.
#include "FuzzSupport.h"

#include "LibError.h"

namespace {

// An output file that cannot be opened aborts the run as a failed check.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApplication();
    static const TcbCipher cipher(TcbInstallSettings().StringPassPhrase, TcbInstallSettings().FilePassPhrase);
    const QByteArray bytes = Bytes(data, size);

    const QString text = QString::fromUtf8(bytes);
    // Arbitrary text need not decipher to anything, so the result is ignored; but no handler
    // surrounds the call, so it must not throw.
    cipher.DecryptString(text);
    // Compared after a trip through Windows-1252, since a character outside that set, such as a
    // Greek omega, cannot survive.
    FUZZ_CHECK(cipher.DecryptString(cipher.EncryptString(text)) == FromWindows1252(ToWindows1252(text)));

    const QString plain = WriteFuzzFile(QStringLiteral("plain"), bytes);
    const QString enciphered = FuzzFolder().filePath(QStringLiteral("enciphered"));
    const QString deciphered = FuzzFolder().filePath(QStringLiteral("deciphered"));
    cipher.EncryptFile(plain, enciphered);
    // Holds only while enciphering is deterministic: a random salt would break it.
    FUZZ_CHECK(ReadFile(enciphered) == cipher.EncryptBytes(bytes));
    cipher.DecryptFile(enciphered, deciphered);
    FUZZ_CHECK(ReadFile(deciphered) == bytes);
    // Raw input may be refused, but only with ETollanbyError.
    try {
        cipher.DecryptFile(plain, deciphered);
    } catch (const ETollanbyError&) {
    }
    return 0;
}
