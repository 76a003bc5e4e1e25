/*
 * Drives TnukIniFile through in-memory loads, typed reads and writes, locale-dependent floats,
 * encoding detection and saves to disk. Most tests load bytes, change a few values and compare
 * ToBytes with the exact expected bytes, so any change to formatting, ordering or encoding shows
 * up as a byte mismatch. Section and key lookups ignore case, while the names keep the spelling
 * they were first written with. Tests that switch the default QLocale restore the previous one
 * before comparing results.
 */
#include "nukIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handWrittenFile();
    void untouchedLinesSurvive();
    void typedReads_data();
    void typedReads();
    void floatFollowsLocale();
    void floatsBeyondADouble_data();
    void floatsBeyondADouble();
    void writeUpdatesInPlace();
    void encodings_data();
    void encodings();
    void windows1252Fallback();
    void markOnlyAtTheStart_data();
    void markOnlyAtTheStart();
    void manySectionsAndKeys();
    void saveIsOwnerOnlyAndAtomic();
    void failures();
};

void TestIniFile::handWrittenFile()
{
    TnukIniFile ini;
    // Blanks around section names, keys and values are trimmed, and a CRLF line end is accepted
    // among LF ones.
    ini.LoadFromBytes("; written by hand\n"
                      "  [ General ]  \n"
                      "AppGUID = {ABC}\n"
                      "\n"
                      "[digitalpitchrepair]\r\n"
                      "password=aes:AAAA==\n"
                      "  hometeam   =   FC Example  \n"
                      "Empty=\n"
                      "no equals sign here\n"
                      "[General]\n"
                      "Default Preparation=7\n");
    // Sections keep their first spelling and order of appearance; the second [General] adds no
    // entry.
    QCOMPARE(ini.Sections(), QStringList({"General", "digitalpitchrepair"}));
    QCOMPARE(ini.ReadString("general", "appguid", "x"), QString("{ABC}"));
    QCOMPARE(ini.ReadString("DigitalPitchRepair", "Password", "x"), QString("aes:AAAA=="));
    QCOMPARE(ini.ReadString("DigitalPitchRepair", "HomeTeam", "x"), QString("FC Example"));
    // A present but empty key is empty, not the default.
    QCOMPARE(ini.ReadString("DigitalPitchRepair", "Empty", "x"), QString());
    QVERIFY(ini.ValueExists("DIGITALPITCHREPAIR", "empty"));
    QCOMPARE(ini.ReadString("DigitalPitchRepair", "Missing", "x"), QString("x"));
    QCOMPARE(ini.ReadString("NoSuchSection", "AppGUID", "x"), QString("x"));
    // The repeated section joined the first.
    QCOMPARE(ini.ReadInteger("General", "Default Preparation", 0), 7);
    // The keys of both [General] blocks are listed in file order under the one section.
    QCOMPARE(ini.Keys("General"), QStringList({"AppGUID", "Default Preparation"}));
}

void TestIniFile::untouchedLinesSurvive()
{
    const QByteArray text = "; comment\n"
                            "[A]\n"
                            "Known=1\n"
                            "Unknown Key=keep me\n"
                            "; inner comment\n"
                            "\n"
                            "[Stale]\n"
                            "x=y\n";
    TnukIniFile ini;
    ini.LoadFromBytes(text);
    // The lookup ignores case, yet the line keeps its own spelling "Known"; a new section is
    // appended after a blank line, and every untouched line, comment and blank comes back
    // unchanged.
    ini.WriteString("a", "KNOWN", "2");
    ini.WriteString("B", "New", "v");
    QCOMPARE(ini.ToBytes(), QByteArray("; comment\n"
                                       "[A]\n"
                                       "Known=2\n"
                                       "Unknown Key=keep me\n"
                                       "; inner comment\n"
                                       "\n"
                                       "[Stale]\n"
                                       "x=y\n"
                                       "\n"
                                       "[B]\n"
                                       "New=v\n"));
}

