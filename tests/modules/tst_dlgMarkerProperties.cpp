// The marker dialog: its six symbol groups, the preset, and what OK and
// Cancel give back.

#include "dlgMarkerProperties.h"
#include "nukGUIUtils.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Time limit in milliseconds (20 s) for the dialog to show up once Execute has started it.
const int kWait = 20000;

// Returns the first visible marker dialog among the top-level widgets, or null while none is shown
// yet, so Run can poll until Execute has opened its window.
TdlgMarkerPropertiesForm *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<TdlgMarkerPropertiesForm *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Execute only returns once the dialog is closed, so the zero-delay timer fires from inside the
// dialog's own loop. The lambda waits for the window and then hands it to aAct, which must end the
// dialog with OK or Cancel for Run to return. The reference captures stay in scope because Run
// does not return before Execute does.
int Run(QString &aDescription, int &aSymbol,
        const std::function<void(TdlgMarkerPropertiesForm *)> &aAct)
{
    QTimer::singleShot(0, qApp, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(OpenDialog() != nullptr, kWait);
        aAct(OpenDialog());
    });
    return TdlgMarkerPropertiesForm::Execute(aDescription, aSymbol);
}

// Each symbol button carries its number in the "nukSymbol" dynamic property. toInt gives 0 when
// the property is missing.
int SymbolOf(const QToolButton *anItem)
{
    return anItem->property("nukSymbol").toInt();
}

} // namespace

class tst_dlgMarkerProperties : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and kept for every test function.
    std::unique_ptr<TdmGuiUtils> FGuiUtils;

private Q_SLOTS:
    void initTestCase() { FGuiUtils = std::make_unique<TdmGuiUtils>(); }

    void symbolsInTheirGroups()
    {
        TdlgMarkerPropertiesForm form;
        QList<int> order;
        for (const QToolButton *item : form.SymbolItems())
            order << SymbolOf(item);
        QList<int> expected;
        // The groups come in this order. Group 26 runs to 32 (7 items), group 20 runs to 25 (6
        // items), and each other group runs first..first+4 (5 items). That makes 7 + 4·5 + 6 = 33
        // buttons.
        for (int first : {26, 0, 10, 5, 15, 20}) {
            const int last = first == 26 ? 32 : first == 20 ? 25 : first + 4;
            for (int s = first; s <= last; ++s)
                expected << s;
        }
        QCOMPARE(order, expected);
        QCOMPARE(int(order.size()), 33);
        // The first button, for symbol 26, shows a single space as its text.
        QCOMPARE(form.SymbolItems().front()->text(), QStringLiteral(" "));
    }

    void presetSelection_data()
    {
        QTest::addColumn<int>("symbol");
        // item is an index into SymbolItems. Symbol 0 sits at index 7 because group 26 fills
        // indices 0–6. Group 0 then fills 7–11 and group 10 fills 12–16, so symbol 12 is at index
        // 14.
        QTest::addColumn<int>("item"); // -1: nothing selected
        QTest::newRow("default 0: the first Bullets") << 0 << 7;
        QTest::newRow("12: the third Start") << 12 << 14;
        // 77 is in no group, so no button is checked and SelectedSymbol is empty.
        QTest::newRow("unknown") << 77 << -1;
    }
    void presetSelection()
    {
        QFETCH(int, symbol);
        QFETCH(int, item);
        TdlgMarkerPropertiesForm form;
        form.SelectSymbol(symbol);
        if (item < 0) {
            QVERIFY(!form.SelectedSymbol());
        } else {
            QCOMPARE(form.SelectedSymbol(), std::optional<int>(symbol));
            QVERIFY(form.SymbolItems().at(size_t(item))->isChecked());
        }
    }

    void okGivesTextAndSymbol()
    {
        QString description = QStringLiteral("old");
        int symbol = 0;
        QString memo, caption;
        bool allSelected = false;
        const int result = Run(description, symbol, [&](TdlgMarkerPropertiesForm *d) {
            caption = d->windowTitle();
            memo = d->DescriptionMemo()->toPlainText();
            // Records whether the preset text came up with all of it selected.
            allSelected = d->DescriptionMemo()->textCursor().selectedText() == memo;
            d->DescriptionMemo()->setPlainText(QStringLiteral("corner"));
            // Index 0 holds symbol 26, by the order checked in symbolsInTheirGroups.
            d->SymbolItems().at(0)->click(); // symbol 26
            d->OKButton()->click();
        });
        QCOMPARE(result, TdlgMarkerPropertiesForm::mrOK);
        QCOMPARE(caption, QStringLiteral("Marker properties"));
        QCOMPARE(memo, QStringLiteral("old"));
        QVERIFY(allSelected);
        QCOMPARE(description, QStringLiteral("corner"));
        QCOMPARE(symbol, 26);
    }

    void noSymbolOrCancelKeepsThePreset_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("result");
        // Preset 77 selects nothing. The row with 12 starts selected and is deselected in the
        // lambda. Both rows show that OK without a selection keeps the preset symbol but takes the
        // typed text.
        QTest::newRow("unknown symbol, OK") << 77 << false << int(TdlgMarkerPropertiesForm::mrOK);
        QTest::newRow("deselected, OK") << 12 << false << int(TdlgMarkerPropertiesForm::mrOK);
        QTest::newRow("Cancel") << 12 << true << int(TdlgMarkerPropertiesForm::mrCancel);
    }
    void noSymbolOrCancelKeepsThePreset()
    {
        QFETCH(int, preset);
        QFETCH(bool, cancel);
        QFETCH(int, result);
        QString description = QStringLiteral("keep");
        int symbol = preset;
        const int got = Run(description, symbol, [&](TdlgMarkerPropertiesForm *d) {
            // Only the preset 12 comes up selected. Clicking its checked button unchecks it, so OK
            // is pressed with no symbol chosen.
            if (d->SelectedSymbol()) {
                // A tap on the selected symbol takes the selection away.
                for (QToolButton *item : d->SymbolItems())
                    if (item->isChecked())
                        item->click();
                QVERIFY(!d->SelectedSymbol());
            }
            d->DescriptionMemo()->setPlainText(QStringLiteral("typed"));
            (cancel ? d->CancelButton() : d->OKButton())->click();
        });
        QCOMPARE(got, result);
        // In every row the symbol comes back unchanged. OK with no selection does not write it,
        // and Cancel writes nothing.
        QCOMPARE(symbol, preset);
        QCOMPARE(description, cancel ? QStringLiteral("keep") : QStringLiteral("typed"));
    }
};

NUK_TEST_MAIN(tst_dlgMarkerProperties)
#include "tst_dlgMarkerProperties.moc"
