#include "nukTabletMain.h"

#include "dxControlsSkinHelper.h"
#include "nukEntryJournal.h"
#include "nukGUIUtils.h"
#include "nukHints.h"
#include "nukKeyboardDetect.h"
#include "nukModuleBaseFrame.h"
#include "nukRegistry.h"
#include "nukScrollStrip.h"
#include "nukShowTextDlg.h"
#include "nukStateObject.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"
#include "qtxVersionInfo.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("TnukTabletMainForm");
const char *const kFrameProperty = "nukFrame";

// The pages in the order they are created; a page's position here is its
// page index, and its action sits at the same position.
struct TPageDef
{
    quint8 ModuleIndex;
    const char *ActionName;
    const char *ButtonName;
    const char *Caption; // null: no caption (settings)
    const char *Icon;
    int Group;
    int ButtonWidth;
    int BorderWidth;
};

constexpr std::array<TPageDef, TnukTabletMainForm::PageCount> kPages{{
    {1, "actSettings", "btnConfig", nullptr, "settings", 0, 32, 0},
    {2, "actOverview", "btnOverview", "Overview", "overview", 1, 64, 4},
    {3, "actExerciseInfo", "btnExerciseInfo", "Exercise Info", "exerciseinfo", 1, 68, 4},
    {6, "actAgilityTests", "btnAgilityTests", "Agility Tests", "agility", 1, 64, 4},
    {4, "actBarGraph", "btnBarGraph", "Bar graph", "bargraph", 1, 64, 4},
    {5, "actTimeGraph", "btnTimedGraph", "Graph", "timegraph", 1, 60, 4},
    {7, "actSystemState", "btnSystemState", "System State", "systemstate", 1, 70, 4},
    {8, "actMarkers", "btnMarkers", "Exercises", "markers", 1, 64, 4},
    {9, "actFollowing", "btnFollowAthletes", "Following", "following", 1, 64, 4},
    {10, "actMIPParts", "btnMIPParts", "MIP Parts", "mipparts", 1, 64, 4},
    {11, "actMIPAthlete", "btnMIPAthlete", "MIP Athlete", "mipathlete", 1, 64, 4},
    {12, "actHeatmap", "btnHeatmap", "Heatmap", "heatmap", 1, 64, 4},
    {13, "actPitchEvents", "btnPitchEvents", "PitchEvents", "pitchevents", 1, 64, 4},
}};

// Toolbar order, by page index: left-aligned buttons, then the one on the right.
constexpr std::array<int, 12> kLeftButtons{0, 1, 2, 5, 4, 7, 8, 3, 9, 10, 11, 12};
constexpr int kRightButton = 6;

// A label that reports clicks and double clicks (logo and zoom image).
class TClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;
    std::function<void()> OnDoubleClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && OnClick)
            OnClick();
        QLabel::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && OnDoubleClick)
            OnDoubleClick();
        QLabel::mouseDoubleClickEvent(e);
    }
};

QIcon stateIcon(TnukStateKind aState)
{
    if (!dmGuiUtils)
        return {};
    const int index = int(aState);
    if (index < 0 || index >= dmGuiUtils->imgStateMiddle2.Count())
        return {};
    return dmGuiUtils->imgStateMiddle2.Icon(index);
}

// The state an item's icon shows, kept beside it: a new icon repaints the
// box, and the status refresh comes every second with mostly the same state.
constexpr int kShownStateRole = Qt::UserRole + 1;

void setItemState(QComboBox *aBox, int aItem, TnukStateKind aState)
{
    const QVariant shown = aBox->itemData(aItem, kShownStateRole);
    if (shown.isValid() && shown.toInt() == int(aState))
        return;
    aBox->setItemIcon(aItem, stateIcon(aState));
    aBox->setItemData(aItem, int(aState), kShownStateRole);
}

// A page whose controls wait for its first showing is told nothing until
// they are built; then the shell tells it what it held back.
TnukBaseModuleFrame *WaitingFrame(InukModule *aModule)
{
    auto *frame = dynamic_cast<TnukBaseModuleFrame *>(aModule);
    return frame && !frame->Built() ? frame : nullptr;
}

bool ReachesControls(InukModule *aModule)
{
    return aModule && !WaitingFrame(aModule);
}

void setToolTipIfChanged(QWidget *aWidget, const QString &aText)
{
    if (aWidget->toolTip() != aText)
        aWidget->setToolTip(aText);
}

} // namespace

void TnukServerComboBox::showPopup()
{
    Q_EMIT InitPopup();
    FPopupShown = true;
    QComboBox::showPopup();
}

void TnukServerComboBox::hidePopup()
{
    FPopupShown = false;
    QComboBox::hidePopup();
}

// The toolbar images live in the static shell library, whose resources are
// only linked in when something names them.
static void initTabletMainResources()
{
    Q_INIT_RESOURCE(nukTabletMain);
}

TnukTabletMainForm::TnukTabletMainForm(TOptions aOptions, QWidget *aParent)
    : QMainWindow(aParent)
{
    initTabletMainResources();
    setObjectName(QStringLiteral("TnukTabletMainForm"));
    FormCreate(aOptions);
}