void TestIniFile::typedReads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");

    // Defaults below: integer 12345, Boolean true.
    QTest::newRow("decimal") << "42" << 42 << true;
    QTest::newRow("negative") << "-7" << -7 << true;
    // Any integer other than zero reads as true; non-integers give the Boolean default, checked
    // again below.
    QTest::newRow("zero is false") << "0" << 0 << false;
    QTest::newRow("hex dollar") << "$1F" << 31 << true;
    QTest::newRow("hex 0x") << "0x10" << 16 << true;
    // Hex text is taken as a 32-bit pattern, so all bits set gives -1, while decimal text beyond
    // int range gives the default.
    QTest::newRow("hex bit pattern") << "$FFFFFFFF" << -1 << true;
    QTest::newRow("word gives default") << "abc" << 12345 << true;
    QTest::newRow("true is no integer") << "true" << 12345 << true;
    QTest::newRow("float is no integer") << "2.5" << 12345 << true;
    QTest::newRow("trailing junk") << "12ab" << 12345 << true;
    QTest::newRow("overflow") << "99999999999" << 12345 << true;
    QTest::newRow("empty") << "" << 12345 << true;
}

void TestIniFile::typedReads()
{
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    TnukIniFile ini;
    ini.WriteString("S", "K", text);
    QCOMPARE(ini.ReadInteger("S", "K", 12345), integer);
    QCOMPARE(ini.ReadBool("S", "K", true), boolean);
    if (integer == 12345) // not an integer: the default either way
        QCOMPARE(ini.ReadBool("S", "K", false), false);
}

void TestIniFile::floatFollowsLocale()
{
    TnukIniFile ini;
    ini.WriteFloat("S", "F", 2.5);
    // Floats are written in their shortest form: 1.0 becomes "1".
    ini.WriteFloat("S", "One", 1.0);
    QCOMPARE(ini.ReadString("S", "F", {}), QString("2.5"));
    QCOMPARE(ini.ReadString("S", "One", {}), QString("1"));
    QCOMPARE(ini.ReadFloat("S", "F", 1.0), 2.5);

    // "nan" is refused and the default comes back.
    ini.WriteString("S", "Bad", "nan");
    QCOMPARE(ini.ReadFloat("S", "Bad", 1.0), 1.0);

    // The current default is kept so it can be restored; otherwise later tests would run with
    // German formatting.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A dot is no decimal separator in German: the value reads as the default.
    QCOMPARE(ini.ReadFloat("S", "F", 1.0), 1.0);
    // Writing in German uses a comma, so the text stored depends on the locale at the time of
    // writing.
    ini.WriteFloat("S", "G", 0.75);
    QCOMPARE(ini.ReadString("S", "G", {}), QString("0,75"));
    QCOMPARE(ini.ReadFloat("S", "G", 1.0), 0.75);
    QLocale::setDefault(previous);
}

// A value too small for a double is 0 with its sign, as strtod reads it; one
// too large, or no number, gives the default. In the locale's own form too.
void TestIniFile::floatsBeyondADouble_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    const double def = 1.0;
    QTest::newRow("1e-400") << "C"
                            << "1e-400" << 0.0;
    // -2e-324 underflows to negative zero; the signbit check in the test is needed because -0.0
    // compares equal to 0.0.
    QTest::newRow("-2e-324") << "C"
                             << "-2e-324" << -0.0;
    QTest::newRow("subnormal") << "C"
                               << "4.9e-324" << 4.9e-324;
    QTest::newRow("1e400") << "C"
                           << "1e400" << def;
    // Trailing text spoils the whole value, even though its number part alone would underflow to
    // zero.
    QTest::newRow("no number") << "C"
                               << "1e-400x" << def;
    QTest::newRow("no mantissa") << "C"
                                 << "e-400" << def;
    QTest::newRow("German comma") << "de_DE"
                                  << "-1,5E-400" << -0.0;
    QTest::newRow("German dot") << "de_DE"
                                << "1.5e-400" << def;
}

void TestIniFile::floatsBeyondADouble()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    TnukIniFile ini;
    ini.WriteString("S", "F", text);
    const double got = ini.ReadFloat("S", "F", 1.0);
    // The locale is restored before comparing, since a failing QCOMPARE returns at once and would
    // leave the German default in place.
    QLocale::setDefault(previous);
    QCOMPARE(got, expected);
    QCOMPARE(std::signbit(got), std::signbit(expected));
}

void TestIniFile::writeUpdatesInPlace()
{
    TnukIniFile ini;
    // The rewritten key keeps its lowercase spelling, the new key D goes at the end of its section
    // as "1", and the deleted line disappears.
    ini.LoadFromBytes("[S]\nA=1\nb=2\nC=3\n");
    ini.WriteInteger("s", "B", 20);
    ini.WriteBool("S", "D", true);
    ini.DeleteKey("S", "a");
    QCOMPARE(ini.ToBytes(), QByteArray("[S]\nb=20\nC=3\nD=1\n"));
    ini.EraseSection("s");
    QVERIFY(!ini.SectionExists("S"));
}

