#include "LibEncrypt.h"

#include "LibError.h"
#include "LibFileModes.h"
#include "LibFileSync.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

constexpr int kBlockSize = 16;
constexpr int kKeySize = 24;
constexpr qint64 kChunkSize = 8192;

using TBlock = std::array<unsigned char, kBlockSize>;

// Windows-1252 code points of the bytes 0x80 to 0x9F; zero where the code page leaves a byte undefined.
constexpr std::array<char16_t, 32> kHighControlRange = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One AES-192 key schedule, derived from a pass phrase, that enciphers single blocks, and a CBC chain over it that
// starts at the starting vector. Its memory and the key are wiped when it goes.
class TAesBlock
{
public:
    explicit TAesBlock(const QString& passPhrase)
        : FContext(EVP_CIPHER_CTX_new()), FCbc(EVP_CIPHER_CTX_new()), FCbcDecrypt(EVP_CIPHER_CTX_new())
    {
        std::array<unsigned char, kKeySize> key{};
        const QByteArray phrase = ToWindows1252(passPhrase);
        unsigned int digestLength = 0;
        bool ok = FContext && FCbc && FCbcDecrypt &&
                  EVP_Digest(phrase.constData(), static_cast<size_t>(phrase.size()), key.data(), &digestLength,
                             EVP_sha1(), nullptr) == 1 &&
                  EVP_EncryptInit_ex(FContext, EVP_aes_192_ecb(), nullptr, key.data(), nullptr) == 1 &&
                  EVP_CIPHER_CTX_set_padding(FContext, 0) == 1;
        if (ok) {
            const TBlock vector = StartingVector();
            ok = EVP_EncryptInit_ex(FCbc, EVP_aes_192_cbc(), nullptr, key.data(), vector.data()) == 1 &&
                 EVP_CIPHER_CTX_set_padding(FCbc, 0) == 1 &&
                 EVP_DecryptInit_ex(FCbcDecrypt, EVP_aes_192_cbc(), nullptr, key.data(), vector.data()) == 1 &&
                 EVP_CIPHER_CTX_set_padding(FCbcDecrypt, 0) == 1;
        }
        OPENSSL_cleanse(key.data(), key.size());
        if (!ok)
            throw ETollanbyError(QStringLiteral("The cipher could not be set up."));
    }

    ~TAesBlock()
    {
        EVP_CIPHER_CTX_free(FContext);
        EVP_CIPHER_CTX_free(FCbc);
        EVP_CIPHER_CTX_free(FCbcDecrypt);
    }
    TAesBlock(const TAesBlock&) = delete;
    TAesBlock& operator=(const TAesBlock&) = delete;

    TBlock Encrypt(const TBlock& plain) const
    {
        TBlock result;
        int written = 0;
        if (EVP_EncryptUpdate(FContext, result.data(), &written, plain.data(), kBlockSize) != 1 ||
            written != kBlockSize)
            throw ETollanbyError(QStringLiteral("The cipher failed."));
        return result;
    }

    TBlock StartingVector() const { return Encrypt(TBlock{}); }

    // Whole blocks through the CBC chain of the direction, which goes on where the previous call left it.
    void Cbc(bool encipher, const char* input, char* output, qsizetype length) const
    {
        int written = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(input);
        auto* out = reinterpret_cast<unsigned char*>(output);
        const int size = static_cast<int>(length);
        const int ok = encipher ? EVP_EncryptUpdate(FCbc, out, &written, in, size)
                                : EVP_DecryptUpdate(FCbcDecrypt, out, &written, in, size);
        if (ok != 1 || written != length)
            throw ETollanbyError(QStringLiteral("The cipher failed."));
    }

private:
    EVP_CIPHER_CTX* FContext;
    EVP_CIPHER_CTX* FCbc;
    EVP_CIPHER_CTX* FCbcDecrypt;
};

// Clears a chaining value or register when the call ends, however it ends.
struct TWipe
{
    TBlock& Block;
    ~TWipe() { OPENSSL_cleanse(Block.data(), Block.size()); }
};

enum class TDirection { Encipher, Decipher };

QByteArray Cfb8(const QByteArray& input, const TAesBlock& aes, TDirection direction)
{
    TBlock shift = aes.StartingVector();
    TWipe wipeShift{shift};
    QByteArray output(input.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < input.size(); ++i) {
        TBlock keyStream = aes.Encrypt(shift);
        const auto in = static_cast<unsigned char>(input[i]);
        const auto out = static_cast<unsigned char>(in ^ keyStream[0]);
        OPENSSL_cleanse(keyStream.data(), keyStream.size());
        output[i] = static_cast<char>(out);
        std::copy(shift.begin() + 1, shift.end(), shift.begin());
        shift[kBlockSize - 1] = direction == TDirection::Encipher ? out : in;
    }
    return output;
}

// CBC over a stream: whole blocks through the chain, and a short tail, at the very end only, against the key stream
// of the last whole cipher block (the starting vector when there is none).
class TCbcStream
{
public:
    TCbcStream(const TAesBlock& aes, TDirection direction)
        : FAes(aes), FEncipher(direction == TDirection::Encipher), FLastCipher(aes.StartingVector())
    {
    }
    ~TCbcStream() { OPENSSL_cleanse(FLastCipher.data(), FLastCipher.size()); }

