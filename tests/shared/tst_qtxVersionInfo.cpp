/*
 * Checks that TVersionInfo reads version numbers, string fields and link time from a
 * TVersionBlock, and that its static readers handle both the running program and other files. Most
 * slots fill a block by hand with present set, pass it to the TVersionInfo constructor and read
 * the properties back. The global VersionInfo is compared with the nukVersionBlock constants built
 * into the program. For files without a block the readers must give an empty list and zero
 * numbers, overwriting any stale values in their out-parameters.
 */
#include "qtxVersionInfo.h"

#include "nukVersionBlock.h"

#include <QCoreApplication>
#include <QTest>

// The caption and the status bar show what these readers give, so the numbers
// must land in the right places and missing strings must stay empty.
class tst_qtxVersionInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numbersAndBuildInfo_data();
    void numbersAndBuildInfo();
    void missingStringStaysEmpty();
    void linkTimeIsShownInLocalTime();
    void programBlockFillsTheGlobal();
    void otherFilesHaveNoBlock();
};

void tst_qtxVersionInfo::numbersAndBuildInfo_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("release");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.5.0.117") << 2 << 5 << 0 << 117 << "2.5.0.117";
    // Each part is a quint16, so 65535 is the largest value that survives into BuildInfo's dotted
    // text.
    QTest::newRow("largest") << 65535 << 65535 << 65535 << 65535 << "65535.65535.65535.65535";
    QTest::newRow("zero") << 0 << 0 << 0 << 0 << "0.0.0.0";
}

void tst_qtxVersionInfo::numbersAndBuildInfo()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, release);
    QFETCH(int, build);
    QFETCH(QString, text);
    TVersionBlock b;
    b.present = true;
    b.major = quint16(major);
    b.minor = quint16(minor);
    b.release = quint16(release);
    b.build = quint16(build);
    const TVersionInfo info(b);
    QCOMPARE(int(info.Major()), major);
    QCOMPARE(int(info.Minor()), minor);
    QCOMPARE(int(info.Release()), release);
    QCOMPARE(int(info.Build()), build);
    QCOMPARE(info.BuildInfo(), text);
}

void tst_qtxVersionInfo::missingStringStaysEmpty()
{
    TVersionBlock b;
    b.present = true;
    // Every string slot is filled with its own name, so a mix-up between properties shows up in
    // the comparison.
    for (size_t i = 0; i < b.strings.size(); ++i)
        b.strings[i] = QString::fromLatin1(TVersionBlock::StringNames[i]) + QStringLiteral(" text");
    b.strings[9].clear(); // "Comments"
    const TVersionInfo info(b);
    QVERIFY(info.Comments().isEmpty());
    // Each of the others lands in its own property.
    const QStringList got
        = {info.FileVersion(),      info.CompanyName(),           info.FileDescription(),
           info.InternalName(),     info.LegalCopyright(),        info.LegalTradeMarks(),
           info.OriginalFileName(), info.ProductName(),           info.ProductVersion(),
           info.Comments(),         info.CurrentProgramVersion(), info.CurrentDatabaseVersion(),
           info.VersionDetails()};
    // The order of got must match the slot order in strings, with Comments at index 9.
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i), b.strings[size_t(i)]);
}

void tst_qtxVersionInfo::linkTimeIsShownInLocalTime()
{
    // The tests run with TZ=Europe/Berlin: the epoch is 01:00 local time.
    TVersionBlock b;
    b.present = true;
    b.linkTimeEpochSeconds = 0;
    const QDateTime local = DateTimeToQDateTime(TVersionInfo(b).LinkerTimeStamp());
    // LinkerTimeStamp yields local time, so epoch zero must equal UTC midnight converted to local
    // time and must convert back to UTC midnight.
    QCOMPARE(local, QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime());
    QCOMPARE(local.toUTC(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));

    b.linkTimeEpochSeconds = 1719835200; // 2024-07-01 12:00 UTC, summer time here
    QCOMPARE(DateTimeToQDateTime(TVersionInfo(b).LinkerTimeStamp()).toUTC(),
             QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC));
}

void tst_qtxVersionInfo::programBlockFillsTheGlobal()
{
    // VersionInfo is filled from the block linked into this test program, so it must match the
    // generated constants.
    QCOMPARE(int(VersionInfo.Major()), nukVersionBlock::FileMajor);
    QCOMPARE(int(VersionInfo.Build()), nukVersionBlock::FileBuild);
    QCOMPARE(VersionInfo.FileVersion(), QString::fromUtf8(nukVersionBlock::FileVersion));
    QCOMPARE(VersionInfo.LegalCopyright(), QString::fromUtf8(nukVersionBlock::LegalCopyright));
    QVERIFY(!VersionInfo.LegalCopyright().isEmpty());
    QVERIFY(VersionInfo.LinkerTimeStamp() > 0);

    // The stale seed shows that GetProjectVersionInfo replaces the list rather than appending to
    // it; the 13 strings follow the property order, with FileVersion at 0 and LegalCopyright at 4.
    QStringList list = {QStringLiteral("stale")};
    TVersionInfo::GetProjectVersionInfo(QCoreApplication::applicationFilePath(), list);
    QCOMPARE(list.size(), 13);
    QCOMPARE(list.at(0), VersionInfo.FileVersion());
    QCOMPARE(list.at(4), VersionInfo.LegalCopyright());
    // The nines must be overwritten, so the result reflects the file and not the starting values.
    quint16 a = 9, b = 9, c = 9, d = 9;
    TVersionInfo::GetBuildInfo(QCoreApplication::applicationFilePath(), a, b, c, d);
    QCOMPARE(QString::asprintf("%d.%d.%d.%d", a, b, c, d), VersionInfo.BuildInfo());
}

void tst_qtxVersionInfo::otherFilesHaveNoBlock()
{
    QStringList list = {QStringLiteral("stale")};
    // /bin/sh carries no block, so the list ends empty; a missing file zeroes all four numbers.
    TVersionInfo::GetProjectVersionInfo(QStringLiteral("/bin/sh"), list);
    QVERIFY(list.isEmpty());
    quint16 a = 9, b = 9, c = 9, d = 9;
    TVersionInfo::GetBuildInfo(QStringLiteral("/no/such/file"), a, b, c, d);
    QCOMPARE(a + b + c + d, 0);
    // A default block has present unset, so its strings stay empty and BuildInfo still formats
    // zeros.
    const TVersionInfo none{TVersionBlock{}};
    QVERIFY(none.FileVersion().isEmpty());
    QCOMPARE(none.BuildInfo(), QStringLiteral("0.0.0.0"));
}

NUK_TEST_GUILESS_MAIN(tst_qtxVersionInfo)
#include "tst_qtxVersionInfo.moc"
