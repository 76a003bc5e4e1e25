/*
 * Runs a plan of steps against the live widget tree, one step per single-shot timer, sending input
 * through QTest and saving screen pictures as PNG files. ParsePlan turns the plan text into TStep
 * records checked against the verb table. StartFromEnvironment reads the plan file and builds a
 * TShotRunner that hangs off the main form. RunStep takes the steps in order: actions go to Act
 * and its helpers, and waits poll Met every 50 ms. Find and Aim turn target paths and points into
 * widgets and local positions. A failure, or the end of the plan, goes through Done, which acts at
 * most once, stops the poll, records the exit code that ExitCode later reports and closes the main
 * window from the event loop.
 */
#include "nukShotRunner.h"

#include "nukQCustomPlot.h"
#include "nukTabletMain.h"
#include "nukVirtualKeyboardProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace nukshots {

namespace {

// Exit code for a failed step or an unreadable plan; ExitCode returns it in place of the program's
// own code.
constexpr int kFailedExitCode = 3;
// Set only by Done on a failure and by StartFromEnvironment on a bad plan; zero means nothing
// failed.
int g_exitCode = 0;

// One verb a plan may use, with the fewest words it needs after it. ParsePlan rejects a line with
// fewer, so the step code may read the first MinArgs arguments with at() and no bounds check.
struct TVerb
{
    const char *Name;
    int MinArgs;
};

// A new verb needs an entry here as well as its handling in RunStep or Act; without the entry
// ParsePlan reports the line as "no such step".
const TVerb kVerbs[] = {{"page", 1},    {"tap", 1},   {"dtap", 1},    {"press", 1},  {"move", 1},
                        {"release", 1}, {"swipe", 3}, {"scroll", 3},  {"choose", 2}, {"type", 1},
                        {"key", 1},     {"osk", 1},   {"osk-key", 1}, {"wait", 1},   {"settle", 1},
                        {"large", 1},   {"grab", 1},  {"mark", 1},    {"await", 1},  {"close", 0}};

// Linear search; nullptr for an unknown name.
const TVerb *VerbOf(const QString &aName)
{
    for (const TVerb &v : kVerbs) {
        if (aName == QLatin1String(v.Name))
            return &v;
    }
    return nullptr;
}

// A path part matches either the object name or the exact class name, so "QTableView" picks the
// first shown table at the nearest level.
bool Matches(const QObject *anObject, const QString &aName)
{
    return anObject->objectName() == aName
           || QLatin1String(anObject->metaObject()->className()) == aName;
}

// Null gives false, so callers may pass unchecked pointers. isVisible is false under a hidden
// parent, so a widget inside a hidden page is never found.
bool Shown(const QWidget *aWidget)
{
    return aWidget && aWidget->isVisible() && aWidget->width() > 0 && aWidget->height() > 0;
}

// The first shown widget below aRoot (or aRoot itself) named aName, breadth
// first, so that a name near the top wins over the same name deep inside.
QWidget *FindBelow(QWidget *aRoot, const QString &aName)
{
    QList<QWidget *> level{aRoot};
    while (!level.isEmpty()) {
        QList<QWidget *> next;
        for (QWidget *w : std::as_const(level)) {
            // A hidden widget is skipped along with everything under it, because its children are
            // never queued.
            if (!Shown(w))
                continue;
            if (Matches(w, aName))
                return w;
            // Only direct children go to the next level, so each widget is looked at once, in
            // level order.
            next += w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        }
        level = next;
    }
    return nullptr;
}

// A text a widget shows: a label's, an edit's, a button's, a combo box's,
// a window's title.
QString ShownText(const QWidget *aWidget)
{
    if (const auto *label = qobject_cast<const QLabel *>(aWidget))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(aWidget))
        return edit->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(aWidget))
        return button->text();
    if (const auto *box = qobject_cast<const QComboBox *>(aWidget))
        return box->currentText();
    // A panel: the texts of its labels.
    QStringList texts{aWidget->windowTitle()};
    // Any other widget yields its window title and then the text of every label below it at any
    // depth, one per line, so a text wait can match a label inside a panel.
    for (const QLabel *label : aWidget->findChildren<QLabel *>())
        texts << label->text();
    return texts.join(u'\n');
}

