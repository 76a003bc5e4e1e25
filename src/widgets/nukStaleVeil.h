#pragma once

#include "nukWebInterfaceTypes.h"

#include <QColor>
#include <QWidget>

// A pale wash laid over a widget whose values are old (the tracking server no
// longer answers): they stay where they are, look faded at arm's length, and
// every touch and click goes through the veil to them. The veil follows the
// data manager by itself, from its announcements and whenever its widget is
// shown again. Hidden, and so free, while the values are current.
class TnukStaleVeil : public QWidget, public InukWebInterfaceSignals
{
    Q_OBJECT
public:
    // A child of aTarget that covers it whole and keeps above its children.
    explicit TnukStaleVeil(QWidget *aTarget);
    ~TnukStaleVeil() override;

    bool Old() const { return FOld; }
    void SetOld(bool aOld);
    // Old as long as the data manager says that what it holds is old.
    void FollowDataManager();

    // InukWebInterfaceSignals
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;
    bool WebInterfaceIsSelected() override { return true; }

    // The wash: white over a light table, so texts turn grey and colours pale.
    static constexpr QRgb kWash = qRgba(255, 255, 255, 165);

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    QWidget *FTarget;
    // The data manager it listens to (the one there was when it was made).
    InukDataManager *FDataManager = nullptr;
    bool FOld = false;
};

// Whether the data manager holds old values of the selected server (none
// held counts as current).
bool HeldValuesAreOld();
