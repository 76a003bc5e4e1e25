#pragma once

#include "modAgilityModel.h"
#include "nukModuleTabletFrame.h"

#include <QMenu>
#include <QPointer>

class QTableView;

// The agility-tests page (module 6): a table of agility-test runs with the
// user's choice of columns. It registers and subscribes like every page and
// ignores every signal; no request is sent for it.
class TmodAgilityFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodAgilityFrame(QWidget *anOwner = nullptr);
    ~TmodAgilityFrame() override;

    void signalAfterScaling(double aScaleFactor) override;

    static constexpr int TouchRowHeight = 40;

    TmodAgilityModel *Model() const { return FModel; }
    TmodAgilitySortModel *Proxy() const { return FProxy; }
    QTableView *View() const { return tvAgility; }
    // The columns offered in the header's menu, as (column, shown) pairs.
    QList<QPair<int, bool>> ColumnChoices() const;
    void SetColumnShown(int aColumn, bool aShown);
    // The open column chooser, or null.
    QMenu *ColumnChooser() const { return FChooser; }

private:
    void ApplyScale();
    // At a global position.
    void ShowColumnChooser(const QPoint &aGlobalPos);

    QTableView *tvAgility = nullptr;
    TmodAgilityModel *FModel = nullptr;
    TmodAgilitySortModel *FProxy = nullptr;
    QPointer<QMenu> FChooser;
    int FScale = 1;
};
