/*
 * Tests TRegistryHelper, a typed settings layer over a TRegistryStore file, with a fresh temporary
 * directory for each case. Most cases act through a helper and then open a second TRegistryStore
 * on the same file to check the stored type and bytes. Others read back through a new helper, so
 * the value comes from disk rather than from the first helper. Typed reads of a missing or wrongly
 * typed value write the default back; string reads do not. Write failures go through
 * WriteOrReport, with a fake module manager and a crash log path that are set before the writes
 * and cleared afterwards. The last cases run writes, and lookups of the global instance, from two
 * threads.
 */
#include "nukCrashReport.h"
#include "nukFakeModuleManager.h"
#include "nukFullDisk.h"
#include "nukRegistry.h"
#include "nukRegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

// Each private slot is one QTest case, and init runs before every one of them, so no case sees
// another's file.
class tst_nukRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void freshProfileLargeMode();
    void stringValueReplacedByDWord();
    void missingIntegerWrittenBack();
    void missingTypedValuesWrittenBack();
    void wrongSizeBinaryWrittenBack();
    void readStringCreatesKeyOnly();
    void roundTrip_data();
    void roundTrip();
    void variants();
    void valuesWrittenTogether();
    void sections();
    void nestedSectionCreatesLevels();
    void deleteValue();
    void invalidSectionGivesDefaults();
    void unwritableStoreGivesDefaults();
    void fullStoreIsReportedOnce();
    void storeThatKeepsNothingIsReportedOnce_data();
    void storeThatKeepsNothingIsReportedOnce();
    void twoThreadsWriting();
    void globalInstance();

private:
    // Replaced by init before every case, so each case starts with an empty directory of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every helper and raw store in a case meets on this one path, which is how a store opened
    // after a helper sees the helper's writes.
    QString file() const { return m_dir->filePath(QStringLiteral("reg.conf")); }
    std::unique_ptr<TRegistryHelper> helper(const QString &fileName = {}) const
    {
        // An empty name means the case's default file; unwritableStoreGivesDefaults passes a path
        // below a plain file instead. The second argument is the application name that ends the
        // key checked in freshProfileLargeMode.
        return std::make_unique<TRegistryHelper>(
            std::make_unique<TRegistryStore>(fileName.isEmpty() ? file() : fileName),
            QStringLiteral("qtx3D"));
    }
};

// Section name shared by several cases.
static const QString kMain = QStringLiteral("TnukTabletMainForm");

void tst_nukRegistry::init()
{
    // Assigning the new directory destroys the previous case's QTemporaryDir, which removes its
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
}

// A read from an empty file returns the default and also stores it as DWord 0, so the value exists
// after the first read.
void tst_nukRegistry::freshProfileLargeMode()
{
    auto reg = helper();
    QCOMPARE(reg->AppKey(), QStringLiteral("\\Software\\Corvantis\\qtx3D"));
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), false), false);

    TRegistryStore store(file());
    const auto v = store.ReadValue(kMain, QStringLiteral("Large Mode"));
    QVERIFY(v);
    QCOMPARE(v->Type, TRegistryDataType::DWord);
    QCOMPARE(v->DWord, 0u);

    // The stored value now wins over another default; any non-zero is true.
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), true), false);
    // The write goes straight into the store, bypassing the helper. The helper still sees it, so
    // it does not answer from a stale copy of the earlier 0.
    store.WriteDWord(kMain, QStringLiteral("Large Mode"), 7);
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), false), true);
}

// A string "1" reads as true and is rewritten as a DWord. The third read, with default false,
// still gives true, so the conversion kept the meaning instead of falling back to the default.
void tst_nukRegistry::stringValueReplacedByDWord()
{
    TRegistryStore store(file());
    store.WriteString(kMain, QStringLiteral("Large Mode"), QStringLiteral("1"));
    auto reg = helper();
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), true), true);
    QCOMPARE(store.ReadValue(kMain, QStringLiteral("Large Mode"))->Type, TRegistryDataType::DWord);
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), false), true);
}

