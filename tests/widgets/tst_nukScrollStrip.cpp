// The sideways-scrolling row of the toolbar: it asks for little width of its
// own, never squeezes a control below the width it asks for, shows its
// arrows only while the controls do not fit, and its arrows and EnsureVisible
// bring every control wholly into sight.

#include "nukScrollStrip.h"

#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <vector>

class TestScrollStrip : public QObject
{
    Q_OBJECT

private:
    // A strip with eight captioned buttons, shown at aWidth pixels.
    struct TStrip
    {
        TnukScrollStrip Strip;
        std::vector<QToolButton *> Buttons;
    };
    static void Fill(TStrip &aStrip, int aWidth)
    {
        for (int i = 0; i < 8; ++i) {
            auto *button = new QToolButton;
            button->setText(QStringLiteral("Module page %1").arg(i));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            aStrip.Strip.AddWidget(button);
            aStrip.Buttons.push_back(button);
        }
        aStrip.Strip.AddStretch();
        aStrip.Strip.resize(aWidth, 60);
        aStrip.Strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&aStrip.Strip));
    }
    // Whether aButton is wholly inside the strip's viewport.
    static bool WhollyInSight(const TnukScrollStrip &aStrip, const QWidget *aButton)
    {
        const QRect shown(aButton->mapTo(aStrip.Viewport(), QPoint(0, 0)), aButton->size());
        return aStrip.Viewport()->rect().contains(shown);
    }
    static int RowWidth(const TStrip &aStrip)
    {
        int width = 0;
        for (const QToolButton *b : aStrip.Buttons)
            width += b->sizeHint().width();
        return width;
    }

private Q_SLOTS:
    void fitsWithoutArrows()
    {
        TStrip s;
        Fill(s, 4000);
        QVERIFY(!s.Strip.Overflows());
        QVERIFY(!s.Strip.BackButton()->isVisible());
        QVERIFY(!s.Strip.ForwardButton()->isVisible());
        for (const QToolButton *b : s.Buttons)
            QVERIFY(WhollyInSight(s.Strip, b));
    }

    void narrowStripScrollsInsteadOfSqueezing()
    {
        TStrip s;
        Fill(s, 300);
        // The strip itself asks for much less than its controls.
        QVERIFY(s.Strip.minimumSizeHint().width() < RowWidth(s) / 4);
        QVERIFY(s.Strip.Overflows());
        QVERIFY(s.Strip.BackButton()->isVisible());
        QVERIFY(s.Strip.ForwardButton()->isVisible());
        QVERIFY(!s.Strip.BackButton()->isEnabled());
        for (const QToolButton *b : s.Buttons)
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));

        // Forward steps reach the last control; each step ends on a whole one.
        QToolButton *last = s.Buttons.back();
        for (int step = 0; step < 20 && !WhollyInSight(s.Strip, last); ++step) {
            const int before = s.Strip.ScrollPosition();
            s.Strip.ForwardButton()->click();
            QVERIFY(s.Strip.ScrollPosition() > before);
            const bool someWhole
                = std::any_of(s.Buttons.begin(), s.Buttons.end(),
                              [&s](const QToolButton *b) { return WhollyInSight(s.Strip, b); });
            QVERIFY(someWhole);
        }
        QVERIFY(WhollyInSight(s.Strip, last));
        QVERIFY(!s.Strip.ForwardButton()->isEnabled());
        QVERIFY(s.Strip.BackButton()->isEnabled());

        // Back steps return to the first.
        for (int step = 0; step < 20 && s.Strip.ScrollPosition() > 0; ++step)
            s.Strip.BackButton()->click();
        QCOMPARE(s.Strip.ScrollPosition(), 0);
        QVERIFY(WhollyInSight(s.Strip, s.Buttons.front()));
    }

    void ensureVisibleBringsAControlIntoSight_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("middle") << 4;
        QTest::newRow("last") << 7;
        QTest::newRow("first") << 0;
    }
    void ensureVisibleBringsAControlIntoSight()
    {
        QFETCH(int, index);
        TStrip s;
        Fill(s, 300);
        s.Strip.EnsureVisible(s.Buttons.back());
        s.Strip.EnsureVisible(s.Buttons[size_t(index)]);
        QVERIFY(WhollyInSight(s.Strip, s.Buttons[size_t(index)]));
    }

    void controlInSightStaysInSightWhenTheStripShrinks()
    {
        TStrip s;
        Fill(s, 900);
        QToolButton *last = s.Buttons.back();
        s.Strip.EnsureVisible(last);
        QVERIFY(WhollyInSight(s.Strip, last));
        s.Strip.resize(300, 60);
        QTRY_VERIFY(WhollyInSight(s.Strip, last));
        // Its controls growing (large mode) keeps it in sight as well.
        for (QToolButton *b : s.Buttons)
            b->setMinimumWidth(2 * b->sizeHint().width());
        QTRY_VERIFY(WhollyInSight(s.Strip, last));
    }

    void widerStripDropsItsArrows()
    {
        TStrip s;
        Fill(s, 300);
        QVERIFY(s.Strip.ForwardButton()->isVisible());
        s.Strip.resize(RowWidth(s) + 50, 60);
        QTRY_VERIFY(!s.Strip.ForwardButton()->isVisible());
        // The arrows' room goes to the viewport once the strip is laid out again.
        for (const QToolButton *b : s.Buttons)
            QTRY_VERIFY(WhollyInSight(s.Strip, b));
        QCOMPARE(s.Strip.ScrollPosition(), 0);
    }
};

NUK_TEST_MAIN(TestScrollStrip)
#include "tst_nukScrollStrip.moc"