// A number of pixels, or a per cent of aWhole.
bool Coordinate(const QString &aText, int aWhole, int *aOut)
{
    // Examples: "50%" of a 200-pixel width gives 100, and "12.5%" of 80 gives 10, the fraction
    // truncated. A plain text must be a whole number, so "10.5" fails. *aOut is written even when
    // the result is false.
    bool ok = false;
    if (aText.endsWith(u'%')) {
        const double share = aText.chopped(1).toDouble(&ok);
        *aOut = int(aWhole * share / 100);
    } else {
        *aOut = aText.toInt(&ok);
    }
    return ok;
}

// The item views inside aWidget (itself, or those of its views that show
// column aColumn, any column when it is -1: a frozen table has a view per
// band and one for its pinned rows).
QList<QAbstractItemView *> ViewsFor(QWidget *aWidget, int aColumn)
{
    // aWidget itself comes first when it is a view, then its descendants in findChildren order;
    // Aim tries the views in this order. A column of -1 passes the column-count test for every
    // model.
    QList<QAbstractItemView *> views, shown;
    if (auto *v = qobject_cast<QAbstractItemView *>(aWidget))
        views << v;
    views += aWidget->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *v : std::as_const(views)) {
        if (!Shown(v) || !v->model() || aColumn >= v->model()->columnCount())
            continue;
        if (const auto *table = qobject_cast<QTableView *>(v);
            table && aColumn >= 0 && table->isColumnHidden(aColumn))
            continue;
        shown << v;
    }
    return shown;
}

// One line to stderr in the local 8-bit encoding, flushed at once, so the message is out even if
// the program ends right after.
void Say(const QString &aLine)
{
    const QByteArray bytes = aLine.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

// Line numbers are 1-based and count blank and comment lines, so error messages and failed-line
// pictures point at the line in the plan text. The first bad line ends parsing.
QList<TStep> ParsePlan(const QString &aText, QString *aError)
{
    QList<TStep> steps;
    const QStringList lines = aText.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Quotes group words as a shell groups them, so type "hello world" gives the single
        // argument hello world.
        QStringList words = QProcess::splitCommand(line);
        if (words.isEmpty())
            continue;
        TStep step;
        step.Line = i + 1;
        step.Verb = words.takeFirst();
        step.Args = words;
        const TVerb *verb = VerbOf(step.Verb);
        if (!verb || step.Args.size() < verb->MinArgs) {
            if (aError)
                *aError = QStringLiteral("line %1: %2 \"%3\"")
                              .arg(step.Line)
                              .arg(verb ? QStringLiteral("too few words in")
                                        : QStringLiteral("no such step"),
                                   line);
            return {};
        }
        steps << step;
    }
    if (aError)
        aError->clear();
    return steps;
}

TShotRunner::TShotRunner(QList<TStep> aSteps, QString aPictureFolder, QWidget *aMainForm,
                         QObject *aParent)
    : QObject(aParent)
    , FSteps(std::move(aSteps))
    , FFolder(std::move(aPictureFolder))
    , FMainForm(aMainForm)
    , FPoll(new QTimer(this))
{
    // Time between two checks of the wait under way.
    FPoll->setInterval(50);
    // Each tick checks FWaiting again. When it is met, the poll stops and the next step is
    // scheduled. After FWaitUntil the step fails with the last reason Met gave; with FWaitMs at
    // 30000 the message begins "not so after 30 s".
    connect(FPoll, &QTimer::timeout, this, [this] {
        QString why;
        if (Met(FWaiting, &why)) {
            FPoll->stop();
            Next();
        } else if (QDateTime::currentMSecsSinceEpoch() > FWaitUntil) {
            FPoll->stop();
            Fail(FWaiting, QStringLiteral("not so after %1 s: %2").arg(FWaitMs / 1000.0).arg(why));
        }
    });
}

void TShotRunner::Start()
{
    // With no delay the first step still runs only on the event loop's next turn, not inside
    // Start.
    Next(0);
}

// Each step runs from a timer of its own: a tap that opens a modal dialog
// runs the dialog's loop inside that timer's call, and the next steps run in
// that loop (they are timers too), so a plan goes on into a dialog and out
// of it again.
void TShotRunner::Next(int aDelayMs)
{
    // Nothing is scheduled once the plan has ended, so no step runs after a failure.
    if (!FEnded)
        QTimer::singleShot(aDelayMs, this, &TShotRunner::RunStep);
}

