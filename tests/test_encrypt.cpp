/*
 * Checks TcbCipher against the openssl command line and by deciphering its results again. Strings
 * are turned into Windows-1252, enciphered with AES-192 in CFB8 mode and written as Base64; files
 * use CBC with a special step for the tail, so their length does not change. The helpers work out
 * key, starting vector and expected bytes on their own, without calling the cipher. Both openssl
 * and iconv have to be installed for the tests to pass. The last tests cover files that cannot be
 * read or written.
 */
#include "LibEncrypt.h"

#include "FileSizeLimit.h"
#include "TestFolder.h"
#include "LibError.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The two phrases differ, so a cipher that used the string key for files, or the other way round,
// would fail the comparisons.
const QString kStringPhrase = QStringLiteral("5613378");
const QString kFilePhrase = QStringLiteral("774650");

// The openssl command line is the independent implementation the cipher is checked against.
QByteArray RunTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the helper goes on and returns whatever output
    // there is.
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString() << " is missing";
    process.write(input);
    // Tells the tool that its input has ended. Without this it would keep waiting for more, and
    // the wait below would run out after 30 seconds.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QString KeyHex(const QString& phrase)
{
    // SHA-1 gives 20 bytes and AES-192 needs 24, so four zero bytes fill the rest. In hex that is
    // the 48 digits passed to -K.
    return QString::fromLatin1(
        (QCryptographicHash::hash(phrase.toLatin1(), QCryptographicHash::Sha1) + QByteArray(4, '\0')).toHex());
}

QByteArray OpensslEcb(const QString& phrase, const QByteArray& blocks)
{
    // With -nopad the input must be a multiple of 16 bytes, or openssl ends with an error.
    return RunTool(QStringLiteral("openssl"),
                   {QStringLiteral("enc"), QStringLiteral("-aes-192-ecb"), QStringLiteral("-nopad"),
                    QStringLiteral("-K"), KeyHex(phrase)},
                   blocks);
}

QByteArray StartingVector(const QString& phrase)
{
    // One block of zeros enciphered with the key. The vector follows from the phrase alone, so it
    // need not be kept with the data.
    return OpensslEcb(phrase, QByteArray(16, '\0'));
}

QByteArray OpensslWithVector(const char* mode, const QString& phrase, const QByteArray& data)
{
    return RunTool(QStringLiteral("openssl"),
                   {QStringLiteral("enc"), QString::fromLatin1(mode), QStringLiteral("-nopad"), QStringLiteral("-K"),
                    KeyHex(phrase), QStringLiteral("-iv"), QString::fromLatin1(StartingVector(phrase).toHex())},
                   data);
}

// CBC over the whole blocks, then the short tail XORed with AES of the last chaining value.
QByteArray ExpectedFile(const QByteArray& plain)
{
    // Rounds down to whole blocks: 15 bytes give 0, 16 and 17 give 16.
    const qsizetype whole = plain.size() / 16 * 16;
    QByteArray result = whole > 0 ? OpensslWithVector("-aes-192-cbc", kFilePhrase, plain.left(whole)) : QByteArray();
    if (whole < plain.size()) {
        // With no whole block before it, the tail chains from the starting vector. For 17 bytes,
        // the first 16 go through CBC, that result is enciphered once more, and byte 17 is XORed
        // with the first byte of it.
        const QByteArray chain = whole > 0 ? result.right(16) : StartingVector(kFilePhrase);
        const QByteArray pad = OpensslEcb(kFilePhrase, chain);
        for (qsizetype i = whole; i < plain.size(); ++i)
            result.append(static_cast<char>(plain[i] ^ pad[i - whole]));
    }
    return result;
}

QByteArray TestBytes(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // Because 131 is odd, the bytes run through all 256 values before repeating: 7, 138, 13 and so
    // on.
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

// Built from the two phrases, so it must stay below them: objects in one source file are
// initialized from top to bottom.
const TcbCipher kCipher(kStringPhrase, kFilePhrase);

} // namespace

class StringCipherTest : public ::testing::TestWithParam<QString>
{};

TEST_P(StringCipherTest, AgreesWithOpensslCfb8AndRoundTrips)
{
    const QString text = GetParam();
    const QByteArray ansi =
        RunTool(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QStringLiteral("WINDOWS-1252")},
                text.toUtf8());
    // CFB8 works on single bytes, so a text of any length needs no padding.
    const QByteArray expected = OpensslWithVector("-aes-192-cfb8", kStringPhrase, ansi).toBase64();

    const QString enciphered = kCipher.EncryptString(text);
    EXPECT_EQ(enciphered.toLatin1(), expected);
    EXPECT_EQ(QByteArray::fromBase64(enciphered.toLatin1()).size(), ansi.size());
    // Base64 writes four characters for each started group of three bytes: 1 byte gives 4
    // characters, 15 give 20 and 16 give 24.
    EXPECT_EQ(enciphered.size(), 4 * ((ansi.size() + 2) / 3));
    EXPECT_EQ(kCipher.DecryptString(enciphered), text);
    // An empty pass phrase means the installed one.
    EXPECT_EQ(kCipher.EncryptString(text, kStringPhrase), enciphered);
}

