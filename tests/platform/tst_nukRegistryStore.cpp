/*
 * Tests a registry-like store of DWord, string and binary values kept under backslash-separated
 * sections in a file that QSettings can read as INI. init gives each test, and each data row, a
 * fresh temporary directory, and most tests open a store on reg.conf inside it. Several tests
 * close one store and open another on the same file to show what persists. Others check file
 * permissions through stat, the refusal of malformed section paths, values of a form the store did
 * not write, and that a write failing under TnukFullDisk leaves the earlier file as it was.
 */
#include "nukFullDisk.h"
#include "nukRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Returns the permission bits of path, setuid, setgid and sticky included, or -1 when stat fails;
// a file readable and writable by its owner only gives 0600.
static int fileMode(const QString &path)
{
    // Value-initialised, so every field starts at zero.
    struct stat st
    {
    };
    // encodeName turns the QString into the local 8-bit file name form that stat takes.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

class tst_nukRegistryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void defaultFileIsPerUserAndPrivate();
    void existingFileBecomesPrivate();
    void roundTrip_data();
    void roundTrip();
    void namesIgnoreCaseAndKeepSpelling();
    void sectionLevels();
    void invalidSections_data();
    void invalidSections();
    void emptyKeySurvives();
    void foreignValueIsUnknown();
    void deleteValue();
    void unwritableFileThrows();
    void fullDiskLeavesFileWhole();

private:
    // Replaced by init before each test function and data row, so no test sees another's file; the
    // old directory is deleted when its owner is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString file() const { return m_dir->filePath(QStringLiteral("reg.conf")); }
};

// Qt Test calls init before every test function and again before each row of a data-driven one.
void tst_nukRegistryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// The default constructor must pick the per-user file under the generic config location, and the
// first write must create it with owner-only access.
void tst_nukRegistryStore::defaultFileIsPerUserAndPrivate()
{
    TRegistryStore store;
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/Corvantis/qtx3D.conf");
    QCOMPARE(store.FileName(), expected);
    // Removing the real per-user file first makes the exists check prove that the write below
    // created it.
    QFile::remove(expected);

    store.WriteDWord(QStringLiteral("TnukTabletMainForm"), QStringLiteral("Large Mode"), 1);
    QVERIFY(QFile::exists(expected));
    QCOMPARE(fileMode(expected), 0600);
}

void tst_nukRegistryStore::existingFileBecomesPrivate()
{
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Starts the file at 0644, readable by group and others, so the write below has to narrow it
    // to 0600.
    QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    TRegistryStore store(file());
    store.WriteString(QStringLiteral("S"), QStringLiteral("auth"), QStringLiteral("secret"));
    QCOMPARE(fileMode(file()), 0600);
}

// Each row names a type, a value name and a value, all written into section "Sec"; the type
// travels as an int because the column has to hold a plain type.
void tst_nukRegistryStore::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");

    const int dw = int(TRegistryDataType::DWord);
    const int sz = int(TRegistryDataType::String);
    const int bin = int(TRegistryDataType::Binary);
    QTest::newRow("dword") << dw << "Large Mode" << QVariant(quint32(1));
    QTest::newRow("dword max") << dw << "ColumnCount" << QVariant(quint32(4294967295u));
    QTest::newRow("string plain") << sz << "tvListColName_0" << QVariant(QStringLiteral("Name"));
    // A null QString, to show that an empty string comes back as a String and not as a missing
    // value.
    QTest::newRow("string empty") << sz << "e" << QVariant(QString());
    QTest::newRow("string special")
        << sz << "x" << QVariant(QStringLiteral("a=b, \"c\" @d\\e;f\r\n\tg äöü €"));
    // A string spelled like a typed value must still read back as a String.
    QTest::newRow("string looks tagged") << sz << "t" << QVariant(QStringLiteral("dword:1"));
    QTest::newRow("binary") << bin << "f" << QVariant(QByteArray::fromHex("0001ff7f80"));
    QTest::newRow("binary empty") << bin << "g" << QVariant(QByteArray());
    // Slash, backslash and percent are characters that QSettings keys give meaning to, so the
    // store has to carry them through its own encoding.
    QTest::newRow("name with slashes") << sz << "a/b\\c%25" << QVariant(QStringLiteral("v"));
    // The empty name stands for a section's unnamed value.
    QTest::newRow("unnamed value") << sz << "" << QVariant(QStringLiteral("default"));
    QTest::newRow("name with marker text") << sz << "%key" << QVariant(QStringLiteral("m"));
}