void TShotRunner::RunStep()
{
    // A timer armed before Done, such as the early Next of a tap that then failed, may still fire;
    // this return drops it.
    if (FEnded)
        return;
    if (FIndex >= FSteps.size()) {
        Done(true, QString());
        return;
    }
    // FIndex moves on before the step acts, so a step run from inside a dialog's loop is the
    // following one and not this one again.
    const TStep step = FSteps[FIndex++];
    if (step.Verb == u"wait" || step.Verb == u"await") {
        FWaiting = step;
        // The deadline counts from the start of this wait, FWaitMs ahead.
        FWaitUntil = QDateTime::currentMSecsSinceEpoch() + FWaitMs;
        QString why;
        if (Met(step, &why)) {
            Next();
            return;
        }
        // A reason starting with '!' marks a wait that can never come true (an unknown kind, a
        // missing target). It fails at once without the '!' instead of polling until the deadline.
        if (!why.isEmpty() && why.startsWith(u'!')) {
            Fail(step, why.mid(1));
            return;
        }
        FPoll->start();
        return;
    }
    if (step.Verb == u"settle") {
        // The number is the delay before the next step; a word that is no number gives 0, and the
        // next step follows at once.
        Next(step.Args.at(0).toInt());
        return;
    }
    if (step.Verb == u"grab") {
        // What was asked for before is painted and on the screen by then.
        QTimer::singleShot(300, this, [this, step] {
            const QString why = Grab(step.Args.at(0));
            if (!why.isEmpty())
                Fail(step, why);
            else
                Next();
        });
        return;
    }
    // A tap or a key may open a modal dialog: the next step is due before
    // it acts (see Next()). The other steps wait inside (a swipe's moves,
    // the on-screen keyboard's keys), so the next one is due once they are
    // through.
    static const QStringList kMayOpenDialogs{QStringLiteral("tap"),     QStringLiteral("dtap"),
                                             QStringLiteral("press"),   QStringLiteral("move"),
                                             QStringLiteral("release"), QStringLiteral("page"),
                                             QStringLiteral("key"),     QStringLiteral("type")};
    // For these verbs the next step's timer is queued before Act, so it can run inside a modal
    // dialog's loop. If Act then fails, Fail sets FEnded and that queued RunStep returns at once.
    const bool before = kMayOpenDialogs.contains(step.Verb);
    if (before)
        Next();
    const QString why = Act(step);
    if (!why.isEmpty())
        Fail(step, why);
    else if (!before)
        Next();
}

