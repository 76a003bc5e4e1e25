/*
 * Shows the recording system's state in a module frame with a top bar and five tabbed pages, and
 * lets the user start and stop a recording, pick a preparation and switch transponders on or off.
 * The data manager's state object feeds updateModule, which refreshes the labels, tab icons and
 * three grid models in one pass. A separate listener passes recording-command results to
 * RecordingResult even while the frame is not selected. Each recording button is wrapped in a
 * TWaitButton that swaps its icons for a wait animation until a result or time-out, shows done or
 * failed for some ticks, then restores them. Timer1 drives those animations and runs only while
 * the frame is visible and some button is waiting.
 */
#include "modSystemState.h"

#include "modSystemStateModels.h"
#include "nukElidedHeader.h"
#include "nukEventInfo.h"
#include "nukGUIUtils.h"
#include "nukStaleVeil.h"
#include "nukTouchControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Design sizes in pixels at 96 dpi; large mode doubles them.
constexpr int kTopBarHeight = 36;
constexpr int kRowHeight = 40;
constexpr int kHeaderHeight = 36;
constexpr int kRecordingButtonWidth = 141;
constexpr int kRecordingButtonHeight = 39;
constexpr int kPreparationBoxWidth = 209;
constexpr int kQTXPanelWidth = 161;
constexpr int kDataPanelWidth = 185;
constexpr int kActiveColumnWidth = 40;
constexpr int kBasestationsColumnWidth = 80;
constexpr int kCameraNameColumnWidth = 80;
constexpr int kSessionTabImage = 7;

// Null while the GUI utilities do not exist; a button given a null list simply shows no icon,
// because ApplyIcon clears the icon for any list it cannot index.
const TnukImageList *WaitList()
{
    return dmGuiUtils ? &dmGuiUtils->imlWaitRequest : nullptr;
}

// Only OK and recording count as success; every other kind, time-out and unknown included, makes a
// wait button show failed and stay usable.
bool IsDone(TnukStateKind aState)
{
    return aState == stkOK || aState == stkRecording;
}

// The state kind a record signal carries; anything outside the kinds counts
// as unknown, which shows "failed".
TnukStateKind StateKindOfID(int anID)
{
    return anID >= 0 && anID < StateKindCount ? TnukStateKind(anID) : stkUnknown;
}

// Server texts are shown as they are, never interpreted as markup.
QLabel *PlainLabel(const QString &aName, QWidget *aParent)
{
    auto *label = new QLabel(aParent);
    label->setObjectName(aName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Rounds to nearest rather than truncating, half away from zero: 141 at scale 1.5 is 211.5 and
// gives 212.
int Scaled(int aValue, double aScale)
{
    return int(std::lround(aValue * aScale));
}

} // namespace

// --- TnukImageButton --------------------------------------------------------

TnukImageButton::TnukImageButton(QWidget *aParent)
    : QPushButton(aParent)
{}

// Both setters skip an unchanged value, so the tick-driven calls from TWaitButton only touch the
// icon when the list or the index really changes.
void TnukImageButton::SetImages(const TnukImageList *aImages)
{
    if (FImages == aImages)
        return;
    FImages = aImages;
    ApplyIcon();
}

void TnukImageButton::SetImageIndex(int anIndex)
{
    if (FImageIndex == anIndex)
        return;
    FImageIndex = anIndex;
    ApplyIcon();
}

// No list or an index outside it clears the icon instead of failing, so a button shows nothing
// rather than a wrong image.
void TnukImageButton::ApplyIcon()
{
    if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count())
        setIcon(FImages->Icon(FImageIndex));
    else
        setIcon(QIcon());
}

// --- TWaitButton ------------------------------------------------------------

TWaitButton::TWaitButton(TnukImageButton *aButton)
    : FButton(aButton)
{
    // Remembers the button's own list and index so ResetInitialImage can put them back after a
    // wait; with a null button nothing is remembered and the methods below only update their
    // flags.
    if (aButton) {
        FimageList = aButton->Images();
        FimageIndex = aButton->ImageIndex();
    }
}

// FWaiting keeps Check working on this button; FAwaitingResult tells the frame not to enable it
// again until State or ResetInitialImage clears it. Disabling the button keeps the same command
// from being sent twice while it is in flight.
void TWaitButton::StartWait()
{
    FWaiting = true;
    FAwaitingResult = true;
    FCounter = 0;
    FWaitTicks = 0;
    // The wall clock backs up the tick count, because Timer1 stops while the frame is hidden and
    // no ticks are counted then.
    FWaitClock.start();
    if (!FButton)
        return;
    FButton->SetImages(WaitList());
    FButton->SetImageIndex(0);
    FButton->setEnabled(false);
}

