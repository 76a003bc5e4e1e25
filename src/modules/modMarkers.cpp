/*
 * Runs the Markers page: a top bar for starting a typed exercise and adding a marker, a line
 * showing the state of sent commands, a bar of held entries, a grid of exercises with their parts
 * and remarks, and a grid of markers. DataManager signals reach WebInterfaceSignalChanged, which
 * rebuilds the grids from the prepared exercises, the data set and the events. The user's actions
 * go through SendCommand, which queues a TPendingCommand, sends it and starts tmrCommands.
 * TCommandListener is subscribed in InitialiseModule and unsubscribed in ShutdownModule; it passes
 * each result to CommandResult, which matches it to the oldest pending command of its kind.
 * ApplyScale stores FScale on both grids so the delegates can size their cells.
 */
#include "modMarkers.h"

#include "dlgInputText.h"
#include "dlgMarkerProperties.h"
#include "modFollowing.h"
#include "modMarkersModel.h"
#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukGUIUtils.h"
#include "nukHeldEntriesBar.h"
#include "nukTouchControls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Design sizes in pixels at 96 dpi; large mode doubles them.
constexpr int kTopBarHeight = 40;
// Longest server reason shown in the command bar.
constexpr qsizetype kMaxReasonLength = 160;
// Design widths and heights go through Scaled, so large mode doubles them; the row heights act
// only as minimums in the delegates' sizeHint.
constexpr int kExerciseBoxWidth = 306;
constexpr int kTouchHeight = 40;
constexpr int kDropDownArrowSize = 18;
constexpr int kExerciseGridWidth = 393;
// Column widths are lower bounds: FitColumn widens a column to its caption when the caption is
// wider.
constexpr int kVisibleColumnWidth = 50;
constexpr int kButtonColumnWidth = 48;
constexpr int kSymbolColumnWidth = 54;
constexpr int kExerciseRowHeight = 44;
constexpr int kPartRowHeight = 28;
// kExerciseRowHeight also caps the height of the Visible switch, so a tall row does not stretch
// it.
constexpr int kMarkerRowHeight = 36;
// The remark preview under an exercise: its indent and its margins.
constexpr int kRemarkIndent = 16;
constexpr int kRemarkMargin = 3;
constexpr int kGridIconSize = 28;
constexpr int kBarIconSize = 32;
constexpr int kStateImageSize = 24;
// Interval of tmrCommands; each tick moves the wait picture on by one frame.
constexpr int kWaitTickMs = 100;

// The page's scale (1, or 2 in large mode), kept on its grids for their cells.
const char *const kScaleProperty = "nukScale";

// Reads the factor that ApplyScale puts on the grid; with no widget or no property set it uses 1.
// For example, at scale 2, kRemarkMargin (3) gives 6.
int ScaledFor(const QWidget *aWidget, int aDesignPixels)
{
    const QVariant scale = aWidget ? aWidget->property(kScaleProperty) : QVariant();
    return aDesignPixels * (scale.isValid() ? scale.toInt() : 1);
}

// A new GUID in braced text form; each call gives a different value.
QString FreshGUID()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

QString Quoted(const QString &aText)
{
    return QLatin1Char('"') + aText + QLatin1Char('"');
}

// Only these three states count as a failed command; CommandResult treats every other state as
// done.
bool IsFailure(TnukStateKind aState)
{
    return aState == stkError || aState == stkFailed || aState == stkTimeOut;
}

// The command kinds this page sends; TCommandListener routes their results to CommandResult.
bool IsCommandKind(TwisItemType aKind)
{
    return aKind == witMarker || aKind == witExerciseStart || aKind == witExerciseStop
           || aKind == witExerciseRemark;
}

// The signal's ID is read as a state index; any ID outside 0 to StateKindCount - 1 becomes
// stkUnknown.
TnukStateKind StateKindOfID(int anID)
{
    return anID >= 0 && anID < StateKindCount ? TnukStateKind(anID) : stkUnknown;
}

// A missing list or an index outside it gives a null icon, which TmodMarkersDelegate then leaves
// unpainted.
QIcon ImageIcon(const TnukImageList *aList, int anIndex)
{
    return aList && anIndex >= 0 && anIndex < aList->Count() ? aList->Icon(anIndex) : QIcon();
}

// The cell's background: the row's colour, or the selection.
void PaintCellBackground(QPainter *aPainter, const QStyleOptionViewItem &anOption,
                         const QModelIndex &anIndex)
{
    // A selected row keeps the highlight brush even when the model supplies a background colour.
    if (anOption.state.testFlag(QStyle::State_Selected))
        aPainter->fillRect(anOption.rect, anOption.palette.brush(QPalette::Highlight));
    else if (const QVariant colour = anIndex.data(Qt::BackgroundRole); colour.isValid())
        aPainter->fillRect(anOption.rect, colour.value<QColor>());
}

// The exercise grid's cells: the "Visible" switch, the remark, start and
// stop buttons of exercise rows, part names indented under their exercise,
// and the remark as a preview line under its exercise, across the grid.
class TmodExercisesDelegate : public TmodFollowingToggleDelegate
{
public:
    using TmodFollowingToggleDelegate::TmodFollowingToggleDelegate;

