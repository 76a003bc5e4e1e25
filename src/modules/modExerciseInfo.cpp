#include "modExerciseInfo.h"

#include "modOverviewModel.h"
#include "nukColors.h"
#include "nukGUIUtils.h"
#include "nukStaleVeil.h"
#include "nukTabletConfig.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kHeaderFrame(0xB9, 0xB9, 0xB9);
const QColor kAverageRow(0xF6, 0xF6, 0xF6);
const QColor kInnerBorder(0x80, 0x80, 0x80);
constexpr int kPartBorder = 3;
constexpr int kSelectWidth = 40;
constexpr int kNameWidth = 91;
constexpr int kImageWidth = 32;
constexpr int kColumnHeaderHeight = 34;

InukModuleManager *Manager()
{
    return ModuleManager.load();
}

void DrawLeftBorder(QPainter *aPainter, const QRect &aRect, int aWidth, const QColor &aColor)
{
    aPainter->fillRect(QRect(aRect.left(), aRect.top(), aWidth, aRect.height()), aColor);
}

void DrawRightBorder(QPainter *aPainter, const QRect &aRect, int aWidth, const QColor &aColor)
{
    aPainter->fillRect(QRect(aRect.right() + 1 - aWidth, aRect.top(), aWidth, aRect.height()),
                       aColor);
}

bool IsAverageRow(const QModelIndex &anIndex)
{
    return anIndex.siblingAtColumn(ecTPid).data(TmodExerciseInfoModel::RawValueRole).toInt() == 0;
}

void DrawPicture(QPainter *aPainter, const QRect &aArea, const QImage &aPicture)
{
    if (aPicture.isNull())
        return;
    QRect target(QPoint(), aPicture.size().scaled(aArea.size(), Qt::KeepAspectRatio));
    target.moveCenter(aArea.center());
    aPainter->save();
    aPainter->setRenderHint(QPainter::SmoothPixmapTransform);
    aPainter->drawImage(target, aPicture);
    aPainter->restore();
}

} // namespace

// ---------------------------------------------------------------------------

TmodExerciseInfoHeader::TmodExerciseInfoHeader(QWidget *aParent)
    : TnukBandedHeaderView(aParent)
{
    SetColumnHeaderHeight(kColumnHeaderHeight);
}

void TmodExerciseInfoHeader::SetFilterShown(bool aOn)
{
    if (FFilterShown == aOn)
        return;
    FFilterShown = aOn;
    viewport()->update();
}

void TmodExerciseInfoHeader::PaintBand(QPainter *aPainter, const QRect &aRect,
                                       const TnukHeaderBand &aBand) const
{
    // The band "Athletes" and the exercise bands are plain; the part bands
    // and their "Time: " and "Rest: " bands form one block of the part's
    // colour.
    if (aBand.Level == 0 || aBand.UserValue < 0) {
        PaintPlainSection(aPainter, aRect, aBand.Caption, true);
        return;
    }
    aPainter->fillRect(aRect, kHeaderFrame);
    const QRect content = aRect.adjusted(1, 1, -1, -1);
    QRect block = content;
    if (aBand.Level == 1) {
        block.setBottom(aRect.bottom());
    } else if (aBand.Level == 2) {
        block.setTop(aRect.top());
        block.setBottom(aRect.bottom());
    } else {
        block.setTop(aRect.top());
    }
    aPainter->fillRect(block, ExerciseInfoPartColor(aBand.UserValue));
    QFont font = this->font();
    font.setBold(true);
    aPainter->setFont(font);
    aPainter->setPen(Qt::black);
    const QFontMetrics metrics(font);
    const QRect text = content.adjusted(kPartBorder, 0, -kPartBorder, 0);
    aPainter->drawText(text, int(Qt::AlignCenter | Qt::TextSingleLine),
                       metrics.elidedText(aBand.Caption, Qt::ElideRight, text.width()));
    DrawLeftBorder(aPainter, content, kPartBorder, Qt::black);
    DrawRightBorder(aPainter, content, kPartBorder, Qt::black);
}