void tst_nukRegistry::missingIntegerWrittenBack()
{
    auto reg = helper();
    QCOMPARE(
        reg->ReadInteger(QStringLiteral("TmodOverviewFrame"), QStringLiteral("ColumnCount"), -1),
        -1);
    TRegistryStore store(file());
    const auto v
        = store.ReadValue(QStringLiteral("TmodOverviewFrame"), QStringLiteral("ColumnCount"));
    QVERIFY(v);
    QCOMPARE(v->Type, TRegistryDataType::DWord);
    // -1 stored as an unsigned 32-bit DWord is 4294967295 (0xFFFFFFFF). Reading it back as an
    // integer gives -1 again and ignores the new default of 12.
    QCOMPARE(v->DWord, 4294967295u);
    QCOMPARE(
        reg->ReadInteger(QStringLiteral("TmodOverviewFrame"), QStringLiteral("ColumnCount"), 12),
        -1);
}

// Float, datetime and currency all land as 8-byte binary values. The second round of reads passes
// different defaults to prove that the first round wrote its defaults back.
void tst_nukRegistry::missingTypedValuesWrittenBack()
{
    auto reg = helper();
    const QString s = QStringLiteral("S");
    QCOMPARE(reg->ReadFloat(s, QStringLiteral("f"), 2.5), 2.5);
    QCOMPARE(reg->ReadDatetime(s, QStringLiteral("d"), 45000.75), 45000.75);
    QCOMPARE(reg->ReadCurrency(s, QStringLiteral("c"), TCurrency{123456}), TCurrency{123456});
    // A later read with another default returns what was written back.
    QCOMPARE(reg->ReadFloat(s, QStringLiteral("f"), 9.0), 2.5);
    QCOMPARE(reg->ReadDatetime(s, QStringLiteral("d"), 1.0), 45000.75);
    QCOMPARE(reg->ReadCurrency(s, QStringLiteral("c"), TCurrency{1}), TCurrency{123456});

    TRegistryStore store(file());
    for (const char *name : {"f", "d", "c"}) {
        const auto v = store.ReadValue(s, QString::fromLatin1(name));
        QVERIFY2(v, name);
        QCOMPARE(v->Type, TRegistryDataType::Binary);
        QCOMPARE(v->Data.size(), 8);
    }
    // The bytes of the double, little endian, as the registry keeps them.
    QCOMPARE(store.ReadValue(s, QStringLiteral("f"))->Data,
             QByteArray::fromHex("0000000000000440"));
}

// Three values of the wrong shape: a 4-byte binary where an 8-byte double is expected, a DWord
// where a currency is expected, and a binary where an integer is expected. Each read returns its
// default and overwrites the value with the expected type and size.
void tst_nukRegistry::wrongSizeBinaryWrittenBack()
{
    TRegistryStore store(file());
    store.WriteBinary(QStringLiteral("S"), QStringLiteral("f"), QByteArray(4, '\x01'));
    store.WriteDWord(QStringLiteral("S"), QStringLiteral("c"), 3);
    store.WriteBinary(QStringLiteral("S"), QStringLiteral("i"), QByteArray(4, '\x01'));
    auto reg = helper();
    QCOMPARE(reg->ReadFloat(QStringLiteral("S"), QStringLiteral("f"), 1.25), 1.25);
    QCOMPARE(store.ReadValue(QStringLiteral("S"), QStringLiteral("f"))->Data.size(), 8);
    QCOMPARE(reg->ReadCurrency(QStringLiteral("S"), QStringLiteral("c"), TCurrency{5}),
             TCurrency{5});
    QCOMPARE(store.ReadValue(QStringLiteral("S"), QStringLiteral("c"))->Type,
             TRegistryDataType::Binary);
    QCOMPARE(reg->ReadInteger(QStringLiteral("S"), QStringLiteral("i"), 8), 8);
    QCOMPARE(store.ReadValue(QStringLiteral("S"), QStringLiteral("i"))->DWord, 8u);
}