    // The remark's text within its row.
    static QRect RemarkTextRect(const QWidget *aWidget, const QRect &aRow)
    {
        // The indent applies to the left edge and the margin to the other three. At scale 1, a row
        // of 300 by 40 gives a text rect starting at x 16, y 3, 281 wide and 34 high.
        const int margin = ScaledFor(aWidget, kRemarkMargin);
        return aRow.adjusted(ScaledFor(aWidget, kRemarkIndent), margin, -margin, -margin);
    }
    // paint and sizeHint both use this font, so the measured height matches the drawn text.
    static QFont RemarkFont(const QFont &aFont)
    {
        QFont font = aFont;
        font.setItalic(true);
        return font;
    }

    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override
    {
        // Cells are handled in a fixed order: the remark row first, then the Visible switch of
        // exercise rows, then every later column of exercise rows as a button, and last the plain
        // cells, with part names indented.
        const bool part = anIndex.data(TmodExercisesModel::IsPartRole).toBool();
        const int column = anIndex.column();
        // Selected the way the grid's other cells show it.
        QStyleOptionViewItem option = anOption;
        initStyleOption(&option, anIndex);
        // Without the focus flag the style draws no focus rectangle in the clicked cell.
        option.state &= ~QStyle::State_HasFocus;
        if (anIndex.data(TmodExercisesModel::IsRemarkRole).toBool()) {
            // The remark row is one cell as wide as the grid.
            PaintCellBackground(aPainter, option, anIndex);
            aPainter->save();
            aPainter->setFont(RemarkFont(option.font));
            // Selected remarks use the highlighted text colour; otherwise the text is drawn in a
            // fixed grey.
            aPainter->setPen(option.state.testFlag(QStyle::State_Selected)
                                 ? option.palette.color(QPalette::HighlightedText)
                                 : QColor(0x50, 0x50, 0x50));
            aPainter->drawText(RemarkTextRect(option.widget, option.rect),
                               int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                               anIndex.data(TmodExercisesModel::RemarkRole).toString());
            aPainter->restore();
            return;
        }
        if (!part && column == TmodExercisesModel::ecVisible) {
            PaintCellBackground(aPainter, option, anIndex);
            // The switch keeps its size in a row that a long name makes higher.
            QStyleOptionViewItem toggle = option;
            // For example, at scale 1 a row 80 high gets a switch 44 high, centred vertically in
            // the cell.
            toggle.rect.setHeight(
                std::min(option.rect.height(), ScaledFor(option.widget, kExerciseRowHeight)));
            toggle.rect.moveCenter(option.rect.center());
            TmodFollowingToggleDelegate::paint(aPainter, toggle, anIndex);
            return;
        }
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        // These buttons are only drawn, never real widgets: a click reaches ExerciseClicked
        // through the view's clicked signal. The 3-pixel inset is not scaled.
        if (!part && column > TmodExercisesModel::ecVisible) {
            PaintCellBackground(aPainter, option, anIndex);
            QStyleOptionButton button;
            button.rect = option.rect.adjusted(3, 3, -3, -3);
            button.icon = anIndex.data(Qt::DecorationRole).value<QIcon>();
            const int icon = ScaledFor(option.widget, kGridIconSize);
            button.iconSize = QSize(icon, icon);
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            button.palette = option.palette;
            style->drawControl(QStyle::CE_PushButton, &button, aPainter, option.widget);
            return;
        }
        PaintCellBackground(aPainter, option, anIndex);
        // Part names are indented by 16 design pixels beneath their exercise.
        if (part && column == TmodExercisesModel::ecName)
            option.rect.adjust(ScaledFor(option.widget, 16), 0, 0, 0);
        style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, option.widget);
    }

    QSize sizeHint(const QStyleOptionViewItem &anOption, const QModelIndex &anIndex) const override
    {
        if (anIndex.data(TmodExercisesModel::IsRemarkRole).toBool()) {
            // The cells under the remark's span ask for nothing; the remark
            // as much as its lines take across the whole grid.
            if (anIndex.column() != TmodExercisesModel::ecName)
                return {0, 0};
            const auto *view = qobject_cast<const QTableView *>(anOption.widget);
            // The header length is the sum of all section widths, so the remark wraps across the
            // whole grid, not just its first cell.
            const int width = view ? view->horizontalHeader()->length() : anOption.rect.width();
            const QRect text = RemarkTextRect(anOption.widget, QRect(0, 0, width, 0));
            const QFontMetrics metrics(RemarkFont(anOption.font));
            // A width of at least 1 and a very tall bound let boundingRect wrap the text without
            // clipping it. For example, two lines of 15 pixels at scale 1 ask for 30 + 6 = 36.
            const QRect lines = metrics.boundingRect(
                QRect(0, 0, std::max(1, text.width()), std::numeric_limits<int>::max() / 2),
                int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                anIndex.data(TmodExercisesModel::RemarkRole).toString());
            return {width, lines.height() + 2 * ScaledFor(anOption.widget, kRemarkMargin)};
        }
        // Other rows take the base height, raised to at least the part or exercise design height.
        QSize size = TmodFollowingToggleDelegate::sizeHint(anOption, anIndex);
        const bool part = anIndex.data(TmodExercisesModel::IsPartRole).toBool();
        size.setHeight(std::max(
            size.height(), ScaledFor(anOption.widget, part ? kPartRowHeight : kExerciseRowHeight)));
        return size;
    }

protected:
    // Both grid delegates call this before drawing, so the style never adds its own icon or check
    // box.
    void initStyleOption(QStyleOptionViewItem *anOption, const QModelIndex &anIndex) const override
    {
        TmodFollowingToggleDelegate::initStyleOption(anOption, anIndex);
        // No pictures or check marks of the style: the cells draw their own.
        anOption->features
            &= ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
    }
};

