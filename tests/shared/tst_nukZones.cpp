/*
 * Checks the colour helpers and the TnukZones list through Qt Test data-driven slots.
 * WebColorToColor and the ColorToQColor/QColorToColor pair are tested for byte order and for
 * falling back when text is rejected. TnukZones is tested for lookup by value, for which changes
 * set its Modified flag, and for how Assign, Clear and GetZone behave. Each slot builds its own
 * list, so no state passes between slots. Most slots set a value, clear the flag with
 * SetModified(false), change one field and then read Modified back.
 */
#include "nukColors.h"
#include "nukZones.h"

#include <QTest>

#include <stdexcept>

class tst_nukZones : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webColor_data();
    void webColor();
    void colorToQColor();
    void zoneByValue_data();
    void zoneByValue();
    void overlappingAndEmptyZones();
    void addZoneMarksOnlyNonDefaults_data();
    void addZoneMarksOnlyNonDefaults();
    void boundsTolerance_data();
    void boundsTolerance();
    void settersMark();
    void assignSameCount();
    void assignDifferentCount();
    void clearAndConstructors();
    void getZoneOutOfRange();
};

// Fallback handed to WebColorToColor; rows that expect it show the text was rejected rather than
// parsed.
static constexpr TColor kDefault = 0x00ABCDEF;

void tst_nukZones::webColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("expected");

    // With a leading '#' the text is read as RRGGBB and stored with red in the lowest byte:
    // #FF0000 gives 0x0000FF = 255, and #0000ff gives 0xFF0000 = 16711680.
    QTest::newRow("red") << "#FF0000" << quint32(255);
    QTest::newRow("green") << "#00FF00" << quint32(65280);
    QTest::newRow("blue lower case") << "#0000ff" << quint32(16711680);
    // Without '#' the hex value is taken as it stands, so FF0000 stays 0xFF0000, which is blue in
    // the BBGGRR layout.
    QTest::newRow("without # read as BBGGRR") << "FF0000" << quint32(16711680);
    // Only the first seven characters count, so #12345678 reads as #123456 and its bytes swap to
    // 0x563412.
    QTest::newRow("long text uses seven characters") << "#12345678" << quint32(0x563412);
    QTest::newRow("same as the seven") << "#123456" << quint32(0x563412);
    // Short text fills only the low bytes: 12 goes to the lowest byte and 34 above it, giving
    // 0x3412.
    QTest::newRow("short text") << "#1234" << quint32(0x3412);
    QTest::newRow("32 bits") << "FFFFFFFF" << quint32(0xFFFFFFFF);
    // Leading zeros do not count against the 32-bit limit, so eleven characters still give 0xFF.
    QTest::newRow("leading zeros") << "000000000FF" << quint32(0xFF);
    QTest::newRow("empty") << "" << quint32(kDefault);
    QTest::newRow("hash only") << "#" << quint32(kDefault);
    QTest::newRow("not hex") << "#GG0000" << quint32(kDefault);
    QTest::newRow("word") << "red" << quint32(kDefault);
    QTest::newRow("space") << "#FF 000" << quint32(kDefault);
    // A blank, a sign, a 0x prefix, a value over 32 bits or digits outside ASCII all reject the
    // text and yield the fallback.
    QTest::newRow("leading space") << " FF" << quint32(kDefault);
    QTest::newRow("sign") << "-1" << quint32(kDefault);
    QTest::newRow("plus") << "+1" << quint32(kDefault);
    QTest::newRow("0x prefix") << "0xFF" << quint32(kDefault);
    QTest::newRow("beyond 32 bits") << "100000000" << quint32(kDefault);
    QTest::newRow("non-latin digit")
        << QStringLiteral("#\u0661\u0662\u0663\u0664\u0665\u0666") << quint32(kDefault);
}

void tst_nukZones::webColor()
{
    QFETCH(QString, text);
    QFETCH(quint32, expected);
    QCOMPARE(WebColorToColor(text, kDefault), expected);
}

