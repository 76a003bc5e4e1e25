#include "modExerciseInfo.h"

#include "modOverviewModel.h"
#include "nukColors.h"
#include "nukGUIUtils.h"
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
constexpr int kIndicatorWidth = 14;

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
    const int column = aIndex.column();
    const bool averageRow = IsAverageRow(aIndex);
    if (FModel->IsValueColumn(column)) {
        // A part that has vanished from the data set leaves its cells with
        // their borders only.
        if (FModel->BarAverage(column))
            TnukDeviationBarDelegate::paint(aPainter, aOption, aIndex);
        const TnukSummaryValuesEnum soe = FModel->ColumnSOE(column);
        if (soe == FModel->FirstColumnSOE())
            DrawLeftBorder(aPainter, aOption.rect, kPartBorder, Qt::black);
        else
            DrawLeftBorder(aPainter, aOption.rect, 1, kInnerBorder);
        if (soe == FModel->LastColumnSOE())
            DrawRightBorder(aPainter, aOption.rect, kPartBorder, Qt::black);
    } else if (averageRow) {
        aPainter->save();
        aPainter->fillRect(aOption.rect, kAverageRow);
        aPainter->setPen(aOption.palette.color(QPalette::Text));
        aPainter->setFont(aOption.font);
        aPainter->drawText(aOption.rect.adjusted(2, 0, 0, 0),
                           int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                           column == ecAthleteName ? aIndex.data(Qt::DisplayRole).toString()
                                                   : QString());
        aPainter->restore();
    } else if (column == ecAthleteImage) {
        QStyleOptionViewItem option = aOption;
        initStyleOption(&option, aIndex);
        QStyledItemDelegate::paint(aPainter, option, QModelIndex());
        DrawPicture(aPainter, aOption.rect.adjusted(1, 1, -1, -1),
                    aIndex.data(TmodExerciseInfoModel::PictureRole).value<QImage>());
    } else {
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
    }
    if (averageRow) {
        // The separator below the pinned row.
        aPainter->fillRect(
            QRect(aOption.rect.left(), aOption.rect.bottom() - 1, aOption.rect.width(), 2),
            kHeaderFrame);
    }
}

// ---------------------------------------------------------------------------

TmodExerciseInfoFrame::TmodExerciseInfoFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modExerciseInfoFrame"));
    resize(929, 584);
    BuildForm();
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

    FModel = new TmodExerciseInfoModel(this);
    FFilter = new TmodExerciseInfoFilter(this);
    FFilter->setSourceModel(FModel);

    btvLive = new QTableView(this);
    btvLive->setObjectName(QStringLiteral("btvLive"));
    btvLive->setFrameShape(QFrame::NoFrame);
    FHeader = new TmodExerciseInfoHeader(btvLive);
    FHeader->SetInfoModel(FModel);
    btvLive->setHorizontalHeader(FHeader);
    btvLive->setModel(FFilter);
    FHeader->SetBandSource(FModel);
    FDelegate = new TmodExerciseInfoDelegate(FModel, btvLive);
    btvLive->setItemDelegate(FDelegate);
    btvLive->setSortingEnabled(false);
    btvLive->setSelectionMode(QAbstractItemView::NoSelection);
    btvLive->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btvLive->setFocusPolicy(Qt::NoFocus);
    btvLive->setWordWrap(false);
    btvLive->setShowGrid(false);
    btvLive->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    btvLive->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    btvLive->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    btvLive->verticalHeader()->setFixedWidth(kIndicatorWidth);
    FHeader->setSectionHidden(ecTPid, true);
    FHeader->setSectionHidden(ecPictureExists, true);
    FHeader->setSectionHidden(ecAthleteImage,
                              !TabletConfig()->ExerciseInfoOptions()->AthleteImageVisible());
    layout->addWidget(btvLive, 1);
    ApplyScale();

    connect(FModel, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex &, int first, int last) { ApplyColumnWidths(first, last); });
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (logical == ecSelect)
            btvLiveSelectHeaderClick();
    });
    connect(btvLive, &QAbstractItemView::clicked, this, &TmodExerciseInfoFrame::CellClicked);
}

void TmodExerciseInfoFrame::ApplyScale()
{
    const int textHeight = btvLive->fontMetrics().height() + 8;
    btvLive->verticalHeader()->setDefaultSectionSize(std::max(TouchRowHeight * FScale, textHeight));
    FHeader->resizeSection(ecSelect, kSelectWidth * FScale);
    FHeader->resizeSection(ecAthleteName, kNameWidth * FScale);
    FHeader->resizeSection(ecAthleteImage, kImageWidth * FScale);
    FHeader->SetBandRowHeight(std::max(22, FHeader->fontMetrics().height() + 6) * FScale);
    FHeader->SetColumnHeaderHeight(kColumnHeaderHeight * FScale);
}

void TmodExerciseInfoFrame::ApplyColumnWidths(int aFirst, int aLast)
{
    for (int c = aFirst; c <= aLast; ++c)
        FHeader->resizeSection(c, FModel->ColumnWidth(c));
}

void TmodExerciseInfoFrame::signalModuleSelect(InukModule *aModule)
{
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
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    FScale = LargeModeScale(FScale, aScaleFactor);
    ApplyScale();
}

void TmodExerciseInfoFrame::AfterConfigChanged()
{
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
    if (anItemType == witExerciseInfo)
        FillFromDataSet();
}

void TmodExerciseInfoFrame::FillFromDataSet()
{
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
}

void TmodExerciseInfoFrame::btvLiveSelectHeaderClick()
{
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
