/*
 * Shows an overview table of athletes: a header that paints tagged columns in their configured
 * colours with elided one-line captions and hints, a delegate that paints cells quickly, and a
 * frame that builds the begin and end time toolbar and ties the model, sort proxy and frozen table
 * view together. Data flows from the data manager's positions into FModel, through FProxy for
 * sorting and the selected-only filter, to tvList, where FDelegate paints each cell from the
 * source model. The per-column facts in OverviewColumnInfo (band, tag, bar, visibility,
 * sortability) drive the painting, the frozen columns and the layout rules. The column layout is
 * read from the registry at module start and written back whole after each move or visibility
 * change. InitialiseModule must run after construction: it reads that layout, fills the time boxes
 * and sets both times to 0.
 */
#include "modOverview.h"

#include "nukColors.h"
#include "nukEventInfo.h"
#include "nukGUIUtils.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukRegistry.h"
#include "nukStaleVeil.h"
#include "nukTabletConfig.h"
#include "nukUtils.h"
#include "nukZones.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The panel is exactly one button high.
constexpr int kPanelHeight = 36;
constexpr int kButtonSize = 36;
constexpr int kTimeBoxWidth = 169;
// Upper bound on the scaled-picture cache before it is emptied whole.
constexpr int kMaxScaledPictures = 512;
// Grey of the frame around tagged header sections and of the separator under the pinned row.
const QColor kHeaderFrame(0xB9, 0xB9, 0xB9);
const QColor kAveragesRow(0xF6, 0xF6, 0xF6);

// The index of the table's own model behind the proxies of a view.
QModelIndex SourceOf(const QModelIndex &aIndex)
{
    // Unwraps any number of stacked proxies; the loop stops at the first model that is not a
    // proxy, including a null model of an invalid index.
    QModelIndex source = aIndex;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    return source;
}

bool IsAthleteRow(const QModelIndex &aIndex)
{
    // Asked for every painted cell: straight from the table's own rows where
    // it can, not through a sibling's role variant.
    const QModelIndex source = SourceOf(aIndex);
    if (const auto *model = qobject_cast<const TmodOverviewModel *>(source.model()))
        return !model->IsAveragesRow(source.row());
    // Fallback for other models: a transponder ID of 0 marks the averages row, so 0 gives false
    // and 17 gives true; a null value counts as an athlete row.
    const QVariant id
        = aIndex.siblingAtColumn(ocTransponderID).data(TmodOverviewModel::RawValueRole);
    return id.isNull() || id.toInt() != 0;
}

bool OnlyNumbers()
{
    // Read on every call, so a changed option shows at the next paint without a signal.
    return TabletConfig()->OverviewOptions()->OnlyNumbersInTable();
}

InukModuleManager *Manager()
{
    // May be null; callers check it before use.
    return ModuleManager.load();
}

} // namespace

// ---------------------------------------------------------------------------

TmodOverviewHeader::TmodOverviewHeader(QWidget *aParent)
    : QHeaderView(Qt::Horizontal, aParent)
{
    // Clicks drive sorting and the select-column action; moves feed the layout kept in the
    // registry.
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setTextElideMode(Qt::ElideRight);
}

void TmodOverviewHeader::SetFilterImage(int aImage)
{
    // An unchanged image skips the repaint.
    if (FFilterImage == aImage)
        return;
    FFilterImage = aImage;
    viewport()->update();
}

QRect TmodOverviewHeader::CaptionRect(const QRect &aSection, int aLogicalIndex) const
{
    // Tags 1 to 20 mark the coloured sections, whose 1-pixel frame is taken off before the 2-pixel
    // side and 1-pixel top and bottom padding. A 60x32 coloured section gives a 54x28 caption box;
    // a plain one gives 56x30.
    const bool coloured = aLogicalIndex >= 0 && aLogicalIndex < ocColumnCount
                          && OverviewColumnInfo(aLogicalIndex).Tag >= 1
                          && OverviewColumnInfo(aLogicalIndex).Tag <= 20;
    const QRect content = coloured ? aSection.adjusted(1, 1, -1, -1) : aSection;
    return content.adjusted(2, 1, -2, -1);
}

QString TmodOverviewHeader::ShownCaption(int aLogicalIndex) const
{
    if (!model())
        return {};
    const QString caption = model()->headerData(aLogicalIndex, orientation()).toString();
    // Only the width matters for eliding; the same box is used when painting, so the tooltip test
    // and the drawn text agree.
    const QRect text
        = CaptionRect(QRect(0, 0, sectionSize(aLogicalIndex), height()), aLogicalIndex);
    // A section narrower than its padding gives a negative width, clamped to 0, which elides the
    // whole caption.
    return fontMetrics().elidedText(caption, Qt::ElideRight, std::max(0, text.width()));
}

QString TmodOverviewHeader::SectionHint(int aLogicalIndex) const
{
    if (!model() || aLogicalIndex < 0)
        return {};
    const QString caption = model()->headerData(aLogicalIndex, orientation()).toString();
    const QString hint
        = model()->headerData(aLogicalIndex, orientation(), Qt::ToolTipRole).toString();
    // A caption shown whole needs only its hint, which may be empty and then shows no tooltip; a
    // cut caption leads the tooltip, followed by the hint on its own line.
    if (ShownCaption(aLogicalIndex) == caption)
        return hint;
    return hint.isEmpty() ? caption : caption + u'\n' + hint;
}

