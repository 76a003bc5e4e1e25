#pragma once

#include "nukDateTime.h"
#include "nukModuleTabletFrame.h"
#include "nukStateObject.h"

#include <QElapsedTimer>

#include <deque>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QTableView;
class QTimer;
class QToolButton;
class TmodExercisesModel;
class TmodMarkersModel;
class TnukHeldEntriesBar;
class TnukImageList;

// The exercises-and-markers page: starting and stopping exercises (prepared
// ones and ones typed in), setting markers with a symbol, and remarks on
// exercises. The exercise grid merges the data set's exercises into the
// prepared ones; the marker grid lists every marker with the exercise part
// it falls in. Every command the page sends is shown until its result came:
// waiting, then done or failed; one the server never took stays on the page
// to be sent again with one tap.
class TmodMarkersFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    // Pictures of the page's own image list.
    enum TImage { imgStart, imgStop, imgAdd, imgUnused, imgMarker, imgRemark };
    // How long a command waits before the page says it is kept: the data
    // manager holds it until its server answers, and tells the page when it
    // gives it up.
    static constexpr int NoAnswerMs = 15000;

    explicit TmodMarkersFrame(QWidget *anOwner = nullptr);
    ~TmodMarkersFrame() override;

    void InitialiseModule() override;
    void signalModuleSelect(InukModule *aModule) override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    void FillSymbols();
    void FillExercises();
    void UpdateExercises();
    void FillMarkers();

    // Event handlers; the first three act on the focused exercise row.
    void actStartExecute();
    void actStopExecute();
    void actRemarkExecute();
    void btnAddClick();
    void btnMarkerClick();
    void tvExercisesVisiblePropertiesChange(int anExercise, bool aVisible);

    // The local time the actions stamp their commands with; tests fix it.
    void SetClock(std::function<TDateTime()> aClock) { FClock = std::move(aClock); }
    // Tests shorten the wait before the page says a command is kept.
    void SetNoAnswerMs(int aMs) { FNoAnswerMs = aMs; }

    // The result of a command of this page (a signal kind that carries its
    // state), also while another page is shown.
    void CommandResult(TwisItemType anItemType, TnukStateKind aState,
                       const QString &aReason = QString());
    int PendingCommands() const { return int(FPending.size()); }
    // The picture of the command state: a waiting frame, done or failed;
    // -1 while nothing was sent.
    int CommandImage() const { return FCommandImage; }
    QLabel *CommandStateLabel() const { return lblCommandState; }
    TnukHeldEntriesBar *HeldEntriesBar() const { return barHeld; }
    bool LargeMode() const { return FScale == 2; }

    QComboBox *ExerciseBox() const { return cbxExercise; }
    QToolButton *AddButton() const { return btnAdd; }
    QToolButton *MarkerButton() const { return btnMarker; }
    QTableView *ExerciseView() const { return tvExercises; }
    QTableView *MarkerView() const { return tvMarkers; }
    TmodExercisesModel *ExercisesModel() const { return FExercisesModel; }
    TmodMarkersModel *MarkersModel() const { return FMarkersModel; }
    // Focuses the row of an exercise of the grid, as a tap on it does.
    void FocusExercise(int anExercise);

protected:
    void ShutdownModule() override;

private:
    class TCommandListener;
    struct TPendingCommand
    {
        TwisItemType Kind = witNone;
        QString Caption;
        QElapsedTimer Sent;
    };

    void CreateControls();
    void ApplyScale();
    int Scaled(int aDesignPixels) const;
    // A column's caption width with the skin's padding, at the page's scale.
    int CaptionWidth(QTableView *aView, int aColumn) const;
    void FitColumn(QTableView *aView, int aColumn, int aDesignWidth) const;
    int FocusedExercise() const;
    // The focused exercise row's name and GUID; a row without GUID gets a
    // fresh one (aMade), kept in the row. False when no row is focused.
    bool FocusedRowGUID(QString &aName, QString &aGUID, bool &aMade);
    // Sends a command through aSend and shows it as waiting for its result.
    void SendCommand(TwisItemType aKind, const QString &aCaption,
                     const std::function<void()> &aSend);
    void ShowCommandState(int anImage, const QString &aText);
    void CommandTimerTick();
    void ExerciseClicked(const QModelIndex &anIndex);
    // Each remark row is one cell across the exercise grid.
    void SpanRemarkRows();

    std::unique_ptr<TnukImageList> cxImageList1;
    QWidget *pnlTop = nullptr;
    QLabel *lblExercise = nullptr;
    QComboBox *cbxExercise = nullptr;
    QToolButton *btnAdd = nullptr;
    QToolButton *btnMarker = nullptr;
    QLabel *imgCommandState = nullptr;
    QLabel *lblCommandState = nullptr;
    TnukHeldEntriesBar *barHeld = nullptr;
    QTableView *tvExercises = nullptr;
    QTableView *tvMarkers = nullptr;
    QLabel *lblHint = nullptr;
    QAction *actStart = nullptr;
    QAction *actStop = nullptr;
    QAction *actRemark = nullptr;
    TmodExercisesModel *FExercisesModel = nullptr;
    TmodMarkersModel *FMarkersModel = nullptr;
    QTimer *tmrCommands = nullptr;

    std::unique_ptr<TCommandListener> FListener;
    std::deque<TPendingCommand> FPending;
    int FNoAnswerMs = NoAnswerMs;
    // A failure stays in view until the user sends the next command.
    bool FFailureShown = false;
    int FCommandImage = -1;
    std::function<TDateTime()> FClock;
    // Large mode doubles the sizes the page sets itself; the shell scales the rest.
    int FScale = 1;
};
