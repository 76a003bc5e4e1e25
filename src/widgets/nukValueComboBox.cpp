/*
 * Keeps a value apart from the combo's current item. User choices and code both pass through
 * SetValue, which reselects the matching item with signals blocked and raises ValueChanged only
 * when the value really differs.
 */
#include "nukValueComboBox.h"

TnukValueComboBox::TnukValueComboBox(QWidget *aParent)
    : QComboBox(aParent)
{
    // activated fires only for user choices, never for setCurrentIndex.
    connect(this, &QComboBox::activated, this, [this](int index) { ChooseItem(index); });
}

void TnukValueComboBox::SetValue(const QVariant &aValue)
{
    const bool changed = aValue != FValue;
    FValue = aValue;
    ShowValue();
    if (changed)
        Q_EMIT ValueChanged();
}

void TnukValueComboBox::ChooseItem(int aIndex)
{
    if (aIndex < 0 || aIndex >= count())
        return;
    SetValue(itemData(aIndex));
}

int TnukValueComboBox::ValueIndex() const
{
    return FValue.isValid() ? findData(FValue) : -1;
}

void TnukValueComboBox::ShowValue()
{
    const QSignalBlocker block(this);
    setCurrentIndex(ValueIndex());
}

void TnukValueComboBox::showPopup()
{
    Q_EMIT PopupOpening();
    QComboBox::showPopup();
}