TnukTabletMainForm::~TnukTabletMainForm()
{
    Shutdown();
}

void TnukTabletMainForm::FormCreate(TOptions &aOptions)
{
    setWindowTitle(QStringLiteral("Velotra Tablet"));
    resize(946, 550 + 54 + 24);

    // The data manager comes first: frames subscribe to it when they are created.
    CreateWebInterfaceClient();

    // The touch keyboard, offered only when no physical keyboard is attached.
    FKeyboard = aOptions.Keyboard ? std::move(aOptions.Keyboard)
                                  : std::make_unique<TnukInputMethodKeyboard>();
    DetectPhysicalKeyboard(aOptions.KeyboardDeviceCount);
    FOSKVisible = false;
    tmrOSKOpen.setInterval(250);
    tmrOSKOpen.setSingleShot(true);
    tmrOSKClose.setInterval(100);
    tmrOSKClose.setSingleShot(true);
    connect(&tmrOSKOpen, &QTimer::timeout, this, &TnukTabletMainForm::tmrOSKOpenTimer);
    connect(&tmrOSKClose, &QTimer::timeout, this, &TnukTabletMainForm::tmrOSKCloseTimer);

    // No pages, selection or modules until the pages below are made.
    FTabSheets.fill({});
    FSelectedTP.clear();
    FInitiated = false;
    FModuleList.clear();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateToolbar();
    layout->addWidget(pnlToolbar);
    pclLayouts = new QStackedWidget(central);
    pclLayouts->setObjectName(QStringLiteral("pclLayouts"));
    layout->addWidget(pclLayouts, 1);
    setCentralWidget(central);
    CreateStatusBar();

    // The skin before any control is scaled; large mode waits for the first
    // activation, which reads it from the settings store.
    RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
    FLargeMode = false;

    // The version in the title, the legal text in the status bar.
    setWindowTitle(windowTitle()
                   + QString::asprintf(" - v%d.%d.%d.%d", int(VersionInfo.Major()),
                                       int(VersionInfo.Minor()), int(VersionInfo.Release()),
                                       int(VersionInfo.Build()))
                   + QStringLiteral(" (x64)"));
    lblLegal->setText(VersionInfo.LegalCopyright());

    // The log window before the configuration, so that its problems are
    // logged; from here on the pages can reach the shell.
    FLogging = new TnukShowTextDialog(this, QStringLiteral("Tablet Log"));
    ModuleManager.store(this);

    // The live-data indicator stays hidden: nothing feeds it.

    // The servers before the pages, which read the configuration when made.
    LoadConfigAndServers(aOptions.IniFilename);
    // What was still waiting for the server when the client last closed.
    if (DataManager)
        DataManager->OpenEntryJournal(aOptions.JournalFilename.isEmpty()
                                          ? TnukEntryJournal::UserFilename()
                                          : aOptions.JournalFilename);

    // A page for every module that is built; the others get no button.
    for (size_t page = 0; page < kPages.size(); ++page) {
        const TPageDef &def = kPages[page];
        const auto it = std::find_if(
            aOptions.Pages.begin(), aOptions.Pages.end(),
            [&def](const TnukModulePageFactory &f) { return f.ModuleIndex == def.ModuleIndex; });
        if (it == aOptions.Pages.end() || !it->Create) {
            // A module that is not built yet: no page, no button.
            FButtons[page]->hide();
            continue;
        }
        CreateModulePage(FActions[page], it->Create, def.ModuleIndex, FButtons[page],
                         def.BorderWidth);
    }

    // The overview is shown first; while it is not built, the first page that is.
    for (size_t page = 1; page < kPages.size(); ++page) {
        QWidget *sheet = FTabSheets[kPages[page].ModuleIndex].Sheet;
        if (!sheet)
            continue;
        if (sheet == pclLayouts->currentWidget()) {
            // Made current before its tag was set, so not yet selected.
            if (InukModule *m = ModuleOf(sheet)) {
                if (TnukBaseModuleFrame *waiting = WaitingFrame(m))
                    waiting->EnsureBuilt();
                m->signalModuleSelect(nullptr);
            }
        } else {
            SetActivePage(sheet);
        }
        FActions[page]->setChecked(true);
        break;
    }

    // The window follows the server state last, once every page is there.
    if (DataManager)
        DataManager->subscribeToSignals(this);

    tmrGUIUpdate.setInterval(1000);
    connect(&tmrGUIUpdate, &QTimer::timeout, this, &TnukTabletMainForm::tmrGUIUpdateTimer);
    tmrGUIUpdate.start();
}

