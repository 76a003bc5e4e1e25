#pragma once

// Controls of the top strip that the chart pages share, at touch size; the
// shell doubles their sizes and fonts in large mode.

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace nukControls {

inline constexpr int PanelHeight = 36;
// A finger's width, also in normal mode.
inline constexpr int TouchSize = 36;

// The scale of a page after the shell's scaling notification: 2 once large
// mode went on (2.0), 1 once it went off (0.5); other factors keep aCurrent.
// Absolute, so a repeated notification never scales twice.
double LargeModeScale(double aScaleFactor, double aCurrent);

// The strip above a page's chart with its row layout.
QWidget *NewTopPanel(QWidget *aParent, const char *aName, QHBoxLayout *&aRow);
// A plain-text caption.
QLabel *NewLabel(QWidget *aParent, const char *aName, const QString &aText);
// A flat button with a picture of the shared navigation list, never focused.
QToolButton *NewNavButton(QWidget *aParent, const char *aName, const QString &aHint, int anImage);
// An on/off switch with its caption.
QCheckBox *NewSwitch(QWidget *aParent, const char *aName, const QString &aCaption);

} // namespace nukControls