bool TmodOverviewHeader::viewportEvent(QEvent *anEvent)
{
    if (anEvent->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(anEvent);
        const QString hint = SectionHint(logicalIndexAt(help->pos()));
        // An empty hint hides any tooltip still showing and ignores the event.
        if (hint.isEmpty()) {
            QToolTip::hideText();
            anEvent->ignore();
        } else {
            // The captions and hints are the program's own texts.
            QToolTip::showText(help->globalPos(), hint, viewport());
        }
        // Handled either way, so the base class never shows its own tooltip for the section.
        return true;
    }
    return QHeaderView::viewportEvent(anEvent);
}

void TmodOverviewHeader::paintSection(QPainter *aPainter, const QRect &aRect,
                                      int aLogicalIndex) const
{
    // Out-of-range sections or a header without a model get the base painting.
    if (aLogicalIndex < 0 || aLogicalIndex >= ocColumnCount || !model()) {
        QHeaderView::paintSection(aPainter, aRect, aLogicalIndex);
        return;
    }
    const TmodOverviewColumnInfo &info = OverviewColumnInfo(aLogicalIndex);
    aPainter->save();
    QRect content = aRect;
    if (info.Tag >= 1 && info.Tag <= 20) {
        // The frame colour fills the whole section and the option's colour the inside, leaving a
        // 1-pixel frame.
        aPainter->fillRect(aRect, kHeaderFrame);
        const TnukExerciseInfoColumn *options
            = TabletConfig()->ExerciseInfoOptions()->GetValue(TnukSummaryValuesEnum(info.Tag));
        content = aRect.adjusted(1, 1, -1, -1);
        aPainter->fillRect(content, ColorToQColor(TColor(options->Color())));
    } else {
        // The style's section without its caption, which is drawn below on
        // one line, cut with an ellipsis when the column is too narrow.
        QStyleOptionHeader option;
        initStyleOptionForIndex(&option, aLogicalIndex);
        option.rect = aRect;
        option.text.clear();
        aPainter->save();
        style()->drawControl(QStyle::CE_Header, &option, aPainter, this);
        aPainter->restore();
    }
    // Both kinds of section draw the caption in the same box used for eliding.
    const QString caption = ShownCaption(aLogicalIndex);
    if (!caption.isEmpty()) {
        aPainter->setPen(palette().color(QPalette::ButtonText));
        aPainter->setFont(font());
        aPainter->drawText(CaptionRect(aRect, aLogicalIndex),
                           int(Qt::AlignCenter | Qt::TextSingleLine), caption);
    }
    aPainter->restore();
    // The filter image goes only on the select column, after the restore, centred and bounded to
    // the section's size in each dimension.
    if (aLogicalIndex == ocSelect && dmGuiUtils) {
        const QPixmap image = dmGuiUtils->imgFilter.Pixmap(FFilterImage, devicePixelRatioF());
        if (!image.isNull()) {
            const QSize size = image.deviceIndependentSize().toSize();
            QRect target(QPoint(), size.boundedTo(aRect.size()));
            target.moveCenter(aRect.center());
            aPainter->drawPixmap(target, image);
        }
    }
}

// ---------------------------------------------------------------------------

TmodOverviewDelegate::TmodOverviewDelegate(QObject *aParent)
    : TnukDeviationBarDelegate(aParent)
{
    // No bar for columns without a bar value or while only numbers are wanted; the model applies
    // the same rule through its own bar function.
    SetColumnFunc([](const QModelIndex &index) -> std::optional<TnukDeviationBarColumn> {
        const TnukSummaryValuesEnum soe = OverviewColumnInfo(index.column()).Bar;
        if (soe == soeNone || OnlyNumbers())
            return std::nullopt;
        return DeviationBarColumn(soe);
    });
    SetAverageFunc([](const QModelIndex &index) {
        // The live averages are in the cells' units, speeds apart, which
        // the bar scales itself.
        const TnukSummaryValuesEnum soe = OverviewColumnInfo(index.column()).Bar;
        // Only one proxy level is unwrapped here; an index of any other model gives an average of
        // 0.0.
        const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(index.model());
        const auto *model
            = qobject_cast<const TmodOverviewModel *>(proxy ? proxy->sourceModel() : index.model());
        return model ? model->Average(soe) : 0.0;
    });
    SetAthleteRowFunc(IsAthleteRow);
    // Only the average time-on-ice column is reformatted, from its raw value; a null raw value
    // keeps the given text.
    SetDisplayTextFunc([](const QModelIndex &index, const QString &text) {
        if (index.column() != ocAvgTOIShift)
            return text;
        const QVariant v = index.data(TmodOverviewModel::RawValueRole);
        return v.isNull() ? text : OverviewTimeOfIceText(v.toDouble());
    });
}

void TmodOverviewDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                 const QModelIndex &aIndex) const
{
    // Clipped to the cell: the fills of a cell then stay plain fills, where
    // the clip of a repaint of many scattered cells makes each one walk them
    // all.
    aPainter->save();
    aPainter->setClipRect(aOption.rect, Qt::IntersectClip);
    PaintCell(aPainter, aOption, aIndex);
    aPainter->restore();
}