void tst_nukZones::colorToQColor()
{
    // Red lives in the lowest byte; a swap would turn it blue.
    QCOMPARE(ColorToQColor(255), QColor(255, 0, 0));
    // Round trip through WebColorToColor: #102030 must come back as red 0x10, green 0x20 and blue
    // 0x30.
    QCOMPARE(ColorToQColor(WebColorToColor("#102030", clNone)), QColor(0x10, 0x20, 0x30));
    QCOMPARE(ColorToQColor(0x00FF0000), QColor(0, 0, 255));
    // clNone maps to an invalid QColor, and an invalid QColor maps back to clNone.
    QVERIFY(!ColorToQColor(clNone).isValid());
    QCOMPARE(QColorToColor(QColor(0x10, 0x20, 0x30)), TColor(0x302010));
    QCOMPARE(QColorToColor(QColor()), clNone);
    QCOMPARE(QColorToColor(ColorToQColor(0x00123456)), TColor(0x00123456));
}

void tst_nukZones::zoneByValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("zoneId"); // 0: none

    // Bounds are half-open, [min, max): 10 belongs to the second zone rather than the first, and
    // 20 lies outside both.
    QTest::newRow("lower bound of second") << 10.0 << 2;
    QTest::newRow("upper bound of last") << 20.0 << 0;
    QTest::newRow("just below first's top") << 9.999 << 1;
    QTest::newRow("below all") << -1.0 << 0;
    QTest::newRow("first lower bound") << 0.0 << 1;
}

void tst_nukZones::zoneByValue()
{
    QFETCH(double, value);
    QFETCH(int, zoneId);
    TnukZones zones;
    // Two adjacent zones, [0,10) and [10,20), share the boundary 10.
    zones.AddZone(1, 0, 10, 0, "low", 0x0000FF, true);
    zones.AddZone(2, 10, 20, 0, "high", 0x00FF00, true);

    TnukZone *zone = zones.ZoneByValue(value);
    if (zoneId == 0) {
        QVERIFY(!zone);
        // With no zone found the colour lookup gives clNone; otherwise it gives the found zone's
        // colour.
        QCOMPARE(zones.ZoneColorByValue(value), clNone);
    } else {
        QVERIFY(zone);
        QCOMPARE(zone->ID(), zoneId);
        QCOMPARE(zones.ZoneColorByValue(value), zone->Color());
    }
}

void tst_nukZones::overlappingAndEmptyZones()
{
    TnukZones zones;
    // Min equals max here, so under half-open bounds this zone holds no value and 5 passes it by.
    zones.AddZone(1, 5, 5, 0, "empty", 1, true);
    zones.AddZone(2, 0, 10, 0, "wide", 2, true);
    zones.AddZone(3, 4, 6, 0, "inner", 3, true);
    // Both 'wide' and 'inner' contain 5, and the zone added first wins, so the search runs in list
    // order.
    QCOMPARE(zones.ZoneByValue(5)->ID(), 2);
    QCOMPARE(zones.ZoneColorByValue(5), TColor(2));
}

void tst_nukZones::addZoneMarksOnlyNonDefaults_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("weight");
    QTest::addColumn<QString>("description");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("modified");

    // Weight is the one field AddZone does not mark; each other non-default field sets Modified,
    // and an all-default zone leaves the list unmodified.
    QTest::newRow("all default") << 0 << 0.0 << 0.0 << 0.0 << QString() << 0u << false << false;
    QTest::newRow("weight only") << 0 << 0.0 << 0.0 << 3.5 << QString() << 0u << false << false;
    QTest::newRow("id") << 1 << 0.0 << 0.0 << 0.0 << QString() << 0u << false << true;
    QTest::newRow("min") << 0 << 1.0 << 0.0 << 0.0 << QString() << 0u << false << true;
    QTest::newRow("max") << 0 << 0.0 << 1.0 << 0.0 << QString() << 0u << false << true;
    QTest::newRow("description") << 0 << 0.0 << 0.0 << 0.0 << "x" << 0u << false << true;
    QTest::newRow("color") << 0 << 0.0 << 0.0 << 0.0 << QString() << 1u << false << true;
    QTest::newRow("visible") << 0 << 0.0 << 0.0 << 0.0 << QString() << 0u << true << true;
}