void TestIniFile::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");

    const QString text = QStringLiteral("[S]\r\nName=Jürgen €\r\n");
    // UTF-8 without a mark reports Ansi, yet still reads ü and € correctly.
    QTest::newRow("utf-8, no mark") << text.toUtf8() << int(TnukIniFile::TEncoding::Ansi);
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                << int(TnukIniFile::TEncoding::Utf8Bom);
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    // UTF-16 bytes are built by hand; every character here is a single 16-bit unit.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        le += char(u & 0xFF);
        le += char(u >> 8);
        be += char(u >> 8);
        be += char(u & 0xFF);
    }
    QTest::newRow("utf-16le") << le << int(TnukIniFile::TEncoding::Utf16LE);
    QTest::newRow("utf-16be") << be << int(TnukIniFile::TEncoding::Utf16BE);
    // Bytes that would be a line end in UTF-16 leave the line ends of a
    // UTF-8 file alone.
    const QByteArray nulCrNulLf("[S]\nX=\0\r\0\n", 10);
    QTest::newRow("utf-8, LF, UTF-16 line-end bytes")
        << nulCrNulLf + QStringLiteral("Name=Jürgen €\n").toUtf8()
        << int(TnukIniFile::TEncoding::Ansi);
}

void TestIniFile::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    TnukIniFile ini;
    ini.LoadFromBytes(bytes);
    QCOMPARE(int(ini.Encoding()), encoding);
    QCOMPARE(ini.ReadString("S", "Name", {}), QStringLiteral("Jürgen €"));
    // Written back byte for byte: same mark, same encoding, same line ends.
    QCOMPARE(ini.ToBytes(), bytes);
}

void TestIniFile::windows1252Fallback()
{
    TnukIniFile ini;
    // Line 2 was written on Windows (0xFC = ü, 0x80 = €), line 3 here.
    ini.LoadFromBytes("[S]\nOld=J\xFCrgen \x80\nNew=J\xC3\xBCrgen\n");
    QCOMPARE(ini.ReadString("S", "Old", {}), QStringLiteral("Jürgen €"));
    QCOMPARE(ini.ReadString("S", "New", {}), QStringLiteral("Jürgen"));
    // Written back in the system code page.
    QCOMPARE(ini.ToBytes(), QByteArray("[S]\nOld=J\xC3\xBCrgen \xE2\x82\xAC\nNew=J\xC3\xBCrgen\n"));

    // 0x81 has no Windows-1252 character and comes through as U+0081; 0x9F maps to its
    // Windows-1252 letter.
    QCOMPARE(DecodeAnsiBytes("\x81\x9F"), QStringLiteral("\u0081\u0178"));
    QCOMPARE(DecodeAnsiBytes("plain"), QStringLiteral("plain"));
}

void TestIniFile::markOnlyAtTheStart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("keys");

    const QString mark(QChar(0xFEFF));
    QTest::newRow("no mark, mark before a key")
        << QByteArray("[S]\nA=1\n\xEF\xBB\xBFKey=2\n") << QStringList({"A", mark + "Key"});
    QTest::newRow("utf-8 mark, a second one before a key")
        << QByteArray("\xEF\xBB\xBF[S]\n\xEF\xBB\xBFKey=2\n") << QStringList({mark + "Key"});
    // The second mark stays part of the first line, so that line no longer gives section S and
    // Keys("S") is empty.
    QTest::newRow("utf-8 mark, doubled at the start")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[S]\nKey=2\n") << QStringList();
    // The mark follows a blank, so the file has no encoding mark, and section S still reads
    // normally below.
    QTest::newRow("no mark, a blank and a mark begin the file")
        << QByteArray(" \xEF\xBB\xBF\n[S]\nKey=2\n") << QStringList({"Key"});
    // The explicit length keeps the NUL bytes of the UTF-16 text.
    QTest::newRow("utf-16le mark, doubled at the start")
        << QByteArray("\xFF\xFE\xFF\xFE[\0S\0]\0\n\0K\0=\0\x31\0\n\0", 20) << QStringList();
}