void TnukTabletMainForm::CreateToolbar()
{
    pnlToolbar = new QWidget(this);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    pnlToolbar->setFixedHeight(54);
    auto *bar = new QHBoxLayout(pnlToolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    FModuleActions = new QActionGroup(this);
    FModuleActions->setExclusive(true);
    for (size_t page = 0; page < kPages.size(); ++page) {
        const TPageDef &def = kPages[page];
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(def.ActionName));
        if (def.Caption)
            action->setText(QString::fromLatin1(def.Caption));
        action->setIcon(QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(def.Icon))));
        if (def.Group != 0) {
            action->setCheckable(true);
            FModuleActions->addAction(action);
        }
        connect(action, &QAction::triggered, this, [this, action] { actModuleExecute(action); });
        FActions[page] = action;

        auto *button = new QToolButton(pnlToolbar);
        button->setObjectName(QString::fromLatin1(def.ButtonName));
        button->setDefaultAction(action);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(def.Caption ? Qt::ToolButtonTextUnderIcon
                                               : Qt::ToolButtonIconOnly);
        button->setMinimumWidth(def.ButtonWidth);
        button->setMinimumHeight(54);
        FButtons[page] = button;
    }
    // The left buttons scroll sideways when they need more width than the
    // screen has (large mode on a small screen); "System State" stays in
    // sight at the right.
    FToolbarStrip = new TnukScrollStrip(pnlToolbar);
    FToolbarStrip->setObjectName(QStringLiteral("stripToolbar"));
    for (int page : kLeftButtons)
        FToolbarStrip->AddWidget(FButtons[size_t(page)]);
    FToolbarStrip->AddStretch();
    bar->addWidget(FToolbarStrip, 1);
    bar->addWidget(FButtons[kRightButton]);
}

void TnukTabletMainForm::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);

    cbxServer = new TnukServerComboBox(bar);
    cbxServer->setObjectName(QStringLiteral("cbxServer"));
    cbxServer->setMinimumWidth(123);
    cbxServer->setMinimumHeight(21);
    connect(cbxServer, &QComboBox::currentIndexChanged, this,
            [this](int) { cbxServerPropertiesChange(); });
    connect(cbxServer, &TnukServerComboBox::InitPopup, this,
            &TnukTabletMainForm::cbxServerPropertiesInitPopup);
    bar->addWidget(cbxServer);

    // Shown only while the values on the pages are old.
    lblLastAnswer = new QLabel(bar);
    lblLastAnswer->setObjectName(QStringLiteral("lblLastAnswer"));
    lblLastAnswer->setTextFormat(Qt::PlainText);
    lblLastAnswer->setStyleSheet(QStringLiteral("QLabel { color: #B00000; font-weight: bold; }"));
    // It may be cut rather than make the window wider than the screen.
    lblLastAnswer->setMinimumWidth(1);
    lblLastAnswer->hide();
    bar->addWidget(lblLastAnswer);

    lblLegal = new QLabel(bar);
    lblLegal->setObjectName(QStringLiteral("lblLegal"));
    lblLegal->setMinimumWidth(185);
    bar->addWidget(lblLegal);

    lblRecordingTime = new QLabel(QStringLiteral("0:00:00"), bar);
    lblRecordingTime->setObjectName(QStringLiteral("lblRecordingTime"));
    lblRecordingTime->setMinimumWidth(50);
    lblRecordingTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(lblRecordingTime);

    lblHint = new QLabel(QStringLiteral("Hint: "), bar);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setTextFormat(Qt::PlainText);
    // It takes the width the others leave; a long hint is cut, it never
    // widens the window.
    lblHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(lblHint, 1);
    FHintWatcher = new TnukHintWatcher([this](const QString &aHint) { DisplayHint(aHint); }, this);

    auto *logo = new TClickLabel(bar);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setMinimumWidth(76);
    logo->setAlignment(Qt::AlignCenter);
    logo->OnDoubleClick = [this] { imgLogoDblClick(); };
    imgLogo = logo;
    bar->addPermanentWidget(imgLogo);

    auto *zoom = new TClickLabel(bar);
    zoom->setObjectName(QStringLiteral("imgZooming"));
    zoom->setMinimumWidth(24);
    zoom->setAlignment(Qt::AlignCenter);
    zoom->OnClick = [this] { StatusBarPanels5Click(); };
    imgZooming = zoom;
    bar->addPermanentWidget(imgZooming);
    ShowStatusPictures();
}

QWidget *TnukTabletMainForm::CreateModulePage(QAction *aAction,
                                              const TnukModuleFrameFactory &aCreate,
                                              quint8 aModuleIndex, QToolButton *aButton,
                                              int aBorderWidth)
{
    auto *sheet = new QWidget(pclLayouts);
    sheet->setObjectName(QStringLiteral("tabModule%1").arg(aModuleIndex));
    auto *sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(aBorderWidth, aBorderWidth, aBorderWidth, aBorderWidth);
    pclLayouts->addWidget(sheet);
    if (aAction)
        sheet->setWindowTitle(aAction->text());

    // What does not fit the screen at the page's scale scrolls inside the
    // page: no page makes the window larger than its screen, so the status
    // bar with the zoom image always stays in sight.
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("scrModule%1").arg(aModuleIndex));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("pnlModule%1").arg(aModuleIndex));
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    scroll->setWidget(holder);
    sheetLayout->addWidget(scroll);

    QWidget *frame = aCreate(holder);
    if (frame) {
        if (frame->parentWidget() != holder)
            frame->setParent(holder);
        holderLayout->addWidget(frame);
    }

    // The tag is not set yet, so the new frame is not selected by this change.
    SetActivePage(sheet);

    InukModule *module = dynamic_cast<InukModule *>(frame);
    if (TnukBaseModuleFrame *waiting = WaitingFrame(module)) {
        // Its controls come at its first showing; so do the steps below.
        connect(waiting, &TnukBaseModuleFrame::ControlsBuilt, this,
                [this, sheet](TnukBaseModuleFrame *aFrame) { PageBuilt(sheet, aFrame); });
        module = nullptr;
    }
    if (module) {
        module->signalAfterCreate();
        module->signalModuleConfig();
    }
    // Before large mode was ever set the scale is the monitor's own, and
    // scaling changes nothing: the design sizes are recorded when large
    // mode first changes the scale (SetLargeMode records them first).
    if (FDPI > 0)
        ScaleControl(sheet);
    if (module)
        module->signalAfterScaling(FScaleFactor < 1.0 ? 1.0 : FScaleFactor);

    sheet->setProperty(kFrameProperty, QVariant::fromValue(static_cast<QObject *>(frame)));
    FTabSheets[aModuleIndex] = {sheet, aButton};
    const int pageIndex = pclLayouts->indexOf(sheet);
    if (aButton)
        aButton->setProperty("pageIndex", pageIndex);
    if (aAction)
        aAction->setData(pageIndex);
    return frame;
}