// Called on each Timer1 tick, in three phases: a shown result is held for some ticks and then
// removed; a running wait ends in a time-out after ResultTimeoutTicks ticks or that many TickMs of
// elapsed time; otherwise the next animation frame is shown.
void TWaitButton::Check()
{
    if (!FWaiting || !FButton)
        return;
    const int image = FButton->ImageIndex();
    // An index at or above WaitDone counts as a shown result, done or failed; lower indices are
    // animation frames.
    if (image >= TdmGuiUtils::WaitDone) {
        ++FCounter;
        // The result stays until the tick that pushes the counter past ResultTicks: with
        // ResultTicks at 3, State sets the counter to 0 and the fourth tick makes it 4, which
        // restores the images.
        if (FCounter > ResultTicks) {
            ResetInitialImage();
            // A result that the server's state did not follow (the button is
            // still the one shown) leaves the button usable again.
            if (!FButton->isHidden())
                FButton->setEnabled(true);
        }
        return;
    }
    // Either limit ends the wait. After a hidden spell the clock alone may already be past the
    // time-out, so the first tick after the frame is shown again reports it.
    if (++FWaitTicks >= ResultTimeoutTicks
        || (FWaitClock.isValid() && FWaitClock.elapsed() >= qint64(ResultTimeoutTicks) * TickMs)) {
        // A time-out shows failed and leaves the button enabled so the user can try again.
        State(stkTimeOut, true);
        return;
    }
    // Frames run from 0 to WaitFrameCount - 1 and wrap: with 8 frames, index 7 is followed by 0.
    FButton->SetImageIndex(image >= TdmGuiUtils::WaitFrameCount - 1 ? 0 : image + 1);
}

// Ends every phase at once: the remembered images return and all counters and flags are cleared,
// so this button no longer keeps the timer running or blocks enabling.
void TWaitButton::ResetInitialImage()
{
    if (FButton) {
        FButton->SetImages(FimageList);
        FButton->SetImageIndex(FimageIndex);
    }
    FCounter = 0;
    FWaiting = false;
    FAwaitingResult = false;
    FWaitTicks = 0;
}

// Shows a command's result; aDoEnable decides whether the button can be clicked while the result
// is in view. Clearing FAwaitingResult here lets ShowRecordingButtons and signalModuleSelect
// enable the button again.
void TWaitButton::State(TnukStateKind aState, bool aDoEnable)
{
    FCounter = 0;
    FAwaitingResult = false;
    FWaitTicks = 0;
    // Also a result that comes without a wait (late, after a time-out) is
    // taken off the button again after its ticks.
    FWaiting = true;
    if (!FButton)
        return;
    FButton->setEnabled(aDoEnable);
    FButton->SetImages(WaitList());
    FButton->SetImageIndex(IsDone(aState) ? TdmGuiUtils::WaitDone : TdmGuiUtils::WaitFailed);
}

// --- TWaitButtons -----------------------------------------------------------

void TWaitButtons::Add(TnukImageButton *aButton)
{
    // Entries are owned here and matched by button pointer. A button added twice would be acted on
    // twice by Wait, State and Enable, while Find returns only the first entry.
    FButtons.push_back(std::make_unique<TWaitButton>(aButton));
}

void TWaitButtons::CheckAll()
{
    for (const auto &entry : FButtons)
        entry->Check();
}

void TWaitButtons::Wait(TnukImageButton *aButton)
{
    for (const auto &entry : FButtons) {
        if (entry->Button() == aButton)
            entry->StartWait();
    }
}

void TWaitButtons::State(TnukImageButton *aButton, TnukStateKind aState, bool aDoEnable)
{
    for (const auto &entry : FButtons) {
        if (entry->Button() == aButton)
            entry->State(aState, aDoEnable);
    }
}

// Enables only a registered button; a pointer never added, or null, is ignored.
void TWaitButtons::Enable(TnukImageButton *aButton)
{
    for (const auto &entry : FButtons) {
        if (entry->Button() == aButton && aButton)
            aButton->setEnabled(true);
    }
}

// True while any entry reports waiting, which covers a running animation as well as a result still
// on show; this keeps Timer1 running until each result is taken off its button.
bool TWaitButtons::AnyWaiting() const
{
    return std::any_of(FButtons.begin(), FButtons.end(),
                       [](const auto &entry) { return entry->Waiting(); });
}

// Null for an unregistered button; the callers treat that as a button not awaiting a result.
TWaitButton *TWaitButtons::Find(const TnukImageButton *aButton) const
{
    for (const auto &entry : FButtons) {
        if (entry->Button() == aButton)
            return entry.get();
    }
    return nullptr;
}

// --- TmodSystemStateFrame ---------------------------------------------------

// Hears the results of the recording commands also while another page is
// shown: a button left waiting for a result that was dropped would show
// neither what happened nor let the user try again.
class TmodSystemStateFrame::TRecordingListener : public InukWebInterfaceSignals
{
public:
    explicit TRecordingListener(TmodSystemStateFrame *aFrame)
        : FFrame(aFrame)
    {}
    // Only the two recording results are passed on; every other item type is left to the frame's
    // own handler.
    void WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int anID) override
    {
        if (anItemType == witRecordStart || anItemType == witRecordStop)
            FFrame->RecordingResult(anItemType, anID);
    }
    bool WebInterfaceIsSelected() override { return true; }

