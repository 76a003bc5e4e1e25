// Counting keyboards in the kernel's input-device list: only devices with a
// "kbd" handler that report and repeat keys count, so power buttons and the
// like (kbd handler, no key repeat) do not make a tablet look like a desktop.

#include "nukKeyboardDetect.h"

#include <QTest>

namespace {

const char *const kKeyboard = "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
                              "N: Name=\"AT Translated Set 2 keyboard\"\n"
                              "H: Handlers=sysrq kbd leds event0 \n"
                              "B: EV=120013\n";
const char *const kPowerButton = "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
                                 "N: Name=\"Power Button\"\n"
                                 "H: Handlers=kbd event1 \n"
                                 "B: EV=3\n";
const char *const kMouse = "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
                           "N: Name=\"Logitech USB Optical Mouse\"\n"
                           "H: Handlers=mouse0 event2 \n"
                           "B: EV=17\n";

} // namespace

class TestKeyboardDetect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void count_data()
    {
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("physical");
        const QString kb = QString::fromLatin1(kKeyboard);
        const QString power = QString::fromLatin1(kPowerButton);
        const QString mouse = QString::fromLatin1(kMouse);
        QTest::newRow("nothing") << QString() << 0 << false;
        QTest::newRow("power button only") << power << 0 << false;
        // A tablet's own buttons: one keyboard-class device, no keyboard.
        QTest::newRow("one keyboard") << kb + u'\n' + power + u'\n' + mouse << 1 << false;
        QTest::newRow("two keyboards") << kb + u'\n' + kb << 2 << true;
        QTest::newRow("blank lines with spaces") << kb + QStringLiteral("\n  \n") + kb << 2 << true;
    }
    void count()
    {
        QFETCH(QString, devices);
        QFETCH(int, count);
        QFETCH(bool, physical);
        QCOMPARE(KeyboardDeviceCountOf(devices), count);
        QCOMPARE(HasPhysicalKeyboard(KeyboardDeviceCountOf(devices)), physical);
    }
};

NUK_TEST_GUILESS_MAIN(TestKeyboardDetect)
#include "tst_keyboardDetect.moc"
