/*
 * Checks that VerifyPassword accepts stored strings made elsewhere and rejects them when any one
 * input differs. It also checks that HashPassword writes strings in the same format and salts each
 * one separately. A stored string has four '$'-separated fields: the scheme, the round count, the
 * salt in hex and the derived key in hex.
 */
#include "common/PasswordHash.h"

#include <QTest>

// Stored hashes must keep verifying whatever library derives the keys: the expected keys below
// come from published PBKDF2-HMAC-SHA256 test vectors and from an independent implementation,
// not from this program.
class PasswordHashTest : public QObject
{
    Q_OBJECT

private slots:
    void storedHashesFromOtherImplementations_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        // Only the password, the round count or the salt changes between the rows below, so each
        // rejection is caused by that one field.
        const QString vector1 = QStringLiteral(
            "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
        const QString vector2 = QStringLiteral(
            "pbkdf2-sha256$80000$4e61436c$4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
        const QString chinese = QStringLiteral(
            "pbkdf2-sha256$60000$00112233445566778899aabbccddeeff$"
            "1c3d642e40c858a6f44db8f86f3026448c484e842acf4ffbe85260cb31a96059");
        QTest::newRow("one round") << QStringLiteral("passwd") << vector1 << true;
        QTest::newRow("many rounds") << QStringLiteral("Password") << vector2 << true;
        // The key expected here comes from the UTF-8 bytes of the password.
        QTest::newRow("Chinese password, UTF-8") << QStringLiteral("医生") << chinese << true;
        // The only difference from the accepted row is the case of the first letter.
        QTest::newRow("letter case counts") << QStringLiteral("password") << vector2 << false;
        // The key stays the same while the round count drops by one, so it must no longer match.
        QTest::newRow("other round count")
            << QStringLiteral("Password") << QString(vector2).replace(QStringLiteral("$80000$"), QStringLiteral("$79999$"))
            << false;
        // The last hex digit of the salt changes and the key is kept.
        QTest::newRow("other salt") << QStringLiteral("passwd") << QString(vector1).replace(QStringLiteral("$73616c74$"), QStringLiteral("$73616c75$"))
                                    << false;
    }
    void storedHashesFromOtherImplementations()
    {
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        QCOMPARE(VerifyPassword(password, stored), accepted);
    }

    void newHashVerifiesAndIsSalted()
    {
        const QString a = HashPassword(QStringLiteral("医生"));
        const QString b = HashPassword(QStringLiteral("医生"));
        QVERIFY(a.startsWith(QLatin1String("pbkdf2-sha256$")));
        // Two hashes of the same password differ, which only a fresh salt on each call produces.
        QVERIFY(a != b);
        QVERIFY(VerifyPassword(QStringLiteral("医生"), a));
        // A prefix of the right password must still fail.
        QVERIFY(!VerifyPassword(QStringLiteral("医"), a));
    }
};

QTEST_GUILESS_MAIN(PasswordHashTest)
#include "tst_login_password_hash.moc"