private:
    TmodSystemStateFrame *FFrame;
};

// The listener exists from construction on, the controls and wait buttons only once the deferred
// build runs, which is why RecordingResult checks Built. Timer1 is made here, outside that build,
// because the destructor and UpdateAnimationTimer use it even when the page was never built.
TmodSystemStateFrame::TmodSystemStateFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
    , FListener(std::make_unique<TRecordingListener>(this))
{
    setObjectName(QStringLiteral("modSystemStateFrame"));
    // Built when first shown; its listener hears the recording results from
    // its creation on, and those only answer the page's own buttons.
    DeferBuild([this] {
        CreateControls();
        FWaitButtons = std::make_unique<TWaitButtons>();
        FWaitButtons->Add(btnRecordingStart);
        FWaitButtons->Add(btnRecordingStop);
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TWaitButton::TickMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TmodSystemStateFrame::~TmodSystemStateFrame()
{
    // Out of the data manager's and the module manager's lists before the
    // wait buttons and the controls go.
    ShutdownModule();
    Timer1->stop();
}

// Subscribes the listener after the base set-up, so recording results reach the frame from now
// until ShutdownModule, whichever page is selected.
void TmodSystemStateFrame::InitialiseModule()
{
    TnukTableModuleFrame::InitialiseModule();
    if (DataManager)
        DataManager->subscribeToSignals(FListener.get());
}

// Reached from the module manager and from the destructor; the listener is unsubscribed before the
// base shutdown runs.
void TmodSystemStateFrame::ShutdownModule()
{
    if (DataManager && FListener)
        DataManager->unsubscribeToSignals(FListener.get());
    TnukTableModuleFrame::ShutdownModule();
}

void TmodSystemStateFrame::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // The top bar only shows; it takes no touches.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kTopBarHeight);
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(6, 0, 6, 0);
    auto *lblSystem = new QLabel(QStringLiteral("System"), Panel1);
    lblSystem->setObjectName(QStringLiteral("lblSystem"));
    top->addWidget(lblSystem);
    btnSystem = new TnukImageButton(Panel1);
    btnSystem->setObjectName(QStringLiteral("btnSystem"));
    btnSystem->setFlat(true);
    btnSystem->setFocusPolicy(Qt::NoFocus);
    btnSystem->setFixedSize(kTopBarHeight, kTopBarHeight);
    btnSystem->setIconSize(QSize(32, 32));
    if (dmGuiUtils)
        btnSystem->SetImages(&dmGuiUtils->imlStateLarge2);
    btnSystem->SetImageIndex(stkUnknown);
    top->addWidget(btnSystem);
    lblSystemState = PlainLabel(QStringLiteral("lblSystemState"), Panel1);
    top->addWidget(lblSystemState, 1);
    Panel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *w : Panel1->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(Panel1);

    pcSystemState = new QTabWidget(this);
    pcSystemState->setObjectName(QStringLiteral("pcSystemState"));
    pcSystemState->setIconSize(QSize(24, 24));
    pcSystemState->setDocumentMode(true);
    layout->addWidget(pcSystemState, 1);

    // The array must list the pages in TPage order: the loop below stores page i as TPage(i), and
    // FPages, FTabImages and the ts* indices all depend on that.
    const struct
    {
        QWidget *page;
        const char *caption;
    } pages[PageCount] = {
        {CreateSessionPage(), "Session"},
        {CreateQTXPage(), "QTX"},
        {CreateDataPage(), "Data"},
        {CreateCamerasPage(), "Camera's"},
        {CreateBalltrackingPage(), "Balltracking"},
    };
    for (int i = 0; i < PageCount; ++i) {
        FPages[size_t(i)] = pages[i].page;
        // -1 matches no image, so the first SetTabImage call for each tab always sets an icon
        // instead of being skipped as unchanged.
        FTabImages[size_t(i)] = -1;
        pcSystemState->addTab(pages[i].page, QString::fromLatin1(pages[i].caption));
        // The session tab keeps one fixed image; the others start as unknown until updateModule
        // sets their state.
        SetTabImage(TPage(i), i == tsSession ? kSessionTabImage : stkUnknown);
    }
    // Cameras and Balltracking stay hidden until updateModule finds at least one camera or
    // ball-tracking server.
    SetTabShown(tsCameras, false);
    SetTabShown(tsBalltracking, false);
    lblBaltrackingState->setVisible(false);
    // The overall state and the installation's pages show live values; the
    // session page's commands do not.
    for (QWidget *shown :
         {Panel1, FPages[tsQTX], FPages[tsData], FPages[tsCameras], FPages[tsBalltracking]})
        FVeils.push_back(new TnukStaleVeil(shown));

    // Runs once all three grids exist; signalAfterScaling runs it again after each change of
    // scale.
    ApplyGridSizes();
}

QWidget *TmodSystemStateFrame::CreateSessionPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsSession"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *lblPreparation = new QLabel(QStringLiteral("Preparation"), page);
    lblPreparation->setObjectName(QStringLiteral("lblPreparation"));
    row->addWidget(lblPreparation);
    cbxPreparations = new QComboBox(page);
    cbxPreparations->setObjectName(QStringLiteral("cbxPreparations"));
    cbxPreparations->setFixedWidth(kPreparationBoxWidth);
    cbxPreparations->setMinimumHeight(kRecordingButtonHeight);
    row->addWidget(cbxPreparations);
    row->addStretch(1);
    layout->addLayout(row);

    auto makeButton = [page](const QString &aName, const QString &aCaption, int anImage) {
        auto *button = new TnukImageButton(page);
        button->setObjectName(aName);
        button->setText(aCaption);
        // At least the design size; wider when the skin's font needs it, so
        // the caption is never cut.
        button->setMinimumSize(kRecordingButtonWidth, kRecordingButtonHeight);
        button->setMaximumHeight(kRecordingButtonHeight);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        button->setIconSize(QSize(32, 32));
        // The glyph stands right of the caption.
        button->setLayoutDirection(Qt::RightToLeft);
        if (dmGuiUtils)
            button->SetImages(&dmGuiUtils->imgRecording2);
        button->SetImageIndex(anImage);
        return button;
    };
    btnRecordingStart = makeButton(QStringLiteral("btnRecordingStart"),
                                   QStringLiteral("Start recording"), TdmGuiUtils::RecordingStart);
    btnRecordingStop = makeButton(QStringLiteral("btnRecordingStop"),
                                  QStringLiteral("Stop recording"), TdmGuiUtils::RecordingStop);
    // Shown and hidden explicitly from the start, so which one is in view
    // reads right also before the page was ever shown.
    btnRecordingStart->setVisible(true);
    btnRecordingStop->setVisible(false);
    // Each click goes through a handler that first puts its button into the wait state and then
    // sends the command.
    connect(btnRecordingStart, &QPushButton::clicked, this, [this] { btnRecordingStartClick(); });
    connect(btnRecordingStop, &QPushButton::clicked, this, [this] { btnRecordingStopClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRecordingStart);
    buttons->addWidget(btnRecordingStop);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return page;
}

QWidget *TmodSystemStateFrame::CreateQTXPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsQTX"));
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("pnlQTX"));
    panel->setFixedWidth(kQTXPanelWidth);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(10);
    // Caption in column 0 and a plain-text value in column 1 that wraps within the fixed panel
    // width; the stretch on row 4 below keeps the four rows at the top.
    auto addRow = [panel, grid](int aRow, const QString &aCaption, const QString &aName) {
        auto *caption = new QLabel(aCaption, panel);
        grid->addWidget(caption, aRow, 0, Qt::AlignTop);
        QLabel *value = PlainLabel(aName, panel);
        value->setWordWrap(true);
        grid->addWidget(value, aRow, 1, Qt::AlignTop);
        return value;
    };
    lblQTXState = addRow(0, QStringLiteral("Status:"), QStringLiteral("lblQTXState"));
    lblQTXBasestations
        = addRow(1, QStringLiteral("Basestations:"), QStringLiteral("lblQTXBasestations"));
    lblQTXPitch = addRow(2, QStringLiteral("Pitch:"), QStringLiteral("lblQTXPitch"));
    lblQTXPreparation
        = addRow(3, QStringLiteral("Preparation:"), QStringLiteral("lblQTXPreparation"));
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    layout->addWidget(panel);

    // Column order must match the rows built in updateModule: name, failed flag, dB value, norm
    // value.
    FBSModel = new TnukStateGridModel(
        {
            {QStringLiteral("Basestation"), TnukGridCellKind::Text},
            {QStringLiteral("Failed"), TnukGridCellKind::Check},
            {QStringLiteral("dB Value"), TnukGridCellKind::Integer},
            {QStringLiteral("Norm value"), TnukGridCellKind::Integer},
        },
        this);
    tvBS = CreateGrid(QStringLiteral("tvBS"), FBSModel, page);
    layout->addWidget(tvBS, 1);
    return page;
}