void tst_nukZones::addZoneMarksOnlyNonDefaults()
{
    QFETCH(int, id);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, weight);
    QFETCH(QString, description);
    QFETCH(quint32, color);
    QFETCH(bool, visible);
    QFETCH(bool, modified);

    TnukZones zones;
    zones.AddZone(id, min, max, weight, description, color, visible);
    QCOMPARE(zones.Modified(), modified);
    QCOMPARE(zones.Count(), 1);
    const TnukZone *z = zones.GetZone(0);
    QCOMPARE(z->ID(), id);
    QCOMPARE(z->Min(), min);
    QCOMPARE(z->Max(), max);
    QCOMPARE(z->Weight(), weight);
    QCOMPARE(z->Description(), description);
    QCOMPARE(z->Color(), color);
    QCOMPARE(z->Visible(), visible);

    // A list already marked stays marked.
    zones.SetModified(true);
    zones.AddZone(0, 0, 0, 0, QString(), 0, false);
    QVERIFY(zones.Modified());
}

void tst_nukZones::boundsTolerance_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("changes");

    // A step of 1e-13 from 5 and a step of 1e-7 from 1e6 count as no change, while 1e-5 at 1e6
    // does mark, so the tolerance grows with the value.
    QTest::newRow("within absolute tolerance") << 5.0 << 5.0 + 1e-13 << false;
    QTest::newRow("clear change") << 5.0 << 5.01 << true;
    QTest::newRow("zero to tiny") << 0.0 << 1e-13 << false;
    QTest::newRow("relative tolerance on large values") << 1e6 << 1e6 + 1e-7 << false;
    QTest::newRow("beyond relative tolerance") << 1e6 << 1e6 + 1e-5 << true;
    // NaN compares unequal to everything, so it is stored and marks the list.
    QTest::newRow("nan") << 5.0 << qQNaN() << true;
}

void tst_nukZones::boundsTolerance()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, changes);

    // Each row runs once through SetMin and once through SetMax, because both bounds use the same
    // tolerance.
    for (bool isMin : {true, false}) {
        TnukZones zones;
        TnukZone *z = zones.Add();
        isMin ? z->SetMin(from) : z->SetMax(from);
        // Clearing the flag after the first set isolates the effect of the second.
        zones.SetModified(false);
        isMin ? z->SetMin(to) : z->SetMax(to);
        QCOMPARE(zones.Modified(), changes);
        const double stored = isMin ? z->Min() : z->Max();
        // An ignored change also leaves the stored value untouched; NaN needs qIsNaN because it
        // never equals itself.
        if (changes)
            QVERIFY(qIsNaN(to) ? qIsNaN(stored) : stored == to);
        else
            QCOMPARE(stored, from);
    }
}

void tst_nukZones::settersMark()
{
    TnukZones zones;
    TnukZone *z = zones.Add();
    z->SetDescription("Walk");
    zones.SetModified(false);

    // Weight never marks the list, and setting an equal description does not mark it either.
    z->SetWeight(2.0);
    QVERIFY(!zones.Modified());
    z->SetDescription("Walk");
    QVERIFY(!zones.Modified());
    z->SetDescription("walk"); // exact comparison
    QVERIFY(zones.Modified());

    zones.SetModified(false);
    z->SetVisible(true);
    QVERIFY(zones.Modified());
    zones.SetModified(false);
    z->SetColor(0x123456);
    QVERIFY(zones.Modified());
    zones.SetModified(false);
    z->SetID(7);
    QVERIFY(zones.Modified());

    // The zone's write-only flag reaches its list either way.
    z->SetModified(false);
    QVERIFY(!zones.Modified());
}

