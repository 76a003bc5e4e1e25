/*
 * Checks that TdxControlsSkinHelper carries the root skin name onto widgets and the application
 * style. Setting a name through RootLookAndFeel changes the palette, style sheet and metrics, and
 * tags widgets with a skin-name property that SkinOf reads back; forms built later get the tag
 * when activated. Slots share the global ControlsSkinHelper and root look-and-feel, so several set
 * Metropolis again at the end, and the change-handler slot puts back the handler it replaced.
 * Scale changes must reach fonts, metrics and the sheet, and must signal once per real change.
 */
#include "dxControlsSkinHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

QString SkinOf(const QWidget *w)
{
    // Reads the tag the helper writes; an untagged widget gives an empty string.
    return w->property(TdxControlsSkinHelper::SkinNameProperty).toString();
}

// A form with a nested child and a separate window below it.
struct Form
{
    // The window owns panel, button, edit and tool through Qt parenting, so destroying the
    // unique_ptr frees them all; tool is a separate Qt::Tool window inside the same tree.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *panel = new QWidget(window.get());
    QPushButton *button = new QPushButton(QStringLiteral("Start recording"), panel);
    QLineEdit *edit = new QLineEdit(panel);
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

} // namespace

class TestSkinHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The global helper exists before any slot runs, and no skin painter is active until a
        // skin name is set.
        QVERIFY(ControlsSkinHelper);
        QVERIFY(!IsSkinPainterActive());
    }

    void settingTheSkinBringsEveryFormToIt()
    {
        Form existing;
        existing.window->show();
        // Changing the skin reaches forms that are already shown, down to their nested children.
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        QVERIFY(IsSkinPainterActive());
        QCOMPARE(SkinOf(existing.window.get()), QStringLiteral("Metropolis"));
        QCOMPARE(SkinOf(existing.button), QStringLiteral("Metropolis"));
        QCOMPARE(SkinOf(existing.edit), QStringLiteral("Metropolis"));
        QVERIFY(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) >= 22);
        QCOMPARE(QApplication::palette().color(QPalette::Highlight),
                 nukSkins::Palette(QStringLiteral("Metropolis")).color(QPalette::Highlight));
        QCOMPARE(qApp->styleSheet(), nukSkins::StyleSheet(QStringLiteral("Metropolis")));
    }

    void formCreatedLaterGetsTheSkinWhenActivated()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        Form later;
        // A form built after the change starts untagged and gets the tag only once its window
        // activates, so QTRY polls for it.
        QCOMPARE(SkinOf(later.button), QString());
        later.window->show();
        later.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(later.window.get()));
        QTRY_COMPARE(SkinOf(later.button), QStringLiteral("Metropolis"));
        QCOMPARE(SkinOf(later.panel), QStringLiteral("Metropolis"));
    }

    void processControlStopsAtChildWindows()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Office2019Colorful"));
        Form frame;
        // ProcessControl tags the widget and its children but not its parent, and it does not
        // descend into the Qt::Tool window.
        ControlsSkinHelper->ProcessControl(frame.panel);
        QCOMPARE(SkinOf(frame.panel), QStringLiteral("Office2019Colorful"));
        QCOMPARE(SkinOf(frame.edit), QStringLiteral("Office2019Colorful"));
        QCOMPARE(SkinOf(frame.window.get()), QString());
        ControlsSkinHelper->ProcessControl(frame.window.get());
        QCOMPARE(SkinOf(frame.tool), QString());
        // Sets Metropolis again so the following slots start from a known skin.
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
    }

    void unknownSkinPaintsNothing()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        Form form;
        form.window->show();
        ControlsSkinHelper->ProcessForm(form.window.get());
        // An unknown name turns the painter off but leaves existing tags as they were.
        RootLookAndFeel().SetSkinName(QStringLiteral("NoSuchSkin"));
        QVERIFY(!IsSkinPainterActive());
        QCOMPARE(SkinOf(form.button), QStringLiteral("Metropolis"));
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
    }

    void previousChangeHandlerIsKeptAndRestored()
    {
        TnukRootLookAndFeel &root = RootLookAndFeel();
        // The current handler is saved so it can be put back after this slot.
        const auto global = root.OnChanged();
        int calls = 0;
        root.SetOnChanged([&calls] { ++calls; });
        {
            // AssignEventHandlers keeps the counting handler that was set before it, which still
            // runs on the change; ResetEventHandlers puts that handler back, so it keeps firing
            // after the helper is gone.
            TdxControlsSkinHelper helper;
            helper.AssignEventHandlers();
            root.SetSkinName(QStringLiteral("Office2019Colorful"));
            QCOMPARE(calls, 1);
            helper.ResetEventHandlers();
        }
        root.SetSkinName(QStringLiteral("Metropolis"));
        QCOMPARE(calls, 2);
        root.SetOnChanged(global);
    }

    void controlsAreTouchSized_data()
    {
        QTest::addColumn<QString>("skin");
        // One row per known skin, so each skin must meet the same size and contrast limits.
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
        // Touch sizing: buttons and edits at least 30 pixels high, indicators at least 22, scroll
        // bars at least 20 wide and fonts at least 10 points.
        QVERIFY(form.button->sizeHint().height() >= 30);
        QVERIFY(form.edit->sizeHint().height() >= 30);
        QVERIFY(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) >= 22);
        QVERIFY(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) >= 20);
        form.button->ensurePolished();
        QVERIFY(form.button->font().pointSizeF() >= 10.0);
        // Text and background stay far apart in brightness.
        const QPalette p = nukSkins::Palette(skin);
        // Text and base must differ by more than 150 of 255 grey levels, and highlighted text and
        // its highlight by more than 90.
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
        // The grab is saved as skin-<name>.png next to the test binary, and the save must succeed.
        QVERIFY(
            sample.grab().save(QCoreApplication::applicationDirPath() + "/skin-" + skin + ".png"));
    }

    void scaleFollowsIntoSheetAndMetrics()
    {
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
        QVERIFY(ControlsSkinHelper);
        Form form;
        form.window->show();
        const int button = form.button->sizeHint().height();
        const int indicator = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        const double font = form.button->font().pointSizeF();
        // The spy counts ScaleChanged, which shows that setting an equal scale again emits
        // nothing.
        QSignalSpy changed(ControlsSkinHelper, &TdxControlsSkinHelper::ScaleChanged);

        // At scale 2 the sizes double: GuiScaled(30) gives 60, the sheet gets 20pt fonts and 60px
        // minimum heights, and the indicator width and the button font double; the button's size
        // hint may fall up to two pixels short of double.
        ControlsSkinHelper->SetScale(2.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(GuiScale(), 2.0);
        QCOMPARE(GuiScaled(30), 60);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-size: 20pt")));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("min-height: 60px")));
        QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth), indicator * 2);
        QCOMPARE(form.button->font().pointSizeF(), font * 2);
        QVERIFY(form.button->sizeHint().height() >= button * 2 - 2);

        ControlsSkinHelper->SetScale(2.0);
        QCOMPARE(changed.count(), 1);
        // Going back to 1.0 restores the unscaled sheet and the exact original metrics, font and
        // size hint.
        ControlsSkinHelper->SetScale(1.0);
        QCOMPARE(qApp->styleSheet(), nukSkins::StyleSheet(QStringLiteral("Metropolis")));
        QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth), indicator);
        QCOMPARE(form.button->font().pointSizeF(), font);
        QCOMPARE(form.button->sizeHint().height(), button);
    }
};

QTEST_MAIN(TestSkinHelper)
#include "tst_dxControlsSkinHelper.moc"