QWidget *TmodSystemStateFrame::CreateDataPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsData"));
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto *panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("pnlData"));
    panel->setFixedWidth(kDataPanelWidth);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    lblDataState = PlainLabel(QStringLiteral("lblDataState"), panel);
    lblDataState->setWordWrap(true);
    panelLayout->addWidget(lblDataState);
    panelLayout->addStretch(1);
    layout->addWidget(panel);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Column order must match the tvTP* indices used in updateModule, and TPid must stay last
    // because each row there is sized tvTPTPid + 1.
    FTPModel = new TnukStateGridModel(
        {
            {QStringLiteral("Active"), TnukGridCellKind::Check, Qt::AlignCenter, true},
            {QStringLiteral("Vest"), TnukGridCellKind::Text},
            {QStringLiteral("Name"), TnukGridCellKind::Text},
            {QStringLiteral("Frequency"), TnukGridCellKind::Integer, right},
            {QStringLiteral("Quality"), TnukGridCellKind::Progress, Qt::AlignCenter},
            {QStringLiteral("Basestations"), TnukGridCellKind::Progress, Qt::AlignCenter, false, 0},
            {QStringLiteral("Battery %"), TnukGridCellKind::Progress, Qt::AlignCenter},
            {QStringLiteral("TPid"), TnukGridCellKind::Integer, right},
        },
        this);
    tvTP = CreateGrid(QStringLiteral("tvTP"), FTPModel, page);
    // Hidden from view but kept in the model; tvTPActivePropertiesChange reads the transponder id
    // from it.
    tvTP->setColumnHidden(tvTPTPid, true);
    // Only a user check in the Active column sends a command; the flag in the signal is ignored
    // and the model's cell is read instead.
    connect(FTPModel, &TnukStateGridModel::CheckedByUser, this,
            [this](int aRow, int aColumn, bool) {
                if (aColumn == tvTPActive)
                    tvTPActivePropertiesChange(aRow);
            });
    layout->addWidget(tvTP, 1);
    return page;
}