QString TShotRunner::Act(const TStep &aStep)
{
    // Verbs not handled before the Aim call below are the pointer verbs and scroll, all of which
    // need a target.
    const QString &verb = aStep.Verb;
    const QStringList &args = aStep.Args;
    if (verb == u"page")
        return Page(args.at(0));
    if (verb == u"osk")
        return Osk(args.at(0));
    if (verb == u"choose")
        return Choose(args);
    if (verb == u"large") {
        if (args.at(0) != u"on" && args.at(0) != u"off")
            return QStringLiteral("large takes on or off");
        return Large(args.at(0) == u"on");
    }
    if (verb == u"mark") {
        // Goes to stdout, unlike the stderr lines from Say, and is flushed at once so a process
        // reading the output sees it without delay.
        std::printf("shot-mark %s\n", qPrintable(args.at(0)));
        std::fflush(stdout);
        return {};
    }
    // Done ends the plan as a success; the Next that RunStep calls afterwards does nothing because
    // FEnded is then set.
    if (verb == u"close") {
        if (!FMainForm)
            return QStringLiteral("no main window");
        Done(true, QString());
        return {};
    }
    if (verb == u"type" || verb == u"key") {
        // Without a window manager a window is not always made active: the
        // keys then go to the focus of the window last tapped.
        QWidget *focus = QApplication::focusWidget();
        if (!focus && FLastTapped)
            focus = FLastTapped->window()->focusWidget() ? FLastTapped->window()->focusWidget()
                                                         : FLastTapped.data();
        if (!focus)
            return QStringLiteral("no widget has the focus");
        if (verb == u"type") {
            QTest::keyClicks(focus, args.at(0));
            return {};
        }
        // Only the first key of the sequence is sent: "Ctrl+S" gives S with Ctrl, and for "Ctrl+K,
        // Ctrl+C" only Ctrl+K.
        const QKeySequence key = QKeySequence::fromString(args.at(0));
        if (key.isEmpty())
            return QStringLiteral("no such key");
        QTest::keyClick(focus, key[0].key(), key[0].keyboardModifiers());
        return {};
    }
    if (verb == u"osk-key") {
        // Taps one key of the on-screen keyboard by the name given.
        if (!nukVirtualKeyboardProbe::Tap(nukVirtualKeyboardProbe::Key(args.at(0))))
            return QStringLiteral("the on-screen keyboard shows no such key");
        return {};
    }
    QString why;
    int used = 0;
    // used is the index just past the words Aim read. "swipe List 0 -200" has no point word, so
    // used is 1 and DX, DY are at indexes 1 and 2; with "at 10 10" it is 4.
    const TAim aim = Aim(args, 0, &used, &why);
    if (!aim.Widget)
        return why;
    QWidget *w = aim.Widget;
    // The widget after Aim's descent to the child under the point, for every pointer verb and
    // scroll; type and key fall back to it when nothing has the focus.
    FLastTapped = w;
    if (verb == u"tap") {
        QTest::mouseClick(w, Qt::LeftButton, {}, aim.At);
    } else if (verb == u"dtap") {
        QTest::mouseDClick(w, Qt::LeftButton, {}, aim.At);
    } else if (verb == u"press") {
        QTest::mousePress(w, Qt::LeftButton, {}, aim.At);
    } else if (verb == u"move") {
        QTest::mouseMove(w, aim.At);
    } else if (verb == u"release") {
        QTest::mouseRelease(w, Qt::LeftButton, {}, aim.At);
    } else if (verb == u"swipe") {
        int dx = 0, dy = 0;
        // DX is read against the target's width and DY against its height: "50%" on a
        // 400-pixel-wide target moves 200 pixels.
        if (args.size() < used + 2 || !Coordinate(args.at(used), w->width(), &dx)
            || !Coordinate(args.at(used + 1), w->height(), &dy))
            return QStringLiteral("swipe wants the distances DX DY after the target");
        // As a finger moves: in steps, with the program running between them.
        constexpr int kSteps = 12;
        QTest::mousePress(w, Qt::LeftButton, {}, aim.At);
        for (int i = 1; i <= kSteps; ++i) {
            // With dx 120 each of the 12 moves goes 10 pixels further. The 15 ms waits let the
            // program see the motion, about 180 ms in all.
            QTest::mouseMove(w, aim.At + QPoint(dx, dy) * i / kSteps);
            QTest::qWait(15);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, aim.At + QPoint(dx, dy));
    } else if (verb == u"scroll") {
        // The target's own scroll area, or the largest one shown inside it
        // (a frozen table's body, whose bars the other parts follow).
        QWidget *target = Find(args.at(0), &why);
        // The target is searched again from the first word; H and V come right after it whatever
        // Aim read.
        auto *area = qobject_cast<QAbstractScrollArea *>(target);
        if (!area && target) {
            int largest = 0;
            for (QAbstractScrollArea *a : target->findChildren<QAbstractScrollArea *>()) {
                const int size = a->viewport()->width() * a->viewport()->height();
                // Header views are scroll areas too and are left out. Because largest starts at 0,
                // a viewport of zero area never wins.
                if (Shown(a) && !qobject_cast<QHeaderView *>(a) && size > largest) {
                    largest = size;
                    area = a;
                }
            }
        }
        if (!area)
            return QStringLiteral("no scroll area there");
        // For example "scroll Table 0 240" gives H 0 and V 240.
        used = 1;
        bool okH = false, okV = false;
        const int h = args.value(used).toInt(&okH), v = args.value(used + 1).toInt(&okV);
        if (!okH || !okV)
            return QStringLiteral("scroll wants the values H V after the target");
        // QAbstractSlider::setValue keeps a value within the bar's range, so a too-large V scrolls
        // to the end.
        area->horizontalScrollBar()->setValue(h);
        area->verticalScrollBar()->setValue(v);
    }
    return {};
}

QString TShotRunner::Page(const QString &aCaption)
{
    // Works only when the main window is a TnukTabletMainForm. The first button below it whose
    // text or object name is the caption and whose window is visible gets the press.
    auto *form = qobject_cast<TnukTabletMainForm *>(FMainForm.data());
    if (!form)
        return QStringLiteral("no main window");
    const QList<QAbstractButton *> buttons = form->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->text() != aCaption && b->objectName() != aCaption)
            continue;
        if (!b->window()->isVisible())
            continue;
        // Tapped where it is on the screen; one that the toolbar has
        // scrolled out of sight is pressed as its arrows would bring it.
        const QRect inWindow(b->mapTo(b->window(), QPoint()), b->size());
        // A real mouse click only when the button lies wholly inside its window and nothing clips
        // it; otherwise click() presses it with no mouse event.
        if (Shown(b) && b->window()->rect().contains(inWindow)
            && b->visibleRegion().boundingRect().size() == b->size())
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        else
            b->click();
        return {};
    }
    return QStringLiteral("no toolbar button \"%1\"").arg(aCaption);
}