void TnukTabletMainForm::PageBuilt(QWidget *aSheet, TnukBaseModuleFrame *aFrame)
{
    // What a page built at creation heard then, in the same order, at the
    // scale and with the transponder of now.
    aFrame->signalAfterCreate();
    aFrame->signalModuleConfig();
    if (FDPI > 0)
        ScaleControl(aSheet);
    aFrame->signalAfterScaling(FScaleFactor < 1.0 ? 1.0 : FScaleFactor);
    if (FFocusedtransponder != 0)
        aFrame->signalFocusedTransponder(FFocusedtransponder);
}

QWidget *TnukTabletMainForm::FrameOf(QWidget *aTabSheet) const
{
    if (!aTabSheet)
        return nullptr;
    return qobject_cast<QWidget *>(aTabSheet->property(kFrameProperty).value<QObject *>());
}

InukModule *TnukTabletMainForm::ModuleOf(QWidget *aTabSheet) const
{
    return dynamic_cast<InukModule *>(FrameOf(aTabSheet));
}

QWidget *TnukTabletMainForm::ActivePage() const
{
    return pclLayouts ? pclLayouts->currentWidget() : nullptr;
}

QWidget *TnukTabletMainForm::TabSheet(int aModuleIndex) const
{
    if (aModuleIndex < 0 || aModuleIndex >= ModuleSlots)
        return nullptr;
    return FTabSheets[size_t(aModuleIndex)].Sheet;
}

QToolButton *TnukTabletMainForm::ToolbarButton(int aModuleIndex) const
{
    for (size_t page = 0; page < kPages.size(); ++page) {
        if (kPages[page].ModuleIndex == aModuleIndex)
            return FButtons[page];
    }
    return nullptr;
}

void TnukTabletMainForm::SetActivePage(QWidget *aPage)
{
    if (!aPage || aPage == pclLayouts->currentWidget())
        return;
    pclLayoutsPageChanging(aPage);
    pclLayouts->setCurrentWidget(aPage);
    for (const TTabEntry &entry : FTabSheets) {
        if (entry.Sheet == aPage && entry.Button)
            FToolbarStrip->EnsureVisible(entry.Button);
    }
}

void TnukTabletMainForm::pclLayoutsPageChanging(QWidget *aNewPage)
{
    QWidget *leaving = pclLayouts->currentWidget();
    FPrevTabSheet = leaving;
    const bool toSettings = aNewPage && aNewPage == FTabSheets[1].Sheet;
    if (toSettings) {
        // The page being left stays selected and keeps receiving data while
        // the settings are shown.
        pnlToolbar->hide();
    } else {
        pnlToolbar->show();
        if (InukModule *m = ModuleOf(leaving); ReachesControls(m))
            m->signalModuleUnselect(nullptr);
    }
    if (InukModule *m = ModuleOf(aNewPage)) {
        // A page whose build waited is built before it is selected and shown.
        if (TnukBaseModuleFrame *waiting = WaitingFrame(m))
            waiting->EnsureBuilt();
        m->signalModuleSelect(nullptr);
    }
}

void TnukTabletMainForm::actModuleExecute(QAction *aAction)
{
    const QVariant page = aAction->data();
    if (!page.isValid())
        return;
    // Leaving the settings for a page other than the one it was opened from:
    // that one was kept selected and must now be unselected.
    QWidget *current = pclLayouts->currentWidget();
    QWidget *target = pclLayouts->widget(page.toInt());
    if (current && current == FTabSheets[1].Sheet && FPrevTabSheet && FPrevTabSheet != target
        && target != current) {
        if (InukModule *m = ModuleOf(FPrevTabSheet))
            m->signalModuleUnselect(nullptr);
    }
    SetActivePage(target);
    if (aAction->actionGroup())
        aAction->setChecked(true);
}

void TnukTabletMainForm::PressButtonOf(QWidget *aSheet)
{
    for (size_t i = 0; i < FTabSheets.size(); ++i) {
        if (FTabSheets[i].Sheet == aSheet && FTabSheets[i].Button) {
            if (QAction *a = FTabSheets[i].Button->defaultAction(); a && a->isCheckable())
                a->setChecked(true);
            return;
        }
    }
}