QWidget *TmodSystemStateFrame::CreateCamerasPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsCameras"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    lblCamerasState = PlainLabel(QStringLiteral("lblCamerasState"), page);
    lblCamerasState->setMinimumHeight(kHeaderHeight);
    lblCamerasState->setWordWrap(true);
    layout->addWidget(lblCamerasState);

    // Column order matches the camera rows built in updateModule; the Id column is hidden below.
    FCamerasModel = new TnukStateGridModel(
        {
            {QStringLiteral("Id"), TnukGridCellKind::Integer},
            {QStringLiteral("Name"), TnukGridCellKind::Text},
            {QStringLiteral("PTZ"), TnukGridCellKind::Check},
            {QStringLiteral("Recording"), TnukGridCellKind::Check},
            {QStringLiteral("State"), TnukGridCellKind::Text},
        },
        this);
    tvCameras = CreateGrid(QStringLiteral("tvCameras"), FCamerasModel, page);
    tvCameras->setColumnHidden(tvCamerasId, true);
    layout->addWidget(tvCameras, 1);
    return page;
}

QWidget *TmodSystemStateFrame::CreateBalltrackingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsBalltracking"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    // CreateControls hides this label at first; updateModule shows it only while ball-tracking
    // servers exist.
    lblBaltrackingState = PlainLabel(QStringLiteral("lblBaltrackingState"), page);
    lblBaltrackingState->setWordWrap(true);
    layout->addWidget(lblBaltrackingState);
    layout->addStretch(1);
    return page;
}

// Builds a read-only table with single-row selection and swipe scrolling over a state model; every
// column stretches until ApplyGridSizes fixes some widths.
QTableView *TmodSystemStateFrame::CreateGrid(const QString &aName, TnukStateGridModel *aModel,
                                             QWidget *aParent)
{
    auto *view = new TnukStateGridView(aParent);
    view->setObjectName(aName);
    // Captions cut by their column end in an ellipsis and show whole as hint.
    view->setHorizontalHeader(new TnukElidedHeaderView(Qt::Horizontal, view));
    view->setModel(aModel);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->verticalHeader()->hide();
    EnableSwipeScrolling(view);

    QHeaderView *header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The grid delegate covers every column; Check and Progress columns get their own delegate
    // instead, chosen from the model's column kind.
    view->setItemDelegate(new TnukStateGridDelegate(view));
    for (int c = 0; c < aModel->columnCount(); ++c) {
        switch (aModel->Column(c).Kind) {
        case TnukGridCellKind::Check:
            view->setItemDelegateForColumn(c, new TnukCheckBoxDelegate(view));
            break;
        case TnukGridCellKind::Progress:
            view->setItemDelegateForColumn(c, new TnukProgressBarDelegate(view));
            break;
        default: break;
        }
    }
    return view;
}

// Heights and fixed widths follow FScale: at 2.0 rows are 80 pixels with a minimum of 40, headers
// are at least 72 high and the Active column is 80 wide. Columns not fixed here keep stretching.
void TmodSystemStateFrame::ApplyGridSizes()
{
    for (QTableView *view : {tvBS, tvTP, tvCameras}) {
        view->verticalHeader()->setMinimumSectionSize(Scaled(kRowHeight, FScale) / 2);
        view->verticalHeader()->setDefaultSectionSize(Scaled(kRowHeight, FScale));
        view->horizontalHeader()->setMinimumHeight(Scaled(kHeaderHeight, FScale));
    }
    auto fixColumn = [this](QTableView *aView, int aColumn, int aWidth) {
        aView->horizontalHeader()->setSectionResizeMode(aColumn, QHeaderView::Fixed);
        aView->horizontalHeader()->resizeSection(aColumn, Scaled(aWidth, FScale));
    };
    fixColumn(tvTP, tvTPActive, kActiveColumnWidth);
    fixColumn(tvTP, tvTPBS, kBasestationsColumnWidth);
    fixColumn(tvCameras, tvCamerasName, kCameraNameColumnWidth);
}

