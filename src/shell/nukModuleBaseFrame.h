#pragma once

#include "nukModules.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <utility>

// The base of every module page: implements InukModule, registers with the
// module manager, places itself in its parent, takes the skin and the
// translation, and declares the notifications the shell sends.
//
// C++ does not reach derived overrides from a base constructor, so a frame is
// made in two steps: the constructors build the controls, then
// InitialiseModule runs the creation sequence (DoCreateModule, skin, placing,
// translation, registration) with every override in place. CreateModuleFrame
// does both; nothing else should construct a frame.
class TnukBaseModuleFrame : public QFrame, public InukModule
{
    Q_OBJECT
    Q_INTERFACES(InukModule)
public:
    explicit TnukBaseModuleFrame(QWidget *anOwner = nullptr);
    ~TnukBaseModuleFrame() override;

    bool Creating() const { return FCreating; }
    // Asks the virtual getter; registration went by its answer at creation.
    bool DoNotRegister() { return GetDoNotRegister(); }
    bool Selected() const { return FSelected; }
    // The parent given at creation, and the one the frame had before it was
    // placed there.
    QWidget *Parent() const { return FParent; }
    QWidget *OldParent() const { return FOldParent; }

    // The creation sequence; run once, right after construction. Derived
    // frames that add steps after it call the inherited operation first.
    virtual void InitialiseModule();

    // Whether the page's controls are there; false only for a page whose
    // build waits for its first showing (see DeferBuild).
    bool Built() const { return !FPendingBuild; }
    // Builds the controls of a page that waits for its first showing, now;
    // nothing when they are built. Every operation of such a page that needs
    // its controls calls it first, so a page used before it is shown works
    // as one built at once.
    void EnsureBuilt() const;

    // Translates the texts of a frame's components; identity until the
    // program installs its translation layer.
    using TTextTranslator = std::function<QString(const QString &)>;
    static void SetTextTranslator(TTextTranslator aTranslator);
    static QString TranslateText(const QString &aText);

    // InukModule. Overrides of signalModuleSelect and signalModuleUnselect
    // call the inherited operation first, so that Selected is always right.
    virtual void DoCreateModule() {}
    virtual bool GetDoNotRegister() { return false; }
    void SignalParentChanged() override {}
    void updateModule() override {}
    void signalModuleConfig() override {}
    virtual bool signalModuleConfigOnOpen() { return true; }
    void signalModuleSelect(InukModule *aModule) override;
    void signalModuleUnselect(InukModule *aModule) override;
    void signalFullScreen(bool aValue) override { Q_UNUSED(aValue); }
    void signalAfterCreate() override {}
    // Large mode went on (2.0) or off (0.5). By then GuiScale() gives the new
    // absolute scale and the skin's fonts and metrics follow it; a frame
    // re-sizes here what the skin does not (its own fonts, painted
    // pictures, row heights and column widths).
    void signalAfterScaling(double aScaleFactor) override { Q_UNUSED(aScaleFactor); }
    void AfterConfigChanged() override {}
    void signalFocusedTransponder(int aTPid) override { Q_UNUSED(aTPid); }

    // updateModule guarded against re-entry.
    void DoUpdateModule() final;
    QObject *getGUI() final { return this; }

Q_SIGNALS:
    // A page whose build waited has just built its controls, with the skin,
    // the translation and the derived frame's own steps applied. The shell
    // tells it then what it held back until now (configuration, scale).
    void ControlsBuilt(TnukBaseModuleFrame *aFrame);

protected:
    // Called from a constructor: the page's controls are built by aBuild at
    // the page's first showing (the shell builds it just before; a frame
    // shown on its own builds at its first show event) or its first
    // EnsureBuilt, not at creation. A start-up creates every page and shows one; the others
    // cost nothing until the user opens them. What the page needs while never
    // shown (its models, its listeners of the data manager) the constructor
    // still sets up itself.
    void DeferBuild(std::function<void()> aBuild);
    // After a deferred build, before ControlsBuilt: steps of the creation
    // sequence that work on the controls made. Overrides call the inherited
    // operation first.
    virtual void AfterDeferredBuild() {}
    bool event(QEvent *aEvent) override;

    // Takes the frame out of the module manager's list; idempotent. A derived
    // frame whose destructor frees things that notifications use may call it
    // first.
    virtual void ShutdownModule();
    // The texts of every component of the frame.
    virtual void TranslateFrame();

    void enterEvent(QEnterEvent *aEvent) override;
    void FrameEnter(QObject *Sender);

private:
    template <class TFrame, class... TArgs>
    friend TFrame *CreateModuleFrame(QWidget *anOwner, QWidget *aParent, TArgs &&...aArgs);

    void PlaceInParent();

    bool FUpdating = false;
    bool FCreating = true;
    bool FDoNotRegister = false;
    QPointer<QWidget> FParent;
    QPointer<QWidget> FOldParent;
    bool FSelected = false;
    bool FRegistered = false;
    std::function<void()> FPendingBuild;
};

// Creates a module frame owned by anOwner and, when aParent is given, placed
// into aParent so that it fills it; then runs the creation sequence.
template <class TFrame, class... TArgs>
TFrame *CreateModuleFrame(QWidget *anOwner, QWidget *aParent, TArgs &&...aArgs)
{
    auto *frame = new TFrame(anOwner, std::forward<TArgs>(aArgs)...);
    frame->FParent = aParent;
    frame->InitialiseModule();
    return frame;
}