void TnukTabletMainForm::ShowPreviousModule()
{
    if (!FPrevTabSheet)
        return;
    QWidget *target = FPrevTabSheet;
    SetActivePage(target);
    PressButtonOf(target);
}

void TnukTabletMainForm::ShowModule(quint8 aModuleIndex)
{
    if (aModuleIndex < 1 || aModuleIndex > 13)
        return;
    QWidget *sheet = FTabSheets[aModuleIndex].Sheet;
    if (!sheet)
        return;
    QWidget *current = pclLayouts->currentWidget();
    if (current && current == FTabSheets[1].Sheet && FPrevTabSheet && FPrevTabSheet != sheet
        && sheet != current) {
        if (InukModule *m = ModuleOf(FPrevTabSheet))
            m->signalModuleUnselect(nullptr);
    }
    SetActivePage(sheet);
    PressButtonOf(sheet);
}

void TnukTabletMainForm::RegisterModule(InukModule *aModule)
{
    if (aModule && !FModuleList.contains(aModule))
        FModuleList.append(aModule);
}

void TnukTabletMainForm::UnregisterModule(InukModule *aModule)
{
    FModuleList.removeAll(aModule);
}

void TnukTabletMainForm::SetFocusedTransponder(int aTPid)
{
    FFocusedtransponder = aTPid;
    const QList<InukModule *> modules = FModuleList;
    for (InukModule *m : modules) {
        if (ReachesControls(m))
            m->signalFocusedTransponder(aTPid);
    }
}

void TnukTabletMainForm::Log(int aLevel, const QString &aText)
{
    if (FLogging)
        FLogging->Log(aLevel, aText);
}

void TnukTabletMainForm::WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int)
{
    if (anItemType == witSystemState)
        UpdateServerStatus();
}

// --- scaling -------------------------------------------------------------

namespace {

void SetIconSizeOf(QWidget *aWidget, const QSize &aSize)
{
    if (auto *b = qobject_cast<QAbstractButton *>(aWidget))
        b->setIconSize(aSize);
    else if (auto *t = qobject_cast<QTabWidget *>(aWidget))
        t->setIconSize(aSize);
    else if (auto *t = qobject_cast<QTabBar *>(aWidget))
        t->setIconSize(aSize);
    else if (auto *c = qobject_cast<QComboBox *>(aWidget))
        c->setIconSize(aSize);
    else if (auto *v = qobject_cast<QAbstractItemView *>(aWidget))
        v->setIconSize(aSize);
}

} // namespace

void TnukTabletMainForm::ScaleControl(QWidget *aControl)
{
    if (!aControl)
        return;
    const QScreen *scr = aControl->screen() ? aControl->screen() : screen();
    const double monitorDPI = scr ? scr->logicalDotsPerInch() : 96.0;
    const double ratio = FDPI > 0 && monitorDPI > 0 ? FDPI / monitorDPI : 1.0;
    // The skin's style sheet sizes every font; fonts set here would lose to it.
    const bool scaleFonts = !IsSkinPainterActive();

    RecordDesignSizes(aControl);
    QList<QWidget *> widgets = aControl->findChildren<QWidget *>();
    widgets.prepend(aControl);
    for (QWidget *w : widgets) {
        auto scaled = [ratio](int v) {
            return v >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : int(std::lround(v * ratio));
        };
        // A window's own minimum is its layout's, made anew from the scaled
        // contents; doubling the recorded one would make the window taller
        // than the screen.
        if (!w->isWindow()) {
            const QSize min = w->property("nukBaseMin").toSize();
            const QSize max = w->property("nukBaseMax").toSize();
            w->setMinimumSize(scaled(min.width()), scaled(min.height()));
            w->setMaximumSize(scaled(max.width()), scaled(max.height()));
        }
        if (scaleFonts && (w == aControl || w->property("nukFontSet").toBool())) {
            QFont f = w->font();
            const double base = w->property("nukBaseFont").toDouble();
            if (base > 0) {
                f.setPointSizeF(base * ratio);
                w->setFont(f);
            }
        }
        const QSize icon = w->property("nukBaseIcon").toSize();
        if (icon.isValid())
            SetIconSizeOf(w, QSize(scaled(icon.width()), scaled(icon.height())));
    }
}

void TnukTabletMainForm::ShowStatusPictures()
{
    // Pixmaps of the image lists come at the GUI scale.
    if (dmGuiUtils && imgZooming)
        imgZooming->setPixmap(dmGuiUtils->imgcolZoming.Pixmap(
            FLargeMode ? TdmGuiUtils::ZoomingIn : TdmGuiUtils::ZoomingOut, devicePixelRatioF()));
    if (imgLogo)
        imgLogo->setPixmap(QIcon(QStringLiteral(":/toolbar/logo.svg"))
                               .pixmap(QSize(GuiScaled(20), GuiScaled(20)), devicePixelRatioF()));
}