// A string read of a missing value creates the section but no value. An empty stored string and a
// non-string value both give the default. Unlike the typed reads, the DWord is left as a DWord.
void tst_nukRegistry::readStringCreatesKeyOnly()
{
    auto reg = helper();
    const QString s = QStringLiteral("TmodOverviewFrame");
    QCOMPARE(reg->ReadString(s, QStringLiteral("tvListColName_0"), QStringLiteral("dflt")),
             QStringLiteral("dflt"));
    TRegistryStore store(file());
    QVERIFY(store.KeyExists(s));
    QVERIFY(store.ValueNames(s).isEmpty());

    store.WriteString(s, QStringLiteral("tvListColName_0"), QString());
    QCOMPARE(reg->ReadString(s, QStringLiteral("tvListColName_0"), QStringLiteral("dflt")),
             QStringLiteral("dflt"));
    store.WriteDWord(s, QStringLiteral("tvListColName_1"), 4);
    QCOMPARE(reg->ReadString(s, QStringLiteral("tvListColName_1"), QStringLiteral("dflt")),
             QStringLiteral("dflt"));
    // Nothing written back by string reads.
    QCOMPARE(store.ReadValue(s, QStringLiteral("tvListColName_1"))->Type, TRegistryDataType::DWord);
}

// The rows cover the extremes of each kind: int min and max, the smallest negative subnormal
// double, infinity, a large negative currency, and strings containing '=', ';', quotes, '+', '/'
// and non-ASCII letters.
void tst_nukRegistry::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool true") << "bool" << QVariant(true);
    QTest::newRow("bool false") << "bool" << QVariant(false);
    QTest::newRow("int") << "int" << QVariant(42);
    QTest::newRow("int negative") << "int" << QVariant(-1);
    QTest::newRow("int min") << "int" << QVariant(std::numeric_limits<int>::min());
    QTest::newRow("int max") << "int" << QVariant(std::numeric_limits<int>::max());
    QTest::newRow("float") << "float" << QVariant(0.1);
    QTest::newRow("float negative tiny") << "float" << QVariant(-4.9e-324);
    QTest::newRow("float infinity") << "float" << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("datetime") << "datetime" << QVariant(45123.123456789);
    QTest::newRow("currency") << "currency" << QVariant(qint64(-922337203685477580));
    QTest::newRow("string") << "string" << QVariant(QStringLiteral("aes:AbC+/=="));
    QTest::newRow("string unicode") << "string" << QVariant(QStringLiteral("Ärger = €; \"x\""));
}

// The write sits in an inner block, so the first helper is gone before the read. Every read
// default differs from the written value (for bool, its negation), so a silent fallback to the
// default fails the comparison.
void tst_nukRegistry::roundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    const QString s = QStringLiteral("RoundTrip");
    const QString id = QStringLiteral("v");
    {
        auto reg = helper();
        if (kind == "bool")
            reg->WriteBool(s, id, value.toBool());
        else if (kind == "int")
            reg->WriteInteger(s, id, value.toInt());
        else if (kind == "float")
            reg->WriteFloat(s, id, value.toDouble());
        else if (kind == "datetime")
            reg->WriteDatetime(s, id, value.toDouble());
        else if (kind == "currency")
            reg->WriteCurrency(s, id, TCurrency{value.toLongLong()});
        else
            reg->WriteString(s, id, value.toString());
    }
    // Read through a new helper, so the value comes from the file.
    auto reg = helper();
    if (kind == "bool")
        QCOMPARE(reg->ReadBool(s, id, !value.toBool()), value.toBool());
    else if (kind == "int")
        QCOMPARE(reg->ReadInteger(s, id, 7), value.toInt());
    else if (kind == "float")
        QCOMPARE(reg->ReadFloat(s, id, 7.0), value.toDouble());
    else if (kind == "datetime")
        QCOMPARE(reg->ReadDatetime(s, id, 7.0), value.toDouble());
    else if (kind == "currency")
        QCOMPARE(reg->ReadCurrency(s, id, TCurrency{7}).Value, value.toLongLong());
    else
        QCOMPARE(reg->ReadString(s, id, QStringLiteral("7")), value.toString());
}

