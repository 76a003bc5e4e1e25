/*
 * Checks the controls skin helper and the nukSkins skins inside a widget application. Each test
 * sets a skin through RootLookAndFeel().SetSkinName, then reads back what it changed: the
 * skin-name property on widgets, the application palette, style sheet and style metrics, and the
 * scale of the global ControlsSkinHelper. Skin and scale are process-wide, so several tests set
 * "Metropolis" or scale 1.0 again before they end. The scroll-bar test paints while TPoolHolder
 * keeps Qt's global thread pool busy, so a paint that waits on the pool is reported as a timeout
 * instead of hanging.
 */
#include "dxControlsSkinHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

QString SkinOf(const QWidget *w)
{
    // A widget that was never processed has no such property, and toString gives an empty string
    // for it.
    return w->property(TdxControlsSkinHelper::SkinNameProperty).toString();
}

// A form with a nested child and a separate window below it.
struct Form
{
    // The window owns every other widget through Qt parenting, so destroying the unique_ptr
    // deletes the whole form.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *panel = new QWidget(window.get());
    QPushButton *button = new QPushButton(QStringLiteral("Start recording"), panel);
    QLineEdit *edit = new QLineEdit(panel);
    // As a Qt::Tool, this child is a separate window despite its parent, and no layout holds it.
    QWidget *tool = new QWidget(window.get(), Qt::Tool);
    Form()
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(panel);
        auto *inner = new QVBoxLayout(panel);
        inner->addWidget(button);
        inner->addWidget(edit);
    }
};

// Holds every thread of Qt's global pool until Release() (or, at the latest,
// until the deadline, so a paint that waits on the pool still ends); tells
// whether it had to let go before it was asked to.
class TPoolHolder
{
public:
    explicit TPoolHolder(std::chrono::seconds aDeadline)
        : FThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // One blocking task is started per pool thread; each signals that it started, then waits
        // on FRelease.
        for (int i = 0; i < FThreads; ++i)
            QThreadPool::globalInstance()->start([this] {
                FStarted.release();
                FRelease.acquire();
            });
        // Waiting for every start means every pool thread is busy before any painting begins.
        FStarted.acquire(FThreads);
        // The watchdog polls every 10 ms. If the deadline passes before Release is asked for, it
        // frees the tasks itself and records the timeout, so a paint stuck on the pool still
        // finishes.
        FWatchdog = std::thread([this, aDeadline] {
            const auto until = std::chrono::steady_clock::now() + aDeadline;
            while (!FAsked && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The flag is set before the tasks are released, so Release reads the final value
            // after the join.
            FTimedOut = !FAsked;
            FRelease.release(FThreads);
        });
    }
    // Calling Release here joins the watchdog even when a failed check leaves the scope early; a
    // second call finds the thread already joined.
    ~TPoolHolder() { Release(); }

    // True when the pool had to be freed by the deadline: the work done while
    // it was held waited for it.
    bool Release()
    {
        FAsked = true;
        if (FWatchdog.joinable())
            FWatchdog.join();
        // Waiting for the blocking tasks to finish leaves the pool free for the next data row.
        QThreadPool::globalInstance()->waitForDone();
        return FTimedOut;
    }

private:
    const int FThreads;
    QSemaphore FStarted;
    QSemaphore FRelease;
    // Both flags are shared between the watchdog thread and the caller of Release.
    std::atomic<bool> FAsked{false};
    std::atomic<bool> FTimedOut{false};
    std::thread FWatchdog;
};

} // namespace

class TestSkinHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // No skin painter is active before the first skin is set.
        QVERIFY(ControlsSkinHelper);
        QVERIFY(!IsSkinPainterActive());
    }

    void settingTheSkinBringsEveryFormToIt()
    {
        Form existing;
        existing.window->show();
        // The window is already shown when the skin changes, so this checks that existing widgets,
        // nested ones included, are updated.
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        QVERIFY(IsSkinPainterActive());
        QCOMPARE(SkinOf(existing.window.get()), QStringLiteral("Metropolis"));
        QCOMPARE(SkinOf(existing.button), QStringLiteral("Metropolis"));
        QCOMPARE(SkinOf(existing.edit), QStringLiteral("Metropolis"));
        // Indicator width of at least 22 pixels is the touch size these tests require.
        QVERIFY(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) >= 22);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight),
                 nukSkins::Palette(QStringLiteral("Metropolis")).color(QPalette::Highlight));
        QCOMPARE(qApp->styleSheet(), nukSkins::StyleSheet(QStringLiteral("Metropolis")));
    }

    void formCreatedLaterGetsTheSkinWhenActivated()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        Form later;
        // A form built after the skin change carries no skin until its window is activated.
        QCOMPARE(SkinOf(later.button), QString());
        later.window->show();
        later.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(later.window.get()));
        // QTRY_COMPARE keeps running the event loop until the skin arrives or the default timeout
        // passes.
        QTRY_COMPARE(SkinOf(later.button), QStringLiteral("Metropolis"));
        QCOMPARE(SkinOf(later.panel), QStringLiteral("Metropolis"));
    }

    void processControlStopsAtChildWindows()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Office2019Colorful"));
        Form frame;
        ControlsSkinHelper->ProcessControl(frame.panel);
        // Processing the panel skins the panel and its children but leaves its parent window
        // untouched.
        QCOMPARE(SkinOf(frame.panel), QStringLiteral("Office2019Colorful"));
        QCOMPARE(SkinOf(frame.edit), QStringLiteral("Office2019Colorful"));
        QCOMPARE(SkinOf(frame.window.get()), QString());
        ControlsSkinHelper->ProcessControl(frame.window.get());
        // Processing the window does not reach into the tool window below it.
        QCOMPARE(SkinOf(frame.tool), QString());
        // The default skin is restored for the tests that follow.
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
    }

    void unknownSkinPaintsNothing()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        Form form;
        form.window->show();
        ControlsSkinHelper->ProcessForm(form.window.get());
        RootLookAndFeel().SetSkinName(QStringLiteral("NoSuchSkin"));
        // An unknown name switches the painter off but leaves the properties the widgets already
        // carry.
        QVERIFY(!IsSkinPainterActive());
        QCOMPARE(SkinOf(form.button), QStringLiteral("Metropolis"));
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
    }

    void previousChangeHandlerIsKeptAndRestored()
    {
        TnukRootLookAndFeel &root = RootLookAndFeel();
        // The handler in place before this test is kept so it can be put back at the end.
        const auto global = root.OnChanged();
        int calls = 0;
        root.SetOnChanged([&calls] { ++calls; });
        {
            TdxControlsSkinHelper helper;
            helper.AssignEventHandlers();
            root.SetSkinName(QStringLiteral("Office2019Colorful"));
            // The helper chains the handler that was in place, so the counting handler still runs
            // once.
            QCOMPARE(calls, 1);
            helper.ResetEventHandlers();
        }
        root.SetSkinName(QStringLiteral("Metropolis"));
        // After ResetEventHandlers and the helper's destruction, the counting handler is in place
        // again on its own.
        QCOMPARE(calls, 2);
        root.SetOnChanged(global);
    }

    void controlsAreTouchSized_data()
    {
        QTest::addColumn<QString>("skin");
        // One data row per skin name.
        for (const QString &s : nukSkins::SkinNames())
            QTest::newRow(qPrintable(s)) << s;
    }

    void controlsAreTouchSized()
    {
        QFETCH(QString, skin);
        RootLookAndFeel().SetSkinName(skin);
        Form form;
        QCheckBox box(QStringLiteral("Athlete images"));
        form.window->show();
        box.show();
        QVERIFY(form.button->sizeHint().height() >= 30);
        QVERIFY(form.edit->sizeHint().height() >= 30);
        QVERIFY(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) >= 22);
        QVERIFY(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) >= 20);
        form.button->ensurePolished();
        QVERIFY(form.button->font().pointSizeF() >= 10.0);
        // Text and background stay far apart in brightness.
        const QPalette p = nukSkins::Palette(skin);
        // qGray runs from 0 to 255; black text on a white base gives 255, well over the 150
        // required.
        QVERIFY(qAbs(qGray(p.color(QPalette::Text).rgb()) - qGray(p.color(QPalette::Base).rgb()))
                > 150);
        QVERIFY(qAbs(qGray(p.color(QPalette::HighlightedText).rgb())
                     - qGray(p.color(QPalette::Highlight).rgb()))
                > 90);
        QVERIFY(nukSkins::StyleSheet(skin).contains(QStringLiteral("min-height")));

        // A sample form in the build folder, for a person to look at.
        QWidget sample;
        auto *layout = new QVBoxLayout(&sample);
        auto *def = new QPushButton(QStringLiteral("Ok"));
        def->setDefault(true);
        layout->addWidget(def);
        layout->addWidget(new QPushButton(QStringLiteral("Cancel")));
        layout->addWidget(new QLineEdit(QStringLiteral("Servername")));
        layout->addWidget(new QCheckBox(QStringLiteral("Only numbers in table")));
        sample.resize(260, 200);
        sample.show();
        // The picture is saved as skin-<name>.png beside the binary; a failed save fails the row.
        QVERIFY(
            sample.grab().save(QCoreApplication::applicationDirPath() + "/skin-" + skin + ".png"));
    }

    void scaleFollowsIntoSheetAndMetrics()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        QVERIFY(ControlsSkinHelper);
        Form form;
        form.window->show();
        // Baselines are measured at scale 1 so the doubled values can be compared against them.
        const int button = form.button->sizeHint().height();
        const int indicator = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        const double font = form.button->font().pointSizeF();
        QSignalSpy changed(ControlsSkinHelper, &TdxControlsSkinHelper::ScaleChanged);

        ControlsSkinHelper->SetScale(2.0);
        // Exactly one ScaleChanged signal is emitted, and GuiScaled doubles values: 30 becomes 60.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(GuiScale(), 2.0);
        QCOMPARE(GuiScaled(30), 60);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-size: 20pt")));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("min-height: 60px")));
        QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth), indicator * 2);
        QCOMPARE(form.button->font().pointSizeF(), font * 2);
        // The button's height is allowed to fall up to 2 pixels short of double its baseline.
        QVERIFY(form.button->sizeHint().height() >= button * 2 - 2);

        ControlsSkinHelper->SetScale(2.0);
        // Setting the same scale again emits no further signal.
        QCOMPARE(changed.count(), 1);
        ControlsSkinHelper->SetScale(1.0);
        // Returning to scale 1 restores the sheet, metrics, font and size exactly.
        QCOMPARE(qApp->styleSheet(), nukSkins::StyleSheet(QStringLiteral("Metropolis")));
        QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth), indicator);
        QCOMPARE(form.button->font().pointSizeF(), font);
        QCOMPARE(form.button->sizeHint().height(), button);
    }

    // Qt's raster engine splits a blended fill or line of more than about a
    // hundred rows over its global thread pool and waits for the pieces. A
    // scroll bar along a full table did that on every repaint; with the pool
    // busy (a download runs there) the window would wait for it.
    void scrollBarPaintsWithoutQtsThreadPool_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("active"); // the part under the finger
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<double>("scale");
        for (const QString &skin : nukSkins::SkinNames()) {
            const QByteArray s = skin.toLatin1();
            // Each skin gets a plain vertical and a plain horizontal row at scale 1; the state
            // variants below use Metropolis only.
            QTest::newRow(s + " vertical") << skin << false << 0 << false << 1.0;
            QTest::newRow(s + " horizontal") << skin << true << 0 << false << 1.0;
        }
        QTest::newRow("thumb dragged") << QStringLiteral("Metropolis") << false
                                       << int(QStyle::SC_ScrollBarSlider) << true << 1.0;
        QTest::newRow("thumb hovered") << QStringLiteral("Metropolis") << false
                                       << int(QStyle::SC_ScrollBarSlider) << false << 1.0;
        QTest::newRow("arrow pressed") << QStringLiteral("Metropolis") << true
                                       << int(QStyle::SC_ScrollBarAddLine) << true << 1.0;
        QTest::newRow("large mode") << QStringLiteral("Metropolis") << false << 0 << false << 2.0;
    }

    void scrollBarPaintsWithoutQtsThreadPool()
    {
        QFETCH(QString, skin);
        QFETCH(bool, horizontal);
        QFETCH(int, active);
        QFETCH(bool, pressed);
        QFETCH(double, scale);
        RootLookAndFeel().SetSkinName(skin);
        ControlsSkinHelper->SetScale(scale);
        const QStyle *style = QApplication::style();
        const int extent = style->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The extent follows the scale: 20 pixels at 1.0, GuiScaled(20) at 2.0.
        QCOMPARE(extent, GuiScaled(20));

        QStyleOptionSlider bar;
        bar.palette = QApplication::palette();
        bar.orientation = horizontal ? Qt::Horizontal : Qt::Vertical;
        // Bars 1000 or 1800 pixels long are far past the row count at which the raster engine
        // splits a fill.
        bar.rect = horizontal ? QRect(0, 0, 1800, extent) : QRect(0, 0, extent, 1000);
        bar.state = QStyle::State_Enabled;
        if (horizontal)
            bar.state |= QStyle::State_Horizontal;
        if (pressed)
            bar.state |= QStyle::State_Sunken;
        bar.subControls = QStyle::SC_All;
        bar.activeSubControls = QStyle::SubControl(active);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.pageStep = 40;
        bar.singleStep = 1;
        // A value of 30 in 0..100 with a page step of 40 places the thumb away from both ends,
        // leaving groove on the add-page side.
        bar.sliderPosition = bar.sliderValue = 30;
        bar.upsideDown = false;

        QImage image(bar.rect.size(), QImage::Format_ARGB32_Premultiplied);
        // A transparent start makes any pixel the style did not paint read as alpha 0 in the
        // checks below.
        image.fill(Qt::transparent);
        {
            // The pool is held for the whole paint; a paint that waits on the pool ends only when
            // the watchdog frees it after 15 seconds.
            TPoolHolder held(std::chrono::seconds(15));
            QPainter painter(&image);
            style->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, nullptr);
            painter.end();
            // Release is asked for before the scope ends, so the timeout result can be checked
            // here.
            QVERIFY2(!held.Release(), "the scroll bar's paint waited for Qt's thread pool");
        }
        // The scale goes back to 1 for the rows and tests that follow.
        ControlsSkinHelper->SetScale(1.0);

        // Drawn where the style's own geometry puts each part, so what the
        // finger hits is what it sees.
        const QRect thumb
            = style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
        const QRect groove
            = style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddPage);
        QVERIFY(!thumb.isEmpty() && !groove.isEmpty());
        const QRgb thumbColor = image.pixel(thumb.center());
        const QRgb grooveColor = image.pixel(groove.center());
        QCOMPARE(qAlpha(thumbColor), 255);
        QCOMPARE(qAlpha(grooveColor), 255);
        // The groove is filled with exactly the palette's Button colour.
        QCOMPARE(QColor(grooveColor), bar.palette.color(QPalette::Button));
        // The thumb stands out from its track, more so while it is dragged.
        const int contrast = qGray(grooveColor) - qGray(thumbColor);
        QVERIFY2(contrast >= 30, qPrintable(QString::number(contrast)));
        if (active == QStyle::SC_ScrollBarSlider && pressed)
            QVERIFY(qGray(thumbColor) < qGray(bar.palette.color(QPalette::Mid).rgb()));
        // Each arrow is drawn in its button.
        for (const auto button : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
            const QRect area = style->subControlRect(QStyle::CC_ScrollBar, &bar, button);
            QVERIFY(!area.isEmpty());
            bool arrow = false;
            // Each button area is scanned for any pixel darker than mid gray, and the scan stops
            // at the first one found.
            for (int y = area.top(); y <= area.bottom() && !arrow; ++y)
                for (int x = area.left(); x <= area.right() && !arrow; ++x)
                    arrow = qGray(image.pixel(x, y)) < 128;
            QVERIFY2(arrow, button == QStyle::SC_ScrollBarSubLine ? "back arrow" : "forward arrow");
        }
    }
};

// NUK_TEST_MAIN chooses QApplication because this test is built with the widgets library, and it
// runs the test through nukTestMain::Run.
NUK_TEST_MAIN(TestSkinHelper)
#include "tst_dxControlsSkinHelper.moc"