// The marker grid's cells: the symbol as a picture in the middle of its
// cell, and rows high enough for a finger.
class TmodMarkersDelegate : public TnukStateGridDelegate
{
public:
    using TnukStateGridDelegate::TnukStateGridDelegate;

    // Every column except the symbol is drawn by the style; the symbol column draws only its
    // background and the icon.
    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override
    {
        QStyleOptionViewItem option = anOption;
        initStyleOption(&option, anIndex);
        option.state &= ~QStyle::State_HasFocus;
        if (anIndex.column() != TmodMarkersModel::mcSymbol) {
            const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, option.widget);
            return;
        }
        PaintCellBackground(aPainter, option, anIndex);
        const QIcon icon = anIndex.data(Qt::DecorationRole).value<QIcon>();
        if (icon.isNull())
            return;
        // The icon never gets taller than the row minus 4. For example, at scale 2 the icon would
        // be 64, but in a row 50 high it is 46.
        const int side
            = std::min(ScaledFor(anOption.widget, kBarIconSize), anOption.rect.height() - 4);
        QRect target(0, 0, side, side);
        target.moveCenter(anOption.rect.center());
        icon.paint(aPainter, target);
    }

    QSize sizeHint(const QStyleOptionViewItem &anOption, const QModelIndex &anIndex) const override
    {
        QSize size = TnukStateGridDelegate::sizeHint(anOption, anIndex);
        size.setHeight(std::max(size.height(), ScaledFor(anOption.widget, kMarkerRowHeight)));
        return size;
    }
};

// Creates a grid with single-row selection, no editing and no sorting, and with swipe scrolling
// enabled.
QTableView *NewGrid(QWidget *aParent, const QString &aName)
{
    auto *view = new QTableView(aParent);
    view->setObjectName(aName);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setWordWrap(true);
    view->setShowGrid(false);
    view->verticalHeader()->hide();
    // Rows take their height from the delegates' sizeHint, so the wrapped remark rows and the
    // touch-height minimums show.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setHighlightSections(false);
    EnableSwipeScrolling(view);
    return view;
}

} // namespace

// Hears the results of the page's commands also while another page is
// shown, so that no result is lost to the user.
class TmodMarkersFrame::TCommandListener : public InukWebInterfaceSignals
{
public:
    // FFrame is not owned. The frame owns the listener through FListener and unsubscribes it in
    // ShutdownModule, which its destructor calls.
    explicit TCommandListener(TmodMarkersFrame *aFrame)
        : FFrame(aFrame)
    {}
    void WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int anID) override
    {
        // Command results carry their state in the ID and their reason in DataManager's signal
        // message; a change in the held entries only refreshes the bar.
        if (IsCommandKind(anItemType))
            FFrame->CommandResult(anItemType, StateKindOfID(anID),
                                  DataManager ? DataManager->GetSignalMessage() : QString());
        else if (anItemType == witHeldEntries)
            FFrame->barHeld->Refresh();
    }
    // Always answers that it is selected, unlike the frame itself.
    bool WebInterfaceIsSelected() override { return true; }

private:
    TmodMarkersFrame *FFrame;
};

// FClock is set to NowDateTime; the start, stop and marker actions read the time through it, so it
// can be replaced.
TmodMarkersFrame::TmodMarkersFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
    , FListener(std::make_unique<TCommandListener>(this))
    , FClock(&NowDateTime)
{
    setObjectName(QStringLiteral("modMarkersFrame"));
    const QString icons = QStringLiteral(":/nukGUIUtils/icons/");
    // The img constants used in CreateControls index into this list of six icons.
    cxImageList1 = std::make_unique<TnukImageList>(
        QStringLiteral("cxImageList1"), TnukImageList::Kind::List, QSize(48, 48), 96,
        QStringList{icons + QStringLiteral("recording/start.svg"),
                    icons + QStringLiteral("recording/stop.svg"),
                    icons + QStringLiteral("nav/add.svg"), icons + QStringLiteral("nav/edit.svg"),
                    icons + QStringLiteral("markers/marker20.svg"),
                    icons + QStringLiteral("nav/edit.svg")});
    // Every control and model exists after this call; the later methods use them without null
    // checks.
    CreateControls();
}

// Calling ShutdownModule here unsubscribes the listener before FListener is destroyed.
TmodMarkersFrame::~TmodMarkersFrame()
{
    ShutdownModule();
}

void TmodMarkersFrame::ShutdownModule()
{
    // Both checks are needed: DataManager may be missing, and the listener is only unsubscribed
    // when it exists.
    if (DataManager && FListener)
        DataManager->unsubscribeToSignals(FListener.get());
    TnukTableModuleFrame::ShutdownModule();
}

// The base is set up first; after that the listener hears command results for as long as the
// module lives, whichever page is shown.
void TmodMarkersFrame::InitialiseModule()
{
    TnukTableModuleFrame::InitialiseModule();
    if (DataManager)
        DataManager->subscribeToSignals(FListener.get());
}