// Skips an unchanged index so repeated updates do not reset the icon; the index is cached even
// when the page has no tab, and without GUI utilities the icon is cleared.
void TmodSystemStateFrame::SetTabImage(TPage aPage, int anImageIndex)
{
    int &current = FTabImages[size_t(aPage)];
    if (current == anImageIndex)
        return;
    current = anImageIndex;
    const int tab = pcSystemState->indexOf(FPages[size_t(aPage)]);
    if (tab >= 0)
        pcSystemState->setTabIcon(tab, dmGuiUtils ? dmGuiUtils->imgStateMiddle2.Icon(anImageIndex)
                                                  : QIcon());
}

// Changes visibility only when it differs, so every update leaves tabs that already match alone.
void TmodSystemStateFrame::SetTabShown(TPage aPage, bool aShown)
{
    const int tab = pcSystemState->indexOf(FPages[size_t(aPage)]);
    if (tab >= 0 && pcSystemState->isTabVisible(tab) != aShown)
        pcSystemState->setTabVisible(tab, aShown);
}

// On selection the frame is built if needed, the server is asked for fresh state, the session tab
// is opened, the held state is shown and the preparations are refilled. Then the button that
// matches the recording state is enabled, unless its command still awaits a result.
void TmodSystemStateFrame::signalModuleSelect(InukModule *aModule)
{
    EnsureBuilt();
    TnukTableModuleFrame::signalModuleSelect(aModule);
    if (DataManager)
        DataManager->AskForState();
    pcSystemState->setCurrentIndex(pcSystemState->indexOf(FPages[tsSession]));
    updateModule();
    FillPreparations();
    const TnukStateObject *state = DataManager ? DataManager->GetSystemState() : nullptr;
    TnukImageButton *matching
        = state && state->Data()->Recording() ? btnRecordingStop : btnRecordingStart;
    // A button still waiting for its command's result becomes usable with
    // that result or its time-out.
    const TWaitButton *wait = FWaitButtons->Find(matching);
    if (!wait || !wait->AwaitingResult())
        FWaitButtons->Enable(matching);
}

// Does nothing without a system state; otherwise every page is refreshed from the same state
// object.
void TmodSystemStateFrame::updateModule()
{
    EnsureBuilt();
    TnukTableModuleFrame::updateModule();
    TnukStateObject *state = DataManager ? DataManager->GetSystemState() : nullptr;
    if (!state)
        return;

    ShowRecordingButtons(state->Data()->Recording());

    btnSystem->SetImageIndex(state->State());
    lblSystemState->setText(state->StateDescription());

    // The first tracking system, looked up without the accessor that would
    // add one to the state.
    const TnukQTXSystemsStateObject *systems = state->QTXSytems();
    const TnukQTXStateObject *qtx
        = systems && systems->Count() > 0 ? systems->GetItems(0) : nullptr;
    if (qtx) {
        SetTabImage(tsQTX, qtx->State());
        lblQTXState->setText(qtx->Reason());
        // Working stations against the total: 6 base stations with 1 failed reads "5 of 6".
        lblQTXBasestations->setText(QStringLiteral("%1 of %2")
                                        .arg(qtx->BaseStationCount() - qtx->FailedBaseStations())
                                        .arg(qtx->BaseStationCount()));
        lblQTXPitch->setText(qtx->Pitch());
        lblQTXPreparation->setText(qtx->Preparation());
    } else {
        // Without a tracking system the tab shows unknown and the values are cleared, so nothing
        // from an earlier system stays in view.
        SetTabImage(tsQTX, stkUnknown);
        lblQTXState->setText(QStringLiteral("Not Running"));
        lblQTXBasestations->clear();
        lblQTXPitch->clear();
        lblQTXPreparation->clear();
    }

    const TnukDataStateObject *data = state->Data();
    SetTabImage(tsData, data->State());
    lblDataState->setText(data->Reason());

    const TnukCamerasStateObject *cameras = state->Cameras();
    // The tab appears only while at least one camera is reported; its image and reason are still
    // updated while it is hidden.
    SetTabShown(tsCameras, cameras->Count() > 0);
    SetTabImage(tsCameras, cameras->State());
    lblCamerasState->setText(cameras->Reason());

    const TnukBallTrackingServersStateObject *ballTracking = state->BallTracking();
    const bool hasBallTracking = ballTracking->Count() > 0;
    SetTabShown(tsBalltracking, hasBallTracking);
    lblBaltrackingState->setVisible(hasBallTracking);
    SetTabImage(tsBalltracking, ballTracking->State());
    lblBaltrackingState->setText(ballTracking->Reason());

    // The station count found here becomes the maximum of each transponder's Basestations bar: a
    // transponder seen by 3 of 5 stations fills three fifths. With no tracking system that maximum
    // is 0.
    std::vector<TnukGridRow> bsRows;
    if (qtx) {
        bsRows.reserve(qtx->BaseStations().size());
        for (const auto &bs : qtx->BaseStations())
            bsRows.push_back({bs->BSName(), bs->Failed(), bs->DBValue(), bs->NormValue()});
    }
    const int bsCount = int(bsRows.size());
    FBSModel->SetRows(std::move(bsRows));

    const TnukTranspondersInfo *transponders = state->TranspondersInfo();
    std::vector<TnukGridRow> tpRows;
    tpRows.reserve(size_t(transponders->Count()));
    for (const auto &tp : transponders->Transponders()) {
        // One cell per column up to TPid, the last; cells are filled by column index, so the order
        // of the assignments does not matter.
        TnukGridRow row(tvTPTPid + 1);
        row[tvTPActive] = tp->Active() != 0;
        row[tvTPVest] = tp->VestID();
        row[tvTPName] = tp->Athletename();
        row[tvTPFrequency] = tp->Frequency();
        row[tvTPQuality] = tp->Quality();
        row[tvTPBS] = tp->BaseStations();
        row[tvTPBattery] = double(tp->BatteryValue());
        row[tvTPTPid] = tp->TpID();
        tpRows.push_back(std::move(row));
    }
    FTPModel->SetProgressMaximum(tvTPBS, bsCount);
    FTPModel->SetRows(std::move(tpRows));

    std::vector<TnukGridRow> cameraRows;
    cameraRows.reserve(size_t(cameras->Count()));
    for (int i = 0; i < cameras->Count(); ++i) {
        const TnukCameraStateObject *camera = cameras->GetItems(i);
        cameraRows.push_back({camera->CamIndex(), camera->Camera(), camera->PTZ(),
                              camera->Recording(), camera->Reason()});
    }
    FCamerasModel->SetRows(std::move(cameraRows));
}

