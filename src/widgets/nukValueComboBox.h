#pragma once

#include <QComboBox>
#include <QVariant>

// A combo box whose value is its own: it need not belong to any item (the box
// then shows no item), and every change of it, by the user or by code, raises
// ValueChanged, so the page redraws through one handler. Refilling the items
// never changes the value.
class TnukValueComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TnukValueComboBox(QWidget *aParent = nullptr);

    const QVariant &Value() const { return FValue; }
    // The value as an integer; no value counts as 0.
    int IntValue() const { return FValue.toInt(); }
    // Shows the item that holds aValue (none when no item does), then raises
    // ValueChanged when the value differs from the one held.
    void SetValue(const QVariant &aValue);
    // Sets the value of item aIndex; nothing outside the items.
    void ChooseItem(int aIndex);
    // The index of the item that holds the value, -1 when none does.
    int ValueIndex() const;
    // Shows the value's item again, after the items were refilled.
    void ShowValue();

    void showPopup() override;

Q_SIGNALS:
    void ValueChanged();
    // The drop-down list is about to open.
    void PopupOpening();

private:
    QVariant FValue;
};
