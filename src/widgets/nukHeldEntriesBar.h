#pragma once

#include "nukWebInterfaceTypes.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

// The entries of a page that the tracking server did not take (the data
// manager's held entries of the page's kinds): what each says and why it was
// not taken, with one tap to send them all again or to discard them. Hidden
// while there are none. The page calls Refresh on witHeldEntries and when it
// is shown.
class TnukHeldEntriesBar : public QWidget
{
    Q_OBJECT
public:
    // aVertical puts the buttons under the text, for narrow panels.
    TnukHeldEntriesBar(std::vector<TwisItemType> aKinds, bool aVertical, QWidget *aParent);

    void Refresh();
    const std::vector<TnukHeldEntry> &Entries() const { return FEntries; }
    // Sends the held entries again, each to its own server.
    void SendAgain();
    // Drops them after the user said so.
    void Discard();
    // Large mode doubles the bar's own sizes.
    void SetScale(int aScale);

    QLabel *TextLabel() const { return FText; }
    QPushButton *SendAgainButton() const { return FSendAgain; }
    QPushButton *DiscardButton() const { return FDiscard; }

Q_SIGNALS:
    // After SendAgain, with the entries sent.
    void Resent(const std::vector<TnukHeldEntry> &anEntries);

private:
    void ApplyScale();

    std::vector<TwisItemType> FKinds;
    std::vector<TnukHeldEntry> FEntries;
    QLabel *FImage = nullptr;
    QLabel *FText = nullptr;
    QPushButton *FSendAgain = nullptr;
    QPushButton *FDiscard = nullptr;
    int FScale = 1;
};