// The scale is kept as a product of the factors: large mode on passes 2.0 and doubles FScale, off
// passes 0.5 and halves it back. A zero or negative factor leaves FScale alone, but the sizes are
// still reapplied.
void TmodSystemStateFrame::signalAfterScaling(double aScaleFactor)
{
    EnsureBuilt();
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // The factor is relative to the last scaling (2.0 on, 0.5 off).
    if (aScaleFactor > 0)
        FScale *= aScaleFactor;
    ApplyGridSizes();
}

// Only the system-state item is handled here, to switch the recording buttons and, when the
// server's list changed, the preparations.
void TmodSystemStateFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                     int anID)
{
    EnsureBuilt();
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    switch (anItemType) {
    case witSystemState:
        if (const TnukStateObject *state = DataManager ? DataManager->GetSystemState() : nullptr)
            SetRecordingState(state->Data()->Recording());
        break;
    default: break; // the recording results come through the listener
    }
}

void TmodSystemStateFrame::RecordingResult(TwisItemType anItemType, int anID)
{
    // Only the page's buttons send these commands: a page never built has
    // none waiting.
    if (!Built())
        return;
    // After a failure the clicked button stays usable, so the user can try
    // again: the data manager holds no command shown as failed.
    const TnukStateKind result = StateKindOfID(anID);
    TnukImageButton *clicked = anItemType == witRecordStart ? btnRecordingStart : btnRecordingStop;
    TnukImageButton *other = anItemType == witRecordStart ? btnRecordingStop : btnRecordingStart;
    // A successful start shows done on Start recording and keeps it disabled until Check takes the
    // result off, while Stop recording is enabled.
    FWaitButtons->State(clicked, result, !IsDone(result));
    FWaitButtons->Enable(other);
    // The result image has to be removed after its ticks, so the timer is started if it was not
    // running.
    UpdateAnimationTimer();
}

// Only a button that was hidden and now comes into view is enabled, and only when it awaits no
// result; a button already in view keeps the enabled state that the wait logic gave it.
void TmodSystemStateFrame::ShowRecordingButtons(bool aRecording)
{
    TnukImageButton *shown = aRecording ? btnRecordingStop : btnRecordingStart;
    TnukImageButton *hidden = aRecording ? btnRecordingStart : btnRecordingStop;
    const bool comesIntoView = shown->isHidden();
    hidden->setVisible(false);
    shown->setVisible(true);
    if (comesIntoView) {
        const TWaitButton *wait = FWaitButtons ? FWaitButtons->Find(shown) : nullptr;
        if (!wait || !wait->AwaitingResult())
            shown->setEnabled(true);
    }
}

// The preparation box is refilled only when the server's list changed, so it is not cleared and
// rebuilt on every state signal.
void TmodSystemStateFrame::SetRecordingState(bool aRecording)
{
    EnsureBuilt();
    ShowRecordingButtons(aRecording);
    if (PreparationsDiffer())
        FillPreparations();
}