// Builds the page from top to bottom: the top bar, the held-entries bar, the two grids side by
// side and the hint. It ends with ApplyScale, which uses every one of these widgets.
void TmodMarkersFrame::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto *exerciseColumn = new QVBoxLayout;
    exerciseColumn->setSpacing(0);
    lblExercise = new QLabel(QStringLiteral("Add custom exercise"), pnlTop);
    lblExercise->setObjectName(QStringLiteral("lblExercise"));
    exerciseColumn->addWidget(lblExercise);
    cbxExercise = new QComboBox(pnlTop);
    cbxExercise->setObjectName(QStringLiteral("cbxExercise"));
    // Typed text is not added to the list; the completer shows every choice containing the typed
    // text, ignoring case.
    cbxExercise->setEditable(true);
    cbxExercise->setInsertPolicy(QComboBox::NoInsert);
    cbxExercise->setMaxVisibleItems(16);
    cbxExercise->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cbxExercise->completer()->setFilterMode(Qt::MatchContains);
    cbxExercise->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    exerciseColumn->addWidget(cbxExercise);
    top->addLayout(exerciseColumn);

    btnAdd = new QToolButton(pnlTop);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setIcon(cxImageList1->Icon(imgAdd));
    btnAdd->setToolTip(QStringLiteral("Start this exercise"));
    connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
    top->addWidget(btnAdd, 0, Qt::AlignBottom);
    btnMarker = new QToolButton(pnlTop);
    btnMarker->setObjectName(QStringLiteral("btnMarker"));
    btnMarker->setText(QStringLiteral("Marker"));
    btnMarker->setIcon(cxImageList1->Icon(imgMarker));
    btnMarker->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(btnMarker, &QToolButton::clicked, this, [this] { btnMarkerClick(); });
    top->addWidget(btnMarker, 0, Qt::AlignBottom);
    top->addStretch(1);
    imgCommandState = new QLabel(pnlTop);
    imgCommandState->setObjectName(QStringLiteral("imgCommandState"));
    imgCommandState->hide();
    top->addWidget(imgCommandState, 0, Qt::AlignVCenter);
    lblCommandState = new QLabel(pnlTop);
    lblCommandState->setObjectName(QStringLiteral("lblCommandState"));
    lblCommandState->setTextFormat(Qt::PlainText);
    lblCommandState->setWordWrap(true);
    top->addWidget(lblCommandState, 2, Qt::AlignVCenter);
    layout->addWidget(pnlTop);

    // The bar covers the same four command kinds that IsCommandKind accepts.
    barHeld = new TnukHeldEntriesBar(
        {witMarker, witExerciseStart, witExerciseStop, witExerciseRemark}, false, this);
    // Sent again: waiting for their results like any command of the page.
    connect(barHeld, &TnukHeldEntriesBar::Resent, this,
            [this](const std::vector<TnukHeldEntry> &anEntries) {
                // The bar has already sent these again, so the send function is empty; each entry
                // only joins FPending, and its result is then matched like any other.
                for (const TnukHeldEntry &entry : anEntries)
                    SendCommand(entry.Kind, entry.Caption, [] {});
            });
    layout->addWidget(barHeld);

    auto *grids = new QHBoxLayout;
    grids->setSpacing(4);
    FExercisesModel = new TmodExercisesModel(this);
    FExercisesModel->SetButtonIcons(cxImageList1->Icon(imgRemark), cxImageList1->Icon(imgStart),
                                    cxImageList1->Icon(imgStop));
    // A click on a Visible switch changes the exercise's visibility in the data set.
    connect(FExercisesModel, &TmodExercisesModel::VisibleToggled, this,
            [this](int anExercise, bool aVisible) {
                tvExercisesVisiblePropertiesChange(anExercise, aVisible);
            });
    tvExercises = NewGrid(this, QStringLiteral("tvExercises"));
    tvExercises->setModel(FExercisesModel);
    tvExercises->setItemDelegate(new TmodExercisesDelegate(tvExercises));
    tvExercises->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvExercises->horizontalHeader()->setSectionResizeMode(TmodExercisesModel::ecName,
                                                          QHeaderView::Stretch);
    // The click has made that row current, and the actions work on the current row.
    connect(tvExercises, &QTableView::clicked, this,
            [this](const QModelIndex &anIndex) { ExerciseClicked(anIndex); });
    // Spans are tied to row indices, so each replacement of the rows sets them again.
    connect(FExercisesModel, &TmodExercisesModel::RowsReplaced, this, [this] { SpanRemarkRows(); });
    grids->addWidget(tvExercises);

    FMarkersModel = new TmodMarkersModel(this);
    tvMarkers = NewGrid(this, QStringLiteral("tvMarkers"));
    tvMarkers->setModel(FMarkersModel);
    tvMarkers->setItemDelegate(new TmodMarkersDelegate(tvMarkers));
    // Marker columns share the width, and only the symbol column has a fixed width.
    tvMarkers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tvMarkers->horizontalHeader()->setSectionResizeMode(TmodMarkersModel::mcSymbol,
                                                        QHeaderView::Fixed);
    grids->addWidget(tvMarkers, 1);
    layout->addLayout(grids, 1);

    lblHint = new QLabel(QStringLiteral("The exercises can be pre-defined in ")
                             + Quoted(QStringLiteral("Prepare recording"))
                             + QStringLiteral(" in nukClient"),
                         this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    // Disabled so the hint is drawn greyed.
    lblHint->setEnabled(false);
    layout->addWidget(lblHint);

    actStart = new QAction(cxImageList1->Icon(imgStart), QStringLiteral("Start"), this);
    actStart->setObjectName(QStringLiteral("actStart"));
    connect(actStart, &QAction::triggered, this, [this] { actStartExecute(); });
    actStop = new QAction(cxImageList1->Icon(imgStop), QStringLiteral("Stop"), this);
    actStop->setObjectName(QStringLiteral("actStop"));
    connect(actStop, &QAction::triggered, this, [this] { actStopExecute(); });
    actRemark = new QAction(cxImageList1->Icon(imgRemark), QStringLiteral("Remark"), this);
    actRemark->setObjectName(QStringLiteral("actRemark"));
    connect(actRemark, &QAction::triggered, this, [this] { actRemarkExecute(); });

    // The timer is not started here: SendCommand starts it, and it stops once FPending is empty.
    tmrCommands = new QTimer(this);
    tmrCommands->setObjectName(QStringLiteral("tmrCommands"));
    tmrCommands->setInterval(kWaitTickMs);
    connect(tmrCommands, &QTimer::timeout, this, [this] { CommandTimerTick(); });

    ApplyScale();
}