void TmodExerciseInfoHeader::PaintColumnHeader(QPainter *aPainter, const QRect &aRect,
                                               int aLogicalIndex) const
{
    const bool valueColumn = FInfoModel && FInfoModel->IsValueColumn(aLogicalIndex);
    if (aLogicalIndex == ecSelect) {
        PaintPlainSection(aPainter, aRect, QString(), false);
        const QPixmap image = dmGuiUtils ? dmGuiUtils->imgFilter.Pixmap(
                                  FFilterShown ? TdmGuiUtils::FilterOn : TdmGuiUtils::FilterOff,
                                  devicePixelRatioF())
                                         : QPixmap();
        if (!image.isNull()) {
            QRect target(QPoint(), image.deviceIndependentSize().toSize().boundedTo(aRect.size()));
            target.moveCenter(aRect.center());
            aPainter->drawPixmap(target, image);
        }
        return;
    }
    if (FInfoModel && FInfoModel->IsPartFillerColumn(aLogicalIndex)) {
        // No value to picture: the part's frame alone.
        aPainter->fillRect(aRect, kHeaderFrame);
        const QRect content = aRect.adjusted(1, 1, -1, -1);
        DrawLeftBorder(aPainter, content, kPartBorder, Qt::black);
        DrawRightBorder(aPainter, content, kPartBorder, Qt::black);
        return;
    }
    if (!valueColumn && aLogicalIndex != ecAthleteImage) {
        TnukBandedHeaderView::PaintColumnHeader(aPainter, aRect, aLogicalIndex);
        return;
    }
    const TnukSummaryValuesEnum soe = valueColumn ? FInfoModel->ColumnSOE(aLogicalIndex) : soeNone;
    QRect content = aRect;
    if (valueColumn) {
        aPainter->fillRect(aRect, kHeaderFrame);
        content = aRect.adjusted(1, 1, -1, -1);
        const TnukExerciseInfoColumn *options
            = TabletConfig()->ExerciseInfoOptions()->GetValue(soe);
        aPainter->fillRect(content, ColorToQColor(TColor(options->Color())));
    } else {
        PaintPlainSection(aPainter, aRect, QString(), false);
    }
    if (dmGuiUtils) {
        const QPixmap image = dmGuiUtils->imgSummaryOptions.Pixmap(int(soe), devicePixelRatioF());
        if (!image.isNull()) {
            QRect target(QPoint(), image.deviceIndependentSize().toSize().scaled(
                                       content.adjusted(2, 2, -2, -2).size(), Qt::KeepAspectRatio));
            target.moveCenter(content.center());
            aPainter->save();
            aPainter->setRenderHint(QPainter::SmoothPixmapTransform);
            aPainter->drawPixmap(target, image);
            aPainter->restore();
        }
    }
    if (valueColumn && soe == FInfoModel->FirstColumnSOE())
        DrawLeftBorder(aPainter, content, kPartBorder, Qt::black);
    if (valueColumn && soe == FInfoModel->LastColumnSOE())
        DrawRightBorder(aPainter, content, kPartBorder, Qt::black);
    if (valueColumn && isSortIndicatorShown() && sortIndicatorSection() == aLogicalIndex) {
        // The picture fills the header: the sorting shows as a small black
        // triangle in the bottom right corner, up for ascending.
        const int size = std::max(6, content.height() / 4);
        const QRectF box(content.right() + 1 - kPartBorder - size - 1,
                         content.bottom() + 1 - size - 1, size, size);
        const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
        const QPolygonF triangle{up ? QPointF(box.center().x(), box.top()) : box.topLeft(),
                                 up ? box.bottomRight() : box.topRight(),
                                 up ? box.bottomLeft() : QPointF(box.center().x(), box.bottom())};
        aPainter->save();
        aPainter->setRenderHint(QPainter::Antialiasing);
        aPainter->setPen(Qt::NoPen);
        aPainter->setBrush(Qt::black);
        aPainter->drawPolygon(triangle);
        aPainter->restore();
    }
}

// ---------------------------------------------------------------------------

TmodExerciseInfoDelegate::TmodExerciseInfoDelegate(const TmodExerciseInfoModel *aModel,
                                                   QObject *aParent)
    : TnukDeviationBarDelegate(aParent)
    , FModel(aModel)
{
    // "Only numbers in table" leaves the bars of this table on; it switches
    // off the green and red only.
    SetColumnFunc([this](const QModelIndex &index) -> std::optional<TnukDeviationBarColumn> {
        const TnukSummaryValuesEnum soe = FModel->ColumnSOE(index.column());
        if (soe == soeNone)
            return std::nullopt;
        return DeviationBarColumn(soe);
    });
    SetAverageFunc([this](const QModelIndex &index) {
        return FModel->BarAverage(index.column()).value_or(0);
    });
    SetAthleteRowFunc([](const QModelIndex &index) { return !IsAverageRow(index); });
    SetDisplayTextFunc([this](const QModelIndex &index, const QString &text) {
        if (FModel->ColumnSOE(index.column()) != soeAvgTIOShift)
            return text;
        const QVariant v = index.data(TmodExerciseInfoModel::RawValueRole);
        return v.isNull() ? text : OverviewTimeOfIceText(v.toDouble());
    });
}

void TmodExerciseInfoDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                                     const QModelIndex &aIndex) const
{
    const QStyleOptionViewItem option = TnukFrozenTableView::ShownOption(aPainter, aOption);
    const int column = aIndex.column();
    const bool averageRow = IsAverageRow(aIndex);
    // The bars show a selected row themselves; the other cells are painted
    // unselected on the row's tint (or their own colour), without the mark
    // of the current cell, and framed after: the row reads as one band.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool bar = FModel->IsValueColumn(column) && FModel->BarAverage(column);
    QStyleOptionViewItem look = option;
    if (selected && !bar) {
        look.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        aPainter->fillRect(option.rect, SelectionTint(option));
    }
    if (FModel->IsPartFillerColumn(column)) {
        if (averageRow)
            aPainter->fillRect(look.rect, kAverageRow);
        else
            QStyledItemDelegate::paint(aPainter, look, aIndex);
        DrawLeftBorder(aPainter, option.rect, kPartBorder, Qt::black);
        DrawRightBorder(aPainter, option.rect, kPartBorder, Qt::black);
    } else if (FModel->IsValueColumn(column)) {
        // A part that has vanished from the data set leaves its cells with
        // their borders only.
        if (bar)
            TnukDeviationBarDelegate::paint(aPainter, option, aIndex);
        const TnukSummaryValuesEnum soe = FModel->ColumnSOE(column);
        if (soe == FModel->FirstColumnSOE())
            DrawLeftBorder(aPainter, option.rect, kPartBorder, Qt::black);
        else
            DrawLeftBorder(aPainter, option.rect, 1, kInnerBorder);
        if (soe == FModel->LastColumnSOE())
            DrawRightBorder(aPainter, option.rect, kPartBorder, Qt::black);
    } else if (averageRow) {
        aPainter->save();
        aPainter->fillRect(look.rect, kAverageRow);
        aPainter->setPen(look.palette.color(QPalette::Text));
        aPainter->setFont(look.font);
        aPainter->drawText(look.rect.adjusted(2, 0, 0, 0),
                           int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                           column == ecAthleteName ? aIndex.data(Qt::DisplayRole).toString()
                                                   : QString());
        aPainter->restore();
    } else if (column == ecAthleteImage) {
        QStyleOptionViewItem image = look;
        initStyleOption(&image, aIndex);
        QStyledItemDelegate::paint(aPainter, image, QModelIndex());
        DrawPicture(aPainter, look.rect.adjusted(1, 1, -1, -1),
                    aIndex.data(TmodExerciseInfoModel::PictureRole).value<QImage>());
    } else {
        QStyledItemDelegate::paint(aPainter, look, aIndex);
    }
    if (selected && !bar)
        PaintSelectionFrame(aPainter, option);
    if (averageRow) {
        // The separator below the pinned row.
        aPainter->fillRect(
            QRect(option.rect.left(), option.rect.bottom() - 1, option.rect.width(), 2),
            kHeaderFrame);
    }
}

// ---------------------------------------------------------------------------

TmodExerciseInfoFrame::TmodExerciseInfoFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modExerciseInfoFrame"));
    resize(929, 584);
    // The table and the data it shows. The page fills its model from the
    // data manager when it is selected, and hears it only then: nothing is
    // built until its first showing.
    FModel = new TmodExerciseInfoModel(this);
    FFilter = new TmodExerciseInfoFilter(this);
    FFilter->setSourceModel(FModel);
    DeferBuild([this] { BuildForm(); });
}

TmodExerciseInfoFrame::~TmodExerciseInfoFrame()
{
    // Out of the data manager's and the module manager's lists before the
    // controls go.
    ShutdownModule();
}