void TestIniFile::markOnlyAtTheStart()
{
    // A mark that is not the file's first character belongs to the text: the
    // key keeps its name, and so it is the same key at the next load.
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, keys);
    TnukIniFile ini;
    ini.LoadFromBytes(bytes);
    QCOMPARE(ini.Keys("S"), keys);
    QCOMPARE(ini.ToBytes(), bytes);
    TnukIniFile again;
    // Reloading the written bytes must give the same keys and sections, so a mark inside a key
    // name survives the round trip.
    again.LoadFromBytes(ini.ToBytes());
    QCOMPARE(again.Keys("S"), keys);
    QCOMPARE(again.Sections(), ini.Sections());
}

void TestIniFile::manySectionsAndKeys()
{
    // Hundreds of thousands of sections, then as many keys in one section:
    // a lookup by search would take minutes for each, the index a moment.
    const int n = 400000;
    QByteArray text;
    text.reserve(n * 24);
    for (int i = 0; i < n; ++i)
        text += "[Section" + QByteArray::number(i) + "]\nKey=" + QByteArray::number(i) + '\n';
    TnukIniFile ini;
    ini.LoadFromBytes(text);
    QCOMPARE(ini.Sections().size(), n);
    QCOMPARE(ini.Sections().last(), QStringLiteral("Section399999"));
    // A lookup with different case goes through the same index.
    QCOMPARE(ini.ReadInteger("SECTION123456", "key", -1), 123456);

    for (int i = 0; i < n; ++i)
        ini.WriteInteger("Big", "K" + QString::number(i), i);
    // The lowercase write updates K7 in place, so the key count stays at n.
    ini.WriteInteger("big", "k7", -7);
    const QStringList keys = ini.Keys("Big");
    QCOMPARE(keys.size(), n);
    QCOMPARE(keys.at(7), QStringLiteral("K7"));
    QCOMPARE(ini.ReadInteger("Big", "K7", 0), -7);
    // Deleting one key or section must leave the index pointing at the right lines for all the
    // others.
    ini.DeleteKey("BIG", "K0");
    QCOMPARE(ini.ReadInteger("Big", "K1", 0), 1);
    QVERIFY(!ini.ValueExists("Big", "K0"));
    ini.EraseSection("section0");
    QCOMPARE(ini.ReadInteger("Section1", "Key", -1), 1);
    QVERIFY(!ini.SectionExists("Section0"));
    QCOMPARE(ini.Sections().first(), QStringLiteral("Section1"));
}

void TestIniFile::saveIsOwnerOnlyAndAtomic()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath("config.ini");
    {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Keep]\nx=1\n");
        // The file starts out readable by others; the check below expects 0600 after the save
        // regardless of that.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    TnukIniFile ini;
    QVERIFY(ini.LoadFromFile(name));
    ini.WriteString("New", "password", "aes:secret==");
    QString error;
    // On failure SaveToFile fills error, which is printed with the failed check.
    QVERIFY2(ini.SaveToFile(name, &error), qPrintable(error));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));

    TnukIniFile back;
    QVERIFY(back.LoadFromFile(name));
    QCOMPARE(back.ReadString("Keep", "x", {}), QString("1"));
    QCOMPARE(back.ReadString("new", "PASSWORD", {}), QString("aes:secret=="));
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"config.ini"}));
}

void TestIniFile::failures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    TnukIniFile ini;
    ini.WriteString("S", "K", "V");
    // A missing file loads as success but drops what was written before, leaving no sections.
    QVERIFY(ini.LoadFromFile(dir.filePath("missing.ini")));
    QVERIFY(ini.Sections().isEmpty());

    // A folder where the file should be: cannot be read, cannot be replaced.
    QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
    // Each step writes S again, since the previous load emptied the file's contents.
    ini.WriteString("S", "K", "V");
    QString error;
    QVERIFY(!ini.LoadFromFile(dir.filePath("folder.ini"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(ini.Sections().isEmpty());

    ini.WriteString("S", "K", "V");
    error.clear();
    // The save fails, names the path in the error, and leaves the folder in place.
    QVERIFY(!ini.SaveToFile(dir.filePath("folder.ini"), &error));
    QVERIFY(error.contains("folder.ini"));
    QVERIFY(QFileInfo(dir.filePath("folder.ini")).isDir());

    // A missing folder is not created by a save.
    QVERIFY(!ini.SaveToFile(dir.filePath("no/such/folder/x.ini"), &error));
    // The failed save created no file anywhere in the directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

NUK_TEST_GUILESS_MAIN(TestIniFile)
#include "tst_nukIniFile.moc"