int TmodMarkersFrame::Scaled(int aDesignPixels) const
{
    // The design size times the page's scale, converted to whole pixels.
    return aDesignPixels * FScale;
}

// Reapplies every size that depends on FScale. It runs at start-up, on each scaling signal and on
// each module select, when the fonts may have changed.
void TmodMarkersFrame::ApplyScale()
{
    // The delegates read this value through ScaledFor, since they have no access to the frame.
    tvExercises->setProperty(kScaleProperty, FScale);
    tvMarkers->setProperty(kScaleProperty, FScale);
    pnlTop->setMinimumHeight(Scaled(kTopBarHeight));
    cbxExercise->setFixedWidth(Scaled(kExerciseBoxWidth));
    cbxExercise->setMinimumHeight(Scaled(kTouchHeight));
    // Its drop-down button is a touch target of its own, as wide as the box
    // is high, and its arrow grows with it (the style's button is a narrow
    // strip with an arrow of fixed size). Drawn whole by the sheet, so no
    // second button of the style shows beside it.
    cbxExercise->setStyleSheet(
        QStringLiteral(
            "QComboBox { border: 1px solid palette(mid); border-radius: 2px;"
            " background: palette(base); padding: 0 %1px; }"
            " QComboBox::drop-down { subcontrol-origin: border; subcontrol-position: top right;"
            " width: %2px; border-left: 1px solid palette(mid); background: palette(button); }"
            " QComboBox::drop-down:on { background: palette(mid); }"
            " QComboBox::down-arrow { image: url(:/nukGUIUtils/icons/updown/down.svg);"
            " width: %3px; height: %3px; }")
            .arg(Scaled(6))
            .arg(Scaled(kTouchHeight))
            .arg(Scaled(kDropDownArrowSize)));
    // The touch minimum of each button is 4 design pixels more than the touch height.
    const QSize barIcon(Scaled(kBarIconSize), Scaled(kBarIconSize));
    for (QToolButton *button : {btnAdd, btnMarker}) {
        button->setIconSize(barIcon);
        button->setMinimumHeight(Scaled(kTouchHeight + 4));
        button->setMinimumWidth(Scaled(kTouchHeight + 4));
    }
    tvExercises->setFixedWidth(Scaled(kExerciseGridWidth));
    FitColumn(tvExercises, TmodExercisesModel::ecVisible, kVisibleColumnWidth);
    for (int column :
         {TmodExercisesModel::ecRemark, TmodExercisesModel::ecStart, TmodExercisesModel::ecStop})
        FitColumn(tvExercises, column, kButtonColumnWidth);
    FitColumn(tvMarkers, TmodMarkersModel::mcSymbol, kSymbolColumnWidth);
    // The marker columns share the width, but none gets narrower than the
    // widest caption: where the grid is too narrow for that (large mode on a
    // small screen) it scrolls sideways instead of cutting the captions.
    int widestCaption = 0;
    // Only the columns that share the width count; the symbol column keeps its own fixed width.
    for (int column = 0; column < FMarkersModel->columnCount(); ++column) {
        if (column != TmodMarkersModel::mcSymbol)
            widestCaption = std::max(widestCaption, CaptionWidth(tvMarkers, column));
    }
    tvMarkers->horizontalHeader()->setMinimumSectionSize(widestCaption);
    for (QTableView *view : {tvExercises, tvMarkers}) {
        view->horizontalHeader()->setMinimumHeight(Scaled(kPartRowHeight));
        view->verticalHeader()->setMinimumSectionSize(Scaled(kPartRowHeight));
        // Makes the view lay out its items again, so the rows ask the delegates for their size at
        // the new scale.
        view->doItemsLayout();
    }
    // A picture already showing is drawn again at the new size.
    if (FCommandImage >= 0 && dmGuiUtils)
        imgCommandState->setPixmap(dmGuiUtils->imlWaitRequest.Icon(FCommandImage)
                                       .pixmap(Scaled(kStateImageSize), Scaled(kStateImageSize)));
    barHeld->SetScale(FScale);
}

int TmodMarkersFrame::CaptionWidth(QTableView *aView, int aColumn) const
{
    QHeaderView *header = aView->horizontalHeader();
    // The caption is the model's horizontal header text for that column.
    const QString caption = aView->model()->headerData(aColumn, Qt::Horizontal).toString();
    // The skin pads captions by 6 pixels a side, the style by its margin.
    const int margin = std::max(
        Scaled(6), header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header));
    // For example, at scale 1 a caption 40 wide with a style margin of 4 uses the margin 6, giving
    // 40 + 12 + 6 = 58.
    return header->fontMetrics().horizontalAdvance(caption) + 2 * margin + Scaled(6);
}