void TmodExerciseInfoFrame::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    btvLive = new TnukFrozenTableView(this);
    btvLive->setObjectName(QStringLiteral("btvLive"));
    FHeader = new TmodExerciseInfoHeader;
    FFrozenHeader = new TmodExerciseInfoHeader;
    FHeader->setObjectName(QStringLiteral("btvLiveHeader"));
    FFrozenHeader->setObjectName(QStringLiteral("btvLiveFrozenHeader"));
    // The main header hides the columns of hidden bands; the band's own
    // follows it.
    FFrozenHeader->SetHidesBandColumns(false);
    btvLive->SetHeaders(FHeader, FFrozenHeader);
    btvLive->SetModel(FFilter);
    for (TmodExerciseInfoHeader *header : {FHeader, FFrozenHeader}) {
        header->SetInfoModel(FModel);
        header->SetBandSource(FModel);
    }
    // The average row sits above the athletes whatever the sorting.
    btvLive->SetPinnedRowFunc(IsAverageRow);
    QList<int> band;
    for (int c = 0; c < ecFixedCount; ++c)
        band << c;
    btvLive->SetFrozenColumns(band);
    FDelegate = new TmodExerciseInfoDelegate(FModel, btvLive);
    btvLive->SetItemDelegate(FDelegate);
    FVeil = new TnukStaleVeil(btvLive);
    // The views leave sorting to the filter (a view that sorts itself
    // would hide the headers' sort indicators when told not to).
    btvLive->ForEachView([](QTableView *view) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(false);
        view->setShowGrid(false);
    });
    FHeader->setSortIndicatorShown(true);
    FFrozenHeader->setSortIndicatorShown(true);
    FHeader->setSectionHidden(ecTPid, true);
    FHeader->setSectionHidden(ecPictureExists, true);
    FHeader->setSectionHidden(ecAthleteImage,
                              !TabletConfig()->ExerciseInfoOptions()->AthleteImageVisible());
    layout->addWidget(btvLive, 1);
    ApplyScale();

    // After the filter's own handlers, so that its sorting is settled.
    connect(FModel, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                ApplyColumnWidths(first, last);
                KeepSort();
            });
    connect(FModel, &QAbstractItemModel::columnsRemoved, this, [this] { KeepSort(); });
    connect(FHeader, &QHeaderView::sortIndicatorChanged, this,
            &TmodExerciseInfoFrame::HeaderSortChanged);
    connect(btvLive, &TnukFrozenTableView::HeaderSectionClicked, this, [this](int logical) {
        if (logical == ecSelect)
            btvLiveSelectHeaderClick();
    });
    connect(btvLive, &TnukFrozenTableView::Clicked, this, &TmodExerciseInfoFrame::CellClicked);
    ShowSortIndicator(-1);
}

void TmodExerciseInfoFrame::ApplyScale()
{
    for (TmodExerciseInfoHeader *header : {FHeader, FFrozenHeader}) {
        header->SetBandRowHeight(std::max(22, header->fontMetrics().height() + 6) * FScale);
        header->SetColumnHeaderHeight(kColumnHeaderHeight * FScale);
    }
    FHeader->resizeSection(ecSelect, kSelectWidth * FScale);
    FHeader->resizeSection(ecAthleteName, kNameWidth * FScale);
    FHeader->resizeSection(ecAthleteImage, kImageWidth * FScale);
    // Last: it lays the parts out again for the new header height.
    const int textHeight = btvLive->fontMetrics().height() + 8;
    btvLive->SetRowHeight(std::max(TouchRowHeight * FScale, textHeight));
}

int TmodExerciseInfoFrame::ShownColumnWidth(int aColumn) const
{
    const int width = FModel->ColumnWidth(aColumn);
    if (!FModel->IsPartFillerColumn(aColumn))
        return width;
    // The only column of its part: wide enough for the part's time captions.
    QFont bold = FHeader->font();
    bold.setBold(true);
    const int captions
        = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Time: 0:00:00")) + 4 * kPartBorder;
    return std::max(width, captions);
}

void TmodExerciseInfoFrame::ApplyColumnWidths(int aFirst, int aLast)
{
    for (int c = aFirst; c <= aLast; ++c)
        FHeader->resizeSection(c, ShownColumnWidth(c));
}

void TmodExerciseInfoFrame::signalModuleSelect(InukModule *aModule)
{
    EnsureBuilt();
    TnukTableModuleFrame::signalModuleSelect(aModule);
    // The page always starts from what the data manager holds.
    FModel->ClearGrid();
    FillFromDataSet();
    if (DataManager)
        DataManager->AskForExerciseInfo(true);
    InukModuleManager *manager = Manager();
    if (!manager || manager->SelectedTPCount() == 0) {
        SetFilter(false);
    } else {
        FModel->SetSelectedFrom([manager](int tpid) { return manager->IsSelectedTP(tpid); });
        SetFilter(true);
    }
}

void TmodExerciseInfoFrame::signalAfterScaling(double aScaleFactor)
{
    EnsureBuilt();
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    FScale = LargeModeScale(FScale, aScaleFactor);
    // The value columns already shown grow with the text in them; left at
    // their old width, large mode would cut every value.
    FModel->SetAddFactor(FScale);
    for (int c = 0; c < FModel->columnCount(); ++c) {
        if (const int width = ShownColumnWidth(c); width > 0)
            FHeader->resizeSection(c, width);
    }
    ApplyScale();
}