// The first store lives only inside the braces, so everything has reached the file before the
// second store reads it.
void tst_nukRegistryStore::roundTrip()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    const QString section = QStringLiteral("Sec");
    {
        TRegistryStore store(file());
        switch (TRegistryDataType(type)) {
        case TRegistryDataType::DWord: store.WriteDWord(section, name, value.toUInt()); break;
        case TRegistryDataType::String: store.WriteString(section, name, value.toString()); break;
        case TRegistryDataType::Binary:
            store.WriteBinary(section, name, value.toByteArray());
            break;
        // Unknown is only ever read, never written, so a row of that type would be an error in the
        // table.
        case TRegistryDataType::Unknown: QFAIL("no such case");
        }
    }
    // A new store sees what the first one left in the file.
    TRegistryStore store(file());
    const auto read = store.ReadValue(section, name);
    QVERIFY(read);
    QCOMPARE(int(read->Type), type);
    switch (TRegistryDataType(type)) {
    case TRegistryDataType::DWord: QCOMPARE(read->DWord, value.toUInt()); break;
    case TRegistryDataType::String: QCOMPARE(read->Text, value.toString()); break;
    case TRegistryDataType::Binary: QCOMPARE(read->Data, value.toByteArray()); break;
    case TRegistryDataType::Unknown: break;
    }
    // The read-back names must hold exactly the one name, spelled as it was written.
    QCOMPARE(store.ValueNames(section), QStringList{name});
}

// Section and value names match whatever their case: the second write replaces the value of the
// first, while the stored spelling stays the first one's.
void tst_nukRegistryStore::namesIgnoreCaseAndKeepSpelling()
{
    TRegistryStore store(file());
    store.WriteDWord(QStringLiteral("TmodBarGraphFrame"), QStringLiteral("tglShowValues"), 1);
    store.WriteDWord(QStringLiteral("tmodbargraphframe"), QStringLiteral("TGLSHOWVALUES"), 0);

    const auto v
        = store.ReadValue(QStringLiteral("TMODBARGRAPHFRAME"), QStringLiteral("tglshowvalues"));
    QVERIFY(v);
    QCOMPARE(v->DWord, 0u);
    QCOMPARE(store.ValueNames(QStringLiteral("TmodBarGraphFrame")),
             QStringList{QStringLiteral("tglShowValues")});
    // Read around the store: the file holds a single group, in the spelling of the first write.
    QSettings raw(file(), QSettings::IniFormat);
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("TmodBarGraphFrame")});
}

// A write to a two-level section must also create its upper level.
void tst_nukRegistryStore::sectionLevels()
{
    TRegistryStore store(file());
    const QString section
        = QStringLiteral("qtx3D\\TnukEnhancedOAuth2Authenticator_DigitalPitchRepair");
    QVERIFY(!store.KeyExists(QStringLiteral("qtx3D")));
    store.WriteString(section, QStringLiteral("auth"), QStringLiteral("aes:xyz"));
    QVERIFY(store.KeyExists(QStringLiteral("qtx3D")));
    QVERIFY(store.KeyExists(section));
    // Values of the lower level are not values of the upper one.
    QVERIFY(store.ValueNames(QStringLiteral("qtx3D")).isEmpty());
    QVERIFY(!store.ReadValue(QStringLiteral("qtx3D"), QStringLiteral("auth")));
    QCOMPARE(store.ReadValue(section, QStringLiteral("auth"))->Text, QStringLiteral("aes:xyz"));
}

// Each row holds an empty component: first, last or between two separators.
void tst_nukRegistryStore::invalidSections_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("leading") << "\\A";
    QTest::newRow("trailing") << "A\\";
    QTest::newRow("doubled") << "A\\\\B";
}

