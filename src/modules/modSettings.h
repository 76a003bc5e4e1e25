#pragma once

#include "modSettingsModels.h"
#include "nukModuleTabletFrame.h"
#include "nukSummaryValues.h"

#include <QColor>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class TnukSpinField;
class TnukToggleSwitch;

// The settings page (module 1): the colours and table options of every
// summary value, the tracking servers, the overview, exercise, MIP and
// pitch-repair options, and a last tab that ends the program. The value
// options are written into the settings object as they change; the server
// grid and the other fields only when the page is left through its back
// button (or the program is ended from it), after every server row passed its
// checks.
class TmodSettingsFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    // Asks for a colour starting at aCurrent; returns the chosen colour's text
    // ("#rrggbb" or a colour name), or an empty text when cancelled.
    using TColorChooser = std::function<QString(const QColor &aCurrent)>;

    // The controls are built at the page's first showing or first use.
    explicit TmodSettingsFrame(QWidget *anOwner = nullptr);
    ~TmodSettingsFrame() override;

    // Fills every control from the settings object.
    void signalModuleSelect(InukModule *aModule) override;
    void signalAfterScaling(double aScaleFactor) override;

    // Writes the server grid and the fields of the overview, exercise, MIP
    // and pitch-repair pages into the settings object. A server row that
    // fails its checks, or a typed number that is refused, stores nothing at
    // all: false, with the reason shown.
    bool StoreSettings();
    // Stores, saves the file, reloads the server box and returns to the page
    // shown before. False when the page stays (a row refused, or the file
    // could not be written: then a second press goes back without it).
    bool btnConfigBackClick();
    // The tab control's page change; choosing "Close application" stores,
    // saves and ends the program.
    void pgctrlSettingsPageChanging(int aNewPage);
    // Appends a server row from the three fields above the grid, when they
    // pass their checks.
    bool btnAddClick();
    void actServerDeleteExecute();
    // Opens the colour chooser for value v.
    void btnColorClick(TnukSummaryValuesEnum v);
    // Takes a colour text for value v as the chooser gives it; false (and a
    // message) for a text that is no colour.
    bool SetValueColor(TnukSummaryValuesEnum v, const QString &aColorText);

    void SetColorChooser(TColorChooser aChooser) { FColorChooser = std::move(aChooser); }
    // What ends the program; unless set, the application's quit, once the
    // event that chose "Close application" has been handled.
    void SetTerminator(std::function<void()> aTerminate) { FTerminate = std::move(aTerminate); }

    // The message line of the page (empty when all is well).
    QString MessageText() const;
    QString ServerMessageText() const;

    static constexpr int PageGeneral = 0, PageServers = 1, PageOverview = 2, PageExercise = 3,
                         PageMIP = 4, PagePitchRepair = 5, PageClose = 6;
    static constexpr int MIPFieldCount = 8;

    QToolButton *BackButton() const
    {
        EnsureBuilt();
        return btnBack;
    }
    QTabWidget *Pages() const
    {
        EnsureBuilt();
        return pgctrlSettings;
    }
    QPushButton *ColorButton(TnukSummaryValuesEnum v) const
    {
        EnsureBuilt();
        return FColorButtons[v];
    }
    TnukToggleSwitch *VisibleSwitch(TnukSummaryValuesEnum v) const
    {
        EnsureBuilt();
        return FToggleSwitches[v];
    }
    TnukSpinField *DeviationSpin(TnukSummaryValuesEnum v) const
    {
        EnsureBuilt();
        return FDeviationSpins[v];
    }
    TnukToggleSwitch *ColorSwitch(TnukSummaryValuesEnum v) const
    {
        EnsureBuilt();
        return FColorSwitch[v];
    }
    QLineEdit *ServerNameEdit() const
    {
        EnsureBuilt();
        return edtServername;
    }
    QLineEdit *ServerAddressEdit() const
    {
        EnsureBuilt();
        return edtServerIPAddress;
    }
    TnukSpinField *ServerPortEdit() const
    {
        EnsureBuilt();
        return edtServerPort;
    }
    QToolButton *AddButton() const
    {
        EnsureBuilt();
        return btnAdd;
    }
    TmodSettingsServerModel *ServerModel() const
    {
        EnsureBuilt();
        return FServerModel;
    }
    TmodSettingsServerView *ServerGrid() const
    {
        EnsureBuilt();
        return tvServers;
    }
    TnukSpinField *HBMediumPerc() const
    {
        EnsureBuilt();
        return edtHBMediumPerc;
    }
    TnukSpinField *HBHighPerc() const
    {
        EnsureBuilt();
        return edtHBHighPerc;
    }
    QCheckBox *OnlyNumbersInTable() const
    {
        EnsureBuilt();
        return cbxOnlyNumbersInTable;
    }
    TnukToggleSwitch *AthleteImages() const
    {
        EnsureBuilt();
        return tglAthleteImages;
    }
    QCheckBox *OnlyNumbersInExercises() const
    {
        EnsureBuilt();
        return cbxOnlyNumbersInExercises;
    }
    TnukSpinField *MIPField(int anIndex) const
    {
        EnsureBuilt();
        return FMIPFields.at(size_t(anIndex));
    }
    QLineEdit *KestrovaUsername() const
    {
        EnsureBuilt();
        return edtKestrovaUsername;
    }
    QLineEdit *KestrovaPassword() const
    {
        EnsureBuilt();
        return edtKestrovaPassword;
    }
    QLineEdit *KestrovaHomeTeam() const
    {
        EnsureBuilt();
        return edtKestrovaHomeTeam;
    }
    TnukToggleSwitch *NewDamageIsRepaired() const
    {
        EnsureBuilt();
        return swNewDamageIsRepaired;
    }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void BuildForm();
    QWidget *BuildGeneralPage();
    QWidget *BuildServerPage();
    QWidget *BuildOverviewPage();
    QWidget *BuildExercisePage();
    QWidget *BuildMIPPage();
    QWidget *BuildPitchRepairPage();
    void AddOption(TnukSummaryValuesEnum v);
    // A spin field with its label and unit in a form row; refusals go to the
    // message line under the field's label.
    TnukSpinField *AddSpinRow(QWidget *aPage, class QGridLayout *aGrid, int aRow,
                              const QString &aLabel, int aMinimum, int aMaximum, int aDesign);
    void WatchRefusals(TnukSpinField *aField, const QString &aLabel);
    void ApplyScale();
    void ShowColor(TnukSummaryValuesEnum v, int aColor);

    void ShowMessage(const QString &aText);
    void ShowServerMessage(const QString &aText);
    void FocusServerRow(int aRow);
    void StoreFields();
    // Takes the numbers typed into the page's fields; false when one was refused.
    bool CommitTypedNumbers();
    bool SaveAndReport();

    // Value handlers: they write into the settings object at once.
    void dxToggleSwitchPropertiesChange(TnukSummaryValuesEnum v);
    void edtStdDevPropertiesChange(TnukSummaryValuesEnum v);
    void ColorSwitchPropertiesChange(TnukSummaryValuesEnum v);
    void dxToggleSwitch1PropertiesChange();

    QWidget *pnlConfig = nullptr;
    QToolButton *btnBack = nullptr;
    QLabel *lblMessage = nullptr;
    QTabWidget *pgctrlSettings = nullptr;

    QScrollArea *scrollboxColor = nullptr;
    QScrollArea *scrollboxOptions = nullptr;
    QWidget *FColorRows = nullptr;
    QWidget *FOptionRows = nullptr;
    std::array<QPushButton *, SummaryValueCount> FColorButtons{};
    std::array<TnukToggleSwitch *, SummaryValueCount> FToggleSwitches{};
    std::array<TnukSpinField *, SummaryValueCount> FDeviationSpins{};
    std::array<TnukToggleSwitch *, SummaryValueCount> FColorSwitch{};
    int FNumberOfOptions = 0;

    QLineEdit *edtServername = nullptr;
    QLineEdit *edtServerIPAddress = nullptr;
    TnukSpinField *edtServerPort = nullptr;
    QToolButton *btnAdd = nullptr;
    QLabel *lblServerMessage = nullptr;
    TmodSettingsServerView *tvServers = nullptr;
    TmodSettingsServerModel *FServerModel = nullptr;

    TnukSpinField *edtHBMediumPerc = nullptr;
    TnukSpinField *edtHBHighPerc = nullptr;
    QCheckBox *cbxOnlyNumbersInTable = nullptr;

    TnukToggleSwitch *tglAthleteImages = nullptr;
    QCheckBox *cbxOnlyNumbersInExercises = nullptr;

    std::array<TnukSpinField *, MIPFieldCount> FMIPFields{};

    QLineEdit *edtKestrovaUsername = nullptr;
    QLineEdit *edtKestrovaPassword = nullptr;
    QLineEdit *edtKestrovaHomeTeam = nullptr;
    TnukToggleSwitch *swNewDamageIsRepaired = nullptr;

    TColorChooser FColorChooser;
    std::function<void()> FTerminate;
    int FScale = 1;
    int FLastPage = 0;
    bool FFilling = false;
    bool FChangingPage = false;
    // The last save failed and was reported: the next back goes on without it.
    bool FSaveFailureShown = false;
};