void TmodExerciseInfoFrame::AfterConfigChanged()
{
    EnsureBuilt();
    TnukTableModuleFrame::AfterConfigChanged();
    // The next reply or page selection builds the table with the new column
    // options.
    FModel->ClearGrid();
    FHeader->setSectionHidden(ecAthleteImage,
                              !TabletConfig()->ExerciseInfoOptions()->AthleteImageVisible());
}

void TmodExerciseInfoFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                      int anID)
{
    Q_UNUSED(anObject);
    Q_UNUSED(anID);
    EnsureBuilt();
    if (anItemType == witExerciseInfo) {
        FillFromDataSet();
    } else if (anItemType == witSystemState && DataManager && DataManager->GetDataSetInfo()
               && DataManager->GetDataSetInfo()->RecordingChanged()) {
        // The data set was emptied (another server was chosen, another data
        // set began): its athletes go at once. A server that does not answer
        // would never send the exercise information that does it otherwise.
        FillFromDataSet();
    }
}

void TmodExerciseInfoFrame::FillFromDataSet()
{
    // The header follows the columns the model gets.
    EnsureBuilt();
    if (!DataManager || !DataManager->GetDataSetInfo())
        return;
    InukModuleManager *manager = Manager();
    FModel->FillFromDataSet(
        *DataManager->GetDataSetInfo(), DataManager->GetPlayers(),
        [manager](int tpid) { return manager && manager->IsSelectedTP(tpid); },
        GetUnknownAthleteImage(), manager ? manager->ScaleFactor() : 1.0);
}

void TmodExerciseInfoFrame::SetFilter(bool aOn)
{
    FFilter->SetSelectedOnly(aOn);
    FHeader->SetFilterShown(aOn);
    FFrozenHeader->SetFilterShown(aOn);
}

void TmodExerciseInfoFrame::btvLiveSelectHeaderClick()
{
    EnsureBuilt();
    SetFilter(!FilterOn());
    InukModuleManager *manager = Manager();
    if (!manager)
        return;
    manager->ClearSelectedTP();
    if (!FilterOn())
        return;
    // The rows the filter leaves in view, the average row (0) included.
    for (int r = 0; r < FFilter->rowCount(); ++r)
        manager->AddSelectedTP(
            FModel->TransponderID(FFilter->mapToSource(FFilter->index(r, 0)).row()));
}

void TmodExerciseInfoFrame::CellClicked(const QModelIndex &anIndex)
{
    if (!anIndex.isValid() || anIndex.column() != ecSelect)
        return;
    // The whole cell is the check box's touch area.
    const int row = FFilter->mapToSource(anIndex).row();
    FModel->SetSelected(row, !FModel->IsSelected(row));
}

void TmodExerciseInfoFrame::HeaderSortChanged(int aLogical, Qt::SortOrder anOrder)
{
    if (FShowingSort)
        return;
    const bool sortable
        = aLogical == ecAthleteName || (aLogical >= 0 && FModel->IsValueColumn(aLogical));
    if (!sortable) {
        // The select and picture columns do not sort; a click there keeps
        // the sorting as it is.
        ShowSortIndicator(SortKeyColumn());
        return;
    }
    if (FModel->IsValueColumn(aLogical))
        FSortKey = {-1, FModel->ColumnPartID(aLogical), FModel->ColumnSOE(aLogical)};
    else
        FSortKey = {aLogical, 0, soeNone};
    FSortOrder = anOrder;
    FFilter->sort(aLogical, anOrder);
}

int TmodExerciseInfoFrame::SortKeyColumn() const
{
    if (FSortKey.FixedColumn >= 0)
        return FSortKey.FixedColumn;
    if (FSortKey.Soe == soeNone)
        return -1;
    return FModel->ColumnOf(FSortKey.ExercisePartID, FSortKey.Soe);
}

void TmodExerciseInfoFrame::KeepSort()
{
    // Columns were inserted or removed: the sorted part's column may have
    // moved, gone with a start of the table, or come back with its part.
    const int column = SortKeyColumn();
    if (FFilter->sortColumn() != column || (column >= 0 && FFilter->sortOrder() != FSortOrder))
        FFilter->sort(column, FSortOrder);
    ShowSortIndicator(column);
}

void TmodExerciseInfoFrame::ShowSortIndicator(int aColumn)
{
    if (FHeader->sortIndicatorSection() == aColumn
        && (aColumn < 0 || FHeader->sortIndicatorOrder() == FSortOrder))
        return;
    FShowingSort = true;
    FHeader->setSortIndicator(aColumn, FSortOrder);
    FShowingSort = false;
}
