/*
 * Exercises the text helpers: zero padding to a block size, enciphering secrets into stored texts,
 * reading those texts back, and the folders for application data. A stored text is "aes:" followed
 * by base64 of the zero-padded UTF-8 secret enciphered block by block, with the key text
 * zero-padded and only its first 32 bytes used. DecryptString also reads an earlier form without
 * the prefix and values written in the Windows code page, and gives the empty string for every
 * input it cannot read, including an empty key. A wrong key is not detected: it yields other text,
 * not an error.
 */
#include "nukFileUtils.h"
#include "nukStrUtils.h"
#include "nukTestMain.h"

#include <QDir>
#include <QTest>

namespace {
// Known answers made with
//   printf '<secret>' + zero bytes to a multiple of 16 |
//   openssl enc -aes-256-ecb -nopad -K <hex of the key text + zero bytes to 32> | base64 -w0
const QString K1 = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString K2 = QStringLiteral("shortkey10"); // padded with 22 zero bytes
} // namespace

class TestStrUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void padToBlock_data();
    void padToBlock();
    void knownAnswers_data();
    void knownAnswers();
    void earlierForm();
    void wrongKeyIsNoError();
    void badStoredTexts_data();
    void badStoredTexts();
    void noKey();
    void trimsPadding();
    void longKeyCountsFirst32Bytes();
    void specialFolders();
};

// Pads with zero bytes up to the next multiple of the block: the empty input becomes one whole
// block, an exact multiple stays as it is, 17 bytes become 32, and 40 key bytes become 64, since
// padding never shortens.
void TestStrUtils::padToBlock_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("block");
    QTest::addColumn<QByteArray>("padded");
    QTest::newRow("empty is one block") << QByteArray() << 16 << QByteArray(16, '\0');
    QTest::newRow("short") << QByteArray("abc") << 16 << QByteArray("abc") + QByteArray(13, '\0');
    QTest::newRow("exact stays") << QByteArray(16, 'x') << 16 << QByteArray(16, 'x');
    QTest::newRow("one over") << QByteArray(17, 'x') << 16
                              << QByteArray(17, 'x') + QByteArray(15, '\0');
    QTest::newRow("key of 10") << QByteArray("shortkey10") << 32
                               << QByteArray("shortkey10") + QByteArray(22, '\0');
    QTest::newRow("key of 40 stays")
        << QByteArray(40, 'k') << 32 << QByteArray(40, 'k') + QByteArray(24, '\0');
}

void TestStrUtils::padToBlock()
{
    QFETCH(QByteArray, data);
    QFETCH(int, block);
    QFETCH(QByteArray, padded);
    QCOMPARE(PadToBlock(data, block), padded);
}

// A 16-character secret fills exactly one block with no padding block added; the 17-character
// value begins with the same text as the 16-character one, since each block is enciphered on its
// own.
void TestStrUtils::knownAnswers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty secret: one block") << K1 << QString() << "aes:fb2IJy+yWTdpKjuBAEdBdQ==";
    QTest::newRow("secret") << K1 << "secret"
                            << "aes:v5wJUxZgSdg0K2+n8gD2+A==";
    QTest::newRow("short key") << K2 << "secret"
                               << "aes:h1N1824tZrlWMAzHqGumWQ==";
    QTest::newRow("16 characters: one block") << K1 << "ABCDEFGHIJKLMNOP"
                                              << "aes:Z2o4FNRRIwfnpeu7OYPSfA==";
    QTest::newRow("17 characters: two blocks")
        << K1 << "ABCDEFGHIJKLMNOPQ"
        << "aes:Z2o4FNRRIwfnpeu7OYPSfIqnDDR4mxHAFTdxuO8zlYg=";
    QTest::newRow("non-ASCII as UTF-8")
        << K1 << QStringLiteral("Jürgen €") << "aes:rw1XMkvJZAtm8ggXE+XlWw==";
}

// Each row must work both ways, so decryption has to strip the zero padding: the empty secret
// comes back empty.
void TestStrUtils::knownAnswers()
{
    QFETCH(QString, key);
    QFETCH(QString, secret);
    QFETCH(QString, stored);
    QCOMPARE(EncryptString(secret, key), stored);
    QCOMPARE(DecryptString(stored, key), secret);
}

