#include "nukScrollStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace {

QToolButton *NewArrowButton(Qt::ArrowType anArrow, const QString &aName, QWidget *aParent)
{
    auto *button = new QToolButton(aParent);
    button->setObjectName(aName);
    button->setArrowType(anArrow);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(24, 24));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // A finger held on it keeps stepping.
    button->setAutoRepeat(true);
    button->hide();
    return button;
}

} // namespace

TnukScrollStrip::TnukScrollStrip(QWidget *aParent)
    : QWidget(aParent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    btnBack = NewArrowButton(Qt::LeftArrow, QStringLiteral("btnStripBack"), this);
    layout->addWidget(btnBack);

    FArea = new QScrollArea(this);
    FArea->setObjectName(QStringLiteral("scrStrip"));
    FArea->setFrameShape(QFrame::NoFrame);
    FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents are sized here: at least the width every control asks
    // for, never squeezed to the viewport.
    FArea->setWidgetResizable(false);
    FArea->setMinimumSize(1, 1);
    FArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    FContents = new QWidget;
    FContents->setObjectName(QStringLiteral("pnlStrip"));
    FRow = new QHBoxLayout(FContents);
    FRow->setContentsMargins(0, 0, 0, 0);
    FRow->setSpacing(0);
    FArea->setWidget(FContents);
    layout->addWidget(FArea, 1);

    btnForward = NewArrowButton(Qt::RightArrow, QStringLiteral("btnStripForward"), this);
    layout->addWidget(btnForward);

    FContents->installEventFilter(this);
    FArea->viewport()->installEventFilter(this);
    connect(btnBack, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(btnForward, &QToolButton::clicked, this, [this] { Step(1); });
    connect(FArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { UpdateArrows(); });
    connect(FArea->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { UpdateArrows(); });
}

void TnukScrollStrip::AddWidget(QWidget *aWidget)
{
    FRow->addWidget(aWidget);
}

void TnukScrollStrip::AddStretch()
{
    FRow->addStretch(1);
}

void TnukScrollStrip::EnsureVisible(QWidget *aWidget)
{
    if (!aWidget || !FContents->isAncestorOf(aWidget))
        return;
    FCurrent = aWidget;
    Layout();
}

bool TnukScrollStrip::Overflows() const
{
    // Judged by the whole strip's width, so that showing the arrows (which
    // take some of it) cannot make the controls fit again and the arrows
    // come and go.
    return FRow->sizeHint().width() > width();
}

int TnukScrollStrip::ScrollPosition() const
{
    return FArea->horizontalScrollBar()->value();
}

QWidget *TnukScrollStrip::Viewport() const
{
    return FArea->viewport();
}

QSize TnukScrollStrip::minimumSizeHint() const
{
    // Room for the two arrows and a little of the row between them; the
    // height is the row's.
    const QSize arrow = btnBack->sizeHint();
    return QSize(3 * arrow.width(), std::max(FRow->minimumSize().height(), arrow.height()));
}

QSize TnukScrollStrip::sizeHint() const
{
    const QSize row = FRow->sizeHint();
    return QSize(row.width(), std::max(row.height(), btnBack->sizeHint().height()));
}

bool TnukScrollStrip::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if ((aWatched == FContents && aEvent->type() == QEvent::LayoutRequest)
        || (aWatched == FArea->viewport() && aEvent->type() == QEvent::Resize)) {
        Layout();
        if (aWatched == FContents)
            updateGeometry();
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

void TnukScrollStrip::Layout()
{
    const QSize viewport = FArea->viewport()->size();
    const QSize wanted(std::max(viewport.width(), FRow->sizeHint().width()), viewport.height());
    if (FContents->size() != wanted)
        FContents->resize(wanted);
    // The controls' places and the scroll range are needed now: the area
    // sets its range only after its viewport has told of the new size.
    FRow->activate();
    QScrollBar *bar = FArea->horizontalScrollBar();
    bar->setRange(0, std::max(0, FContents->width() - viewport.width()));
    bar->setPageStep(viewport.width());
    // After a change of size (large mode, another screen) the control last
    // brought into sight is in sight again.
    if (FCurrent && FCurrent->isVisibleTo(FContents)) {
        const QRect g = FCurrent->geometry();
        if (g.left() < bar->value())
            bar->setValue(g.left());
        else if (g.right() + 1 > bar->value() + viewport.width())
            bar->setValue(g.right() + 1 - viewport.width());
    }
    UpdateArrows();
}

void TnukScrollStrip::UpdateArrows()
{
    const bool overflows = Overflows();
    btnBack->setVisible(overflows);
    btnForward->setVisible(overflows);
    const QScrollBar *bar = FArea->horizontalScrollBar();
    btnBack->setEnabled(bar->value() > bar->minimum());
    btnForward->setEnabled(bar->value() < bar->maximum());
}

void TnukScrollStrip::Step(int aDirection)
{
    // About a viewport at a time, ending on a whole control at the side the
    // strip moves to: forward, the first control cut at the right edge
    // comes in at the left; back, the last one cut at the left edge comes
    // in at the right.
    QScrollBar *bar = FArea->horizontalScrollBar();
    const int left = bar->value();
    const int right = left + FArea->viewport()->width();
    int target = left + aDirection * std::max(1, FArea->viewport()->width() * 3 / 4);
    for (int i = 0; i < FRow->count(); ++i) {
        const int item = aDirection > 0 ? i : FRow->count() - 1 - i;
        const QWidget *w = FRow->itemAt(item)->widget();
        if (!w || !w->isVisible())
            continue;
        const QRect g = w->geometry();
        if (aDirection > 0 && g.right() >= right && g.left() > left) {
            target = g.left();
            break;
        }
        if (aDirection < 0 && g.left() < left && g.right() < right) {
            target = g.right() + 1 - FArea->viewport()->width();
            break;
        }
    }
    bar->setValue(target);
}
