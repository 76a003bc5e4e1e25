#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPoint;
class QWidget;

// Hints are shown twice: as the tool tip of their control and in the hint
// panel of the status bar. Tool tips are rich text whenever Qt guesses so, so
// a text from outside (a server's name, reason or description) is turned
// into a tool tip that always shows literally.
namespace nukHints {

// A tool tip that shows aText exactly, markup and line breaks included;
// empty for an empty text.
QString PlainToolTip(const QString &aText);

// The text a tool tip shows, as plain text: rich tool tips lose their markup.
QString ToolTipText(const QString &aToolTip);

// The hint of what lies at aPos (aWidget's coordinates): the item or header
// section of an item view, otherwise the tool tip of the widget or of the
// nearest parent that has one. Plain text; empty when there is none.
QString HintAt(const QWidget *aWidget, const QPoint &aPos);

} // namespace nukHints

// Follows the pointer and the finger over every window of the program and
// reports the hint of the control under it whenever that hint changes.
// Installs itself as an application event filter while it exists.
class TnukHintWatcher : public QObject
{
    Q_OBJECT
public:
    using THintHandler = std::function<void(const QString &aHint)>;

    explicit TnukHintWatcher(THintHandler aOnHint, QObject *aParent = nullptr);
    ~TnukHintWatcher() override;

    const QString &CurrentHint() const { return FHint; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override;

private:
    void PointerAt(QWidget *aWidget, const QPoint &aPos);

    THintHandler FOnHint;
    QString FHint;
};