QString TShotRunner::Grab(const QString &aFile)
{
    // The screen of the main window, or the primary screen when there is no main window.
    QScreen *screen
        = FMainForm && FMainForm->screen() ? FMainForm->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QStringLiteral("no screen");
    // What the screen shows now, every window on it (dialogs, the on-screen
    // keyboard) included.
    const QImage shot = screen->grabWindow(0).toImage();
    if (shot.isNull())
        return QStringLiteral("the screen cannot be read");
    // A picture of one colour is a screen not drawn yet.
    QSet<QRgb> colours;
    // Every seventh pixel across and down is sampled until 8 colours are seen; a 1280 x 800 screen
    // gives at most 183 x 115 samples.
    for (int y = 0; y < shot.height() && colours.size() < 8; y += 7) {
        for (int x = 0; x < shot.width() && colours.size() < 8; x += 7)
            colours.insert(shot.pixel(x, y));
    }
    if (colours.size() < 8)
        return QStringLiteral("the screen is nearly blank (%1 colours)").arg(colours.size());
    // FILE is relative to the picture folder and may name subfolders, which mkpath creates.
    // QDir::filePath leaves an absolute FILE as it is.
    const QString path = QDir(FFolder).filePath(aFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!shot.save(path, "PNG"))
        return QStringLiteral("cannot write %1").arg(path);
    Say(QStringLiteral("shots: wrote %1 (%2 x %3)").arg(path).arg(shot.width()).arg(shot.height()));
    return {};
}

QString TShotRunner::Osk(const QString &aText)
{
    if (!nukVirtualKeyboardProbe::Ready())
        return QStringLiteral("the on-screen keyboard is not up");
    // One tap per character, the character as key name and a space as "SpaceKey". The first
    // missing key ends the step, with the earlier characters already typed.
    for (const QChar c : aText) {
        const QString name = c == u' ' ? QStringLiteral("SpaceKey") : QString(c);
        if (!nukVirtualKeyboardProbe::Tap(nukVirtualKeyboardProbe::Key(name)))
            return QStringLiteral("the on-screen keyboard shows no key %1").arg(name);
    }
    return {};
}

QString TShotRunner::Choose(const QStringList &aArgs)
{
    QString why;
    QWidget *w = Find(aArgs.at(0), &why);
    auto *box = qobject_cast<QComboBox *>(w);
    if (!box)
        return w ? QStringLiteral("%1 is no combo box").arg(aArgs.at(0)) : why;
    // The first item whose text starts with TEXT. The match ignores case, since
    // Qt::MatchCaseSensitive is not passed.
    const int index = box->findText(aArgs.at(1), Qt::MatchStartsWith);
    if (index < 0)
        return QStringLiteral("%1 holds no item \"%2\"").arg(aArgs.at(0), aArgs.at(1));
    // Open it with a tap, then tap the item in its list.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QAbstractItemView *list = box->view();
    // The popup list has up to 5 s to show.
    if (!QTest::qWaitFor([list] { return Shown(list); }, 5000))
        return QStringLiteral("the list of %1 did not open").arg(aArgs.at(0));
    // The chosen row in the box's own model column and root, brought into view so that its
    // visualRect lies in the viewport.
    const QModelIndex item = box->model()->index(index, box->modelColumn(), box->rootModelIndex());
    list->scrollTo(item);
    // An open list takes no tap within a double click's time of opening.
    QTest::qWait(QApplication::doubleClickInterval() + 150);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // A tap that reached the list but did not change the current item counts as a failure.
    if (box->currentIndex() != index)
        return QStringLiteral("the tap did not choose \"%1\"").arg(aArgs.at(1));
    return {};
}