// ReadVariant gives stored strings as text and a missing value as an empty QString. For a
// non-string value it gives the supplied default, or a null QVariant when none is passed.
void tst_nukRegistry::variants()
{
    auto reg = helper();
    const QString s = QStringLiteral("V");
    // A missing value reads as an empty text, not as the default.
    const QVariant missing = reg->ReadVariant(s, QStringLiteral("m"), QVariant(5));
    QCOMPARE(missing.typeId(), QMetaType::QString);
    QVERIFY(missing.toString().isEmpty());

    reg->WriteVariant(s, QStringLiteral("n"), QVariant());
    reg->WriteVariant(s, QStringLiteral("i"), QVariant(12));
    // A null QVariant is written as an empty string, so it reads back as empty text rather than as
    // the default 5.
    QCOMPARE(reg->ReadVariant(s, QStringLiteral("n"), QVariant(5)), QVariant(QString()));
    // WriteVariant of the integer 12 stored the text "12", which ReadString reads as well.
    QCOMPARE(reg->ReadVariant(s, QStringLiteral("i")), QVariant(QStringLiteral("12")));
    QCOMPARE(reg->ReadString(s, QStringLiteral("i"), QString()), QStringLiteral("12"));

    reg->WriteInteger(s, QStringLiteral("d"), 3);
    QCOMPARE(reg->ReadVariant(s, QStringLiteral("d"), QVariant(5)), QVariant(5));
    QVERIFY(reg->ReadVariant(s, QStringLiteral("d")).isNull());
}

// WriteValues takes name/QVariant pairs and stores each one the way its typed write would: ints as
// integers, bools as bools, doubles as floats, null as empty text.
void tst_nukRegistry::valuesWrittenTogether()
{
    const QString s = QStringLiteral("Layout");
    {
        auto reg = helper();
        reg->WriteString(s, QStringLiteral("NAME_0"), QStringLiteral("old"));
        reg->WriteValues(s, {{QStringLiteral("Count"), 3},
                             {QStringLiteral("Name_0"), QStringLiteral("tvListSpeed")},
                             {QStringLiteral("Index_0"), -1},
                             {QStringLiteral("Visible_0"), false},
                             {QStringLiteral("Width"), 12.5},
                             {QStringLiteral("Empty"), QVariant()}});
    }
    // Each value in the stored form of its typed write, from the file.
    auto reg = helper();
    QCOMPARE(reg->ReadInteger(s, QStringLiteral("Count"), 0), 3);
    // -1 goes through the same 4294967295 DWord form as ReadInteger's write-back and comes back as
    // -1.
    QCOMPARE(reg->ReadInteger(s, QStringLiteral("Index_0"), 0), -1);
    QCOMPARE(reg->ReadBool(s, QStringLiteral("Visible_0"), true), false);
    QCOMPARE(reg->ReadFloat(s, QStringLiteral("Width"), 0), 12.5);
    QCOMPARE(reg->ReadVariant(s, QStringLiteral("Empty"), QVariant(5)), QVariant(QString()));
    // An existing value keeps the spelling of its first write.
    QCOMPARE(reg->ReadString(s, QStringLiteral("name_0"), QString()),
             QStringLiteral("tvListSpeed"));
    TRegistryStore store(file());
    QVERIFY(store.ValueNames(s).contains(QStringLiteral("NAME_0")));
    QVERIFY(!store.ValueNames(s).contains(QStringLiteral("Name_0")));
}