void tst_nukZones::assignSameCount()
{
    TnukZones source;
    source.AddZone(1, 0, 10, 1.0, "a", 0x0000FF, true);
    source.AddZone(2, 10, 20, 2.0, "b", 0x00FF00, false);

    // A copy-constructed list starts out marked as modified.
    TnukZones target(source);
    QVERIFY(target.Modified());
    // Assigning a list with equal content and equal count clears the flag instead of leaving it
    // set.
    target.Assign(source);
    QVERIFY2(!target.Modified(), "identical list clears the flag");

    // Only the weight differs: copied but not marked.
    TnukZones weights(source);
    weights.GetZone(1)->SetWeight(9.0);
    target.Assign(weights);
    QVERIFY(!target.Modified());
    QCOMPARE(target.GetZone(1)->Weight(), 9.0);

    // With equal counts Assign updates the existing zone objects, so pointers taken earlier stay
    // valid.
    TnukZone *keep = target.GetZone(0);
    TnukZones other(source);
    other.GetZone(0)->SetDescription("changed");
    target.Assign(other);
    QVERIFY(target.Modified());
    QCOMPARE(target.GetZone(0), keep); // updated in place
    QCOMPARE(target.GetZone(0)->Description(), QStringLiteral("changed"));

    // Self-assignment also clears the flag and keeps both zones.
    target.SetModified(true);
    target.Assign(target);
    QVERIFY(!target.Modified());
    QCOMPARE(target.Count(), 2);
}

void tst_nukZones::assignDifferentCount()
{
    // The constructor takes a bin kind and a zone class, and Assign copies both along with the
    // zones.
    TnukZones source(binHeartbeat, 3);
    source.AddZone(1, 0, 10, 1.0, "a", 0x0000FF, true);
    source.AddZone(2, 10, 20, 2.0, "b", 0x00FF00, false);

    TnukZones target;
    target.AddZone(1, 0, 10, 1.0, "a", 0x0000FF, true);
    target.SetModified(false);
    // With a different count the target is rebuilt from the source and marked.
    target.Assign(source);
    QVERIFY(target.Modified());
    QCOMPARE(target.Count(), 2);
    QCOMPARE(target.BinKind(), binHeartbeat);
    QCOMPARE(target.ZoneClass(), TnukZoneClass(3));
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(target.GetZone(i)->ID(), source.GetZone(i)->ID());
        QCOMPARE(target.GetZone(i)->Min(), source.GetZone(i)->Min());
        QCOMPARE(target.GetZone(i)->Max(), source.GetZone(i)->Max());
        QCOMPARE(target.GetZone(i)->Weight(), source.GetZone(i)->Weight());
        QCOMPARE(target.GetZone(i)->Description(), source.GetZone(i)->Description());
        QCOMPARE(target.GetZone(i)->Color(), source.GetZone(i)->Color());
        QCOMPARE(target.GetZone(i)->Visible(), source.GetZone(i)->Visible());
    }
    // The copies belong to the target, not to the source.
    source.SetModified(false);
    target.SetModified(false);
    // Editing a copied zone marks only the target, so each copy reports to its new owner.
    target.GetZone(0)->SetID(42);
    QVERIFY(target.Modified());
    QVERIFY(!source.Modified());
}

void tst_nukZones::clearAndConstructors()
{
    // A default list has binNone, zone class 0 and an unset flag.
    TnukZones plain;
    QCOMPARE(plain.BinKind(), binNone);
    QCOMPARE(plain.ZoneClass(), TnukZoneClass(0));
    QVERIFY(!plain.Modified());

    TnukZones zones(binSpeed, 2);
    zones.AddZone(1, 0, 10, 0, "a", 1, true);
    QVERIFY(zones.Modified());
    // Clear with no arguments empties the list and marks it, but keeps the bin kind and class.
    zones.Clear();
    QCOMPARE(zones.Count(), 0);
    QVERIFY(zones.Modified());
    QCOMPARE(zones.BinKind(), binSpeed);
    QCOMPARE(zones.ZoneClass(), TnukZoneClass(2));

    zones.SetModified(false);
    // Clearing an already empty list with a new bin kind and class sets both and leaves the flag
    // unset.
    zones.Clear(binPower, 5);
    QVERIFY(!zones.Modified());
    QCOMPARE(zones.BinKind(), binPower);
    QCOMPARE(zones.ZoneClass(), TnukZoneClass(5));
}

void tst_nukZones::getZoneOutOfRange()
{
    TnukZones zones;
    // GetZone throws std::out_of_range for an index below zero or at Count and beyond; Zone(0)
    // also yields a zone once one exists.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, zones.GetZone(0));
    zones.Add();
    QVERIFY(zones.GetZone(0));
    QVERIFY(zones.Zone(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, zones.GetZone(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, zones.GetZone(-1));
}

NUK_TEST_GUILESS_MAIN(tst_nukZones)
#include "tst_nukZones.moc"