void TmodMarkersFrame::FitColumn(QTableView *aView, int aColumn, int aDesignWidth) const
{
    // At least the design width, and never narrower than its caption.
    aView->horizontalHeader()->resizeSection(
        aColumn, std::max(Scaled(aDesignWidth), CaptionWidth(aView, aColumn)));
}

void TmodMarkersFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // The new scale comes from LargeModeScale, given the old scale and the factor; ApplyScale then
    // resizes everything.
    FScale = LargeModeScale(FScale, aScaleFactor);
    ApplyScale();
}

void TmodMarkersFrame::signalModuleSelect(InukModule *aModule)
{
    // The base runs first. The symbols are filled before the markers, so the marker model has them
    // when its rows arrive.
    TnukTableModuleFrame::signalModuleSelect(aModule);
    // The skin's fonts are in place by now: columns fit their captions.
    ApplyScale();
    FillSymbols();
    FillExercises();
    FillMarkers();
    barHeld->Refresh();
    // The answer arrives as witExerciseInfo, which updates the exercises and then requests the
    // events.
    if (DataManager)
        DataManager->AskForExerciseInfo(false);
}

// Each reply sets off the next step: exercise info leads to a request for events, events fill the
// markers, prepared exercises rebuild the exercise grid, and added exercise parts lead to a new
// request for the prepared exercises.
void TmodMarkersFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                 int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    if (!DataManager)
        return;
    switch (anItemType) {
    case witExerciseInfo: {
        const TnukDataSetInfo *dataSet = DataManager->GetDataSetInfo();
        // When the counts match, the rows on show are merged with the data set; otherwise the
        // whole list is rebuilt.
        if (dataSet && FExercisesModel->ExerciseCount() == dataSet->ExerciseInfoCount())
            UpdateExercises();
        else
            FillExercises();
        DataManager->DoGetEvents();
        break;
    }
    case witEvents: FillMarkers(); break;
    case witPreparedExercises: FillExercises(); break;
    case witAddExerciseParts: DataManager->DoGetPreparedExercises(); break;
    default: break;
    }
}

// --- grids ------------------------------------------------------------------

void TmodMarkersFrame::FillSymbols()
{
    // Each symbol's icon comes from the large marker image list at that symbol's index.
    const std::vector<int> symbols = MarkerSymbolItems();
    std::vector<QIcon> icons;
    const TnukImageList *list = dmGuiUtils ? &dmGuiUtils->imlMarkersLarge : nullptr;
    for (int symbol : symbols)
        icons.push_back(ImageIcon(list, symbol));
    FMarkersModel->SetSymbols(symbols, icons);
}

void TmodMarkersFrame::FillExercises()
{
    // Not under the user's finger: the choices stay while their list is open.
    if (cbxExercise->view()->isVisible() || cbxExercise->completer()->popup()->isVisible())
        return;
    if (!DataManager)
        return;
    // Builds the rows from the prepared exercises, which also give the combo box's choices, and
    // then merges in the data set's exercises.
    try {
        QStringList choices;
        std::vector<TmodMarkersExercise> rows;
        if (const TnukPreparedExerciseInfo *prepared = DataManager->GetPreparedExerciseInfo())
            rows = PreparedExerciseRows(*prepared, choices);
        {
            // Clearing the items would also take away what the user is typing.
            const QString typed = cbxExercise->currentText();
            // Stops clear and addItems from emitting change signals while the choices are
            // replaced.
            const QSignalBlocker blocker(cbxExercise);
            cbxExercise->clear();
            cbxExercise->addItems(choices);
            cbxExercise->setEditText(typed);
        }
        if (const TnukDataSetInfo *dataSet = DataManager->GetDataSetInfo())
            MergeExercises(rows, *dataSet);
        // The model announces RowsReplaced, which makes SpanRemarkRows run again.
        FExercisesModel->SetExercises(std::move(rows));
    } catch (const std::exception &) {
        // A list that changed under the rebuild: the next reply rebuilds again.
    }
}

// Keeps the current rows and only merges the data set into them, unlike FillExercises.
void TmodMarkersFrame::UpdateExercises()
{
    const TnukDataSetInfo *dataSet = DataManager ? DataManager->GetDataSetInfo() : nullptr;
    if (!dataSet)
        return;
    std::vector<TmodMarkersExercise> rows = FExercisesModel->Exercises();
    MergeExercises(rows, *dataSet);
    FExercisesModel->SetExercises(std::move(rows));
}

void TmodMarkersFrame::SpanRemarkRows()
{
    // Old spans are cleared first, because the remark rows may now sit at other indices.
    tvExercises->clearSpans();
    for (int r = 0; r < FExercisesModel->rowCount(); ++r) {
        if (FExercisesModel->IsRemarkRow(r))
            tvExercises->setSpan(r, 0, 1, TmodExercisesModel::ecColumnCount);
    }
}

void TmodMarkersFrame::FillMarkers()
{
    // Without DataManager or without event info the marker rows stay as they are.
    if (TnukEventInfo *events = DataManager ? DataManager->GetEventInfo() : nullptr)
        FMarkersModel->SetMarkers(MarkerRows(*events));
}

// --- actions ----------------------------------------------------------------

int TmodMarkersFrame::FocusedExercise() const
{
    // The model maps the current row to an exercise index; -1 means no row is current.
    const QModelIndex current = tvExercises->currentIndex();
    return current.isValid() ? FExercisesModel->ExerciseOfRow(current.row()) : -1;
}