void TmodOverviewDelegate::PaintCell(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                     const QModelIndex &aViewIndex) const
{
    // A cell asks for half a dozen roles; each through the view's two
    // proxies would map the index twice over again.
    const QModelIndex cell = SourceOf(aViewIndex);
    // The option is taken from the frozen view's ShownOption before any painting decision uses it.
    const QStyleOptionViewItem option = TnukFrozenTableView::ShownOption(aPainter, aOption);
    const TmodOverviewColumnInfo &info = OverviewColumnInfo(cell.column());
    const bool athleteRow = IsAthleteRow(cell);
    const bool bar = info.Bar != soeNone && !OnlyNumbers();
    // The bars show a selected row themselves; the other cells are painted
    // unselected on the row's tint (or their own colour), without the mark
    // of the current cell, and framed after: the row reads as one band.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    QStyleOptionViewItem look = option;
    if (selected && !bar) {
        look.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        aPainter->fillRect(option.rect, SelectionTint(option));
    }
    // In plain columns the averages row gets a light fill and left-aligned text inset by 2 pixels,
    // ignoring the cell's own background role.
    if (!athleteRow && info.Plain) {
        aPainter->save();
        aPainter->fillRect(look.rect, kAveragesRow);
        aPainter->setPen(look.palette.color(QPalette::Text));
        FTexts.Draw(*aPainter, look.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft,
                    cell.data(Qt::DisplayRole).toString(), look.font);
        aPainter->restore();
    } else if (cell.column() == ocImage) {
        QStyleOptionViewItem image = look;
        initStyleOption(&image, cell);
        image.text.clear();
        image.features &= ~QStyleOptionViewItem::HasDisplay;
        QStyledItemDelegate::paint(aPainter, image, QModelIndex());
        const QImage picture = cell.data(TmodOverviewModel::PictureRole).value<QImage>();
        if (!picture.isNull()) {
            const QRect area = look.rect.adjusted(1, 1, -1, -1);
            // The picture fits a 1-pixel inset keeping its aspect ratio and is centred: a 100x50
            // picture in a 42x32 cell fits 40x30 as 40x20, leaving 5 pixels above and below.
            QSize size = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(), size);
            target.moveCenter(area.center());
            aPainter->drawPixmap(target.topLeft(), ScaledPicture(picture, size));
        }
    } else if (info.Kind == TmodOverviewCellKind::Check) {
        PaintCheck(aPainter, look, cell);
    } else if (!bar) {
        PaintText(aPainter, look, cell);
    } else {
        // Bar cells get the option with selection intact, since the bar shows the selection
        // itself.
        PaintBarCell(aPainter, option, cell, athleteRow);
    }
    // Framed after the content so the frame lies on top of any fill.
    if (selected && !bar)
        PaintSelectionFrame(aPainter, option);
    // Drawn last in every cell of the pinned row, so the separator runs unbroken across the row.
    if (!athleteRow) {
        // The separator below the pinned row.
        aPainter->fillRect(
            QRect(option.rect.left(), option.rect.bottom() - 1, option.rect.width(), 2),
            kHeaderFrame);
    }
}

void TmodOverviewDelegate::PaintText(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                     const QModelIndex &aIndex) const
{
    // The style's item painting lays every text out as a paragraph, which
    // costs most of a second's repaint; a cell holds one line. A selected
    // row's tint lies beneath already.
    const QPalette::ColorGroup group
        = aOption.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    // A background role fills over the selection tint painted beneath.
    if (const QVariant b = aIndex.data(Qt::BackgroundRole); b.isValid())
        aPainter->fillRect(aOption.rect, b.value<QColor>());
    const QString text = aIndex.data(Qt::DisplayRole).toString();
    // An empty cell keeps its background only.
    if (text.isEmpty())
        return;
    const QRect area = aOption.rect.adjusted(3, 0, -3, 0);
    // A missing alignment role reads as 0.
    const int alignment = aIndex.data(Qt::TextAlignmentRole).toInt();
    aPainter->save();
    aPainter->setPen(aOption.palette.color(group, QPalette::Text));
    FTexts.Draw(*aPainter, area, alignment, text, aOption.font, true);
    aPainter->restore();
}