// Every operation must refuse such a section. Lookups and CreateKey answer false or nothing,
// DeleteValue answers false, and only a write throws ERegistryError.
void tst_nukRegistryStore::invalidSections()
{
    QFETCH(QString, section);
    TRegistryStore store(file());
    QVERIFY(!TRegistryStore::IsValidSection(section));
    QVERIFY(!store.CreateKey(section));
    QVERIFY(!store.KeyExists(section));
    QVERIFY(!store.ReadValue(section, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(ERegistryError,
                             store.WriteString(section, QStringLiteral("x"), QStringLiteral("y")));
    QVERIFY(!store.DeleteValue(section, QStringLiteral("x")));
}

// A key created without any values still has to exist after the store is reopened.
void tst_nukRegistryStore::emptyKeySurvives()
{
    {
        TRegistryStore store(file());
        QVERIFY(store.CreateKey(QStringLiteral("A\\B")));
    }
    TRegistryStore store(file());
    QVERIFY(store.KeyExists(QStringLiteral("A")));
    // Each level of the path is looked up without regard to case.
    QVERIFY(store.KeyExists(QStringLiteral("a\\b")));
    QVERIFY(store.ValueNames(QStringLiteral("A\\B")).isEmpty());
    QVERIFY(!store.KeyExists(QStringLiteral("A\\C")));
}

// Values put there by plain QSettings, none in the store's own form, must read back as Unknown and
// not as strings.
void tst_nukRegistryStore::foreignValueIsUnknown()
{
    {
        QSettings raw(file(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("S/plain"), QStringLiteral("1"));
        raw.setValue(QStringLiteral("S/badword"), QStringLiteral("dword:x1"));
        raw.setValue(QStringLiteral("S/badhex"), QStringLiteral("bin:0g"));
        // QSettings stores a list as a value of its own kind, which is not a string.
        raw.setValue(QStringLiteral("S/list"), QStringList{"a", "b"});
    }
    TRegistryStore store(file());
    for (const char *name : {"plain", "badword", "badhex", "list"}) {
        const auto v = store.ReadValue(QStringLiteral("S"), QString::fromLatin1(name));
        QVERIFY2(v, name);
        QCOMPARE(v->Type, TRegistryDataType::Unknown);
    }
    // A write elsewhere in the file keeps them in their form.
    store.WriteDWord(QStringLiteral("S"), QStringLiteral("new"), 1);
    const QSettings raw(file(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("S/list")).toStringList(), QStringList({"a", "b"}));
    QCOMPARE(raw.value(QStringLiteral("S/badhex")).toString(), QStringLiteral("bin:0g"));
}

// DeleteValue answers whether it removed something. A missing value gives false, and a name in
// another case still matches.
void tst_nukRegistryStore::deleteValue()
{
    TRegistryStore store(file());
    QVERIFY(!store.DeleteValue(QStringLiteral("S"), QStringLiteral("x")));
    store.WriteDWord(QStringLiteral("S"), QStringLiteral("x"), 5);
    QVERIFY(store.DeleteValue(QStringLiteral("S"), QStringLiteral("X")));
    QVERIFY(!store.ReadValue(QStringLiteral("S"), QStringLiteral("x")));
    QVERIFY(!store.DeleteValue(QStringLiteral("S"), QStringLiteral("x")));
    // The key outlives its last value.
    QVERIFY(store.KeyExists(QStringLiteral("S")));
}

void tst_nukRegistryStore::unwritableFileThrows()
{
    // A regular file where the folder should be: no user, root included, can
    // write below it.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A regular file stands where the directory should be, so the store's file can never be
    // created.
    TRegistryStore store(blocker + QStringLiteral("/reg.conf"));
    // CreateKey reports the failure with false, while a write throws ERegistryError.
    QVERIFY(!store.CreateKey(QStringLiteral("S")));
    QVERIFY_THROWS_EXCEPTION(ERegistryError,
                             store.WriteDWord(QStringLiteral("S"), QStringLiteral("x"), 1));
    QVERIFY(!store.ReadValue(QStringLiteral("S"), QStringLiteral("x")));
}

void tst_nukRegistryStore::fullDiskLeavesFileWhole()
{
    // A disk that takes part of the new file only: the write fails, and the
    // store is not replaced by the part that made it.
    TRegistryStore store(file());
    store.WriteDWord(QStringLiteral("S"), QStringLiteral("x"), 1);
    // The padding makes the file much larger than the 16 KiB that the simulated disk takes below,
    // so rewriting the file cannot fit.
    store.WriteString(QStringLiteral("Padding"), QStringLiteral("p"), QString(64 * 1024, u'x'));
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    {
        // The limit lasts only for this block, so the write at the end meets a normal disk again.
        const TnukFullDisk disk(16 * 1024);
        QVERIFY_THROWS_EXCEPTION(ERegistryError,
                                 store.WriteDWord(QStringLiteral("S"), QStringLiteral("x"), 2));
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // After the failed write the store still answers with the value it had before.
    QCOMPARE(store.ReadValue(QStringLiteral("S"), QStringLiteral("x"))->DWord, 1u);
    // Nothing of the attempt is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"reg.conf"}));
    // Once the disk is back, writing works again: the failure left the store usable.
    store.WriteDWord(QStringLiteral("S"), QStringLiteral("x"), 3);
    QCOMPARE(store.ReadValue(QStringLiteral("S"), QStringLiteral("x"))->DWord, 3u);
}

NUK_TEST_GUILESS_MAIN(tst_nukRegistryStore)
#include "tst_nukRegistryStore.moc"
