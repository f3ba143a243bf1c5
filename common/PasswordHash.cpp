/*
 * Stores passwords as salted PBKDF2-SHA256 text and checks passwords against that text, through
 * the crypto library. HashPassword makes a fresh 16-byte system-random salt and writes the
 * iteration count, salt and key into one '$'-joined string. parseHash splits such a string back,
 * and both IsPasswordHash and VerifyPassword rely on it, so the three functions agree on one
 * format.
 */
#include "common/PasswordHash.h"

#include <QRandomGenerator>
#include <QStringList>
#include <openssl/evp.h>

#include <optional>

namespace {

constexpr int Iterations = 60000;
constexpr int KeyLength = 32;

// The database library already brings the crypto library; deriving here keeps Qt's network
// module (and the Kerberos and proxy libraries it pulls in) out of the start of every process.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    // A failed derivation returns an empty array instead of this uninitialised buffer.
    QByteArray key(KeyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), KeyLength,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        return {};
    return key;
}

} // namespace

QString HashPassword(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          salt.size() / int(sizeof(quint32)));
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(password, salt, Iterations).toHex()));
}

namespace {

struct StoredHash
{
    int iterations = 0;
    QByteArray salt, expected;
};

std::optional<StoredHash> parseHash(const QString &stored)
{
    // A valid value splits into exactly four parts, for example "pbkdf2-sha256", "60000", 32 hex
    // digits of salt and 64 hex digits of key.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return std::nullopt;
    bool ok = false;
    // The count is read from the stored text, so a hash made with another iteration count still
    // verifies with its own count.
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return std::nullopt;
    return StoredHash{iterations, QByteArray::fromHex(parts.at(2).toLatin1()),
                      QByteArray::fromHex(parts.at(3).toLatin1())};
}

} // namespace

bool IsPasswordHash(const QString &stored)
{
    const std::optional<StoredHash> hash = parseHash(stored);
    // A 32-byte key means 64 hex digits in the last part.
    return hash && hash->expected.size() == KeyLength;
}

bool VerifyPassword(const QString &password, const QString &stored)
{
    const std::optional<StoredHash> hash = parseHash(stored);
    if (!hash)
        return false;
    const int iterations = hash->iterations;
    const QByteArray &salt = hash->salt;
    const QByteArray &expected = hash->expected;
    const QByteArray actual = derive(password, salt, iterations);
    // Different lengths end the check early, before the byte loop runs.
    if (actual.size() != expected.size())
        return false;
    // Compare every byte so the time taken tells nothing about where they differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual.at(i) ^ expected.at(i));
    return diff == 0;
}
