#include "nukStaleVeil.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Qt's raster engine hands a blended fill taller than about a hundred rows
// to the global thread pool and waits for it; strips stay below that.
constexpr int kStripRows = 64;

} // namespace

bool HeldValuesAreOld()
{
    return DataManager && DataManager->ValuesAreOld();
}

TnukStaleVeil::TnukStaleVeil(QWidget *aTarget)
    : QWidget(aTarget)
    , FTarget(aTarget)
    , FDataManager(DataManager.get())
{
    setObjectName(QStringLiteral("nukStaleVeil"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    aTarget->installEventFilter(this);
    setGeometry(aTarget->rect());
    if (FDataManager)
        FDataManager->subscribeToSignals(this);
    FollowDataManager();
}

TnukStaleVeil::~TnukStaleVeil()
{
    // A data manager replaced meanwhile took its subscribers with it.
    if (FDataManager && DataManager.get() == FDataManager)
        FDataManager->unsubscribeToSignals(this);
}

void TnukStaleVeil::SetOld(bool aOld)
{
    if (aOld == FOld)
        return;
    FOld = aOld;
    if (aOld) {
        setGeometry(FTarget->rect());
        raise();
    }
    setVisible(aOld);
}

void TnukStaleVeil::FollowDataManager()
{
    SetOld(HeldValuesAreOld());
}

void TnukStaleVeil::WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int)
{
    // Every change of whether the values are current comes as a state signal.
    if (anItemType == witSystemState)
        FollowDataManager();
}

void TnukStaleVeil::paintEvent(QPaintEvent *aEvent)
{
    QPainter painter(this);
    const QColor wash = QColor::fromRgba(kWash);
    for (const QRect &r : aEvent->region()) {
        for (int y = r.top(); y <= r.bottom(); y += kStripRows)
            painter.fillRect(
                QRect(r.left(), y, r.width(), std::min(kStripRows, r.bottom() - y + 1)), wash);
    }
}

bool TnukStaleVeil::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == FTarget) {
        switch (aEvent->type()) {
        case QEvent::Resize: setGeometry(FTarget->rect()); break;
        case QEvent::Show: FollowDataManager(); break;
        case QEvent::ChildAdded:
            // A child made later would lie above the veil.
            if (FOld)
                raise();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}