// Compares position by position: a different count, a missing or non-numeric id, or a changed
// description anywhere counts as different. An empty list and an empty box are equal.
bool TmodSystemStateFrame::PreparationsDiffer() const
{
    const TnukPreparationInfo *preparations
        = DataManager ? DataManager->GetPreparations() : nullptr;
    const int count = preparations ? preparations->Count() : 0;
    if (count != cbxPreparations->count())
        return true;
    for (int i = 0; i < count; ++i) {
        const TnukPreparation *p = preparations->GetData(i);
        bool ok = false;
        const int id = cbxPreparations->itemData(i).toInt(&ok);
        if (!ok || id != p->ID() || cbxPreparations->itemText(i) != p->Description())
            return true;
    }
    return false;
}

// Chooses the entry to select in three steps: the user's current choice if the server still offers
// it, else the server's own preparation, else none. With 7 chosen and 3 and 7 offered, 7 stays;
// with 3 and 5 offered and server preparation 5, 5 is selected. An id of 0 means no choice, so an
// entry with id 0 is never selected.
void TmodSystemStateFrame::FillPreparations()
{
    EnsureBuilt();
    bool ok = false;
    int keep = cbxPreparations->currentIndex() >= 0 ? cbxPreparations->currentData().toInt(&ok) : 0;
    if (!ok)
        keep = 0;

    const TnukPreparationInfo *preparations
        = DataManager ? DataManager->GetPreparations() : nullptr;
    const int count = preparations ? preparations->Count() : 0;
    // A kept choice that the server no longer offers must not be sent.
    bool keptOffered = false;
    for (int i = 0; i < count && keep != 0; ++i)
        keptOffered = keptOffered || preparations->GetData(i)->ID() == keep;
    if (!keptOffered)
        keep = 0;

    const int serverPreparation = DataManager ? DataManager->GetPreparationID() : 0;
    // The box's signals are blocked during the clear and refill, so the passing index changes are
    // not emitted.
    const QSignalBlocker blocker(cbxPreparations);
    cbxPreparations->clear();
    for (int i = 0; i < count; ++i) {
        const TnukPreparation *p = preparations->GetData(i);
        cbxPreparations->addItem(p->Description(), p->ID());
        if (keep == 0 && p->ID() == serverPreparation)
            keep = p->ID();
    }
    cbxPreparations->setCurrentIndex(keep != 0 ? cbxPreparations->findData(keep) : -1);
}

// The wait starts before the command goes out: a result that came back during the call would
// otherwise be covered by a later StartWait. Without a chosen preparation the id sent is 0.
void TmodSystemStateFrame::btnRecordingStartClick()
{
    EnsureBuilt();
    FWaitButtons->Wait(btnRecordingStart);
    UpdateAnimationTimer();
    bool ok = false;
    int preparationID
        = cbxPreparations->currentIndex() >= 0 ? cbxPreparations->currentData().toInt(&ok) : 0;
    if (!ok)
        preparationID = 0;
    if (DataManager)
        DataManager->DoStartRecording(preparationID, 0);
}

void TmodSystemStateFrame::btnRecordingStopClick()
{
    EnsureBuilt();
    FWaitButtons->Wait(btnRecordingStop);
    UpdateAnimationTimer();
    if (DataManager)
        DataManager->DoStopRecording();
}

// Each tick advances or ends every wait, then stops the timer once no button waits any more.
void TmodSystemStateFrame::Timer1Timer()
{
    EnsureBuilt();
    FWaitButtons->CheckAll();
    UpdateAnimationTimer();
}

// The timer runs only while the frame is visible and a button waits; hidden frames pause their
// animations, and Check's clock catches up on a time-out once the frame is shown again.
void TmodSystemStateFrame::UpdateAnimationTimer()
{
    const bool needed = isVisible() && FWaitButtons && FWaitButtons->AnyWaiting();
    if (needed && !Timer1->isActive())
        Timer1->start();
    else if (!needed && Timer1->isActive())
        Timer1->stop();
}

// Showing or hiding the frame starts or stops the animation timer through UpdateAnimationTimer.
void TmodSystemStateFrame::showEvent(QShowEvent *aEvent)
{
    TnukTableModuleFrame::showEvent(aEvent);
    UpdateAnimationTimer();
}

void TmodSystemStateFrame::hideEvent(QHideEvent *aEvent)
{
    TnukTableModuleFrame::hideEvent(aEvent);
    UpdateAnimationTimer();
}

// aRow comes from the model's CheckedByUser signal and is checked against the current rows, which
// updateModule may have replaced since. The row is made current, then the Active value in the
// model is sent with the id from the row's hidden TPid column.
void TmodSystemStateFrame::tvTPActivePropertiesChange(int aRow)
{
    EnsureBuilt();
    if (aRow < 0 || aRow >= FTPModel->rowCount())
        return;
    tvTP->setCurrentIndex(FTPModel->index(aRow, tvTPActive));
    // The transponder id from the row's own hidden column, never a text the
    // user sees.
    const int tpid = FTPModel->Cell(aRow, tvTPTPid).toInt();
    const bool active = FTPModel->Cell(aRow, tvTPActive).toBool();
    if (DataManager)
        DataManager->DoSetTransponderState(tpid, active);
}