void TmodMarkersFrame::FocusExercise(int anExercise)
{
    const int row = FExercisesModel->RowOfExercise(anExercise);
    // Leaves the current row unchanged when the exercise has no row.
    if (row >= 0)
        tvExercises->setCurrentIndex(FExercisesModel->index(row, TmodExercisesModel::ecName));
}

void TmodMarkersFrame::ExerciseClicked(const QModelIndex &anIndex)
{
    // Part rows have no buttons, so clicks on them do nothing.
    if (!anIndex.isValid() || anIndex.data(TmodExercisesModel::IsPartRole).toBool())
        return;
    switch (anIndex.column()) {
    case TmodExercisesModel::ecRemark: actRemark->trigger(); break;
    case TmodExercisesModel::ecStart: actStart->trigger(); break;
    case TmodExercisesModel::ecStop: actStop->trigger(); break;
    default: break;
    }
}

// Gives the current exercise's name and GUID. When the row has no GUID yet, it makes one and
// stores it in the model, so a later stop on that row sends the same GUID; aMade reports this.
bool TmodMarkersFrame::FocusedRowGUID(QString &aName, QString &aGUID, bool &aMade)
{
    const int e = FocusedExercise();
    if (e < 0 || !DataManager)
        return false;
    const TmodMarkersExercise &row = FExercisesModel->Exercises()[size_t(e)];
    aName = row.Name;
    aGUID = row.GUID;
    aMade = aGUID.isEmpty();
    if (aMade) {
        aGUID = FreshGUID();
        FExercisesModel->SetExerciseGUID(e, aGUID);
    }
    return true;
}

void TmodMarkersFrame::actStartExecute()
{
    QString name;
    QString guid;
    bool made = false;
    if (!FocusedRowGUID(name, guid, made))
        return;
    // An exercise given a new GUID just now is always a new start.
    if (!made) {
        // Only the data set's latest exercise is continued; an older one
        // starts anew under its name.
        const TnukDataSetInfo *dataSet = DataManager->GetDataSetInfo();
        // Continued only when its GUID matches the last exercise in the data set. A new GUID made
        // for an older exercise is not stored in the model.
        const bool latest
            = dataSet && dataSet->ExerciseInfoCount() > 0
              && SameGUID(guid, dataSet->GetExerciseInfo(dataSet->ExerciseInfoCount() - 1)->GUID());
        if (!latest)
            guid = FreshGUID();
    }
    // The time is taken at the tap and copied into the closure, together with the name and GUID.
    const TDateTime now = FClock();
    SendCommand(witExerciseStart, QStringLiteral("Start ") + Quoted(name),
                [=] { DataManager->DoStartExercise(name, now, guid); });
}

void TmodMarkersFrame::actStopExecute()
{
    QString name;
    QString guid;
    bool made = false;
    if (!FocusedRowGUID(name, guid, made))
        return;
    // Stops under the row's GUID, or under the one FocusedRowGUID has just made.
    const TDateTime now = FClock();
    SendCommand(witExerciseStop, QStringLiteral("Stop ") + Quoted(name),
                [=] { DataManager->DoStopExercise(now, guid); });
}