// WriteSection stores name=value entries and drops those without '='. An entry with several '='
// survives unchanged.
void tst_nukRegistry::sections()
{
    auto reg = helper();
    const QString s = QStringLiteral("Sec");
    reg->WriteSection(s, {QStringLiteral("a=1"), QStringLiteral("b=x=y"), QStringLiteral("c="),
                          QStringLiteral("no separator")});
    QStringList list{QStringLiteral("old")};
    // ReadSection replaces the list's content rather than appending, which is why "old" is gone.
    // The order is not checked, hence the sort.
    reg->ReadSection(s, list);
    list.sort();
    QCOMPARE(list,
             (QStringList{QStringLiteral("a=1"), QStringLiteral("b=x=y"), QStringLiteral("c=")}));

    // A value that is not a text fails the whole read and keeps the list.
    reg->WriteInteger(s, QStringLiteral("n"), 1);
    QStringList kept{QStringLiteral("kept")};
    QVERIFY_THROWS_EXCEPTION(ERegistryError, reg->ReadSection(s, kept));
    QCOMPARE(kept, QStringList{QStringLiteral("kept")});

    // A section that does not exist empties the list, unlike the failed read above, which kept it.
    QStringList empty{QStringLiteral("x")};
    reg->ReadSection(QStringLiteral("Empty"), empty);
    QVERIFY(empty.isEmpty());
}

// A backslash in a section name separates levels, so writing under AppName\X creates both the
// AppName key and the nested key.
void tst_nukRegistry::nestedSectionCreatesLevels()
{
    auto reg = helper();
    const QString section
        = reg->AppName() + QStringLiteral("\\TnukEnhancedOAuth2Authenticator_DigitalPitchRepair");
    reg->WriteString(section, QStringLiteral("auth"), QStringLiteral("aes:token"));
    TRegistryStore store(file());
    QVERIFY(store.KeyExists(reg->AppName()));
    QVERIFY(store.KeyExists(section));
    QCOMPARE(reg->ReadString(section, QStringLiteral("auth"), QString()),
             QStringLiteral("aes:token"));
}

// Delete gives false for a value that is not there and true after removing one. The removed value
// then reads as its default.
void tst_nukRegistry::deleteValue()
{
    auto reg = helper();
    QCOMPARE(reg->Delete(QStringLiteral("S"), QStringLiteral("none"), true), false);
    reg->WriteBool(QStringLiteral("S"), QStringLiteral("b"), true);
    QCOMPARE(reg->Delete(QStringLiteral("S"), QStringLiteral("b"), false), true);
    QCOMPARE(reg->ReadBool(QStringLiteral("S"), QStringLiteral("b"), false), false);
}

// The section name A\B has an empty level between its two backslashes. The helper treats it as a
// section it cannot open: reads return their defaults, ReadSection leaves the list alone, and
// Delete reports true.
void tst_nukRegistry::invalidSectionGivesDefaults()
{
    auto reg = helper();
    const QString bad = QStringLiteral("A\\\\B");
    QCOMPARE(reg->ReadBool(bad, QStringLiteral("x"), true), true);
    QCOMPARE(reg->ReadInteger(bad, QStringLiteral("x"), 3), 3);
    QCOMPARE(reg->ReadString(bad, QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(reg->ReadVariant(bad, QStringLiteral("x"), QVariant(4)), QVariant(4));
    QCOMPARE(reg->Delete(bad, QStringLiteral("x"), true), true);
    QStringList list{QStringLiteral("kept")};
    reg->ReadSection(bad, list);
    QCOMPARE(list, QStringList{QStringLiteral("kept")});
    // Writes into a section that cannot be opened are skipped without a report.
    reg->WriteString(bad, QStringLiteral("x"), QStringLiteral("y"));
    reg->WriteBool(bad, QStringLiteral("x"), true);
    // No file was created, so neither the reads' default write-back nor the explicit writes
    // reached the store.
    QVERIFY(!QFile::exists(file()));
}

// The store path lies below a regular file, so its directory can never be created. Reads still
// give defaults, but an explicit write throws ERegistryError, unlike the silent skip for an
// unopenable section.
void tst_nukRegistry::unwritableStoreGivesDefaults()
{
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto reg = helper(blocker + QStringLiteral("/reg.conf"));
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), true), true);
    QCOMPARE(reg->ReadFloat(kMain, QStringLiteral("f"), 1.5), 1.5);
    QCOMPARE(reg->ReadString(kMain, QStringLiteral("s"), QStringLiteral("d")), QStringLiteral("d"));
    // The value cannot be kept: the write says so.
    QVERIFY_THROWS_EXCEPTION(ERegistryError,
                             reg->WriteBool(kMain, QStringLiteral("Large Mode"), true));
}

