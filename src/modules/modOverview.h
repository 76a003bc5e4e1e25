#pragma once

#include "modOverviewModel.h"
#include "nukDeviationBars.h"
#include "nukFrozenTableView.h"
#include "nukModuleTabletFrame.h"

#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QTableView>

#include <vector>

class QLabel;

class QToolButton;
class TnukStaleVeil;

// The header of the overview table: summary-value columns on their option
// colour in a grey frame, the select column with the filter picture.
class TmodOverviewHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TmodOverviewHeader(QWidget *aParent = nullptr);

    // 0 filter off, 1 filter on (the shared filter pictures).
    int FilterImage() const { return FFilterImage; }
    void SetFilterImage(int aImage);

    // The caption of a column; whole as its hint when the column is too
    // narrow for it, with the column's own hint after it.
    QString SectionHint(int aLogicalIndex) const;
    // The caption shortened with an ellipsis to the width of its section.
    QString ShownCaption(int aLogicalIndex) const;

protected:
    void paintSection(QPainter *aPainter, const QRect &aRect, int aLogicalIndex) const override;
    bool viewportEvent(QEvent *anEvent) override;

private:
    QRect CaptionRect(const QRect &aSection, int aLogicalIndex) const;

    int FFilterImage = 0;
};

// Cells of the overview: deviation bars in the summary-value columns, the
// averages row's plain grey cells, and the athletes' pictures. A selected
// row keeps the colours of its cells and a readable text, framed in the
// selection colour (see SelectionTint); it looks unselected while the table
// has no focus.
class TmodOverviewDelegate : public TnukDeviationBarDelegate
{
    Q_OBJECT
public:
    explicit TmodOverviewDelegate(QObject *aParent = nullptr);

    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption,
               const QModelIndex &aIndex) const override;

private:
    void PaintCell(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                   const QModelIndex &aViewIndex) const;
    void PaintText(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                   const QModelIndex &aIndex) const;
    void PaintCheck(QPainter *aPainter, const QStyleOptionViewItem &aOption,
                    const QModelIndex &aIndex) const;
    QPixmap ScaledPicture(const QImage &aPicture, const QSize &aSize) const;

    struct TScaled
    {
        QSize Size;
        QPixmap Pixmap;
    };
    // Athlete pictures at the size they are shown, by picture.
    mutable QHash<qint64, TScaled> FScaled;
    // Check box cells as the style draws them, by everything that decides
    // their look; a table has a handful.
    struct TCheckCell
    {
        QSize Size;
        qreal Ratio;
        int CheckState;
        QStyle::State State;
        QRgb Background;
        qint64 Palette;
        QPixmap Pixmap;
    };
    mutable std::vector<TCheckCell> FCheckCells;
};

// The overview module: the live table of all athletes, with a pinned
// averages row, the begin and end of the time window sent with every
// positions request, the selection filter and the stored column layout.
class TmodOverviewFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodOverviewFrame(QWidget *anOwner = nullptr);
    ~TmodOverviewFrame() override;

    // Reads the stored layout and fills the time boxes after the inherited
    // creation sequence.
    void InitialiseModule() override;

    void signalModuleSelect(InukModule *aModule) override;
    void AfterConfigChanged() override;
    // The overview follows the positions replies, not the page timer.
    void updateModule() override {}
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void btnBeginPrevClick();
    void btnBeginNextClick();
    void btnEndPrevClick();
    void btnEndNextClick();
    void cbxBeginTimePropertiesChange();
    void cbxEndTimePropertiesChange();
    void tvListColumnPosChanged();
    void tvListDblClick();
    void tvListSelectHeaderClick();

    void UpdatePositions();
    void UpdatePlayerPicture(int aPlayerID);
    void FillBeginEndTimes();
    void CreateHeartZoneStyles();

    // The values the time boxes hold (0 the begin or end of the data set);
    // setting one runs its change handler.
    int BeginTimeValue() const { return FBeginValue; }
    int EndTimeValue() const { return FEndValue; }
    void SetBeginTimeValue(int aValue);
    void SetEndTimeValue(int aValue);

    bool FilterOn() const { return FProxy->SelectedOnly(); }
    // Rows are this tall in normal mode, twice as tall in large mode.
    static constexpr int TouchRowHeight = 40;
    bool LargeMode() const { return FScale > 1; }

    TmodOverviewModel *Model() const { return FModel; }
    TmodOverviewSortModel *Proxy() const { return FProxy; }
    // The table with its fixed band and pinned averages row; View() is its
    // body (the athlete rows, with the scroll bars).
    TnukFrozenTableView *Grid() const { return tvList; }
    QTableView *View() const { return tvList->Body(); }
    // The header that holds the layout; FrozenHeader() is the band's.
    TmodOverviewHeader *Header() const { return FHeader; }
    TmodOverviewHeader *FrozenHeader() const { return FFrozenHeader; }
    // The open column chooser, or null.
    QMenu *ColumnChooser() const { return FChooser; }
    QComboBox *BeginTimeBox() const { return cbxBeginTime; }
    QComboBox *EndTimeBox() const { return cbxEndTime; }
    // Over the table while its values are old.
    TnukStaleVeil *Veil() const { return FVeil; }

private:
    void BuildForm();
    void FillEventTimes(QComboBox *aItems, bool aWithBegin, bool aWithEnd, int anAfterMS);
    void ShowValue(QComboBox *aBox, int aValue);
    void StepBox(QComboBox *aBox, int aStep);
    void ReadColumnLayout();
    void SetFilter(bool aOn);
    void ApplyScale();
    void HeaderSectionMoved(int aLogical, int anOldVisual, int aNewVisual);
    void HeaderSortChanged(int aLogical, Qt::SortOrder anOrder);
    // At a global position.
    void ShowColumnChooser(const QPoint &aGlobalPos);

    QWidget *Panel3 = nullptr;
    QLabel *lblGraphtype = nullptr;
    QComboBox *cbxBeginTime = nullptr;
    QToolButton *btnBeginPrev = nullptr;
    QToolButton *btnBeginNext = nullptr;
    QLabel *cxLabel1 = nullptr;
    QComboBox *cbxEndTime = nullptr;
    QToolButton *btnEndPrev = nullptr;
    QToolButton *btnEndNext = nullptr;
    TnukFrozenTableView *tvList = nullptr;
    TmodOverviewHeader *FHeader = nullptr;
    TmodOverviewHeader *FFrozenHeader = nullptr;
    QPointer<QMenu> FChooser;
    TmodOverviewDelegate *FDelegate = nullptr;
    TmodOverviewModel *FModel = nullptr;
    TmodOverviewSortModel *FProxy = nullptr;
    TnukStaleVeil *FVeil = nullptr;

    int FBeginValue = 0;
    int FEndValue = 0;
    int FScale = 1;
    bool FRestoringLayout = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
