/*
 * Builds the controls for the top strip of the chart pages: a panel with its row layout, a
 * plain-text label, a fixed-size icon button and an on/off switch. Each takes the object name it
 * is given and is created as a child of aParent, so Qt's parent ownership frees it. LargeModeScale
 * turns a scaling notification into an absolute page scale.
 */
#include "nukModuleControls.h"

#include "nukGUIUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace nukControls {

double LargeModeScale(double aScaleFactor, double aCurrent)
{
    // A factor of 2.0 or more gives 2 and one in (0, 0.5] gives 1; any other factor, e.g. 1.0,
    // 0.75, zero or a negative one, returns aCurrent unchanged.
    if (aScaleFactor >= 2)
        return 2;
    if (aScaleFactor > 0 && aScaleFactor <= 0.5)
        return 1;
    return aCurrent;
}

QWidget *NewTopPanel(QWidget *aParent, const char *aName, QHBoxLayout *&aRow)
{
    auto *panel = new QWidget(aParent);
    panel->setObjectName(QLatin1String(aName));
    // The extra eight pixels leave room for the row's 4-pixel margins above and below, so a
    // 36-pixel control fits.
    panel->setMinimumHeight(PanelHeight + 8);
    aRow = new QHBoxLayout(panel);
    aRow->setContentsMargins(4, 4, 4, 4);
    aRow->setSpacing(6);
    return panel;
}

QLabel *NewLabel(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(QLatin1String(aName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton *NewNavButton(QWidget *aParent, const char *aName, const QString &aHint, int anImage)
{
    auto *button = new QToolButton(aParent);
    button->setObjectName(QLatin1String(aName));
    button->setToolTip(aHint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(TouchSize, TouchSize);
    button->setMaximumSize(TouchSize, TouchSize);
    // The picture is 28 pixels square inside the 36-pixel button, leaving 4 pixels on each side.
    button->setIconSize(QSize(TouchSize - 8, TouchSize - 8));
    // Without the shared utilities object the button is made without a picture.
    if (dmGuiUtils)
        button->setIcon(dmGuiUtils->imlNavUpDown.Icon(anImage));
    return button;
}

QCheckBox *NewSwitch(QWidget *aParent, const char *aName, const QString &aCaption)
{
    auto *box = new QCheckBox(aCaption, aParent);
    box->setObjectName(QLatin1String(aName));
    box->setMinimumHeight(TouchSize);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

} // namespace nukControls
