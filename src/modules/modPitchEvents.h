#pragma once

#include "nukBubbleSeries.h"
#include "nukColors.h"
#include "nukModuleTabletFrame.h"

#include <QHash>
#include <QPointer>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;

class TnukHeldEntriesBar;
class TnukImageButton;
class TnukPitchChart;
class TnukPitchRepairEvent;

// The colour an event-series title got when it was first seen; kept for the
// frame's whole life, so a title keeps its colour across redraws.
struct TmpeSerieColor
{
    QString Title;
    TColor Color = 0;
    int ImageIndex = 0;
    QPointer<TnukBubbleSeries> Serie; // the series that carries the title now
    int Index = 0;
};

// The pitch-events page: the damage events the data manager holds on the
// pitch, one series per event name with its own colour and legend row, and
// the live vests on top. A tap on an event shows it for marking as actually
// damaged, repaired and handled; a tap on the pitch places a new damage
// point; "Done" saves either to the tracking server.
class TmodPitchEventsFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    static constexpr int PaletteSize = 12;
    // The event colours by position ($00BBGGRR).
    static const std::array<TColor, PaletteSize> kPalette;
    static constexpr TColor kPositionsColour = 0x8080FF;
    // The vests while their positions are old.
    static constexpr TColor kOldPositionsColour = 0xC0C0C0;

    explicit TmodPitchEventsFrame(QWidget *anOwner = nullptr);
    ~TmodPitchEventsFrame() override;

    void InitialiseModule() override;
    void signalModuleSelect(InukModule *aModule) override;
    // The vests' dots and labels and the damage diamonds follow large mode.
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    void RedrawPitchEvents();
    void UpdateLivePositions();
    // Draws the vests grey while their positions are old.
    void ShowPositionsOld(bool anOld);
    void SelectEvent(const QString &anID);

    // Handlers of the page, callable directly. aPixel is in chart pixels.
    void chrtPitchEventsClick(const QPointF &aPixel);
    void chrtPitchEventsClickBackground(const QPointF &aPixel);
    void chrtPitchEventsClickSeries(TnukBubbleSeries *aSeries, int aValueIndex,
                                    const QPointF &aPixel);
    void btnDoneClick();
    void btnRenewClick();
    void clbLegendClick();
    void clbLegendClickCheck(int aRow, bool aChecked);
    void tglActualDamagePropertiesChange();
    void tglRepairedPropertiesChange();
    void tglShowRepairedPropertiesChange();
    void tmrDoneTimer();

    // For tests and for the page's own drawing.
    TnukPitchChart *Chart() const { return chrtPitchEvents; }
    TnukBubbleSeries *PositionsSeries() const { return serPositions; }
    TnukBubbleSeries *ManualSeries() const { return FManualSerie; }
    // The series of an event title; nullptr when the page draws none.
    TnukBubbleSeries *EventSeries(const QString &aTitle) const;
    // Event series in the order they were made.
    const std::vector<TnukBubbleSeries *> &EventSeriesList() const { return FEventSeriesList; }
    const std::vector<std::unique_ptr<TmpeSerieColor>> &SeriesColors() const
    {
        return FSeriesColor;
    }
    // The event the detail panel shows; nullptr when none.
    TnukPitchRepairEvent *SelectedEvent() const;
    TnukBubbleSeries *SelectedSerie() const { return FSelectedSerie; }
    int ValueIndex() const { return FValueIndex; }
    int MinX() const { return FMinX; }
    int MinY() const { return FMinY; }
    int FieldLengthInM() const { return FFieldLengthInM; }
    int FieldWidthInM() const { return FFieldWidthInM; }
    int PendingSaves() const { return FPendingSaves; }

    QLineEdit *EventIDEdit() const { return edtEventID; }
    QLineEdit *EventTypeEdit() const { return edtEventType; }
    QLineEdit *PosXEdit() const { return edtPosX; }
    QLineEdit *PosYEdit() const { return edtPosY; }
    QCheckBox *ActualDamageToggle() const { return tglActualDamage; }
    QCheckBox *RepairedToggle() const { return tglRepaired; }
    QCheckBox *ShowRepairedToggle() const { return tglShowRepaired; }
    TnukImageButton *DoneButton() const { return btnDone; }
    TnukImageButton *RenewButton() const { return btnRenew; }
    QListWidget *Legend() const { return clbLegend; }
    QLabel *PendingLabel() const { return lblPending; }
    TnukHeldEntriesBar *HeldEntriesBar() const { return barHeld; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void ShutdownModule() override;

private:
    class TSaveListener;
    // The result of a save, on whichever page the user is.
    void SaveResult();
    void CreateControls();
    QFont MarkFont() const;
    TnukBubbleSeries *GetEventSerie(const QString &aTitle, bool aWithLegend);
    // Takes the field size from the heatmap, else from the positions; true
    // when it changed.
    bool SetFieldSize();
    bool SetFieldLengthInM(int aMetres);
    bool SetFieldWidthInM(int aMetres);
    void ClearHighlight();
    // After Done the panel offers nothing more to send.
    void EndSelection();
    // Finds the selected event's point again after the series were rebuilt.
    void ResolveSelection();
    void RebuildPositionIndex();
    void SetPendingSaves(int aCount);
    void Replot();

    TnukPitchChart *chrtPitchEvents = nullptr;
    TnukBubbleSeries *serPositions = nullptr;
    TnukBubbleSeries *FManualSerie = nullptr;
    QLineEdit *edtEventID = nullptr;
    QLineEdit *edtEventType = nullptr;
    QLineEdit *edtPosX = nullptr;
    QLineEdit *edtPosY = nullptr;
    QCheckBox *tglActualDamage = nullptr;
    QCheckBox *tglRepaired = nullptr;
    QCheckBox *tglShowRepaired = nullptr;
    TnukImageButton *btnDone = nullptr;
    TnukImageButton *btnRenew = nullptr;
    QListWidget *clbLegend = nullptr;
    QLabel *lblPending = nullptr;
    TnukHeldEntriesBar *barHeld = nullptr;
    QTimer *tmrDone = nullptr;
    std::unique_ptr<TSaveListener> FListener;

    QString FEventID;
    // The selected event is held by its id and looked up when used: the data
    // manager rebuilds its list when new events arrive or are renewed.
    bool FHasSelectedEvent = false;
    int FSelectedEventID = 0;
    QPointer<TnukBubbleSeries> FSelectedSerie;
    int FValueIndex = -1;
    int FMinX = 0;
    int FMinY = 0;
    std::vector<std::unique_ptr<TmpeSerieColor>> FSeriesColor;
    QHash<QString, int> FSeriesColorByTitle;
    std::vector<TnukBubbleSeries *> FEventSeriesList;
    QHash<QString, TnukBubbleSeries *> FEventSeriesByTitle;
    QHash<QString, int> FPositionByVest;
    int FFieldWidthInM = 0;
    int FFieldLengthInM = 0;
    // Saves sent and not answered yet; the page says so while the server
    // keeps them waiting.
    int FPendingSaves = 0;
    int FPendingTicks = 0;
    QPointF FPressPos;
    bool FPressed = false;
    // 1, or 2 in large mode.
    int FScale = 1;
};
