// Hints: tool tips of outside texts show literally, the hint under a point
// comes from the item, the header section or the nearest control that has
// one, and grid captions cut by their column end in an ellipsis with the
// whole caption as their hint.

#include "nukElidedHeader.h"
#include "nukHints.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

// Each slot builds its own widgets or model on the stack, so no state carries over from one test
// to the next.
class TestHints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows cover markup tags, bare characters that HTML treats specially, an entity that is
    // already escaped and must stay escaped, an element with attributes, and a line break. Each
    // one must come back character for character.
    void plainToolTipShowsLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << QStringLiteral("<b>down</b>");
        QTest::newRow("ampersand and less") << QStringLiteral("a < b & c");
        QTest::newRow("entity") << QStringLiteral("&lt;kept&gt;");
        QTest::newRow("script") << QStringLiteral("<img src=x onerror=y>lost?");
        QTest::newRow("two lines") << QStringLiteral("line 1\nline 2");
    }

    // The tip has to be one that Qt takes as rich text, so only its escaping keeps it literal.
    // Feeding it through QTextDocument shows what Qt would render, and ToolTipText must give back
    // the original. For example, "a < b & c" must read "a < b & c" again after setHtml.
    void plainToolTipShowsLiterally()
    {
        QFETCH(QString, text);
        const QString tip = nukHints::PlainToolTip(text);
        // A tool tip is rendered as rich text whenever Qt guesses so.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument doc;
        doc.setHtml(tip);
        QCOMPARE(doc.toPlainText(), text);
        QCOMPARE(nukHints::ToolTipText(tip), text);
    }

    // An empty text must give an empty tip, which means no tool tip at all. A tip that is not
    // escaped rich text comes back from ToolTipText unchanged.
    void emptyTextGivesNoToolTip()
    {
        QVERIFY(nukHints::PlainToolTip(QString()).isEmpty());
        QCOMPARE(nukHints::ToolTipText(QStringLiteral("plain")), QStringLiteral("plain"));
    }

    // inner has no tip, so the lookup climbs to panel. own carries an escaped tip, and HintAt
    // returns it unescaped. Neither top nor anything above it has a tip, so the result is empty,
    // as it is for a null widget.
    void hintOfNearestControlWithOne()
    {
        QWidget top;
        auto *panel = new QWidget(&top);
        panel->setToolTip(QStringLiteral("Panel hint"));
        auto *inner = new QLabel(QStringLiteral("x"), panel);
        auto *own = new QLabel(QStringLiteral("y"), panel);
        own->setToolTip(nukHints::PlainToolTip(QStringLiteral("<i>own</i>")));
        QCOMPARE(nukHints::HintAt(inner, {1, 1}), QStringLiteral("Panel hint"));
        QCOMPARE(nukHints::HintAt(own, {1, 1}), QStringLiteral("<i>own</i>"));
        QCOMPARE(nukHints::HintAt(&top, {1, 1}), QString());
        QCOMPARE(nukHints::HintAt(nullptr, {1, 1}), QString());
    }

    // The view must be shown and exposed before visualRect gives the real geometry behind the
    // points passed to HintAt. The tester checks the model's consistency while it is filled.
    void hintOfItemAndSection()
    {
        QStandardItemModel model(2, 2);
        QAbstractItemModelTester tester(&model);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("cell")));
        model.item(0, 0)->setToolTip(QStringLiteral("Cell hint"));
        model.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
        QTableView view;
        view.setToolTip(QStringLiteral("Grid hint"));
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect cell = view.visualRect(model.index(0, 0));
        QCOMPARE(nukHints::HintAt(view.viewport(), cell.center()), QStringLiteral("Cell hint"));
        // An item without a hint shows the grid's.
        const QRect other = view.visualRect(model.index(1, 1));
        QCOMPARE(nukHints::HintAt(view.viewport(), other.center()), QStringLiteral("Grid hint"));
    }

    // At 300 pixels the caption fits, so there is no hint, even though the header item's tool tip
    // equals the caption. A section half the caption's advance wide forces elision. The whole
    // caption then becomes the section's hint, and HintAt finds it two pixels into the section on
    // the header's viewport.
    void longCaptionElidedWithWholeHint()
    {
        QStandardItemModel model(1, 2);
        const QString caption = QStringLiteral("Basestations");
        model.setHorizontalHeaderLabels({caption, QStringLiteral("ID")});
        // The model repeats the caption as its tool tip; that alone is no hint.
        model.horizontalHeaderItem(0)->setToolTip(caption);
        model.horizontalHeaderItem(1)->setToolTip(QStringLiteral("ID"));
        QTableView view;
        auto *header = new TnukElidedHeaderView(Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        view.setModel(&model);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        header->resizeSection(0, 300);
        QVERIFY(!header->CaptionElided(0));
        QCOMPARE(header->SectionHint(0), QString());

        header->resizeSection(0, header->fontMetrics().horizontalAdvance(caption) / 2);
        QVERIFY(header->CaptionElided(0));
        QCOMPARE(header->SectionHint(0), caption);
        const QPoint inSection(header->sectionViewportPosition(0) + 2, header->height() / 2);
        QCOMPARE(nukHints::HintAt(header->viewport(), inSection), caption);

        // What is shown ends in an ellipsis and fits on one line.
        const QString shown
            = nukElidedCaption::Elided(header->fontMetrics(), caption, header->CaptionWidth(0));
        // U+2026 is the single-character ellipsis. The cut text must fit within CaptionWidth, and
        // with 1000 pixels of room the caption comes back whole.
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(header->fontMetrics().horizontalAdvance(shown) <= header->CaptionWidth(0));
        QCOMPARE(nukElidedCaption::Elided(header->fontMetrics(), caption, 1000), caption);
    }

    // Word wrap on the view and a header four text lines high leave room for a wrapped caption.
    // The section is only as wide as "Speed", so a caption painted with wrapping would spill onto
    // a second line.
    void elidedCaptionPaintsOneLine()
    {
        QStandardItemModel model(1, 1);
        model.setHorizontalHeaderLabels({QStringLiteral("Speed (km/h)")});
        QTableView view;
        auto *header = new TnukElidedHeaderView(Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        view.setModel(&model);
        view.setWordWrap(true);
        header->setMinimumHeight(header->fontMetrics().height() * 4);
        header->resizeSection(0, header->fontMetrics().horizontalAdvance(QStringLiteral("Speed")));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Ink of the caption spans no more than one line of text.
        const QImage image = header->grab().toImage();
        // The pixel at (1,1) stands for the background. The scan skips a two-pixel border and
        // stops at the end of section 0. Any pixel whose lightness differs by more than 60 counts
        // as ink, and the rows it lies on widen the top and bottom found so far.
        const QColor background = image.pixelColor(1, 1);
        int top = image.height(), bottom = -1;
        for (int y = 2; y < image.height() - 2; ++y) {
            for (int x = 2; x < header->sectionSize(0) - 2; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.lightness() - background.lightness()) > 60) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // bottom >= top proves that some ink was found at all. The ink may then span at most one
        // font height plus two pixels of slack.
        QVERIFY(bottom >= top);
        QVERIFY2(bottom - top < header->fontMetrics().height() + 2,
                 qPrintable(QStringLiteral("%1 px of ink").arg(bottom - top + 1)));
    }
};

NUK_TEST_MAIN(TestHints)
#include "tst_nukHints.moc"
