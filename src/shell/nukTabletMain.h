#pragma once

#include "nukModules.h"
#include "nukTouchKeyboard.h"
#include "nukWebInterfaceTypes.h"

#include <QComboBox>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QDialog;
class QLabel;
class QStackedWidget;
class QToolButton;
class TnukBaseModuleFrame;
class TnukHintWatcher;
class TnukScrollStrip;
class TnukShowTextDialog;

// The server box: a combo box that says when its list is about to drop down
// and when it has gone again, so pings can be started for the list.
class TnukServerComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    bool PopupShown() const { return FPopupShown; }
    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void InitPopup();

private:
    bool FPopupShown = false;
};

// Creates the frame of one module page on the given tab sheet. The frame
// implements InukModule and registers itself with the module manager.
using TnukModuleFrameFactory = std::function<QWidget *(QWidget *aTabSheet)>;

struct TnukModulePageFactory
{
    quint8 ModuleIndex = 0;
    TnukModuleFrameFactory Create;
};

// The main window: toolbar of module buttons, the module pages and the status
// bar with the server box. It is the module manager of the program and a
// subscriber of the data manager.
class TnukTabletMainForm : public QMainWindow,
                           public InukModuleManager,
                           public InukWebInterfaceSignals
{
    Q_OBJECT
    Q_INTERFACES(InukModuleManager)
public:
    struct TOptions
    {
        // Frames of the module pages that are built, by module index.
        std::vector<TnukModulePageFactory> Pages;
        // The touch keyboard; the input method of the platform when empty.
        std::unique_ptr<ITouchKeyboard> Keyboard;
        // Overrides the keyboard-device count (tests); -1 reads the machine's.
        int KeyboardDeviceCount = -1;
        // The ini file; empty for the default one.
        QString IniFilename;
        // The journal of entries waiting for the server; empty for the
        // user's own (see TnukEntryJournal::UserFilename).
        QString JournalFilename;
    };

    explicit TnukTabletMainForm(TOptions aOptions, QWidget *aParent = nullptr);
    ~TnukTabletMainForm() override;

    static constexpr int PageCount = 13;
    static constexpr int ModuleSlots = 14;

    // InukModuleManager
    void RegisterModule(InukModule *aModule) override;
    void UnregisterModule(InukModule *aModule) override;
    QObject *GetManagerForm() override { return this; }
    int ModuleCount() override { return int(FModuleList.size()); }
    InukModule *GetModule(int aIndex) override { return FModuleList.at(aIndex); }
    int ReturnZeroA() override { return 0; }
    double ScaleFactor() override { return FScaleFactor; }
    int DPI() override { return FDPI; }
    void ModuleEntered(InukModule *, QObject *) override {}
    void DoNothing() override {}
    int ReturnZeroB() override { return 0; }
    void ShowPreviousModule() override;
    void ReloadServerList() override;
    void ShowModule(quint8 aModuleIndex) override;
    int SelectedTPCount() override { return int(FSelectedTP.size()); }
    void AddSelectedTP(int aTPid) override { FSelectedTP.append(aTPid); }
    int SelectedTP(int aIndex) override { return FSelectedTP.at(aIndex); }
    void ClearSelectedTP() override { FSelectedTP.clear(); }
    bool IsSelectedTP(int aTPid) override { return FSelectedTP.contains(aTPid); }
    void SetFocusedTransponder(int aTPid) override;
    int FocusedTransponder() override { return FFocusedtransponder; }
    void Log(int aLevel, const QString &aText) override;
    void ShowOnScreenKeyboard(bool aShow) override;
    int KeyboardFreeCenterY() override;

    // InukWebInterfaceSignals
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;
    bool WebInterfaceIsSelected() override { return true; }

    // Large mode: twice the scale, borderless over the whole screen.
    bool LargeMode() const { return FLargeMode; }
    void SetLargeMode(bool aValue);
    void FormActivate();

    // The page shown now, and the frame on a page (null for an empty slot).
    QWidget *ActivePage() const;
    QWidget *TabSheet(int aModuleIndex) const;
    QWidget *FrameOf(QWidget *aTabSheet) const;
    QToolButton *ToolbarButton(int aModuleIndex) const;
    QWidget *Toolbar() const { return pnlToolbar; }
    TnukScrollStrip *ToolbarStrip() const { return FToolbarStrip; }
    QLabel *ZoomImage() const { return imgZooming; }
    TnukServerComboBox *ServerBox() const { return cbxServer; }
    QLabel *RecordingTimePanel() const { return lblRecordingTime; }
    // The time since the selected server's last answer, shown while the
    // values on the pages are old.
    QLabel *LastAnswerPanel() const { return lblLastAnswer; }
    QLabel *HintPanel() const { return lblHint; }
    QLabel *LegalPanel() const { return lblLegal; }
    TnukShowTextDialog *LogWindow() const { return FLogging; }
    bool OSKVisible() const { return FOSKVisible; }
    bool DoCloseOSK() const { return FDoCloseOSK; }
    bool OSKOpenTimerActive() const { return tmrOSKOpen.isActive(); }
    bool OSKCloseTimerActive() const { return tmrOSKClose.isActive(); }
    bool HasPhysicalKeyboard() const { return FHasPhisicalKeyboard; }

    // The status refresh of the 1 s timer, callable directly.
    void UpdateServerStatus();
    void tmrGUIUpdateTimer();
    void imgLogoDblClick();
    void StatusBarPanels5Click();

    // "h:nn:ss" of a duration; hours are total hours, so a day does not wrap.
    static QString FormatDuration(qint64 aMSecs);

    // Stops background work and frees the pages; runs once, from closeEvent or
    // the destructor, whichever comes first. A close while a dialog is open
    // first tells the dialogs to go, and frees the pages once they have gone:
    // a page's handler may wait for its dialog's own event loop to return.
    void Shutdown();
    // The close waits for these dialogs to go.
    bool ClosePending() const { return !FWaitedDialogs.isEmpty(); }

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    bool event(QEvent *aEvent) override;

private:
    struct TTabEntry
    {
        QWidget *Sheet = nullptr;
        QToolButton *Button = nullptr;
    };

    void FormCreate(TOptions &aOptions);
    void CreateToolbar();
    void CreateStatusBar();
    QWidget *CreateModulePage(QAction *aAction, const TnukModuleFrameFactory &aCreate,
                              quint8 aModuleIndex, QToolButton *aButton, int aBorderWidth);
    void PageBuilt(QWidget *aSheet, TnukBaseModuleFrame *aFrame);
    void ScaleControl(QWidget *aControl);
    void ShowStatusPictures();
    void LoadConfigAndServers(const QString &aIniFilename);
    void actModuleExecute(QAction *aAction);
    void SetActivePage(QWidget *aPage);
    void pclLayoutsPageChanging(QWidget *aNewPage);
    void PressButtonOf(QWidget *aSheet);
    InukModule *ModuleOf(QWidget *aTabSheet) const;

    void cbxServerPropertiesChange();
    void cbxServerPropertiesInitPopup();
    void ServerPingResult(const QString &aServerGUID, TnukStateKind aState,
                          const QString &aResultText);
    TnukAvailableServer *ServerOfItem(int aItem) const;
    // GUID, address and port: what a change of the connected server is judged by.
    static QString ServerIdentity(const TnukAvailableServer *aServer);
    void DisplayHint(const QString &aHint);
    void ShowLastAnswer();
    // Tells in the status bar that a setting the store could not take is
    // lost at the next start.
    void ShowSettingNotKept(bool aKept, const QString &aSetting);

    // Tells every open modal dialog to go; true when the close waits for them.
    bool WaitForOpenDialogs();
    void ContinueClose();

    void DetectPhysicalKeyboard(int aOverride);
    void tmrOSKOpenTimer();
    void tmrOSKCloseTimer();
    void OpenTouchKeyboard();
    void CloseTouchKeyboard();
    void StartTouchKeyboard();

    bool FInitiated = false;
    TnukShowTextDialog *FLogging = nullptr;
    QList<InukModule *> FModuleList;
    bool FLargeMode = false;
    int FDPI = 0;
    double FScaleFactor = 0;
    QPointer<QWidget> FPrevTabSheet;
    QList<int> FSelectedTP;
    std::array<TTabEntry, ModuleSlots> FTabSheets{};
    int FFocusedtransponder = 0;
    bool FHasPhisicalKeyboard = false;
    bool FOSKVisible = false;
    bool FDoCloseOSK = false;
    bool FDestroying = false;
    bool FShutDown = false;
    bool FNotKeptShown = false;
    // Identity of the server the data manager was last switched to.
    QString FConnectedServer;
    // The dialogs a close waits for.
    QList<QPointer<QDialog>> FWaitedDialogs;

    std::unique_ptr<ITouchKeyboard> FKeyboard;

    QWidget *pnlToolbar = nullptr;
    TnukScrollStrip *FToolbarStrip = nullptr;
    QStackedWidget *pclLayouts = nullptr;
    TnukServerComboBox *cbxServer = nullptr;
    QLabel *lblLastAnswer = nullptr;
    QLabel *lblLegal = nullptr;
    QLabel *lblRecordingTime = nullptr;
    QLabel *lblHint = nullptr;
    QLabel *imgLogo = nullptr;
    QLabel *imgZooming = nullptr;
    TnukHintWatcher *FHintWatcher = nullptr;
    QActionGroup *FModuleActions = nullptr;
    std::array<QAction *, PageCount> FActions{};
    std::array<QToolButton *, PageCount> FButtons{};

    QTimer tmrGUIUpdate;
    QTimer tmrOSKClose;
    QTimer tmrOSKOpen;
};