QString TShotRunner::Large(bool aOn)
{
    auto *form = qobject_cast<TnukTabletMainForm *>(FMainForm.data());
    if (!form || !form->ZoomImage())
        return QStringLiteral("no zoom icon");
    // Tapped only when the mode differs, so "large on" while already large just checks it. The
    // switch then has up to FWaitMs to show.
    if (form->LargeMode() != aOn)
        QTest::mouseClick(form->ZoomImage(), Qt::LeftButton, {},
                          form->ZoomImage()->rect().center());
    if (!QTest::qWaitFor([form, aOn] { return form->LargeMode() == aOn; }, FWaitMs))
        return QStringLiteral("the zoom icon did not switch large mode");
    return {};
}

// *aWhy is set before each return and is what a timed-out poll reports; both callers pass a
// string.
bool TShotRunner::Met(const TStep &aStep, QString *aWhy) const
{
    if (aStep.Verb == u"await") {
        *aWhy = QStringLiteral("no file %1").arg(aStep.Args.at(0));
        // NAME is looked up in the picture folder, as Grab writes it.
        return QFileInfo::exists(QDir(FFolder).filePath(aStep.Args.at(0)));
    }
    const QString what = aStep.Args.at(0);
    if (what == u"osk") {
        *aWhy = QStringLiteral("the on-screen keyboard is not up");
        return nukVirtualKeyboardProbe::Ready();
    }
    if (what == u"rest") {
        *aWhy = QStringLiteral("a swipe still moves");
        // Any scroller still moving means no rest; with no active scrollers the wait is met at
        // once.
        for (const QScroller *s : QScroller::activeScrollers()) {
            if (s->state() != QScroller::Inactive)
                return false;
        }
        return true;
    }
    if (aStep.Args.size() < 2) {
        *aWhy = QStringLiteral("!wait %1 wants a target").arg(what);
        return false;
    }
    // Find sets the reason when nothing shown matches. For "hidden" that is the success: the
    // target is in no shown widget tree.
    QWidget *w = Find(aStep.Args.at(1), aWhy);
    if (what == u"hidden")
        return !w;
    if (!w)
        return false;
    const QString arg = aStep.Args.value(2);
    // Find returns only shown widgets, so being found already means visible.
    if (what == u"visible")
        return true;
    if (what == u"enabled") {
        *aWhy = QStringLiteral("%1 is disabled").arg(aStep.Args.at(1));
        return w->isEnabled();
    }
    if (what == u"checked" || what == u"unchecked") {
        const auto *b = qobject_cast<QAbstractButton *>(w);
        *aWhy = QStringLiteral("%1 is %2")
                    .arg(aStep.Args.at(1), what == u"checked" ? QStringLiteral("unchecked")
                                                              : QStringLiteral("checked"));
        // A target that is no button never meets checked or unchecked.
        return b && b->isChecked() == (what == u"checked");
    }
    if (what == u"text") {
        *aWhy = QStringLiteral("%1 shows \"%2\"").arg(aStep.Args.at(1), ShownText(w));
        // A substring test; a missing ARG is empty and matches any found target.
        return ShownText(w).contains(arg);
    }
    if (what == u"rows") {
        // The largest row count among the shown views (a frozen part and the body share a model).
        // It stays -1 with no view, so even "rows 0" then fails; a missing ARG counts as 0.
        int rows = -1;
        for (const QAbstractItemView *view : ViewsFor(w, -1))
            rows = std::max(rows, view->model()->rowCount());
        *aWhy = QStringLiteral("%1 has %2 rows").arg(aStep.Args.at(1)).arg(rows);
        return rows >= arg.toInt();
    }
    *aWhy = QStringLiteral("!no such wait: %1").arg(what);
    return false;
}

QWidget *TShotRunner::Find(const QString &aPath, QString *aWhy) const
{
    if (aPath == u"focus") {
        QWidget *focus = QApplication::focusWidget();
        if (!focus && aWhy)
            *aWhy = QStringLiteral("no widget has the focus");
        return focus;
    }
    // Each part is searched breadth-first below the previous hit, and the hit itself may match the
    // next part again.
    const QStringList parts = aPath.split(u'/');
    // The modal dialog (it takes the taps), then the other windows.
    QList<QWidget *> roots;
    // An active modal dialog is tried first, then every shown top-level window. The first root
    // below which every part is found wins.
    if (QWidget *modal = QApplication::activeModalWidget())
        roots << modal;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (Shown(w) && !roots.contains(w))
            roots << w;
    }
    for (QWidget *root : std::as_const(roots)) {
        QWidget *at = root;
        for (const QString &part : parts) {
            at = FindBelow(at, part);
            if (!at)
                break;
        }
        if (at)
            return at;
    }
    if (aWhy)
        *aWhy = QStringLiteral("nothing shown is %1").arg(aPath);
    return nullptr;
}

