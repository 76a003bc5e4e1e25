#pragma once

// Walks the running client through a plan and takes pictures of the screen:
// how scripts/screenshots makes every picture of docs/ from the program
// itself. A plan is a text of one step a line (words split as a shell splits
// them; blank lines and lines starting with # are skipped):
//
//   page CAPTION                   press the toolbar button of that caption
//   tap TARGET [POINT]             a tap (press and release) on the target
//   dtap TARGET [POINT]            a double tap
//   press / move / release TARGET [POINT]   one finger, step by step
//   swipe TARGET [POINT] DX DY     a finger dragged by DX, DY and lifted
//   scroll TARGET H V              the target's scroll bars to H and V
//   choose TARGET TEXT             the item TEXT of a combo box, by taps
//   type TEXT / key NAME           keys of a physical keyboard
//   osk TEXT / osk-key TYPE        taps on the on-screen keyboard's keys
//   wait WHAT [TARGET] [ARG]       until: visible, hidden, enabled, checked,
//                                  unchecked, text (ARG in the target's
//                                  text), rows (ARG rows at least), osk
//   settle MS                      let the program run for MS milliseconds
//   large on|off                   large mode by its zoom icon
//   grab FILE                      the whole screen as FILE (PNG)
//   mark NAME / await NAME         print "shot-mark NAME" / wait for the
//                                  file NAME in the picture folder
//   close                          close the main window: the program ends
//
// TARGET is a path of object or class names (A/B/C, each found inside the
// one before it, visible widgets only, the active modal dialog first), or
// "focus" for the widget with the focus. POINT is "at X Y" (pixels or
// per cent of the target), "cell ROW COLUMN" or "row TEXT COLUMN" of an
// item view (the row whose cell shows TEXT), "tab TEXT" of a tab bar or
// tab widget, or "plot X Y" in a chart's axis units (or per cent of its axis
// rectangle); without one, the target's middle.
//
// A step that cannot be done (a target not found, a wait not met within
// 30 s) ends the plan: the program closes with exit code 3, after a picture
// of the screen as it was (failed-line-N.png) and a line on stderr.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class QTimer;

namespace nukshots {

struct TStep
{
    int Line = 0;
    QString Verb;
    QStringList Args;
};

// The steps of a plan; an empty list and aError set when a line has an
// unknown verb or too few words.
QList<TStep> ParsePlan(const QString &aText, QString *aError);

class TShotRunner : public QObject
{
    Q_OBJECT

public:
    // aMainForm: the window "page", "large" and "close" work on.
    TShotRunner(QList<TStep> aSteps, QString aPictureFolder, QWidget *aMainForm,
                QObject *aParent = nullptr);

    // Runs the plan from the event loop's next turn on.
    void Start();
    // How long a wait may take before the plan fails (30 s).
    void SetWaitMs(int aMs) { FWaitMs = aMs; }

Q_SIGNALS:
    // The plan's end: aOk false with the reason when a step failed.
    void Finished(bool aOk, const QString &aMessage);

private:
    struct TAim
    {
        QPointer<QWidget> Widget;
        QPoint At;
    };

    void Next(int aDelayMs = 50);
    void RunStep();
    // Each returns an empty text when the step was done (or its wait
    // begun), else why not.
    QString Act(const TStep &aStep);
    QString Page(const QString &aCaption);
    QString Wait(const TStep &aStep);
    QString Grab(const QString &aFile);
    QString Osk(const QString &aText);
    QString Choose(const QStringList &aArgs);
    QString Large(bool aOn);
    bool Met(const TStep &aStep, QString *aWhy) const;
    // The widget a path names, or nothing (aWhy says which part was not found).
    QWidget *Find(const QString &aPath, QString *aWhy) const;
    // Target and point from aArgs starting at aFrom; aUsed: words read.
    TAim Aim(const QStringList &aArgs, int aFrom, int *aUsed, QString *aWhy) const;
    void Fail(const TStep &aStep, const QString &aWhy);
    void Done(bool aOk, const QString &aMessage);

    QList<TStep> FSteps;
    QString FFolder;
    QPointer<QWidget> FMainForm;
    QPointer<QWidget> FLastTapped;
    int FIndex = 0;
    bool FEnded = false;
    // The wait under way: its step and when it gives up.
    QTimer *FPoll = nullptr;
    TStep FWaiting;
    qint64 FWaitUntil = 0;
    int FWaitMs = 30000;
};

// With NUK_SHOT_PLAN naming a plan file, runs it on aMainForm once the event
// loop runs, with the pictures going to NUK_SHOT_DIR (default: the plan's
// folder); at the end the main window is closed, and the exit code is 3
// when a step failed. Returns false without the variable.
bool StartFromEnvironment(QWidget *aMainForm);
// The program's exit code once the plan ended: aCode, or 3 after a failure.
int ExitCode(int aCode);
// NUK_SHOT_KEYBOARD=touch or physical decides whether the client acts as on
// a machine without a keyboard (the on-screen keyboard comes up) or with
// one; otherwise what was detected.
bool PhysicalKeyboard(bool aDetected);

} // namespace nukshots