    // A multiple of the block size.
    QByteArray Blocks(const QByteArray& input)
    {
        QByteArray output(input.size(), Qt::Uninitialized);
        if (input.isEmpty())
            return output;
        FAes.Cbc(FEncipher, input.constData(), output.data(), input.size());
        const QByteArray& cipher = FEncipher ? output : input;
        std::copy(cipher.end() - kBlockSize, cipher.end(), FLastCipher.begin());
        return output;
    }

    // Fewer bytes than a block.
    QByteArray Tail(const QByteArray& input)
    {
        TBlock keyStream = FAes.Encrypt(FLastCipher);
        QByteArray output(input.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < input.size(); ++i)
            output[i] = static_cast<char>(static_cast<unsigned char>(input[i]) ^ keyStream[i]);
        OPENSSL_cleanse(keyStream.data(), keyStream.size());
        return output;
    }

    QByteArray Whole(const QByteArray& input)
    {
        const qsizetype blocks = input.size() / kBlockSize * kBlockSize;
        // The tail needs the chain the blocks leave behind.
        QByteArray output = Blocks(input.left(blocks));
        return output + Tail(input.mid(blocks));
    }

private:
    const TAesBlock& FAes;
    bool FEncipher;
    TBlock FLastCipher;
};

QString FileError(const QString& what, const QFileDevice& file)
{
    return QStringLiteral("%1 \"%2\" (%3)").arg(what, file.fileName(), WriteFailure(file));
}

} // namespace

QByteArray ToWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            bytes.append(static_cast<char>(code));
            continue;
        }
        const auto* found = std::find(kHighControlRange.begin(), kHighControlRange.end(), code);
        bytes.append(code != 0 && found != kHighControlRange.end()
                         ? static_cast<char>(0x80 + (found - kHighControlRange.begin()))
                         : '?');
    }
    return bytes;
}

QString FromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        const char16_t mapped = code >= 0x80 && code < 0xA0 ? kHighControlRange[code - 0x80] : code;
        // The five undefined bytes map to the control characters of the same value, as Windows does.
        text.append(QChar(mapped != 0 ? mapped : code));
    }
    return text;
}

TcbCipher::TcbCipher(const QString& stringPassPhrase, const QString& filePassPhrase)
    : FStringPassPhrase(stringPassPhrase), FFilePassPhrase(filePassPhrase)
{
}

QString TcbCipher::EncryptString(const QString& text, const QString& passPhrase) const
{
    if (text.isEmpty())
        return QString();
    const TAesBlock aes(passPhrase.isEmpty() ? FStringPassPhrase : passPhrase);
    return QString::fromLatin1(Cfb8(ToWindows1252(text), aes, TDirection::Encipher).toBase64());
}

QString TcbCipher::DecryptString(const QString& text, const QString& passPhrase) const
{
    if (text.isEmpty())
        return QString();
    // Only whole groups of four characters are decoded.
    const QByteArray base64 = text.toLatin1().left(text.size() / 4 * 4);
    const TAesBlock aes(passPhrase.isEmpty() ? FStringPassPhrase : passPhrase);
    return FromWindows1252(Cfb8(QByteArray::fromBase64(base64), aes, TDirection::Decipher));
}

QByteArray TcbCipher::EncryptBytes(const QByteArray& plain, const QString& passPhrase) const
{
    const TAesBlock aes(passPhrase.isEmpty() ? FFilePassPhrase : passPhrase);
    return TCbcStream(aes, TDirection::Encipher).Whole(plain);
}

void TcbCipher::EncryptFile(const QString& sourcePath, const QString& destinationPath, const QString& passPhrase) const
{
    TransformFile(sourcePath, destinationPath, passPhrase, true);
}

void TcbCipher::DecryptFile(const QString& sourcePath, const QString& destinationPath, const QString& passPhrase) const
{
    TransformFile(sourcePath, destinationPath, passPhrase, false);
}

void TcbCipher::TransformFile(const QString& sourcePath, const QString& destinationPath, const QString& passPhrase,
                              bool encipher) const
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw ETollanbyError(FileError(QStringLiteral("Cannot open"), source));
    QSaveFile destination(destinationPath);
    if (!destination.open(QIODevice::WriteOnly))
        throw ETollanbyError(FileError(QStringLiteral("Cannot create"), destination));
    ApplyNewFileMode(destination, destinationPath);

    const TAesBlock aes(passPhrase.isEmpty() ? FFilePassPhrase : passPhrase);
    TCbcStream stream(aes, encipher ? TDirection::Encipher : TDirection::Decipher);
    // Read until the end, however the source delivers it: a pipe hands over any number of bytes at a time.
    QByteArray pending;
    for (;;) {
        const QByteArray chunk = source.read(kChunkSize);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                throw ETollanbyError(FileError(QStringLiteral("Cannot read"), source));
            break;
        }
        pending += chunk;
        const qsizetype blocks = pending.size() / kBlockSize * kBlockSize;
        if (destination.write(stream.Blocks(pending.left(blocks))) != blocks)
            throw ETollanbyError(FileError(QStringLiteral("Cannot write"), destination));
        pending.remove(0, blocks);
    }
    // Closing ignores a failed flush of the last buffered bytes, so the flush is checked here.
    if (destination.write(stream.Tail(pending)) != pending.size() || !destination.flush() || !destination.commit())
        throw ETollanbyError(FileError(QStringLiteral("Cannot write"), destination));
}