void TnukTabletMainForm::SetLargeMode(bool aValue)
{
    FLargeMode = aValue;
    // The mode holds for this run also when the store cannot keep it.
    const bool kept = RegistryHelper->WriteOrReport(
        QStringLiteral("TnukTabletMainForm.SetLargeMode"),
        [aValue] { RegistryHelper->WriteBool(kSection, QStringLiteral("Large Mode"), aValue); });
    ShowSettingNotKept(kept, QStringLiteral("Large mode"));
    const QScreen *scr = screen();
    const double monitorDPI = scr ? scr->logicalDotsPerInch() : 96.0;
    FDPI = aValue ? int(std::lround(monitorDPI * 2)) : int(std::lround(monitorDPI));
    FScaleFactor = aValue ? 2.0 : 0.5;

    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, aValue);
    // The skin first: its sheet sets every font and touch size, so the pages
    // see the new sizes when they are told of the scaling.
    RecordDesignSizes(this);
    if (ControlsSkinHelper)
        ControlsSkinHelper->SetScale(aValue ? 2.0 : 1.0);
    ShowStatusPictures();
    ScaleControl(this);
    const QList<InukModule *> modules = FModuleList;
    for (InukModule *m : modules) {
        if (ReachesControls(m))
            m->signalAfterScaling(FScaleFactor);
    }
    if (scr)
        setGeometry(scr->geometry());
    if (wasVisible)
        show();
}

void TnukTabletMainForm::FormActivate()
{
    if (FInitiated)
        return;
    FInitiated = true;
    bool large = false;
    try {
        large = RegistryHelper->ReadBool(kSection, QStringLiteral("Large Mode"), false);
    } catch (const std::exception &e) {
        Log(1, QStringLiteral("Large Mode not read: ") + QString::fromStdString(e.what()));
    }
    if (large)
        SetLargeMode(true);
}

void TnukTabletMainForm::StatusBarPanels5Click()
{
    SetLargeMode(!FLargeMode);
}

void TnukTabletMainForm::imgLogoDblClick()
{
    if (FLogging) {
        FLogging->show();
        FLogging->raise();
    }
}

// --- server box and status ----------------------------------------------

void TnukTabletMainForm::LoadConfigAndServers(const QString &aIniFilename)
{
    QString error;
    if (!TabletConfig()->LoadConfig(aIniFilename, &error) && !error.isEmpty())
        Log(1, QStringLiteral("Configuration: ") + error);
    ReloadServerList();
}

TnukAvailableServer *TnukTabletMainForm::ServerOfItem(int aItem) const
{
    if (aItem < 0 || aItem >= cbxServer->count())
        return nullptr;
    const QString guid = cbxServer->itemData(aItem).toString();
    for (const auto &server : TabletConfig()->AvailableServers()) {
        if (server->GUID() == guid)
            return server.get();
    }
    return nullptr;
}

QString TnukTabletMainForm::ServerIdentity(const TnukAvailableServer *aServer)
{
    if (!aServer)
        return QString();
    return aServer->GUID() + QLatin1Char('|') + aServer->IPAddress() + QLatin1Char(':')
           + QString::number(aServer->PortNr());
}

void TnukTabletMainForm::ReloadServerList()
{
    {
        const QSignalBlocker block(cbxServer);
        cbxServer->clear();
        int chosen = -1;
        // The box shows the server the settings select, found by its GUID:
        // after the settings replaced or removed the chosen entry, box and
        // data manager must not talk about two different servers.
        const TnukAvailableServer *selected = TabletConfig()->SelectedServer();
        for (const auto &server : TabletConfig()->AvailableServers()) {
            cbxServer->addItem(server->ServerName(), server->GUID());
            const int item = cbxServer->count() - 1;
            setItemState(cbxServer, item, server->State());
            cbxServer->setItemData(item, nukHints::PlainToolTip(server->Reason()), Qt::ToolTipRole);
            if (selected && server.get() == selected)
                chosen = item;
        }
        cbxServer->setCurrentIndex(chosen);
    }

    // The settings edit servers in place, so the server the data manager was
    // connected to is remembered apart: a new choice, an edited address of
    // the chosen server, or the chosen server gone all have to reach it.
    const TnukAvailableServer *now = ServerOfItem(cbxServer->currentIndex());
    if (now) {
        if (ServerIdentity(now) != FConnectedServer)
            cbxServerPropertiesChange();
    } else if (!FConnectedServer.isEmpty()) {
        FConnectedServer.clear();
        TabletConfig()->SetSelectedServer(nullptr);
        if (DataManager)
            DataManager->DoSystemStateReset();
    }

    // A page not built yet reads the configuration when it is.
    const QList<InukModule *> modules = FModuleList;
    for (InukModule *m : modules) {
        if (ReachesControls(m))
            m->AfterConfigChanged();
    }
}

void TnukTabletMainForm::cbxServerPropertiesChange()
{
    TnukAvailableServer *server = ServerOfItem(cbxServer->currentIndex());
    if (!server)
        return;
    TabletConfig()->SetSelectedServer(server);
    FConnectedServer = ServerIdentity(server);
    setToolTipIfChanged(cbxServer, nukHints::PlainToolTip(server->Reason()));
    if (DataManager) {
        DataManager->DoSystemStateReset();
        DataManager->DoPing();
    }
}