void tst_nukRegistry::fullStoreIsReportedOnce()
{
    auto reg = helper();
    reg->WriteBool(kMain, QStringLiteral("Large Mode"), true);
    // Bigger than the room the disk has left below.
    reg->WriteString(QStringLiteral("Padding"), QStringLiteral("p"), QString(64 * 1024, u'x'));
    const QString crashLog = m_dir->filePath(QStringLiteral("crash.log"));
    nukCrashReport::SetLogFilePath(crashLog);
    TnukFakeModuleManager log;
    // The fake replaces the global ModuleManager, so the log lines of WriteOrReport land in `log`.
    ModuleManager = &log;
    const auto writeMode = [&reg](bool value) {
        return reg->WriteOrReport(QStringLiteral("Test.Write"), [&reg, value] {
            reg->WriteBool(kMain, QStringLiteral("Large Mode"), value);
        });
    };
    {
        // While the TnukFullDisk is alive, both writes fail and WriteOrReport returns false each
        // time.
        const TnukFullDisk disk(16 * 1024);
        QVERIFY(!writeMode(false));
        QVERIFY(!writeMode(false));
    }
    // Two failed writes give one log line and one crash-log entry, so the repeat of an ongoing
    // failure is not reported.
    QCOMPARE(log.Lines().size(), 1);
    QVERIFY2(
        log.Lines().first().startsWith(QStringLiteral("1 - Settings not stored (Test.Write): ")),
        qPrintable(log.Lines().first()));
    QFile f(crashLog);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll().count("Settings not stored (Test.Write)"), 1);
    // The store still holds what it held.
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), false), true);

    // A write that succeeds ends the failure: the next one is reported again.
    QVERIFY(writeMode(false));
    QCOMPARE(reg->ReadBool(kMain, QStringLiteral("Large Mode"), true), false);
    {
        const TnukFullDisk disk(16 * 1024);
        QVERIFY(!writeMode(true));
    }
    // The failure after the successful write is reported again, which makes two lines in total.
    QCOMPARE(log.Lines().size(), 2);
    // Unhooks the fake log, which lives on this function's stack, and the crash log path.
    ModuleManager = nullptr;
    nukCrashReport::SetLogFilePath(QString());
}