TShotRunner::TAim TShotRunner::Aim(const QStringList &aArgs, int aFrom, int *aUsed,
                                   QString *aWhy) const
{
    // An empty aim, with aWhy set, means failure; callers test only Widget.
    TAim aim;
    QWidget *w = Find(aArgs.value(aFrom), aWhy);
    if (!w)
        return aim;
    int at = aFrom + 1;
    const QString how = aArgs.value(at);
    aim.Widget = w;
    // Without a point word the target's centre; the word then counts as unread.
    aim.At = w->rect().center();
    if (how == u"at") {
        int x = 0, y = 0;
        // "at 50% 25%" on a 200 x 100 target gives (100, 25).
        if (!Coordinate(aArgs.value(at + 1), w->width(), &x)
            || !Coordinate(aArgs.value(at + 2), w->height(), &y)) {
            *aWhy = QStringLiteral("at wants X Y");
            return {};
        }
        aim.At = QPoint(x, y);
        at += 3;
    } else if (how == u"cell" || how == u"row") {
        bool okColumn = false;
        // The third word is the column: "cell 4 2" is row 4, column 2, and "row Smith 1" is the
        // first row showing Smith in any cell, clicked in column 1.
        const int column = aArgs.value(at + 2).toInt(&okColumn);
        const QList<QAbstractItemView *> views
            = okColumn ? ViewsFor(w, column) : QList<QAbstractItemView *>();
        if (views.isEmpty()) {
            *aWhy = QStringLiteral("no item view shows column %1 there").arg(aArgs.value(at + 2));
            return {};
        }
        // Of the views there (a frozen band and the rest), the first that
        // has the row and shows the cell in sight.
        QAbstractItemView *view = nullptr;
        QRect cell;
        bool found = false;
        for (QAbstractItemView *v : views) {
            const QAbstractItemModel *model = v->model();
            int row = -1;
            if (how == u"cell") {
                row = aArgs.value(at + 1).toInt();
            } else {
                const QString text = aArgs.value(at + 1);
                // Rows are scanned top to bottom and cells left to right, top-level items only;
                // the first cell starting with TEXT decides.
                for (int r = 0; r < model->rowCount() && row < 0; ++r) {
                    for (int c = 0; c < model->columnCount() && row < 0; ++c) {
                        if (model->index(r, c).data().toString().startsWith(text))
                            row = r;
                    }
                }
            }
            // A row not found (-1) or beyond this view's model gives an invalid index, and the
            // next view is tried.
            const QModelIndex index = model->index(row, column);
            if (!index.isValid())
                continue;
            found = true;
            const QRect r = v->visualRect(index);
            // The cell's centre must lie inside the viewport. A row present but scrolled away
            // gives "out of sight", so a plan can scroll first.
            if (!r.isEmpty() && v->viewport()->rect().contains(r.center())) {
                view = v;
                cell = r;
                break;
            }
        }
        if (!view) {
            *aWhy = found ? QStringLiteral("row %1 is out of sight").arg(aArgs.value(at + 1))
                          : QStringLiteral("no row %1 there").arg(aArgs.value(at + 1));
            return {};
        }
        // Item views take mouse events on their viewport, so the tap goes there with the cell's
        // point.
        aim.Widget = view->viewport();
        aim.At = cell.center();
        at += 3;
    } else if (how == u"tab") {
        auto *bar = qobject_cast<QTabBar *>(w);
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            bar = tabs->tabBar();
        const QString text = aArgs.value(at + 1);
        int index = -1;
        // The first tab whose text starts with TEXT; when the target is neither a tab bar nor a
        // tab widget, bar is null and no tab is found.
        for (int i = 0; bar && i < bar->count() && index < 0; ++i) {
            if (bar->tabText(i).startsWith(text))
                index = i;
        }
        if (index < 0) {
            *aWhy = QStringLiteral("no tab \"%1\" there").arg(text);
            return {};
        }
        aim.Widget = bar;
        aim.At = bar->tabRect(index).center();
        at += 2;
    } else if (how == u"plot") {
        auto *plot = qobject_cast<QCustomPlot *>(w);
        if (!plot) {
            *aWhy = QStringLiteral("%1 is no chart").arg(aArgs.value(aFrom));
            return {};
        }
        // Per cent is measured from the axis rectangle's left and top edges, so "plot 0% 0%" is
        // its top-left corner. A number goes through the axis's coordToPixel: "plot 2.5 10" is
        // where x 2.5 and y 10 are drawn.
        const QRect rect = plot->axisRect()->rect();
        const auto place
            = [](const QString &aText, QCPAxis *anAxis, int aLow, int aLength, int *aOut) {
                  if (aText.endsWith(u'%')) {
                      bool ok = false;
                      *aOut = aLow + int(aLength * aText.chopped(1).toDouble(&ok) / 100);
                      return ok;
                  }
                  bool ok = false;
                  const double value = aText.toDouble(&ok);
                  *aOut = int(anAxis->coordToPixel(value));
                  return ok;
              };
        int x = 0, y = 0;
        if (!place(aArgs.value(at + 1), plot->xAxis, rect.left(), rect.width(), &x)
            || !place(aArgs.value(at + 2), plot->yAxis, rect.top(), rect.height(), &y)) {
            *aWhy = QStringLiteral("plot wants X Y");
            return {};
        }
        aim.At = QPoint(x, y);
        at += 3;
    }
    // A finger lands on the widget under it (a frozen table's part, a
    // scroll area's viewport), as the window system delivers a touch.
    if (how != u"cell" && how != u"row" && how != u"tab") {
        if (QWidget *under = aim.Widget->childAt(aim.At)) {
            aim.At = under->mapFrom(aim.Widget, aim.At);
            aim.Widget = under;
        }
    }
    if (aUsed)
        *aUsed = at;
    return aim;
}