void TnukTabletMainForm::cbxServerPropertiesInitPopup()
{
    if (!DataManager)
        return;
    const TnukAvailableServer *selected = TabletConfig()->SelectedServer();
    for (int i = 0; i < cbxServer->count(); ++i) {
        TnukAvailableServer *server = ServerOfItem(i);
        if (!server || server == selected)
            continue;
        QPointer<TnukTabletMainForm> self(this);
        DataManager->DoPingServer(server, [self](TnukAvailableServer *aServer, TnukStateKind aState,
                                                 const QString &aText) {
            if (self && aServer)
                self->ServerPingResult(aServer->GUID(), aState, aText);
        });
    }
    for (int i = 0; i < cbxServer->count(); ++i) {
        if (const TnukAvailableServer *server = ServerOfItem(i))
            setItemState(cbxServer, i, server->State());
    }
}

void TnukTabletMainForm::ServerPingResult(const QString &aServerGUID, TnukStateKind,
                                          const QString &)
{
    if (FDestroying || !cbxServer->PopupShown())
        return;
    for (int i = 0; i < cbxServer->count(); ++i) {
        if (cbxServer->itemData(i).toString() != aServerGUID)
            continue;
        if (const TnukAvailableServer *server = ServerOfItem(i))
            setItemState(cbxServer, i, server->State());
    }
    cbxServer->update();
}