void TmodOverviewDelegate::PaintCheck(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                      const QModelIndex &aIndex) const
{
    // The style draws each box as antialiased paths, an eighth of a whole
    // repaint for the two check columns; the same box is drawn again from a
    // picture of it. A cell with anything more than its box (a text, the
    // focus frame) is left to the style.
    QStyleOptionViewItem option = aOption;
    initStyleOption(&option, aIndex);
    // The device is needed for its pixel ratio, so a painter without one also falls back to the
    // style.
    if (!option.features.testFlag(QStyleOptionViewItem::HasCheckIndicator) || !option.text.isEmpty()
        || !option.icon.isNull() || option.state.testFlag(QStyle::State_HasFocus)
        || !aPainter->device()) {
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
        return;
    }
    const qreal ratio = aPainter->device()->devicePixelRatioF();
    // Only these state bits enter the cache key; cells differing in any other bit share one
    // picture.
    constexpr QStyle::State kLook = QStyle::State_Enabled | QStyle::State_Selected
                                    | QStyle::State_Active | QStyle::State_MouseOver
                                    | QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange;
    const QStyle::State state = option.state & kLook;
    // The low bit is set so any brushed background, even transparent black whose rgba is 0,
    // differs from no brush at all (0).
    const QRgb background = option.backgroundBrush.style() == Qt::NoBrush
                                ? 0
                                : option.backgroundBrush.color().rgba() | 1;
    // The palette's cache key changes whenever the palette does, so a new palette draws new
    // pictures.
    const qint64 palette = option.palette.cacheKey();
    const QSize size = option.rect.size();
    auto kept = std::find_if(FCheckCells.begin(), FCheckCells.end(), [&](const TCheckCell &c) {
        return c.Size == size && c.Ratio == ratio && c.CheckState == int(option.checkState)
               && c.State == state && c.Background == background && c.Palette == palette;
    });
    if (kept == FCheckCells.end()) {
        // At most 64 pictures are kept; a full cache is emptied whole rather than trimmed.
        if (FCheckCells.size() >= 64)
            FCheckCells.clear();
        // Sized in device pixels with the ratio set, so it draws at the cell's logical size.
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            QStyleOptionViewItem at = option;
            // Drawn at the origin of the picture instead of at the cell's place in the view.
            at.rect = QRect(QPoint(), size);
            const QWidget *widget = option.widget;
            QStyle *style = widget ? widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &at, &painter, widget);
        }
        FCheckCells.push_back(
            {size, ratio, int(option.checkState), state, background, palette, std::move(picture)});
        // Points at the entry just added.
        kept = FCheckCells.end() - 1;
    }
    aPainter->drawPixmap(option.rect.topLeft(), kept->Pixmap);
}