// A store that keeps no write at all: its file is no settings file, or the
// disk has no room for the section the write needs. The write fails (the
// value would be gone at the next start), once in the log and the crash log,
// and the file stays as it was.
void tst_nukRegistry::storeThatKeepsNothingIsReportedOnce_data()
{
    QTest::addColumn<QByteArray>("content"); // of the store before the writes
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage\n\x7f\x7f no key here\n[[[\n") << false;
    QTest::newRow("full disk, section missing")
        << QByteArray("[Padding]\np=sz:") + QByteArray(64 * 1024, 'x') + "\n"
        << true;
}

// The file is seeded with raw bytes before the helper is created, so the helper opens it exactly
// as written.
void tst_nukRegistry::storeThatKeepsNothingIsReportedOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fullDisk);
    {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto reg = helper();
    const QString crashLog = m_dir->filePath(QStringLiteral("crash.log"));
    nukCrashReport::SetLogFilePath(crashLog);
    TnukFakeModuleManager log;
    ModuleManager = &log;
    const auto writeMode = [&reg] {
        return reg->WriteOrReport(QStringLiteral("Test.Write"), [&reg] {
            reg->WriteBool(kMain, QStringLiteral("Large Mode"), true);
        });
    };
    {
        // std::optional lets only the full-disk row hold a TnukFullDisk, and only for the two
        // writes.
        std::optional<TnukFullDisk> disk;
        if (fullDisk)
            disk.emplace(16 * 1024);
        QVERIFY(!writeMode());
        QVERIFY(!writeMode());
    }
    // Reset before the checks: a failing QCOMPARE returns from the function, and the global must
    // not keep pointing at the stack-local fake.
    ModuleManager = nullptr;
    nukCrashReport::SetLogFilePath(QString());
    QCOMPARE(log.Lines().size(), 1);
    QVERIFY2(
        log.Lines().first().startsWith(QStringLiteral("1 - Settings not stored (Test.Write): ")),
        qPrintable(log.Lines().first()));
    QFile crash(crashLog);
    QVERIFY(crash.open(QIODevice::ReadOnly));
    QCOMPARE(crash.readAll().count("Settings not stored (Test.Write)"), 1);
    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Byte-for-byte equal, so the failed writes neither truncated nor replaced the file.
    QCOMPARE(f.readAll(), content);
}

// Two threads share one helper. Each writes 150 integers with distinct names into a shared section
// and makes a default-writing bool read into a section of its own.
void tst_nukRegistry::twoThreadsWriting()
{
    auto reg = helper();
    constexpr int kPerThread = 150;
    auto work = [&](int thread) {
        for (int i = 0; i < kPerThread; ++i) {
            const QString id = QStringLiteral("t%1_%2").arg(thread).arg(i);
            reg->WriteInteger(QStringLiteral("Shared"), id, thread * 1000 + i);
            // Typed reads with write-back from both threads as well.
            reg->ReadBool(QStringLiteral("Own%1").arg(thread), id, (i % 2) != 0);
        }
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    a.join();
    b.join();

    auto fresh = helper();
    for (int thread : {1, 2}) {
        for (int i = 0; i < kPerThread; ++i) {
            const QString id = QStringLiteral("t%1_%2").arg(thread).arg(i);
            QCOMPARE(fresh->ReadInteger(QStringLiteral("Shared"), id, -7), thread * 1000 + i);
            // The default here is the opposite of the one written back by the thread's read, so a
            // lost write-back makes this fail.
            QCOMPARE(fresh->ReadBool(QStringLiteral("Own%1").arg(thread), id, (i % 2) == 0),
                     (i % 2) != 0);
        }
    }
}

// RegistryHelper is dereferenced from two threads at once, and both must get the same object.
void tst_nukRegistry::globalInstance()
{
    TRegistryHelper *first = nullptr;
    TRegistryHelper *second = nullptr;
    std::thread a([&] { first = &*RegistryHelper; });
    std::thread b([&] { second = &*RegistryHelper; });
    a.join();
    b.join();
    QVERIFY(first);
    QCOMPARE(first, second);
    // The global's AppName is the executable's complete base name.
    QCOMPARE(RegistryHelper->AppName(),
             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());

    // This writes into the user's real generic config location, not into the temporary directory.
    RegistryHelper->WriteBool(kMain, QStringLiteral("Large Mode"), true);
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/Corvantis/qtx3D.conf");
    TRegistryStore store(expected);
    QCOMPARE(store.ReadValue(kMain, QStringLiteral("Large Mode"))->DWord, 1u);
}

NUK_TEST_GUILESS_MAIN(tst_nukRegistry)
#include "tst_nukRegistry.moc"
