#include "nukHints.h"

#include "nukElidedHeader.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QTextDocumentFragment>
#include <QTouchEvent>
#include <QWidget>

namespace nukHints {

QString PlainToolTip(const QString &aText)
{
    if (aText.isEmpty())
        return {};
    // Rich text on purpose: only then are the escaped characters shown as
    // they were, whatever Qt would have guessed of the bare text.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + aText.toHtmlEscaped()
           + QStringLiteral("</p>");
}

QString ToolTipText(const QString &aToolTip)
{
    if (!Qt::mightBeRichText(aToolTip))
        return aToolTip;
    return QTextDocumentFragment::fromHtml(aToolTip).toPlainText();
}

namespace {

// The hint of an item or a header section under aPos of a view's viewport;
// nothing when the view gives none there.
QString ItemHint(const QAbstractItemView *aView, const QPoint &aPos)
{
    if (const auto *header = qobject_cast<const QHeaderView *>(aView)) {
        const int section = header->logicalIndexAt(aPos);
        if (section < 0 || !header->model())
            return {};
        if (const auto *elided = qobject_cast<const TnukElidedHeaderView *>(header))
            return elided->SectionHint(section);
        return ToolTipText(header->model()
                               ->headerData(section, header->orientation(), Qt::ToolTipRole)
                               .toString());
    }
    const QModelIndex index = aView->indexAt(aPos);
    return index.isValid() ? ToolTipText(index.data(Qt::ToolTipRole).toString()) : QString();
}

} // namespace

QString HintAt(const QWidget *aWidget, const QPoint &aPos)
{
    if (!aWidget)
        return {};
    if (const auto *view = qobject_cast<const QAbstractItemView *>(aWidget->parentWidget());
        view && view->viewport() == aWidget) {
        const QString hint = ItemHint(view, aPos);
        if (!hint.isEmpty())
            return hint;
    }
    // Like the toolkit's own hints: a control without one shows its parent's.
    for (const QWidget *w = aWidget; w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty())
            return ToolTipText(w->toolTip());
        if (w->isWindow())
            break;
    }
    return {};
}

} // namespace nukHints

TnukHintWatcher::TnukHintWatcher(THintHandler aOnHint, QObject *aParent)
    : QObject(aParent)
    , FOnHint(std::move(aOnHint))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TnukHintWatcher::~TnukHintWatcher()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TnukHintWatcher::eventFilter(QObject *aWatched, QEvent *anEvent)
{
    if (!aWatched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(aWatched);
    switch (anEvent->type()) {
    case QEvent::Enter:
        PointerAt(widget, static_cast<QEnterEvent *>(anEvent)->position().toPoint());
        break;
    case QEvent::HoverMove:
        PointerAt(widget, static_cast<QHoverEvent *>(anEvent)->position().toPoint());
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        PointerAt(widget, static_cast<QMouseEvent *>(anEvent)->position().toPoint());
        break;
    case QEvent::TouchBegin: {
        const auto *touch = static_cast<QTouchEvent *>(anEvent);
        if (!touch->points().isEmpty())
            PointerAt(widget, touch->points().first().position().toPoint());
        break;
    }
    default: break;
    }
    return false;
}

void TnukHintWatcher::PointerAt(QWidget *aWidget, const QPoint &aPos)
{
    // An event a child leaves to its parent reaches the filter again: judge
    // by the innermost control under the point, so both give the same hint.
    QWidget *target = aWidget->childAt(aPos);
    const QPoint pos = target ? target->mapFrom(aWidget, aPos) : aPos;
    const QString hint = nukHints::HintAt(target ? target : aWidget, pos);
    if (hint == FHint)
        return;
    FHint = hint;
    if (FOnHint)
        FOnHint(FHint);
}