// The lengths 15, 16 and 17 lie on both sides of the AES block size, and the text with quotes,
// dash and currency sign uses characters that Windows-1252 and Latin-1 treat differently.
INSTANTIATE_TEST_SUITE_P(Texts, StringCipherTest,
                         ::testing::Values(QStringLiteral("k"), QStringLiteral("fifteen chars!!"),
                                           QStringLiteral("sixteen chars!!!"), QStringLiteral("seventeen chars!!"),
                                           QStringLiteral("1001,O'Brien,Zoë,12/03/2010,“Café” – 5€ ™"),
                                           QString(100, QLatin1Char('x'))));

TEST(StringCipher, EmptyStaysEmptyAndOtherPhrasesDiffer)
{
    EXPECT_EQ(kCipher.EncryptString(QString()), QString());
    EXPECT_EQ(kCipher.DecryptString(QString()), QString());
    EXPECT_NE(kCipher.EncryptString(QStringLiteral("hello"), QStringLiteral("other")),
              kCipher.EncryptString(QStringLiteral("hello")));
    // Text that no encipherment produced gives meaningless text, not an error; a short tail is ignored.
    EXPECT_NO_THROW(kCipher.DecryptString(QStringLiteral("not base64 at all!")));
    // Three characters do not fill a Base64 group of four, so nothing is left to decipher.
    EXPECT_EQ(kCipher.DecryptString(QStringLiteral("abc")), QString());
}

TEST(StringCipher, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // The omega has no place in Windows-1252 and turns into a single question mark, while the euro
    // sign is byte 0x80. In the literal, the ? also ends the hex escape; a b straight after \x80
    // would be read as part of it.
    EXPECT_EQ(ToWindows1252(QStringLiteral("a€Ωb")), QByteArray("a\x80?b"));
    EXPECT_EQ(FromWindows1252(QByteArray("\x80\x99\xE9")), QStringLiteral("€™é"));
}

class FileCipherTest : public ::testing::TestWithParam<int>
{};

TEST_P(FileCipherTest, AgreesWithOpensslCbcKeepsTheLengthAndDeciphersBack)
{
    TTestFolder folder;
    const QByteArray plain = TestBytes(GetParam());
    const QString source = folder.WriteFile(QStringLiteral("photo.jpg"), plain);
    const QString destination = folder.FilePath(QStringLiteral("photo.enc"));
    kCipher.EncryptFile(source, destination);
    const QByteArray enciphered = folder.ReadFile(QStringLiteral("photo.enc"));
    EXPECT_EQ(enciphered.size(), plain.size());
    EXPECT_EQ(enciphered, ExpectedFile(plain));
    EXPECT_EQ(kCipher.EncryptBytes(plain), enciphered);

    kCipher.DecryptFile(destination, folder.FilePath(QStringLiteral("back.jpg")));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("back.jpg")), plain);
}

// 0 is an empty file, 15 is a tail alone, 16 is one block without a tail and 17 has both. 8192 and
// 20000 are whole blocks, while 8193 leaves a tail of one byte after many blocks.
INSTANTIATE_TEST_SUITE_P(Lengths, FileCipherTest, ::testing::Values(0, 1, 15, 16, 17, 8192, 8193, 20000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Bytes";
                         });

TEST(FileCipher, OverwritesTheDestinationAndNamesFilesItCannotUse)
{
    TTestFolder folder;
    const QString source = folder.WriteFile(QStringLiteral("photo.jpg"), TestBytes(40));
    // The old file is longer than the new one, so the size of 40 below shows that its remaining
    // bytes were cut off.
    const QString destination = folder.WriteFile(QStringLiteral("photo.enc"), TestBytes(5000));
    kCipher.EncryptFile(source, destination);
    EXPECT_EQ(folder.ReadFile(QStringLiteral("photo.enc")).size(), 40);

    try {
        kCipher.EncryptFile(folder.FilePath(QStringLiteral("missing.jpg")), destination);
        // FAIL records the failure and returns from the test; it does not throw, so the catch
        // below is not entered by it.
        FAIL() << "no error for a missing source";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("missing.jpg")));
    }
    try {
        kCipher.EncryptFile(source, folder.FilePath(QStringLiteral("no/folder/photo.enc")));
        FAIL() << "no error for a destination that cannot be made";
    } catch (const ETollanbyError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("no/folder/photo.enc")));
    }
}

TEST(FileCipher, AWriteThatFailsPartWayIsReportedWithTheFile)
{
    TTestFolder folder;
    const QString source = folder.WriteFile(QStringLiteral("photo.jpg"), TestBytes(40000));
    const QString destination = folder.FilePath(QStringLiteral("photo.enc"));
    // Early in the file, and within the last bytes, which only the final flush writes.
    for (const qint64 limit : {10000, 39990}) {
        try {
            // Lives inside the try block, so the limit is gone before the catch block runs and
            // does not reach into the next round.
            const TFileSizeLimit fullDisk(limit);
            kCipher.EncryptFile(source, destination);
            FAIL() << "no error for a write that failed at " << limit;
        } catch (const ETollanbyError& error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Cannot write"))) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(destination));
        }
        // A partly written file must not stay behind, where it could be taken for a complete one.
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
}