void TmodMarkersFrame::actRemarkExecute()
{
    const int e = FocusedExercise();
    if (e < 0 || !DataManager)
        return;
    // Taken before the dialog: the grid may be rebuilt while it is open.
    const TmodMarkersExercise &row = FExercisesModel->Exercises()[size_t(e)];
    // Copied, because the dialog's event loop may rebuild the model and invalidate row.
    const int id = row.ID;
    const QString name = row.Name;
    QString remark = row.Remark;
    // An ID of 0 is taken to mean the exercise is not in the data set yet, so a remark cannot be
    // added.
    if (id == 0) {
        QMessageBox box(
            QMessageBox::Critical, window()->windowTitle(),
            TranslateText(QStringLiteral("You can only add remarks on existing exercises")),
            QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    // The frame may be destroyed while the dialog is open; the QPointer becomes null in that case.
    const QPointer<TmodMarkersFrame> self(this);
    if (!TdlgInputTextForm::Execute(QStringLiteral("Add Remark"), QStringLiteral("Remark"), remark)
        || !self || !DataManager)
        return;
    const TnukDataSetInfo *dataSet = DataManager->GetDataSetInfo();
    // The GUID is looked up by ID after the dialog closes; when the data set has lost the
    // exercise, nothing is sent.
    const TnukExerciseInfo *exercise = dataSet ? dataSet->ExerciseInfoByID(id) : nullptr;
    if (!exercise)
        return;
    const QString guid = exercise->GUID();
    SendCommand(witExerciseRemark, QStringLiteral("Remark on ") + Quoted(name),
                [=] { DataManager->DoSetExerciseRemark(guid, remark); });
}

void TmodMarkersFrame::btnAddClick()
{
    // Each start from the box uses a fresh GUID, even when the name matches an exercise in the
    // grid.
    const QString name = cbxExercise->currentText();
    if (name.isEmpty() || !DataManager)
        return;
    const TDateTime now = FClock();
    const QString guid = FreshGUID();
    SendCommand(witExerciseStart, QStringLiteral("Start ") + Quoted(name),
                [=] { DataManager->DoStartExercise(name, now, guid); });
}

void TmodMarkersFrame::btnMarkerClick()
{
    // The moment of the tap, however long the dialog stays open.
    const TDateTime stamp = FClock();
    QString description;
    int symbol = 0;
    const QPointer<TmodMarkersFrame> self(this);
    if (TdlgMarkerPropertiesForm::Execute(description, symbol) != TdlgMarkerPropertiesForm::mrOK
        || !self || !DataManager)
        return;
    // The symbol and description are those chosen in the dialog; the GUID is new for each marker.
    const QString guid = FreshGUID();
    SendCommand(witMarker, QStringLiteral("Marker ") + Quoted(description),
                [=] { DataManager->DoAddMarker(description, stamp, guid, symbol); });
}

void TmodMarkersFrame::tvExercisesVisiblePropertiesChange(int anExercise, bool aVisible)
{
    // Only changes the exercise in the local data set; no command is sent. Rows without a GUID
    // have nothing to match and are ignored.
    if (!DataManager || anExercise < 0 || anExercise >= FExercisesModel->ExerciseCount())
        return;
    const QString guid = FExercisesModel->Exercises()[size_t(anExercise)].GUID;
    TnukDataSetInfo *dataSet = DataManager->GetDataSetInfo();
    if (!dataSet || guid.isEmpty())
        return;
    for (const auto &exercise : dataSet->ExercisesInfo()) {
        if (SameGUID(exercise->GUID(), guid)) {
            exercise->SetVisible(aVisible);
            return;
        }
    }
}

// --- command state ----------------------------------------------------------

void TmodMarkersFrame::SendCommand(TwisItemType aKind, const QString &aCaption,
                                   const std::function<void()> &aSend)
{
    // The command is queued before aSend runs, so a result signalled from inside aSend still finds
    // it.
    TPendingCommand command;
    command.Kind = aKind;
    command.Caption = aCaption;
    command.Sent.start();
    FPending.push_back(command);
    // A new command clears the shown failure, so the timer's waiting text can appear again.
    FFailureShown = false;
    aSend();
    tmrCommands->start();
    // Shows the waiting state at once instead of a tick later.
    CommandTimerTick();
}

void TmodMarkersFrame::CommandResult(TwisItemType anItemType, TnukStateKind aState,
                                     const QString &aReason)
{
    // Results of one kind come back in the order the commands were sent.
    const auto takeFirst = [anItemType](std::deque<TPendingCommand> &aList, QString &aCaption) {
        const auto it = std::find_if(aList.begin(), aList.end(),
                                     [anItemType](const auto &c) { return c.Kind == anItemType; });
        if (it == aList.end())
            return false;
        aCaption = it->Caption;
        aList.erase(it);
        return true;
    };
    QString caption;
    // A result without a command of this run: an entry the client kept
    // from an earlier one.
    const bool late = !takeFirst(FPending, caption);
    if (caption.isEmpty())
        caption = QStringLiteral("An entry kept from before");
    if (IsFailure(aState)) {
        FFailureShown = true;
        // The server's own words, on one line and of a length the bar can show.
        QString reason = aReason.simplified();
        if (reason.size() > kMaxReasonLength)
            reason = reason.left(kMaxReasonLength - 1) + QChar(0x2026);
        // FFailureShown stays set, so the timer does not replace this text while other commands
        // are still waiting.
        ShowCommandState(TdmGuiUtils::WaitFailed,
                         caption + QStringLiteral(" failed: the tracking server did not take it")
                             + (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason))
                             + QLatin1Char('.'));
    } else if (late || (!FFailureShown && FPending.empty())) {
        // Both ways into this branch leave the flag false, so later ticks may show waiting text
        // again. A success while other commands still wait shows nothing here; the next tick
        // updates the count.
        FFailureShown = FFailureShown && !late;
        ShowCommandState(TdmGuiUtils::WaitDone, caption + QStringLiteral(": done."));
    }
    if (FPending.empty())
        tmrCommands->stop();
}

void TmodMarkersFrame::CommandTimerTick()
{
    if (FPending.empty()) {
        tmrCommands->stop();
        return;
    }
    if (FFailureShown)
        return;
    // The frame moves on by one while FCommandImage is a wait frame before the last one; otherwise
    // it restarts at 0. For example, with 8 frames, 6 becomes 7 and 7 becomes 0.
    const int frame = FCommandImage >= 0 && FCommandImage < TdmGuiUtils::WaitFrameCount - 1
                          ? FCommandImage + 1
                          : 0;
    const int count = int(FPending.size());
    // A command waits as long as its server is away; it is not lost.
    const QString kept = FPending.front().Sent.elapsed() <= FNoAnswerMs ? QString()
                         : count == 1
                             ? QStringLiteral(" It is kept and sent when the server answers.")
                             : QStringLiteral(" They are kept and sent when the server answers.");
    ShowCommandState(frame, (count == 1 ? FPending.front().Caption
                                              + QStringLiteral(": waiting for the tracking server.")
                                        : QStringLiteral("%1 commands waiting for the tracking "
                                                         "server.")
                                              .arg(count))
                                + kept);
}

void TmodMarkersFrame::ShowCommandState(int anImage, const QString &aText)
{
    // The pixmap is only drawn again when the picture changes, which saves work on every tick.
    if (anImage != FCommandImage) {
        FCommandImage = anImage;
        if (dmGuiUtils)
            imgCommandState->setPixmap(dmGuiUtils->imlWaitRequest.Icon(anImage).pixmap(
                Scaled(kStateImageSize), Scaled(kStateImageSize)));
    }
    // A negative image hides the picture; the text is set only when it changes.
    imgCommandState->setVisible(anImage >= 0);
    if (lblCommandState->text() != aText)
        lblCommandState->setText(aText);
}