QPixmap TmodOverviewDelegate::ScaledPicture(const QImage &aPicture, const QSize &aSize) const
{
    // Scaled once per picture and size; most rows share the placeholder.
    TScaled &scaled = FScaled[aPicture.cacheKey()];
    // Rescaled only when new or asked for at another size.
    if (scaled.Pixmap.isNull() || scaled.Size != aSize) {
        // The clear also removes the entry referenced above, so the call starts over with an empty
        // cache, which cannot clear again.
        if (FScaled.size() > kMaxScaledPictures) {
            FScaled.clear();
            return ScaledPicture(aPicture, aSize);
        }
        scaled.Size = aSize;
        // The size is already fitted by the caller, so no aspect ratio is kept here.
        scaled.Pixmap = QPixmap::fromImage(
            aPicture.scaled(aSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return scaled.Pixmap;
}

// ---------------------------------------------------------------------------

TmodOverviewFrame::TmodOverviewFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modOverviewFrame"));
    resize(1132, 601);
    // The form is built here; data arrives only after InitialiseModule.
    BuildForm();
}

TmodOverviewFrame::~TmodOverviewFrame()
{
    // Out of the data manager's and the module manager's lists before the
    // controls go.
    ShutdownModule();
}

void TmodOverviewFrame::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(kPanelHeight);
    auto *top = new QHBoxLayout(Panel3);
    top->setContentsMargins(4, 0, 4, 0);
    top->setSpacing(4);

    const auto makeButton = [this](const char *aName, const QString &aHint, int aImage) {
        auto *button = new QToolButton(Panel3);
        button->setObjectName(QLatin1String(aName));
        button->setToolTip(aHint);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kButtonSize, kButtonSize);
        // Icons are 8 pixels smaller than the 36-pixel buttons, 28 pixels square.
        button->setIconSize(QSize(kButtonSize - 8, kButtonSize - 8));
        // Without the GUI utilities the buttons stay without icons.
        if (dmGuiUtils)
            button->setIcon(dmGuiUtils->imlNavUpDown.Icon(aImage));
        return button;
    };
    const auto makeBox = [this](const char *aName) {
        auto *box = new QComboBox(Panel3);
        box->setObjectName(QLatin1String(aName));
        box->setFixedWidth(kTimeBoxWidth);
        box->setMinimumHeight(kButtonSize - 6);
        box->setMaxVisibleItems(16);
        return box;
    };

    lblGraphtype = new QLabel(QStringLiteral("Begin time"), Panel3);
    lblGraphtype->setObjectName(QStringLiteral("lblGraphtype"));
    lblGraphtype->setTextFormat(Qt::PlainText);
    cbxBeginTime = makeBox("cbxBeginTime");
    btnBeginPrev = makeButton("btnBeginPrev", QStringLiteral("Previous"), TdmGuiUtils::NavPrevious);
    btnBeginNext = makeButton("btnBeginNext", QStringLiteral("Next"), TdmGuiUtils::NavNext);
    cxLabel1 = new QLabel(QStringLiteral("End time"), Panel3);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setTextFormat(Qt::PlainText);
    cbxEndTime = makeBox("cbxEndTime");
    btnEndPrev = makeButton("btnEndPrev", QStringLiteral("Previous"), TdmGuiUtils::NavPrevious);
    btnEndNext = makeButton("btnEndNext", QStringLiteral("Next"), TdmGuiUtils::NavNext);
    top->addWidget(lblGraphtype);
    top->addWidget(cbxBeginTime);
    top->addWidget(btnBeginPrev);
    top->addWidget(btnBeginNext);
    top->addSpacing(12);
    top->addWidget(cxLabel1);
    top->addWidget(cbxEndTime);
    top->addWidget(btnEndPrev);
    top->addWidget(btnEndNext);
    top->addStretch(1);
    layout->addWidget(Panel3);

    FModel = new TmodOverviewModel(this);
    // The model gets the palette's button colour as its off-field colour.
    FModel->SetOffFieldColor(palette().color(QPalette::Button));
    FModel->SetBarColumnFunc(
        [](TnukSummaryValuesEnum soe) -> std::optional<TnukDeviationBarColumn> {
            if (OnlyNumbers())
                return std::nullopt;
            return DeviationBarColumn(soe);
        });
    // The view sees only the proxy; the frame maps its rows back to FModel where it needs model
    // rows.
    FProxy = new TmodOverviewSortModel(this);
    FProxy->setSourceModel(FModel);

    tvList = new TnukFrozenTableView(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    FHeader = new TmodOverviewHeader;
    FFrozenHeader = new TmodOverviewHeader;
    FHeader->setObjectName(QStringLiteral("tvListHeader"));
    FFrozenHeader->setObjectName(QStringLiteral("tvListFrozenHeader"));
    tvList->SetHeaders(FHeader, FFrozenHeader);
    tvList->SetModel(FProxy);
    // The averages row sits above the athletes whatever the sorting.
    tvList->SetPinnedRowFunc([](const QModelIndex &aRow) { return !IsAthleteRow(aRow); });
    // Columns of band 0 are the frozen ones on the left.
    QList<int> band;
    for (int c = 0; c < ocColumnCount; ++c) {
        if (OverviewColumnInfo(c).Band == 0)
            band << c;
    }
    tvList->SetFrozenColumns(band);
    // The delegate is parented to the table view.
    FDelegate = new TmodOverviewDelegate(tvList);
    tvList->SetItemDelegate(FDelegate);
    FVeil = new TnukStaleVeil(tvList);
    tvList->ForEachView([](QTableView *view) {
        // The views do not sort on their own: the header's sort signal reaches HeaderSortChanged,
        // which refuses unsortable columns and sorts the proxy.
        view->setSortingEnabled(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
    });
    // Initial visibility from the column list; ReadColumnLayout later applies the stored one.
    for (int c = 0; c < ocColumnCount; ++c) {
        const TmodOverviewColumnInfo &info = OverviewColumnInfo(c);
        FHeader->setSectionHidden(c, info.Hidden);
    }
    // The select column keeps a fixed width in both headers.
    FHeader->setSectionResizeMode(ocSelect, QHeaderView::Fixed);
    FFrozenHeader->setSectionResizeMode(ocSelect, QHeaderView::Fixed);
    layout->addWidget(tvList, 1);
    // Column widths, header height and row height follow the current scale.
    ApplyScale();

    connect(btnBeginPrev, &QToolButton::clicked, this, &TmodOverviewFrame::btnBeginPrevClick);
    connect(btnBeginNext, &QToolButton::clicked, this, &TmodOverviewFrame::btnBeginNextClick);
    connect(btnEndPrev, &QToolButton::clicked, this, &TmodOverviewFrame::btnEndPrevClick);
    connect(btnEndNext, &QToolButton::clicked, this, &TmodOverviewFrame::btnEndNextClick);
    // activated fires only on the user's choice, not on the code's own index changes, and passes
    // the item's time through item data.
    connect(cbxBeginTime, &QComboBox::activated, this,
            [this](int index) { SetBeginTimeValue(cbxBeginTime->itemData(index).toInt()); });
    connect(cbxEndTime, &QComboBox::activated, this,
            [this](int index) { SetEndTimeValue(cbxEndTime->itemData(index).toInt()); });
    // Only the main header's moves and sort changes are watched.
    connect(FHeader, &QHeaderView::sectionMoved, this, &TmodOverviewFrame::HeaderSectionMoved);
    connect(FHeader, &QHeaderView::sortIndicatorChanged, this,
            &TmodOverviewFrame::HeaderSortChanged);
    connect(tvList, &TnukFrozenTableView::HeaderSectionClicked, this, [this](int logical) {
        if (logical == ocSelect)
            tvListSelectHeaderClick();
    });
    connect(tvList, &TnukFrozenTableView::HeaderMenuRequested, this,
            &TmodOverviewFrame::ShowColumnChooser);
    connect(tvList, &TnukFrozenTableView::DoubleClicked, this, [this] { tvListDblClick(); });
    // Clears the sort indicator; if this signals, HeaderSortChanged takes -1 as an unsortable
    // column and puts back FSortColumn and FSortOrder.
    FHeader->setSortIndicator(-1, Qt::AscendingOrder);
}

void TmodOverviewFrame::InitialiseModule()
{
    // The base class initialises first.
    TnukTableModuleFrame::InitialiseModule();
    // Zone styles are set before any data reaches the model.
    CreateHeartZoneStyles();
    ReadColumnLayout();
    // The select column shows whatever the stored layout says.
    FHeader->setSectionHidden(ocSelect, false);
    SetFilter(false);
    // The boxes are filled before the times are set, so ShowValue finds their items.
    FillBeginEndTimes();
    // 0 is the value of both "Begin dataset" and "End dataset": the whole dataset.
    SetBeginTimeValue(0);
    SetEndTimeValue(0);
}

void TmodOverviewFrame::ReadColumnLayout()
{
    // The registry section is the class name.
    const QString section = QString::fromLatin1(metaObject()->className());
    // Keeps HeaderSectionMoved from checking and saving the moves made while restoring.
    FRestoringLayout = true;
    const int n = RegistryHelper->ReadInteger(section, QStringLiteral("ColumnCount"), 0);
    for (int i = 0; i < n; ++i) {
        const QString nr = QString::number(i);
        const QString name
            = RegistryHelper->ReadString(section, QStringLiteral("tvListColName_") + nr, QString());
        const int index
            = RegistryHelper->ReadInteger(section, QStringLiteral("tvListColIndex_") + nr, -1);
        const bool visible
            = RegistryHelper->ReadBool(section, QStringLiteral("tvListColVisible_") + nr, true);
        const int column = OverviewColumnByName(name);
        // Names not found among the columns are skipped.
        if (column < 0)
            continue;
        // An index outside the column list leaves the column where it is.
        if (index >= 0 && index < ocColumnCount)
            FHeader->moveSection(FHeader->visualIndex(column), index);
        // A column is shown only if stored visible and offered in the chooser.
        FHeader->setSectionHidden(column, !(visible && OverviewColumnInfo(column).InChooser));
    }
    // Whatever was stored, band 0 stays on the left, in its stored order.
    int next = 0;
    // Band-0 columns are packed to the left keeping their relative order: visual bands 0,1,0,2
    // become 0,0,1,2 by moving the column at position 2 to position 1.
    for (int v = 0; v < ocColumnCount; ++v) {
        if (OverviewColumnInfo(FHeader->logicalIndex(v)).Band != 0)
            continue;
        if (v != next)
            FHeader->moveSection(v, next);
        ++next;
    }
    FRestoringLayout = false;
}

void TmodOverviewFrame::tvListColumnPosChanged()
{
    const QString section = QString::fromLatin1(metaObject()->className());
    // The whole layout goes to the store in one write.
    QList<std::pair<QString, QVariant>> values;
    // One count plus three values per column.
    values.reserve(1 + 3 * ocColumnCount);
    values.append({QStringLiteral("ColumnCount"), int(ocColumnCount)});
    for (int i = 0; i < ocColumnCount; ++i) {
        // Written in visual order, so entry i holds the column at position i; replaying them in
        // ascending order rebuilds the layout.
        const int column = FHeader->logicalIndex(i);
        const QString nr = QString::number(i);
        values.append({QStringLiteral("tvListColName_") + nr,
                       QString::fromLatin1(OverviewColumnInfo(column).Name)});
        values.append({QStringLiteral("tvListColIndex_") + nr, i});
        values.append(
            {QStringLiteral("tvListColVisible_") + nr, !FHeader->isSectionHidden(column)});
    }
    // A store that cannot be written is reported; the layout is written
    // again at the next change.
    RegistryHelper->WriteOrReport(QStringLiteral("TmodOverviewFrame.tvListColumnPosChanged"),
                                  [&] { RegistryHelper->WriteValues(section, values); });
}

void TmodOverviewFrame::HeaderSectionMoved(int aLogical, int anOldVisual, int aNewVisual)
{
    // Moves made by the code itself are neither checked nor saved.
    if (FRestoringLayout)
        return;
    // The athlete column stays where it is, and no column leaves its band.
    bool allowed = aLogical != ocAthleteName;
    int band = 0;
    // After the move the bands must not decrease from left to right: bands 0,0,1,1,2 pass, while
    // moving a band-2 column to position 1 gives 0,2,0,1,1, which fails and is moved back.
    for (int v = 0; allowed && v < ocColumnCount; ++v) {
        const int b = OverviewColumnInfo(FHeader->logicalIndex(v)).Band;
        allowed = b >= band;
        band = b;
    }
    if (!allowed) {
        // Moving back signals another move, which the flag lets through unchecked.
        FRestoringLayout = true;
        FHeader->moveSection(aNewVisual, anOldVisual);
        FRestoringLayout = false;
        return;
    }
    tvListColumnPosChanged();
}

void TmodOverviewFrame::HeaderSortChanged(int aLogical, Qt::SortOrder anOrder)
{
    // -1 comes when the indicator is cleared.
    if (aLogical < 0 || aLogical >= ocColumnCount || !OverviewColumnInfo(aLogical).Sortable) {
        // Clicking a column that does not sort keeps the current sorting.
        const QSignalBlocker block(FHeader);
        FHeader->setSortIndicator(FSortColumn, FSortOrder);
        return;
    }
    FSortColumn = aLogical;
    FSortOrder = anOrder;
    // Sorting is done by the proxy; the pinned averages row is kept on top by the view.
    FProxy->sort(aLogical, anOrder);
}

void TmodOverviewFrame::ShowColumnChooser(const QPoint &aGlobalPos)
{
    // Only one chooser is open at a time.
    if (FChooser)
        FChooser->close();
    // Not modal: a press and hold opens it while the finger is still down.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ColumnChooser"));
    // The menu deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Entries follow the visual order, limited to columns offered in the chooser.
    for (int v = 0; v < ocColumnCount; ++v) {
        const int column = FHeader->logicalIndex(v);
        if (!OverviewColumnInfo(column).InChooser)
            continue;
        QAction *action
            = menu->addAction(FModel->headerData(column, Qt::Horizontal, Qt::UserRole).toString());
        action->setCheckable(true);
        action->setChecked(!FHeader->isSectionHidden(column));
        // The logical column travels with the action.
        action->setData(column);
    }
    connect(menu, &QMenu::triggered, this, [this](QAction *chosen) {
        // Each toggle saves the whole layout at once.
        FHeader->setSectionHidden(chosen->data().toInt(), !chosen->isChecked());
        tvListColumnPosChanged();
    });
    FChooser = menu;
    menu->popup(aGlobalPos);
}

void TmodOverviewFrame::AfterConfigChanged()
{
    TnukTableModuleFrame::AfterConfigChanged();
    // Bars are rebuilt after the base class has applied the new settings.
    FModel->RefreshBars();
}

void TmodOverviewFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    // The bar options may have changed on the settings page.
    FModel->RefreshBars();
    // Asks for positions again on selection.
    if (DataManager)
        DataManager->AskForPositions();
    InukModuleManager *manager = Manager();
    // With transponders selected elsewhere, the model takes its selection from the module manager
    // and the table shows only those rows.
    if (manager && manager->SelectedTPCount() > 0) {
        FModel->SetSelectedFrom([manager](int tpid) { return manager->IsSelectedTP(tpid); });
        SetFilter(true);
    } else {
        SetFilter(false);
    }
}

void TmodOverviewFrame::SetFilter(bool aOn)
{
    FProxy->SetSelectedOnly(aOn);
    // Both headers show the same filter image.
    for (TmodOverviewHeader *header : {FHeader, FFrozenHeader})
        header->SetFilterImage(aOn ? TdmGuiUtils::FilterOn : TdmGuiUtils::FilterOff);
}

void TmodOverviewFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // The shell passes 2 when large mode goes on and 0.5 when it goes off.
    if (aScaleFactor >= 2)
        FScale = 2;
    else if (aScaleFactor > 0 && aScaleFactor <= 0.5)
        FScale = 1;
    // Applied on every call, whatever the factor.
    ApplyScale();
}