void TestStrUtils::earlierForm()
{
    // First block enciphered, the second plain.
    const QString earlier = QStringLiteral("Z2o4FNRRIwfnpeu7OYPSfFFSU1RVVldYWVowMTIzNDU=");
    QCOMPARE(DecryptString(earlier, K1), QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    // Read as the whole-value form, the plain block deciphers to noise, not an error.
    const QString asWhole = DecryptString(QStringLiteral("aes:") + earlier, K1);
    QVERIFY(!asWhole.contains(QStringLiteral("QRSTUVWXYZ012345")));
    QVERIFY(asWhole.startsWith(QStringLiteral("ABCDEFGHIJKLMNOP")) || asWhole.isEmpty());

    // Values written on Windows in its code page: "Jürgen €" in Windows-1252.
    QCOMPARE(DecryptString(QStringLiteral("aes:RqmcFIJBrZDhsVktKnuZ9Q=="), K1),
             QStringLiteral("Jürgen €"));
}

// A wrong key gives some other text rather than the empty string, so callers cannot tell a wrong
// key from the result; the right key still reads the same value.
void TestStrUtils::wrongKeyIsNoError()
{
    const QString stored = EncryptString(QStringLiteral("my password"), K1);
    const QString wrong = DecryptString(stored, K2);
    QVERIFY(wrong != QStringLiteral("my password"));
    QCOMPARE(DecryptString(stored, K1), QStringLiteral("my password"));
}

// Texts that decode to a length that is not a multiple of 16, use characters outside the standard
// base64 alphabet, break lines or hold nothing after the prefix must all fail; an upper-case
// prefix is not recognised, so the text is read as the earlier form and fails too.
void TestStrUtils::badStoredTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("20 bytes") << "aes:" + QString::fromLatin1(QByteArray(20, 'x').toBase64());
    QTest::newRow("20 bytes, earlier form") << QString::fromLatin1(QByteArray(20, 'x').toBase64());
    QTest::newRow("outside the alphabet") << "aes:fb2IJy+yWTdp*KjuBAEdBdQ==";
    QTest::newRow("URL alphabet") << "aes:fb2IJy-yWTdpKjuBAEdBdQ==";
    QTest::newRow("line break") << "aes:fb2IJy+yWTdp\nKjuBAEdBdQ==";
    QTest::newRow("non-Latin") << QStringLiteral("aes:fb2IJy+yWTdpKjuBAEdBdQ€=");
    QTest::newRow("prefix only") << "aes:";
    QTest::newRow("upper-case prefix is the earlier form") << "AES:fb2IJy+yWTdpKjuBAEdBdQ==";
}

void TestStrUtils::badStoredTexts()
{
    QFETCH(QString, stored);
    QCOMPARE(DecryptString(stored, K1), QString());
}

// With no key, both directions give the empty string, and so does decrypting the empty text.
void TestStrUtils::noKey()
{
    QCOMPARE(EncryptString(QStringLiteral("secret"), QString()), QString());
    QCOMPARE(DecryptString(QStringLiteral("aes:v5wJUxZgSdg0K2+n8gD2+A=="), QString()), QString());
    QCOMPARE(DecryptString(QString(), K1), QString());
}

// Decryption trims surrounding whitespace, tabs included, as well as the zero padding, so a secret
// with leading or trailing spaces does not come back as it was stored.
void TestStrUtils::trimsPadding()
{
    QCOMPARE(DecryptString(EncryptString(QStringLiteral("  pad me \t"), K1), K1),
             QStringLiteral("pad me"));
    // "  pad me  " enciphered by openssl.
    QCOMPARE(DecryptString(QStringLiteral("aes:zI/v9u/B8Ss2JHZvyTnDfQ=="), K1),
             QStringLiteral("pad me"));
}

// K1 is already 32 bytes, so the extra text is ignored and the result equals the "secret" row.
void TestStrUtils::longKeyCountsFirst32Bytes()
{
    QCOMPARE(EncryptString(QStringLiteral("secret"), K1 + QStringLiteral("EXTRA123")),
             QStringLiteral("aes:v5wJUxZgSdg0K2+n8gD2+A=="));
}

// Folder paths end in '/'; in a test the common folder lies under the home folder, and an unknown
// folder ID such as 9999 gives the empty string.
void TestStrUtils::specialFolders()
{
    const QString common = GetCommonAppDataFolder();
    QVERIFY(common.endsWith(u'/'));
    // The per-user configuration folder, never a machine-wide one: in the
    // program, the XDG one; in a test, its test folder in the home.
    QCOMPARE(QDir(nukTestMain::OutsideTestMode(GetCommonAppDataFolder)).absolutePath(),
             QDir(qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config"))
                 .absolutePath());
    QVERIFY2(common.startsWith(QDir::homePath() + u'/'), qPrintable(common));
    QVERIFY(GetSpecialFolder(CSIDL_LOCAL_APPDATA).endsWith(u'/'));
    QCOMPARE(GetSpecialFolder(9999), QString());
}

NUK_TEST_GUILESS_MAIN(TestStrUtils)
#include "tst_nukStrUtils.moc"