QString TnukTabletMainForm::FormatDuration(qint64 aMSecs)
{
    if (aMSecs < 0)
        aMSecs = 0;
    const qint64 seconds = aMSecs / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TnukTabletMainForm::ShowSettingNotKept(bool aKept, const QString &aSetting)
{
    // The log and the crash log have it once from the store; the status bar
    // tells it once too, until the store takes a write again.
    if (aKept || FNotKeptShown) {
        FNotKeptShown = FNotKeptShown && !aKept;
        return;
    }
    FNotKeptShown = true;
    DisplayHint(aSetting
                + QStringLiteral(" is not kept for the next start: the settings store cannot "
                                 "be written (see the log)"));
}

void TnukTabletMainForm::ShowLastAnswer()
{
    const qint64 ms
        = DataManager && DataManager->ValuesAreOld() ? DataManager->MsSinceLastAnswer() : -1;
    if (ms >= 0) {
        const QString text = QStringLiteral("Last answer %1 ago").arg(FormatDuration(ms));
        if (lblLastAnswer->text() != text)
            lblLastAnswer->setText(text);
    }
    if (lblLastAnswer->isHidden() != (ms < 0))
        lblLastAnswer->setHidden(ms < 0);
}

void TnukTabletMainForm::UpdateServerStatus()
{
    ShowLastAnswer();
    const int item = cbxServer->currentIndex();
    if (item < 0 || !DataManager)
        return;
    TnukStateObject *state = DataManager->GetSystemState();
    if (!state)
        return;
    if (TnukAvailableServer *server = ServerOfItem(item))
        server->SetState(state->State());
    setItemState(cbxServer, item, state->State());
    setToolTipIfChanged(cbxServer, nukHints::PlainToolTip(state->StateDescription()));

    const TnukDataStateObject *data = state->Data();
    if (data && data->Recording()) {
        lblRecordingTime->setText(FormatDuration(data->RemainingInMS() > 0 ? data->RemainingInMS()
                                                                           : data->DurationInMS()));
    } else if (data && state->State() == stkReplay) {
        lblRecordingTime->setText(FormatDuration(data->DurationInMS()));
    } else {
        lblRecordingTime->setText(QStringLiteral("0:00:00"));
    }
}

void TnukTabletMainForm::tmrGUIUpdateTimer()
{
    UpdateServerStatus();
    if (InukModule *m = ModuleOf(ActivePage()))
        m->updateModule();
}

void TnukTabletMainForm::DisplayHint(const QString &aHint)
{
    if (FDestroying)
        return;
    lblHint->setText(aHint);
}

bool TnukTabletMainForm::event(QEvent *aEvent)
{
    switch (aEvent->type()) {
    case QEvent::StatusTip:
        // Hints go to their own panel; the status bar shows none of its own.
        DisplayHint(static_cast<QStatusTipEvent *>(aEvent)->tip());
        return true;
    case QEvent::WindowActivate: FormActivate(); break;
    default: break;
    }
    return QMainWindow::event(aEvent);
}

// --- touch keyboard -------------------------------------------------------

void TnukTabletMainForm::DetectPhysicalKeyboard(int aOverride)
{
    FHasPhisicalKeyboard
        = ::HasPhysicalKeyboard(aOverride >= 0 ? aOverride : KeyboardDeviceCount());
}

void TnukTabletMainForm::ShowOnScreenKeyboard(bool aShow)
{
    // Pages freed at shutdown move the focus; that must not bring a keyboard up.
    if (FHasPhisicalKeyboard || FDestroying)
        return;
    if (aShow) {
        Log(2, QStringLiteral("OSK Open"));
        CloseTouchKeyboard();
        tmrOSKOpen.start();
        tmrOSKClose.stop();
        FOSKVisible = true;
        FDoCloseOSK = false;
    } else {
        Log(2, QStringLiteral("OSK Close"));
        FDoCloseOSK = true;
        // Leaving the field before the keyboard came up must not bring it up later.
        tmrOSKOpen.stop();
        tmrOSKClose.start();
    }
}

void TnukTabletMainForm::tmrOSKOpenTimer()
{
    OpenTouchKeyboard();
}

void TnukTabletMainForm::tmrOSKCloseTimer()
{
    tmrOSKClose.stop();
    if (FDoCloseOSK)
        CloseTouchKeyboard();
}

void TnukTabletMainForm::CloseTouchKeyboard()
{
    tmrOSKClose.stop();
    if (FKeyboard->windowExists()) {
        Log(2, QStringLiteral("Close OSK"));
        FKeyboard->close();
    }
    FOSKVisible = false;
}

void TnukTabletMainForm::OpenTouchKeyboard()
{
    if (FDestroying)
        return;
    FDoCloseOSK = false;
    tmrOSKClose.stop();
    tmrOSKOpen.stop();
    if (FKeyboard->windowExists()) {
        if (FKeyboard->windowVisible()) {
            Log(2, QStringLiteral("OSK visible"));
            return;
        }
        if (FKeyboard->trayButtonFound()) {
            Log(2, QStringLiteral("Simulate mouse click OSK"));
            FKeyboard->clickTrayButton();
            return;
        }
        Log(2, QStringLiteral("No tray icon, close TabTip"));
        FKeyboard->close();
        // Give the keyboard time to go before it is started again, without
        // blocking the user interface.
        QTimer::singleShot(100, this, [this] { StartTouchKeyboard(); });
        return;
    }
    StartTouchKeyboard();
}

void TnukTabletMainForm::StartTouchKeyboard()
{
    if (FDestroying)
        return;
    Log(2, QStringLiteral("Start OSK"));
    FKeyboard->start();
    FOSKVisible = true;
}

int TnukTabletMainForm::KeyboardFreeCenterY()
{
    // The whole client area of the window: toolbar and status bar included,
    // less the part of it the keyboard covers (or will cover once it is up).
    int covered = 0;
    if (FOSKVisible) {
        const QRect keyboard = FKeyboard->rectangle(screen());
        const int bottom = mapToGlobal(QPoint(0, height())).y();
        if (!keyboard.isEmpty())
            covered = std::clamp(bottom - keyboard.top(), 0, height());
    }
    return (height() - covered) / 2;
}

// --- shutdown ---------------------------------------------------------------

void TnukTabletMainForm::closeEvent(QCloseEvent *aEvent)
{
    // A page that opened a dialog waits in its handler for the dialog's own
    // event loop to return, and this close may come from inside that loop
    // (a stop signal, the session ending): freeing the pages now would
    // return the handler into a freed page. The dialogs are told to go, and
    // the close goes on once every one of them has gone.
    if (!FShutDown && WaitForOpenDialogs()) {
        aEvent->ignore();
        return;
    }
    Shutdown();
    QMainWindow::closeEvent(aEvent);
}

bool TnukTabletMainForm::WaitForOpenDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog || !dialog->isVisible() || !dialog->isModal()
            || FWaitedDialogs.contains(dialog))
            continue;
        FWaitedDialogs.append(dialog);
        // A dialog is freed once its loop has returned to the handler that
        // opened it (or, shown without a loop, once it has closed): the
        // close goes on after that handler, from the loop below.
        connect(
            dialog, &QObject::destroyed, this, [this] { ContinueClose(); }, Qt::QueuedConnection);
    }
    FWaitedDialogs.removeAll(nullptr);
    const QList<QPointer<QDialog>> waited = FWaitedDialogs;
    for (const QPointer<QDialog> &dialog : waited) {
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
    return !FWaitedDialogs.isEmpty();
}

void TnukTabletMainForm::ContinueClose()
{
    FWaitedDialogs.removeAll(nullptr);
    if (FWaitedDialogs.isEmpty() && !FShutDown)
        close();
}

void TnukTabletMainForm::Shutdown()
{
    if (FShutDown)
        return;
    FShutDown = true;
    FDestroying = true;
    // Off the screen first: the user is back at the desktop at once, and the
    // pages freed below are not shown, laid out and painted one after the
    // other as each becomes the current page in turn.
    hide();
    delete FHintWatcher;
    FHintWatcher = nullptr;
    // Order matters: no timer may fire into a freed page, and no pool task or
    // worker may reach the log window or this window once they are gone.
    tmrGUIUpdate.stop();
    tmrOSKOpen.stop();
    tmrOSKClose.stop();

    // Free the pages one by one, always the first remaining; each frame
    // unsubscribes and unregisters in its destructor.
    while (pclLayouts && pclLayouts->count() > 0) {
        QWidget *page = pclLayouts->widget(0);
        pclLayouts->removeWidget(page);
        delete page;
    }
    FTabSheets.fill({});

    if (DataManager) {
        DataManager->unsubscribeToSignals(this);
        // Destroying the data manager stops its worker and waits for its tasks.
        DataManager.reset();
    }
    ModuleManager.store(nullptr);
    FSelectedTP.clear();
}