void TmodOverviewFrame::ApplyScale()
{
    for (int c = 0; c < ocColumnCount; ++c)
        FHeader->resizeSection(c, OverviewColumnInfo(c).Width * FScale);
    tvList->SetBestFitMaxWidth(ocAthleteName, 200 * FScale);
    // One line of caption.
    FHeader->setFixedHeight(std::max(32 * FScale, FHeader->fontMetrics().height() + 8));
    const int textHeight = View()->fontMetrics().height() + 8;
    // Rows follow the same rule from the touch row height and the view's font.
    tvList->SetRowHeight(std::max(TouchRowHeight * FScale, textHeight));
}

void TmodOverviewFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                  int anID)
{
    Q_UNUSED(anObject);
    switch (anItemType) {
    case witPlayerData:
        // New player data updates the table first, then events are requested.
        UpdatePositions();
        if (DataManager)
            DataManager->DoGetEvents();
        break;
    case witPlayerPicture: UpdatePlayerPicture(anID); break;
    // New events refill both time boxes.
    case witEvents: FillBeginEndTimes(); break;
    case witGetConfig: CreateHeartZoneStyles(); break;
    default: break;
    }
}

void TmodOverviewFrame::UpdatePositions()
{
    // Nothing happens until positions exist.
    if (!DataManager || !DataManager->GetPositions())
        return;
    InukModuleManager *manager = Manager();
    // The selection test works without a module manager, counting nothing as selected.
    FModel->UpdatePositions(
        *DataManager->GetPositions(), DataManager->GetPlayers(),
        [manager](int tpid) { return manager && manager->IsSelectedTP(tpid); },
        GetUnknownAthleteImage());
}

