#include "modAgility.h"

#include "nukTouchControls.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kDefaultWidth = 80;
}

TmodAgilityFrame::TmodAgilityFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modAgilityFrame"));
    resize(928, 527);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    FModel = new TmodAgilityModel(this);
    FProxy = new TmodAgilitySortModel(this);
    FProxy->setSourceModel(FModel);
    tvAgility = new QTableView(this);
    tvAgility->setObjectName(QStringLiteral("tvAgility"));
    tvAgility->setModel(FProxy);
    tvAgility->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvAgility->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvAgility->setSelectionMode(QAbstractItemView::SingleSelection);
    tvAgility->verticalHeader()->hide();
    tvAgility->setSortingEnabled(true);
    QHeaderView *header = tvAgility->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setHighlightSections(false);
    for (int c = 0; c < acColumnCount; ++c) {
        const TmodAgilityColumnInfo &info = AgilityColumnInfo(c);
        tvAgility->setColumnHidden(c, !info.Visible);
        header->setSectionResizeMode(c, info.FixedWidth ? QHeaderView::Fixed
                                                        : QHeaderView::Interactive);
    }
    // State first, then time: the proxy compares both keys.
    header->setSortIndicator(acState, Qt::AscendingOrder);
    EnableSwipeScrolling(tvAgility);
    layout->addWidget(tvAgility);
    ApplyScale();

    // The columns are chosen from the header by a right click or, on the
    // touch screen, a press and hold.
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &aPos) {
        ShowColumnChooser(header->viewport()->mapToGlobal(aPos));
    });
    auto *hold = new TnukPressAndHold(header->viewport());
    connect(hold, &TnukPressAndHold::Held, this, &TmodAgilityFrame::ShowColumnChooser);
}

TmodAgilityFrame::~TmodAgilityFrame()
{
    ShutdownModule();
}

void TmodAgilityFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    FScale = TouchScaleAfter(FScale, aScaleFactor);
    ApplyScale();
}

void TmodAgilityFrame::ApplyScale()
{
    // The skin's font and padding come with the polish; measured before it,
    // captions would be sized for another font.
    tvAgility->ensurePolished();
    const int textHeight = tvAgility->fontMetrics().height() + 8;
    tvAgility->verticalHeader()->setDefaultSectionSize(
        std::max(TouchRowHeight * FScale, textHeight));
    QHeaderView *header = tvAgility->horizontalHeader();
    for (int c = 0; c < acColumnCount; ++c) {
        const int width = AgilityColumnInfo(c).Width;
        // Captions stay readable: a column is never narrower than its caption
        // with the skin's padding and the sort mark, both of which grow in
        // large mode.
        const int caption = header->isSectionHidden(c) ? 0 : header->sectionSizeHint(c);
        header->resizeSection(c, std::max((width > 0 ? width : kDefaultWidth) * FScale, caption));
    }
    header->setMinimumHeight(std::max(32 * FScale, header->fontMetrics().height() + 10));
}

QList<QPair<int, bool>> TmodAgilityFrame::ColumnChoices() const
{
    QList<QPair<int, bool>> choices;
    for (int c = 0; c < acColumnCount; ++c) {
        if (AgilityColumnInfo(c).Offered)
            choices.append({c, !tvAgility->isColumnHidden(c)});
    }
    return choices;
}

void TmodAgilityFrame::SetColumnShown(int aColumn, bool aShown)
{
    if (aColumn < 0 || aColumn >= acColumnCount || !AgilityColumnInfo(aColumn).Offered)
        return;
    tvAgility->setColumnHidden(aColumn, !aShown);
    if (aShown)
        ApplyScale();
}

void TmodAgilityFrame::ShowColumnChooser(const QPoint &aGlobalPos)
{
    if (FChooser)
        FChooser->close();
    // Not modal: a press and hold opens it while the finger is still down.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ColumnChooser"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &[column, shown] : ColumnChoices()) {
        QAction *action = menu->addAction(FModel->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(shown);
        connect(action, &QAction::toggled, this,
                [this, c = column](bool aOn) { SetColumnShown(c, aOn); });
    }
    FChooser = menu;
    menu->popup(aGlobalPos);
}