void TShotRunner::Fail(const TStep &aStep, const QString &aWhy)
{
    if (FEnded)
        return;
    const QString line = QStringLiteral("shots: line %1: %2 %3: %4")
                             .arg(aStep.Line)
                             .arg(aStep.Verb, aStep.Args.join(u' '), aWhy);
    Say(line);
    (void)Grab(QStringLiteral("failed-line-%1.png").arg(aStep.Line));
    Done(false, line);
}

void TShotRunner::Done(bool aOk, const QString &aMessage)
{
    // Done acts at most once, so a later failure cannot overwrite the result or close the window
    // twice.
    if (FEnded)
        return;
    FEnded = true;
    FPoll->stop();
    if (!aOk)
        g_exitCode = kFailedExitCode;
    // Finished is emitted before the close is queued.
    Q_EMIT Finished(aOk, aMessage);
    // The program ends as from the close button, from the event loop.
    if (FMainForm)
        QMetaObject::invokeMethod(FMainForm, &QWidget::close, Qt::QueuedConnection);
}

bool StartFromEnvironment(QWidget *aMainForm)
{
    // Returns true whenever the variable is set, even when the plan cannot be used. A plan of only
    // comments has no steps and no error; its first step then ends the plan as a success and
    // closes the window.
    const QString planFile = qEnvironmentVariable("NUK_SHOT_PLAN");
    if (planFile.isEmpty())
        return false;
    QFile file(planFile);
    QString error;
    QList<TStep> steps;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        error = QStringLiteral("cannot read %1").arg(planFile);
    else
        steps = ParsePlan(QString::fromUtf8(file.readAll()), &error);
    if (!error.isEmpty()) {
        Say(QStringLiteral("shots: %1: %2").arg(planFile, error));
        g_exitCode = kFailedExitCode;
        QMetaObject::invokeMethod(aMainForm, &QWidget::close, Qt::QueuedConnection);
        return true;
    }
    QString folder = qEnvironmentVariable("NUK_SHOT_DIR");
    if (folder.isEmpty())
        folder = QFileInfo(planFile).absolutePath();
    // A child of the main window, deleted along with it.
    auto *runner = new TShotRunner(steps, folder, aMainForm, aMainForm);
    runner->Start();
    return true;
}

int ExitCode(int aCode)
{
    return g_exitCode != 0 ? g_exitCode : aCode;
}

bool PhysicalKeyboard(bool aDetected)
{
    // Only the exact values "touch" and "physical" count; any other value, or none, keeps what was
    // detected.
    const QByteArray wanted = qgetenv("NUK_SHOT_KEYBOARD");
    if (wanted == "touch")
        return false;
    if (wanted == "physical")
        return true;
    return aDetected;
}

} // namespace nukshots
