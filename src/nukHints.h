#pragma once

#include <QString>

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