void TmodOverviewFrame::UpdatePlayerPicture(int aPlayerID)
{
    // The players may be null here.
    FModel->UpdatePlayerPicture(aPlayerID, DataManager ? DataManager->GetPlayers() : nullptr,
                                GetUnknownAthleteImage());
}

void TmodOverviewFrame::CreateHeartZoneStyles()
{
    QList<TmodOverviewModel::TZoneStyle> styles;
    if (const TnukZones *zones = TabletConfig()->HeartZones()) {
        for (int i = 0; i < zones->Count(); ++i) {
            const TnukZone *zone = zones->Zone(i);
            // The zone's maximum times 100 is rounded half to even into the style's whole number:
            // 0.625 gives 62.5 and then 62; a non-finite value gives 0.
            const double tag = zone->Max() * 100;
            styles.append(
                {std::isfinite(tag) ? int(RoundHalfEven(tag)) : 0, ColorToQColor(zone->Color())});
        }
    }
    // The styles are replaced whole; no heart zones give an empty list.
    FModel->SetZoneStyles(std::move(styles));
}

void TmodOverviewFrame::FillEventTimes(QComboBox *aItems, bool aWithBegin, bool aWithEnd,
                                       int anAfterMS)
{
    QList<std::pair<QString, int>> items;
    if (aWithBegin)
        items.append({TranslateText(QStringLiteral("Begin dataset")), 0});
    // Only events beginning strictly after anAfterMS are listed.
    if (const TnukEventInfo *events = DataManager ? DataManager->GetEventInfo() : nullptr) {
        for (const auto &event : events->EventData()) {
            if (event->BeginTimeMS() > anAfterMS)
                items.append({event->Description(), event->BeginTimeMS()});
        }
    }
    if (aWithEnd)
        items.append({TranslateText(QStringLiteral("End dataset")), 0});
    // The events come again after every positions reply, mostly unchanged: a
    // box whose items stay is left as it is instead of being filled anew and
    // repainted every second.
    bool same = aItems->count() == items.size();
    // Item texts and values are compared in order; any difference refills the box.
    for (qsizetype i = 0; same && i < items.size(); ++i) {
        same = aItems->itemText(int(i)) == items.at(i).first
               && aItems->itemData(int(i)) == QVariant(items.at(i).second);
    }
    if (!same) {
        // Blocked so clearing and refilling emit nothing.
        const QSignalBlocker block(aItems);
        aItems->clear();
        for (const auto &[text, time] : items)
            aItems->addItem(text, time);
    }
    // The box is told apart by its pointer to show its own stored value.
    ShowValue(aItems, aItems == cbxBeginTime ? FBeginValue : FEndValue);
}

