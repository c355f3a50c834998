#pragma once

#include <QByteArray>
#include <QString>

// The string and file cipher shared with the card bureau: AES-192 keyed with the SHA-1 digest of a pass
// phrase, CFB-8 and Base64 for texts, CBC with a short last block for files. The bureau reads what this
// writes, so every byte of the format is fixed.
class TcbCipher
{
public:
    // The pass phrases that an empty pass phrase argument stands for.
    TcbCipher(const QString& stringPassPhrase, const QString& filePassPhrase);

    QString EncryptString(const QString& text, const QString& passPhrase = QString()) const;
    QString DecryptString(const QString& text, const QString& passPhrase = QString()) const;
    // The file cipher over bytes in memory.
    QByteArray EncryptBytes(const QByteArray& plain, const QString& passPhrase = QString()) const;
    // Writes the encipherment of the source (read to its end, a pipe included) beside the destination and renames it
    // over it, so a failure leaves the destination as it was; throws ETollanbyError naming the file that could not be
    // read or written.
    void EncryptFile(const QString& sourcePath, const QString& destinationPath,
                     const QString& passPhrase = QString()) const;
    // The reverse of EncryptFile, so that support can look at a photo that was sent.
    void DecryptFile(const QString& sourcePath, const QString& destinationPath,
                     const QString& passPhrase = QString()) const;

private:
    void TransformFile(const QString& sourcePath, const QString& destinationPath, const QString& passPhrase,
                       bool encipher) const;

    QString FStringPassPhrase;
    QString FFilePassPhrase;
};

// Text to bytes and back in Windows-1252, the single-byte code page the cipher's texts use; characters
// outside it become "?".
QByteArray ToWindows1252(const QString& text);
QString FromWindows1252(const QByteArray& bytes);