void TmodOverviewFrame::ShowValue(QComboBox *aBox, int aValue)
{
    const QSignalBlocker block(aBox);
    // A value without an item shows an empty box; the value stays.
    aBox->setCurrentIndex(aBox->findData(aValue));
}

void TmodOverviewFrame::FillBeginEndTimes()
{
    // Sorted on time first so both boxes list the events in time order.
    if (DataManager && DataManager->GetEventInfo())
        DataManager->GetEventInfo()->SortOnTime();
    FillEventTimes(cbxBeginTime, true, false, 0);
    // The end box lists only events after the current begin.
    FillEventTimes(cbxEndTime, false, true, FBeginValue);
}

void TmodOverviewFrame::SetBeginTimeValue(int aValue)
{
    FBeginValue = aValue;
    ShowValue(cbxBeginTime, aValue);
    cbxBeginTimePropertiesChange();
}

void TmodOverviewFrame::SetEndTimeValue(int aValue)
{
    FEndValue = aValue;
    ShowValue(cbxEndTime, aValue);
    cbxEndTimePropertiesChange();
}

void TmodOverviewFrame::cbxBeginTimePropertiesChange()
{
    // The end box is refilled to follow the new begin.
    FillEventTimes(cbxEndTime, false, true, FBeginValue);
    if (DataManager && DataManager->GetPositions())
        DataManager->GetPositions()->SetBeginTimeMS(FBeginValue);
    // An end that no longer lies after the begin would ask for an empty,
    // reversed window.
    if (FEndValue != 0 && FEndValue <= FBeginValue)
        SetEndTimeValue(0);
}

void TmodOverviewFrame::cbxEndTimePropertiesChange()
{
    if (DataManager && DataManager->GetPositions())
        DataManager->GetPositions()->SetEndTimeMS(FEndValue);
}

void TmodOverviewFrame::StepBox(QComboBox *aBox, int aStep)
{
    // The stepped index is clamped to the box. In an empty box last is -1, so any step returns; a
    // step back from index 0 stays at 0.
    const int last = aBox->count() - 1;
    int index = aBox->currentIndex() + aStep;
    if (aStep < 0)
        index = std::max(index, 0);
    else if (index > last)
        index = last;
    if (index < 0 || index > last)
        return;
    const int value = aBox->itemData(index).toInt();
    if (aBox == cbxBeginTime)
        SetBeginTimeValue(value);
    else
        SetEndTimeValue(value);
    // The item is then set by index, so the stepped item shows even when an earlier item has the
    // same value.
    ShowValue(aBox, value);
    aBox->setCurrentIndex(index);
}

void TmodOverviewFrame::btnBeginPrevClick()
{
    StepBox(cbxBeginTime, -1);
}

void TmodOverviewFrame::btnBeginNextClick()
{
    StepBox(cbxBeginTime, 1);
}

void TmodOverviewFrame::btnEndPrevClick()
{
    StepBox(cbxEndTime, -1);
}

void TmodOverviewFrame::btnEndNextClick()
{
    StepBox(cbxEndTime, 1);
}

void TmodOverviewFrame::tvListSelectHeaderClick()
{
    InukModuleManager *manager = Manager();
    if (!manager)
        return;
    // The selection is always cleared first.
    manager->ClearSelectedTP();
    // While the filter is on, the click only turns it off, leaving nothing selected.
    if (FilterOn()) {
        SetFilter(false);
        return;
    }
    // Otherwise the rows whose select cell is checked become the selection, and the filter goes on
    // only if any were found.
    for (int r = 0; r < FModel->rowCount(); ++r) {
        if (FModel->Cell(r, ocSelect).toBool())
            manager->AddSelectedTP(FModel->TransponderID(r));
    }
    SetFilter(manager->SelectedTPCount() > 0);
}

void TmodOverviewFrame::tvListDblClick()
{
    InukModuleManager *manager = Manager();
    if (!manager)
        return;
    // The current index is in proxy terms and is mapped to the model row before its transponder is
    // read.
    const QModelIndex current = tvList->CurrentIndex();
    if (!current.isValid())
        manager->SetFocusedTransponder(-1);
    else
        manager->SetFocusedTransponder(FModel->TransponderID(FProxy->mapToSource(current).row()));
    manager->ShowModule(5);
}
