/*
 * Builds and runs a settings screen of side tabs for colours, server list, overview percentages,
 * exercise columns, MIP chart bounds and pitch repair, and writes them to the tablet
 * configuration. The form is built lazily on first need; each public entry point calls EnsureBuilt
 * before touching a widget. signalModuleSelect fills every field from the configuration with
 * FFilling set, so the change handlers write nothing during the fill. The exercise-column handlers
 * and the colour choice write to the configuration at once. The back button and the close tab call
 * StoreSettings, which checks every server row before writing anything and then copies the
 * remaining fields, and SaveAndReport then writes the file.
 */
#include "modSettings.h"

#include "nukColors.h"
#include "nukGUIUtils.h"
#include "nukSideTabWidget.h"
#include "nukTabletConfig.h"
#include "nukTouchControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Minimum height of one settings row in pixels before scaling; ApplyScale multiplies it for the
// server grid.
constexpr int kRowHeight = 40;
// Square minimum size of the back and add buttons, large enough for a fingertip.
constexpr int kBackButtonSize = 44;
constexpr int kTabIconSize = 24;
// Port put in the add field after building and into each row made by the navigator's Insert.
constexpr int kPortDesign = 12345;
// Text colour of both message labels.
const QColor kMessageColor(0xB0, 0x00, 0x20);

// The MIP fields in the order of the page, with the option each edits.
struct TMIPField
{
    // Object name given to the spin field, so the field can be found by name.
    const char *Name;
    // Value the field holds until the configuration is filled in.
    int Design;
    // Caption of the row, also used as the prefix of its refusal message.
    const char *Label;
    // Getter that signalModuleSelect calls through to fill the field.
    int (TnukMIPOptions::*Get)() const;
    // Setter that StoreFields calls through to store the field.
    void (TnukMIPOptions::*Set)(int);
};

// Row i of the MIP page is entry i, and FMIPFields[i] is its field, so filling and storing both
// loop over this one table and stay in step.
const std::array<TMIPField, TmodSettingsFrame::MIPFieldCount> kMIPFields{{
    {"edtMIPBubbleGraphMinStamina", 50, "Zoom bubble graph to minimum value stamina",
     &TnukMIPOptions::BubbleGraphMinStamina, &TnukMIPOptions::SetBubbleGraphMinStamina},
    {"edtMIPBubbleGraphMaxStamina", 150, "Zoom bubble graph to maximum value stamina",
     &TnukMIPOptions::BubbleGraphMaxStamina, &TnukMIPOptions::SetBubbleGraphMaxStamina},
    {"edtMIPBubbleGraphMinPeakOutput", 50, "Zoom bubble graph to minimum value peak output",
     &TnukMIPOptions::BubbleGraphMinPeakoutput, &TnukMIPOptions::SetBubbleGraphMinPeakoutput},
    {"edtMIPBubbleGraphMaxPeakOutput", 150, "Zoom bubble graph to maximum value peak output",
     &TnukMIPOptions::BubbleGraphMaxPeakOutput, &TnukMIPOptions::SetBubbleGraphMaxPeakOutput},
    {"edtMIPGradientStaminaMin", 70, "Gradient graph to minimum value stamina",
     &TnukMIPOptions::GradientGraphMinStamina, &TnukMIPOptions::SetGradientGraphMinStamina},
    {"edtMIPGradientStaminaMax", 130, "Gradient graph to maximum value stamina",
     &TnukMIPOptions::GradientGraphMaxStamina, &TnukMIPOptions::SetGradientGraphMaxStamina},
    {"edtMIPGradientPeakOutputMin", 70, "Gradient graph to minimum value peak output",
     &TnukMIPOptions::GradientGraphMinPeakoutput, &TnukMIPOptions::SetGradientGraphMinPeakoutput},
    {"edtMIPGradientPeakOutputMax", 130, "Gradient graph to maximum value peak output",
     &TnukMIPOptions::GradientGraphMaxPeakOutput, &TnukMIPOptions::SetGradientGraphMaxPeakOutput},
}};

// Percentages of the overview and MIP pages: wide enough for every chart
// bound in use, narrow enough to catch a slip of the finger.
constexpr int kPercentMax = 100;
// Upper bound of every MIP field; the lower bound is 0.
constexpr int kMIPMax = 1000;
// Range of each deviation field on the exercise page, so 0 and 100 are refused.
constexpr int kDeviationMin = 1;
constexpr int kDeviationMax = 99;

// Icon from the module's resources; Q_INIT_RESOURCE in the constructor makes them available before
// the first tab is built.
QIcon TabIcon(int anIndex)
{
    return QIcon(QStringLiteral(":/settings/tab%1.svg").arg(anIndex));
}

QIcon NavIcon(int anIndex)
{
    // Without the GUI utilities the button gets an empty icon rather than dereferencing null.
    return dmGuiUtils ? dmGuiUtils->imlNavUpDown.Icon(anIndex) : QIcon();
}

QIcon SummaryIcon(int anIndex)
{
    // Same null fallback as NavIcon, for the per-value pictures.
    return dmGuiUtils ? dmGuiUtils->imgSummaryOptions.Icon(anIndex) : QIcon();
}

// Flat, borderless picture button that never takes focus, so tapping it cannot move focus out of a
// field.
QToolButton *PictureButton(QWidget *aParent, int aSummaryImage)
{
    auto *b = new QToolButton(aParent);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(SummaryIcon(aSummaryImage));
    b->setIconSize(QSize(23, 25));
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

QLabel *PlainLabel(const QString &aText, QWidget *aParent)
{
    auto *label = new QLabel(aText, aParent);
    // Plain text, so a caption holding "<" or "&" is shown as typed and never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Message label of wrapping plain text, hidden until ShowMessage or ShowServerMessage give it
// text.
QLabel *MessageLabel(QWidget *aParent)
{
    auto *label = PlainLabel(QString(), aParent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, kMessageColor);
    label->setPalette(p);
    label->hide();
    return label;
}

// A page whose rows scroll, with a fixed part above them.
QScrollArea *ScrollBox(QWidget *aParent, QWidget *aRows)
{
    auto *box = new QScrollArea(aParent);
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidget(aRows);
    // A finger drag over the rows scrolls the box.
    EnableSwipeScrolling(box);
    return box;
}

// A settings page that scrolls by itself where it does not fit (large mode
// on a small screen), so the tabs beside it stay in place.
QWidget *Scrolling(QWidget *aPage)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(aPage->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(aPage);
    // A finger moves it as it moves the grids; the row boxes inside a page
    // can shrink, so the page itself scrolls only when its fixed part does
    // not fit, and a swipe moves one of the two.
    EnableSwipeScrolling(scroll);
    return scroll;
}

} // namespace

// Q_INIT_RESOURCE has to be called outside any namespace, so it sits in this file-scope function
// and not in the anonymous namespace.
static void initSettingsResources()
{
    Q_INIT_RESOURCE(modSettings);
}

// Sets up the colour chooser and the terminate action now and defers the widgets until first use.
TmodSettingsFrame::TmodSettingsFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    initSettingsResources();
    setObjectName(QStringLiteral("modSettingsFrame"));
    // Returns the chosen colour's name, or an empty string when the dialog is cancelled;
    // btnColorClick reads the empty string as "no change".
    FColorChooser = [this](const QColor &aCurrent) {
        const QColor c
            = QColorDialog::getColor(aCurrent, this, QString(), QColorDialog::DontUseNativeDialog);
        return c.isValid() ? c.name() : QString();
    };
    // Queued: the tab bar whose press chose the page is freed with the page
    // when the window closes, and its press handler has not returned yet.
    FTerminate = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    };
    // The page is opened from the toolbar, seldom: nothing of it is built
    // until then. It hears nothing from the data manager while hidden.
    DeferBuild([this] {
        BuildForm();

        // 1. to 3.
        pgctrlSettings->setCurrentIndex(PageGeneral);
        // Every summary value gets one row on the exercise page and one on the general page,
        // numbered from 0 by AddOption.
        FNumberOfOptions = 0;
        for (const TnukSummaryValuesEnum v : SummaryValues) {
            // Cleared first so that a value AddOption never reached keeps a null switch, which
            // signalModuleSelect skips.
            FToggleSwitches[v] = nullptr;
            AddOption(v);
        }
        // The add fields start empty with the port preset.
        edtServername->clear();
        edtServerIPAddress->clear();
        edtServerPort->SetValue(kPortDesign);
    });
}

TmodSettingsFrame::~TmodSettingsFrame()
{
    // Shuts the module down while the frame and its widgets still exist.
    ShutdownModule();
}

// --- form ---------------------------------------------------------------------

void TmodSettingsFrame::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar in the highlight colour, holding the back button and the message line.
    pnlConfig = new QWidget(this);
    pnlConfig->setObjectName(QStringLiteral("pnlConfig"));
    pnlConfig->setAutoFillBackground(true);
    {
        QPalette p = pnlConfig->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
        pnlConfig->setPalette(p);
    }
    auto *top = new QHBoxLayout(pnlConfig);
    top->setContentsMargins(4, 2, 4, 2);
    btnBack = new QToolButton(pnlConfig);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setIcon(NavIcon(TdmGuiUtils::NavBack));
    btnBack->setIconSize(QSize(32, 32));
    btnBack->setAutoRaise(true);
    btnBack->setFocusPolicy(Qt::NoFocus);
    btnBack->setToolTip(QStringLiteral("Back"));
    btnBack->setMinimumSize(kBackButtonSize, kBackButtonSize);
    top->addWidget(btnBack);
    lblMessage = MessageLabel(pnlConfig);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    {
        // On the caption colour the message needs a light background.
        lblMessage->setAutoFillBackground(true);
        QPalette p = lblMessage->palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xF4));
        lblMessage->setPalette(p);
        lblMessage->setMargin(4);
    }
    // The message takes all width left beside the back button.
    top->addWidget(lblMessage, 1);
    top->addStretch();
    layout->addWidget(pnlConfig);

    // The tabs down the left side with their captions written across: seven
    // captions written along the side do not fit the height of a tablet
    // screen, and every caption is to be read whole.
    pgctrlSettings = new TnukSideTabWidget(this);
    pgctrlSettings->setObjectName(QStringLiteral("pgctrlSettings"));
    pgctrlSettings->setIconSize(QSize(kTabIconSize, kTabIconSize));
    // Tab indices follow this order of addTab calls and are compared with PageGeneral, PageServers
    // and PageClose, so a change of order has to be matched there.
    pgctrlSettings->addTab(Scrolling(BuildGeneralPage()), TabIcon(5),
                           QStringLiteral("General settings"));
    pgctrlSettings->addTab(Scrolling(BuildServerPage()), TabIcon(3),
                           QStringLiteral("Available nukServers"));
    pgctrlSettings->addTab(Scrolling(BuildOverviewPage()), TabIcon(4),
                           QStringLiteral("Overview settings"));
    pgctrlSettings->addTab(Scrolling(BuildExercisePage()), TabIcon(1),
                           QStringLiteral("Exercise settings"));
    pgctrlSettings->addTab(Scrolling(BuildMIPPage()), TabIcon(6), QStringLiteral("MIP settings"));
    pgctrlSettings->addTab(Scrolling(BuildPitchRepairPage()), TabIcon(7),
                           QStringLiteral("Pitch repair"));
    // An empty page: choosing this tab saves and ends the program in pgctrlSettingsPageChanging.
    auto *close = new QWidget(pgctrlSettings);
    close->setObjectName(QStringLiteral("tbshtClose"));
    pgctrlSettings->addTab(close, TabIcon(2), QStringLiteral("Close application"));
    // Each tooltip repeats its caption, so a caption cut short can still be read.
    for (int i = 0; i < pgctrlSettings->count(); ++i)
        pgctrlSettings->setTabToolTip(i, pgctrlSettings->tabText(i));
    layout->addWidget(pgctrlSettings, 1);
    // A tapped tab takes the focus itself: Qt would otherwise move the focus
    // of the page left into a field of the new page, and entering a field
    // brings up the on-screen keyboard although no field was touched.
    pgctrlSettings->tabBar()->setFocusPolicy(Qt::StrongFocus);

    // The back click goes through btnConfigBackClick, which stores, saves and leaves the page.
    connect(btnBack, &QToolButton::clicked, this, [this] { btnConfigBackClick(); });
    connect(pgctrlSettings, &QTabWidget::currentChanged, this,
            &TmodSettingsFrame::pgctrlSettingsPageChanging);
}

// Fixed "Colors" caption over a scroll box whose grid AddOption fills with one colour row per
// summary value.
QWidget *TmodSettingsFrame::BuildGeneralPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbshtGeneralSettings"));
    auto *layout = new QVBoxLayout(page);
    auto *pnlGeneralTop = new QWidget(page);
    auto *topLayout = new QHBoxLayout(pnlGeneralTop);
    topLayout->setContentsMargins(16, 4, 4, 4);
    topLayout->addWidget(PlainLabel(QStringLiteral("Colors"), pnlGeneralTop));
    layout->addWidget(pnlGeneralTop);
    FColorRows = new QWidget(page);
    auto *grid = new QGridLayout(FColorRows);
    grid->setContentsMargins(16, 0, 4, 4);
    grid->setHorizontalSpacing(10);
    // Column 3 takes the spare width, keeping picture, caption and colour panel to the left.
    grid->setColumnStretch(3, 1);
    scrollboxColor = ScrollBox(page, FColorRows);
    scrollboxColor->setObjectName(QStringLiteral("scrollboxColor"));
    layout->addWidget(scrollboxColor, 1);
    return page;
}

// Fields to add a server above an editable grid of servers with a row of navigator buttons below
// it.
QWidget *TmodSettingsFrame::BuildServerPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbshtServerConnection"));
    auto *layout = new QVBoxLayout(page);

    auto *Panel3 = new QWidget(page);
    auto *fields = new QGridLayout(Panel3);
    fields->setContentsMargins(8, 4, 8, 0);
    edtServername = new QLineEdit(Panel3);
    edtServername->setObjectName(QStringLiteral("edtServername"));
    edtServerIPAddress = new QLineEdit(Panel3);
    edtServerIPAddress->setObjectName(QStringLiteral("edtServerIPAddress"));
    edtServerPort = new TnukSpinField(Panel3);
    edtServerPort->setObjectName(QStringLiteral("edtServerPort"));
    // Any number is taken in, so that a port out of range gets a reason.
    edtServerPort->SetRange(0, 999999);
    // Room for six digits.
    edtServerPort->setMinimumWidth(150);
    btnAdd = new QToolButton(Panel3);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setIcon(NavIcon(TdmGuiUtils::NavAdd));
    btnAdd->setIconSize(QSize(28, 28));
    btnAdd->setAutoRaise(true);
    btnAdd->setToolTip(QStringLiteral("Add server"));
    btnAdd->setMinimumSize(kBackButtonSize, kBackButtonSize);
    // The two text fields get a finger-sized minimum.
    for (QWidget *w :
         {static_cast<QWidget *>(edtServername), static_cast<QWidget *>(edtServerIPAddress)})
        w->setMinimumSize(180, 36);
    fields->addWidget(PlainLabel(QStringLiteral("Servername"), Panel3), 0, 0);
    fields->addWidget(PlainLabel(QStringLiteral("IP"), Panel3), 0, 1);
    fields->addWidget(PlainLabel(QStringLiteral("Port"), Panel3), 0, 2);
    fields->addWidget(edtServername, 1, 0);
    fields->addWidget(edtServerIPAddress, 1, 1);
    fields->addWidget(edtServerPort, 1, 2);
    fields->addWidget(btnAdd, 1, 3);
    fields->setColumnStretch(4, 1);
    lblServerMessage = MessageLabel(Panel3);
    lblServerMessage->setObjectName(QStringLiteral("lblServerMessage"));
    // The server message spans all five columns under the fields.
    fields->addWidget(lblServerMessage, 2, 0, 1, 5);
    layout->addWidget(Panel3);

    auto *grdServers = new QWidget(page);
    auto *gridLayout = new QVBoxLayout(grdServers);
    gridLayout->setContentsMargins(8, 8, 8, 8);
    FServerModel = new TmodSettingsServerModel(this);
    tvServers = new TmodSettingsServerView(grdServers);
    tvServers->setObjectName(QStringLiteral("tvServers"));
    tvServers->setModel(FServerModel);
    tvServers->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvServers->setSelectionMode(QAbstractItemView::SingleSelection);
    tvServers->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                               | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    // Port and delete columns get their own delegates; the GUID column is kept in the model but
    // hidden.
    tvServers->setItemDelegateForColumn(scPort, new TmodSettingsPortDelegate(tvServers));
    tvServers->setItemDelegateForColumn(scDelete, new TmodSettingsDeleteDelegate(tvServers));
    tvServers->verticalHeader()->hide();
    tvServers->setColumnHidden(scGUID, true);
    EnableSwipeScrolling(tvServers);
    QHeaderView *header = tvServers->horizontalHeader();
    // Name and address share the width; ApplyScale sizes the three fixed columns.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(scDefault, QHeaderView::Fixed);
    header->setSectionResizeMode(scPort, QHeaderView::Fixed);
    header->setSectionResizeMode(scDelete, QHeaderView::Fixed);
    // Sections cannot be clicked, so a tap on the header does nothing.
    header->setSectionsClickable(false);
    gridLayout->addWidget(tvServers, 1);

    // The navigator: insert, delete, edit, post and cancel.
    auto *navigator = new QWidget(grdServers);
    navigator->setObjectName(QStringLiteral("navServers"));
    auto *nav = new QHBoxLayout(navigator);
    nav->setContentsMargins(0, 4, 0, 0);
    struct TNavButton
    {
        const char *Name;
        const char *Text;
        std::function<void()> Run;
    };
    const TNavButton buttons[] = {
        {"btnNavInsert", "Insert",
         [this] {
             // A blank row with the preset port is added and made current, and the name cell opens
             // for typing at once.
             FocusServerRow(FServerModel->AddRow({false, QString(), QString(), kPortDesign, {}}));
             tvServers->edit(FServerModel->index(tvServers->currentIndex().row(), scName));
         }},
        {"btnNavDelete", "Delete", [this] { actServerDeleteExecute(); }},
        {"btnNavEdit", "Edit",
         [this] {
             QModelIndex current = tvServers->currentIndex();
             // On a cell that cannot be edited the row's name cell is edited instead.
             if (current.isValid() && !(current.flags() & Qt::ItemIsEditable))
                 current = current.siblingAtColumn(scName);
             if (current.isValid())
                 tvServers->edit(current);
         }},
        {"btnNavPost", "Post", [this] { tvServers->PostEdit(); }},
        {"btnNavCancel", "Cancel", [this] { tvServers->CancelEdit(); }},
    };
    // Each button is built from the table above; none takes focus, so an open cell editor keeps it
    // when a button is tapped.
    for (const TNavButton &b : buttons) {
        auto *button = new QToolButton(navigator);
        button->setObjectName(QString::fromLatin1(b.Name));
        button->setText(QString::fromLatin1(b.Text));
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(72, 36);
        connect(button, &QToolButton::clicked, this, b.Run);
        nav->addWidget(button);
    }
    nav->addStretch();
    gridLayout->addWidget(navigator);
    layout->addWidget(grdServers, 1);

    connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
    // A value the model refuses shows its reason; any accepted change clears the message.
    connect(FServerModel, &TmodSettingsServerModel::Rejected, this,
            [this](int, int, const QString &aReason) { ShowServerMessage(aReason); });
    connect(FServerModel, &QAbstractItemModel::dataChanged, this,
            [this] { ShowServerMessage(QString()); });
    // A refused port in the add field is shown with a "Port: " prefix.
    connect(edtServerPort, &TnukSpinField::Rejected, this,
            [this](const QString &aReason) { ShowServerMessage(tr("Port: ") + aReason); });
    // The on-screen keyboard comes up when a cell editor opens and goes away when the current row
    // changes.
    connect(tvServers, &TmodSettingsServerView::EditorOpened, this,
            [this] { DoShowOnScreenKeyboard(tvServers); });
    connect(tvServers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { DoHideOnScreenKeyboard(tvServers); });
    // A tap on the delete column deletes the current row.
    connect(tvServers, &QAbstractItemView::clicked, this, [this](const QModelIndex &anIndex) {
        if (anIndex.column() == scDelete)
            actServerDeleteExecute();
    });
    // eventFilter watches the grid's focus loss to put the keyboard away.
    tvServers->installEventFilter(this);
    return page;
}

// Adds a row of caption, spin field and a "%" sign to the grid, with the field's range and preset
// value, and routes its refusals to the message line.
TnukSpinField *TmodSettingsFrame::AddSpinRow(QWidget *aPage, QGridLayout *aGrid, int aRow,
                                             const QString &aLabel, int aMinimum, int aMaximum,
                                             int aDesign)
{
    auto *field = new TnukSpinField(aPage);
    field->SetRange(aMinimum, aMaximum);
    field->SetValue(aDesign);
    field->setMinimumWidth(150);
    aGrid->addWidget(PlainLabel(aLabel, aPage), aRow, 0);
    aGrid->addWidget(field, aRow, 1);
    aGrid->addWidget(PlainLabel(QStringLiteral("%"), aPage), aRow, 2);
    aGrid->setRowMinimumHeight(aRow, kRowHeight);
    WatchRefusals(field, aLabel);
    return field;
}

// A refusal shows "caption: reason" in the top message; any accepted value clears it.
void TmodSettingsFrame::WatchRefusals(TnukSpinField *aField, const QString &aLabel)
{
    connect(aField, &TnukSpinField::Rejected, this, [this, aLabel](const QString &aReason) {
        ShowMessage(TranslateText(aLabel) + QStringLiteral(": ") + aReason);
    });
    connect(aField, &TnukSpinField::ValueChanged, this, [this] { ShowMessage(QString()); });
}

// Two heart-rate percentage fields of 0 to 100 and a checkbox, pushed to the top by the stretching
// row 3.
QWidget *TmodSettingsFrame::BuildOverviewPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbshtOverview"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    edtHBMediumPerc = AddSpinRow(
        page, grid, 0, QStringLiteral("Minimum value medium intensity heart rate percentage"), 0,
        kPercentMax, 60);
    edtHBMediumPerc->setObjectName(QStringLiteral("edtHBMediumPerc"));
    edtHBHighPerc = AddSpinRow(page, grid, 1,
                               QStringLiteral("Minimum value high intensity heart rate percentage"),
                               0, kPercentMax, 85);
    edtHBHighPerc->setObjectName(QStringLiteral("edtHBHighPerc"));
    cbxOnlyNumbersInTable = new QCheckBox(QStringLiteral("Only numbers in table"), page);
    cbxOnlyNumbersInTable->setObjectName(QStringLiteral("cbxOnlyNumbersInTable"));
    cbxOnlyNumbersInTable->setMinimumHeight(kRowHeight);
    grid->addWidget(cbxOnlyNumbersInTable, 2, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    return page;
}

// Athlete-image switch and checkbox above a scrolling grid with one row per summary value, filled
// by AddOption.
QWidget *TmodSettingsFrame::BuildExercisePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbshtOptionsGames"));
    auto *layout = new QVBoxLayout(page);

    auto *Panel1 = new QWidget(page);
    auto *top = new QGridLayout(Panel1);
    top->setContentsMargins(16, 4, 4, 4);
    top->setHorizontalSpacing(10);
    tglAthleteImages = new TnukToggleSwitch(QStringLiteral("Athlete images"), Panel1);
    tglAthleteImages->setObjectName(QStringLiteral("tglAthleteImages"));
    top->addWidget(PictureButton(Panel1, 0), 0, 0);
    top->addWidget(tglAthleteImages, 0, 1);
    cbxOnlyNumbersInExercises = new QCheckBox(QStringLiteral("Only numbers in table"), Panel1);
    cbxOnlyNumbersInExercises->setObjectName(QStringLiteral("cbxOnlyNumbersInExercises"));
    cbxOnlyNumbersInExercises->setMinimumHeight(kRowHeight);
    top->addWidget(cbxOnlyNumbersInExercises, 0, 2, 1, 2);
    top->setColumnStretch(4, 1);
    layout->addWidget(Panel1);

    FOptionRows = new QWidget(page);
    auto *grid = new QGridLayout(FOptionRows);
    grid->setContentsMargins(16, 0, 4, 4);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(4, 1);
    // The column captions share the rows' grid, so they line up with them.
    grid->addWidget(PlainLabel(QStringLiteral("Visible"), FOptionRows), 0, 1);
    grid->addWidget(PlainLabel(QStringLiteral("% deviation"), FOptionRows), 0, 2);
    grid->addWidget(PlainLabel(QStringLiteral("Too low color"), FOptionRows), 0, 3);
    scrollboxOptions = ScrollBox(page, FOptionRows);
    scrollboxOptions->setObjectName(QStringLiteral("scrollboxOptions"));
    layout->addWidget(scrollboxOptions, 1);

    grid->setColumnMinimumWidth(1, 300);

    // The athlete-image switch writes to the configuration as soon as it is toggled.
    connect(tglAthleteImages, &QAbstractButton::toggled, this,
            &TmodSettingsFrame::dxToggleSwitch1PropertiesChange);
    return page;
}

// One spin row per entry of kMIPFields, from 0 to kMIPMax, in table order.
QWidget *TmodSettingsFrame::BuildMIPPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbshtMIPSettings"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    for (size_t i = 0; i < kMIPFields.size(); ++i) {
        const TMIPField &def = kMIPFields[i];
        FMIPFields[i] = AddSpinRow(page, grid, int(i), QString::fromLatin1(def.Label), 0, kMIPMax,
                                   def.Design);
        FMIPFields[i]->setObjectName(QString::fromLatin1(def.Name));
    }
    grid->setColumnStretch(3, 1);
    // The stretching row after the last field keeps the fields at the top.
    grid->setRowStretch(int(kMIPFields.size()), 1);
    return page;
}

// Pitch-repair user name, password and home team fields with a damage switch.
QWidget *TmodSettingsFrame::BuildPitchRepairPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbshtPitchRepair"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    // Adds a captioned text field in the given row; page and grid are captured by reference, which
    // holds only while this function runs.
    auto addEdit = [&](int aRow, const char *aName, const char *aLabel) {
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(aName));
        edit->setMinimumSize(260, 36);
        grid->addWidget(PlainLabel(QString::fromLatin1(aLabel), page), aRow, 0);
        grid->addWidget(edit, aRow, 1);
        grid->setRowMinimumHeight(aRow, kRowHeight);
        return edit;
    };
    edtKestrovaUsername = addEdit(0, "edtKestrovaUsername", "Username");
    edtKestrovaPassword = addEdit(1, "edtKestrovaPassword", "Password");
    // The password is never shown, copied or offered to an input method's memory.
    edtKestrovaPassword->setEchoMode(QLineEdit::Password);
    edtKestrovaPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
                                             | Qt::ImhNoPredictiveText);
    edtKestrovaHomeTeam = addEdit(2, "edtKestrovaHomeTeam", "Home team");
    swNewDamageIsRepaired = new TnukToggleSwitch(QStringLiteral("New damage is repaired"), page);
    swNewDamageIsRepaired->setObjectName(QStringLiteral("swNewDamageIsRepaired"));
    grid->addWidget(swNewDamageIsRepaired, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    return page;
}

// Adds one summary value's rows to both grids and keeps its widgets in the per-value arrays for
// filling and handlers.
void TmodSettingsFrame::AddOption(TnukSummaryValuesEnum v)
{
    const int n = FNumberOfOptions;
    // Below the column captions of the exercise page.
    const int optionRow = n + 1;
    const QString caption = QString(SummaryValueInfo(v).Caption);

    // Exercise page: picture, visible switch, deviation, too-low colour.
    auto *options = static_cast<QGridLayout *>(FOptionRows->layout());
    options->addWidget(PictureButton(FOptionRows, v), optionRow, 0);
    auto *visible = new TnukToggleSwitch(caption, FOptionRows);
    visible->setObjectName(QStringLiteral("tglVisible%1").arg(int(v)));
    visible->setProperty("tag", int(v));
    visible->setMinimumWidth(300);
    options->addWidget(visible, optionRow, 1);
    auto *deviation = new TnukSpinField(FOptionRows);
    deviation->setObjectName(QStringLiteral("edtStdDev%1").arg(int(v)));
    deviation->setProperty("tag", int(v));
    deviation->SetRange(kDeviationMin, kDeviationMax);
    deviation->setMinimumWidth(130);
    options->addWidget(deviation, optionRow, 2);
    auto *lowColor = new TnukToggleSwitch(QString(), FOptionRows);
    lowColor->setObjectName(QStringLiteral("tglLowRed%1").arg(int(v)));
    lowColor->setProperty("tag", int(v));
    // The low-colour switch shows "Red" and "Green" instead of a caption; its checked state is the
    // LowRed setting.
    lowColor->SetStateTexts(TranslateText(QStringLiteral("Red")),
                            TranslateText(QStringLiteral("Green")));
    options->addWidget(lowColor, optionRow, 3);
    options->setRowMinimumHeight(optionRow, kRowHeight);
    FToggleSwitches[v] = visible;
    FDeviationSpins[v] = deviation;
    FColorSwitch[v] = lowColor;
    // Each handler is bound to its value v, so one handler serves every row.
    connect(visible, &QAbstractButton::toggled, this,
            [this, v] { dxToggleSwitchPropertiesChange(v); });
    connect(deviation, &TnukSpinField::ValueChanged, this,
            [this, v] { edtStdDevPropertiesChange(v); });
    // A refused deviation names the value, as in "caption, % deviation: reason".
    WatchRefusals(deviation, caption + QStringLiteral(", % deviation"));
    connect(lowColor, &QAbstractButton::toggled, this,
            [this, v] { ColorSwitchPropertiesChange(v); });

    // General page: picture, caption, colour panel.
    auto *colors = static_cast<QGridLayout *>(FColorRows->layout());
    colors->addWidget(PictureButton(FColorRows, v), n, 0);
    colors->addWidget(PlainLabel(caption, FColorRows), n, 1);
    // A button painted by ShowColor in the value's colour; a tap opens the colour chooser.
    auto *panel = new QPushButton(QStringLiteral("Text"), FColorRows);
    panel->setObjectName(QStringLiteral("btnColor%1").arg(int(v)));
    panel->setProperty("tag", int(v));
    panel->setMinimumSize(64, 34);
    panel->setFocusPolicy(Qt::NoFocus);
    colors->addWidget(panel, n, 2);
    colors->setRowMinimumHeight(n, kRowHeight);
    colors->setColumnMinimumWidth(1, 240);
    FColorButtons[v] = panel;
    connect(panel, &QPushButton::clicked, this, [this, v] { btnColorClick(v); });

    ++FNumberOfOptions;
}

// Paints a value's colour panel; a value without a panel is skipped.
void TmodSettingsFrame::ShowColor(TnukSummaryValuesEnum v, int aColor)
{
    QPushButton *panel = FColorButtons[v];
    if (!panel)
        return;
    const QColor c = ColorToQColor(TColor(aColor));
    // Text colour by lightness: a dark colour of lightness 0.25 gets white text, a light one of
    // 0.8 black.
    const QColor text = c.lightnessF() < 0.5 ? Qt::white : Qt::black;
    panel->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; "
                                        "border: 1px solid #808080; }")
                             .arg(c.name(), text.name()));
    // The shown colour is also kept as a property of the button.
    panel->setProperty("nukColor", c);
}

// --- filling and storing ---------------------------------------------------------

void TmodSettingsFrame::signalModuleSelect(InukModule *aModule)
{
    // Builds the form if needed, then fills every field from the configuration.
    EnsureBuilt();
    TnukTableModuleFrame::signalModuleSelect(aModule);
    TnukTabletConfig *config = TabletConfig();
    // Filling shows the settings; it writes nothing back, so a stored value
    // the fields cannot show exactly (a fractional deviation) stays as it is.
    FFilling = true;
    ShowMessage(QString());
    ShowServerMessage(QString());
    // A new visit starts with no save failure shown, so a failing save refuses the first press
    // again.
    FSaveFailureShown = false;

    // 1.
    std::vector<TmodSettingsServerRow> rows;
    // The grid's rows are rebuilt from the configured servers, replacing any rows left from
    // before.
    rows.reserve(config->AvailableServers().size());
    for (const auto &server : config->AvailableServers())
        rows.push_back({server->IsDefault(), server->ServerName(), server->IPAddress(),
                        server->PortNr(), server->GUID()});
    FServerModel->SetRows(std::move(rows));

    // 2.
    TnukExerciseInfoOptions *exercise = config->ExerciseInfoOptions();
    for (const TnukSummaryValuesEnum v : SummaryValues) {
        if (!FToggleSwitches[v])
            continue;
        const TnukExerciseInfoColumn *column = exercise->GetValue(v);
        FToggleSwitches[v]->setChecked(column->Visible());
        ShowColor(v, column->Color());
        // The deviation is rounded to the nearest whole number, 12.5 giving 13; the switches are
        // usable only while the value is visible.
        FDeviationSpins[v]->SetValue(int(std::lround(column->Deviation())));
        FDeviationSpins[v]->setEnabled(column->Visible());
        FColorSwitch[v]->setEnabled(column->Visible());
        FColorSwitch[v]->setChecked(column->LowRed());
    }
    // 3.
    tglAthleteImages->setChecked(exercise->AthleteImageVisible());
    cbxOnlyNumbersInExercises->setChecked(exercise->OnlyNumbersInTable());
    // 4.
    const TnukOverviewOptions *overview = config->OverviewOptions();
    edtHBMediumPerc->SetValue(overview->HeartbeatMiddleIntensityPerc());
    edtHBHighPerc->SetValue(overview->HeartbeatHighIntensityPerc());
    cbxOnlyNumbersInTable->setChecked(overview->OnlyNumbersInTable());
    // 5.
    const TnukMIPOptions *mip = config->MIPOptions();
    for (size_t i = 0; i < kMIPFields.size(); ++i)
        FMIPFields[i]->SetValue((mip->*kMIPFields[i].Get)());
    // 6.
    const TnukDigitalPitchRepairOptions *dpr = config->DigitalPitchRepairOptions();
    edtKestrovaUsername->setText(dpr->KestrovaUsername());
    edtKestrovaPassword->setText(dpr->KestrovaPassword());
    edtKestrovaHomeTeam->setText(dpr->HomeTeam());
    swNewDamageIsRepaired->setChecked(dpr->NewDamageIsRepaired());
    FFilling = false;
}

// Follows a scale change: keeps the touch scale and resizes the server grid and tab icons.
void TmodSettingsFrame::signalAfterScaling(double aScaleFactor)
{
    EnsureBuilt();
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    FScale = TouchScaleAfter(FScale, aScaleFactor);
    ApplyScale();
}

void TmodSettingsFrame::ApplyScale()
{
    const int textHeight = tvServers->fontMetrics().height() + 10;
    // Rows take the scaled height or the font height plus 10, whichever is larger; at a scale of 2
    // that is 80 pixels unless the font needs more.
    tvServers->verticalHeader()->setDefaultSectionSize(std::max(kRowHeight * FScale, textHeight));
    QHeaderView *header = tvServers->horizontalHeader();
    header->resizeSection(scDefault, 80 * FScale);
    header->resizeSection(scPort, 110 * FScale);
    header->resizeSection(scDelete, 64 * FScale);
    pgctrlSettings->setIconSize(QSize(kTabIconSize, kTabIconSize) * FScale);
}

// Commits the typed number of every spin field and returns false if any was refused.
bool TmodSettingsFrame::CommitTypedNumbers()
{
    // The back button takes no focus, so a number may still be in typing:
    // it counts as typed. The port above the grid is kept for "Add" only.
    bool accepted = true;
    for (TnukSpinField *field : findChildren<TnukSpinField *>()) {
        // The loop does not stop at the first refusal, so every field gets its Commit call.
        if (field != edtServerPort && !field->Commit())
            accepted = false;
    }
    return accepted;
}

// Checks every field and server row and, only when all pass, writes the server list and the
// remaining fields to the configuration in memory.
bool TmodSettingsFrame::StoreSettings()
{
    EnsureBuilt();
    // A refused number keeps the page, with its reason shown.
    if (!CommitTypedNumbers())
        return false;
    // An open cell editor is posted first, so its text is part of the rows checked below.
    tvServers->PostEdit();
    // Every row is checked before anything is stored: a bad address must
    // not reach the server list, and half a list must not either.
    for (int r = 0; r < FServerModel->rowCount(); ++r) {
        const QString problem = FServerModel->RowProblem(r);
        if (!problem.isEmpty()) {
            // The first bad row is shown on the servers tab, made current, and its reason shown in
            // both messages.
            pgctrlSettings->setCurrentIndex(PageServers);
            FocusServerRow(r);
            ShowServerMessage(problem);
            ShowMessage(tr("Nothing was saved: ") + problem);
            return false;
        }
    }
    TnukTabletConfig *config = TabletConfig();
    // 1. to 4.
    config->ServersClear();
    for (const TmodSettingsServerRow &row : FServerModel->Rows())
        config->AddServerIfNotExist(row.Name, row.IP, row.Port, row.IsDefault, row.GUID);
    const TnukAvailableServer *selected = config->SelectedServer();
    // If no selected server is left, or it is not configured, the first configured default server
    // becomes the selected one; with none, the selection stays.
    if (!selected || !selected->Configured()) {
        for (const auto &server : config->AvailableServers()) {
            if (server->Configured() && server->IsDefault()) {
                config->SetSelectedServer(server.get());
                break;
            }
        }
    }
    config->ServerRemove();
    StoreFields();
    return true;
}

// Copies the fields the handlers do not write straight away; visibility, deviation, low colour and
// colour were already written as they changed.
void TmodSettingsFrame::StoreFields()
{
    TnukTabletConfig *config = TabletConfig();
    // 5.
    TnukExerciseInfoOptions *exercise = config->ExerciseInfoOptions();
    exercise->SetAthleteImageVisible(tglAthleteImages->isChecked());
    exercise->SetOnlyNumbersInTable(cbxOnlyNumbersInExercises->isChecked());
    // 6.
    TnukOverviewOptions *overview = config->OverviewOptions();
    overview->SetHeartbeatMiddleIntensityPerc(edtHBMediumPerc->Value());
    overview->SetHeartbeatHighIntensityPerc(edtHBHighPerc->Value());
    overview->SetOnlyNumbersInTable(cbxOnlyNumbersInTable->isChecked());
    // 7.
    TnukMIPOptions *mip = config->MIPOptions();
    // Each MIP value is stored through its table setter.
    for (size_t i = 0; i < kMIPFields.size(); ++i)
        (mip->*kMIPFields[i].Set)(FMIPFields[i]->Value());
    // 8.
    TnukDigitalPitchRepairOptions *dpr = config->DigitalPitchRepairOptions();
    dpr->SetKestrovaUsername(edtKestrovaUsername->text());
    dpr->SetKestrovaPassword(edtKestrovaPassword->text());
    dpr->SetHomeTeam(edtKestrovaHomeTeam->text());
    dpr->SetNewDamageIsRepaired(swNewDamageIsRepaired->isChecked());
}

// Writes the configuration file and reports; returns false only on the first failed save in a row,
// so a second press goes on without saving.
bool TmodSettingsFrame::SaveAndReport()
{
    const TnukDigitalPitchRepairOptions *dpr = TabletConfig()->DigitalPitchRepairOptions();
    // A password with no encryption key configured is logged as not saved; the save itself still
    // goes ahead.
    if (!dpr->KestrovaPassword().isEmpty() && dpr->EncryptionKey().isEmpty()) {
        // Without the installation's key a password can only be stored empty.
        if (InukModuleManager *manager = ModuleManager.load())
            manager->Log(1, QStringLiteral("Settings: no EncryptionKey is configured, so the "
                                           "pitch-repair password is not saved"));
    }
    QString error;
    if (TabletConfig()->SaveConfig(QString(), &error)) {
        // A success clears the failure flag, so a later failure is refused once again.
        FSaveFailureShown = false;
        return true;
    }
    // The error names the file and the cause; it never holds a setting's value.
    ShowMessage(tr("The settings could not be saved (%1). They apply until the program ends; "
                   "the file was left as it was. Press again to go on without saving.")
                    .arg(error));
    // The message stays on both presses; only the second one lets the caller go on.
    if (FSaveFailureShown)
        return true;
    FSaveFailureShown = true;
    return false;
}

// Stores the page, saves the file and goes back to the previous module; false keeps this page.
bool TmodSettingsFrame::btnConfigBackClick()
{
    EnsureBuilt();
    if (!StoreSettings())
        return false;
    const bool saved = SaveAndReport();
    InukModuleManager *manager = ModuleManager.load();
    // The server list is reloaded even after a failed save, since the stored list in memory has
    // already changed.
    if (manager)
        manager->ReloadServerList();
    if (!saved)
        return false;
    if (manager)
        manager->ShowPreviousModule();
    return true;
}

// Tracks the last tab and acts only on the close tab: store, save, then end the program.
void TmodSettingsFrame::pgctrlSettingsPageChanging(int aNewPage)
{
    EnsureBuilt();
    // Set while this handler moves back to a tab itself, so the currentChanged that move emits is
    // ignored.
    if (FChangingPage)
        return;
    const int previous = FLastPage;
    FLastPage = aNewPage;
    if (aNewPage != PageClose)
        return;
    // Ending the program keeps what the page holds, as going back does.
    const bool stored = StoreSettings();
    if (stored && SaveAndReport()) {
        if (FTerminate)
            FTerminate();
        return;
    }
    // The page stays, on the tab that shows the problem.
    if (pgctrlSettings->currentIndex() == PageClose) {
        FChangingPage = true;
        pgctrlSettings->setCurrentIndex(previous);
        FChangingPage = false;
    }
    // FLastPage ends as the tab actually shown.
    FLastPage = pgctrlSettings->currentIndex();
}

// --- servers ------------------------------------------------------------------------

bool TmodSettingsFrame::btnAddClick()
{
    EnsureBuilt();
    const QString name = edtServername->text().trimmed();
    const QString address = edtServerIPAddress->text().trimmed();
    const int port = edtServerPort->Value();
    QString problem = ServerNameProblem(name);
    QWidget *field = edtServername;
    if (problem.isEmpty()) {
        problem = ServerAddressProblem(address);
        field = edtServerIPAddress;
    }
    if (problem.isEmpty()) {
        problem = ServerPortProblem(port);
        field = edtServerPort;
    }
    if (!problem.isEmpty()) {
        ShowServerMessage(problem);
        field->setFocus();
        return false;
    }
    ShowServerMessage(QString());
    // A valid server is added as a non-default row with a new GUID and made current; the add
    // fields keep their text.
    FocusServerRow(FServerModel->AddRow({false, name, address, port, NewGUIDText()}));
    return true;
}

// Removes the current server row and makes a nearby row current; without a current row nothing
// happens.
void TmodSettingsFrame::actServerDeleteExecute()
{
    EnsureBuilt();
    const QModelIndex current = tvServers->currentIndex();
    if (!current.isValid())
        return;
    // An open editor is cancelled first, so its text is dropped and not posted.
    tvServers->CancelEdit();
    const int row = current.row();
    FServerModel->RemoveRow(row);
    // The next current row is min(row + 1, rowCount - 1): deleting row 3 of four leaves three rows
    // and focuses row 2.
    if (FServerModel->rowCount() > 0)
        FocusServerRow(std::min(row + 1, FServerModel->rowCount() - 1));
}

// Makes the name cell of a row current and scrolls to it; a row out of range is ignored.
void TmodSettingsFrame::FocusServerRow(int aRow)
{
    if (aRow < 0 || aRow >= FServerModel->rowCount())
        return;
    const QModelIndex index = FServerModel->index(aRow, scName);
    tvServers->setCurrentIndex(index);
    tvServers->scrollTo(index);
}

bool TmodSettingsFrame::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // Leaving the grid (not for one of its cell editors) puts the keyboard away.
    if (aWatched == tvServers && aEvent->type() == QEvent::FocusOut) {
        // Focus moving into a cell editor inside the grid keeps the keyboard up.
        const QWidget *focus = QApplication::focusWidget();
        if (!focus || !tvServers->isAncestorOf(focus))
            DoHideOnScreenKeyboard(tvServers);
    }
    return TnukTableModuleFrame::eventFilter(aWatched, aEvent);
}

// --- value handlers --------------------------------------------------------------

void TmodSettingsFrame::dxToggleSwitchPropertiesChange(TnukSummaryValuesEnum v)
{
    const bool on = FToggleSwitches[v]->isChecked();
    FDeviationSpins[v]->setEnabled(on);
    FColorSwitch[v]->setEnabled(on);
    if (!FFilling)
        TabletConfig()->ExerciseInfoOptions()->GetValue(v)->SetVisible(on);
}

// Stores the deviation as soon as an accepted value changes, unless filling.
void TmodSettingsFrame::edtStdDevPropertiesChange(TnukSummaryValuesEnum v)
{
    if (!FFilling)
        TabletConfig()->ExerciseInfoOptions()->GetValue(v)->SetDeviation(
            FDeviationSpins[v]->Value());
}

// Stores whether a too-low value is shown red, unless filling.
void TmodSettingsFrame::ColorSwitchPropertiesChange(TnukSummaryValuesEnum v)
{
    if (!FFilling)
        TabletConfig()->ExerciseInfoOptions()->GetValue(v)->SetLowRed(FColorSwitch[v]->isChecked());
}

// Stores the athlete-image switch at once, unless filling.
void TmodSettingsFrame::dxToggleSwitch1PropertiesChange()
{
    if (!FFilling)
        TabletConfig()->ExerciseInfoOptions()->SetAthleteImageVisible(
            tglAthleteImages->isChecked());
}

// Opens the chooser on the stored colour and applies a chosen one; a cancelled dialog or soeNone
// changes nothing.
void TmodSettingsFrame::btnColorClick(TnukSummaryValuesEnum v)
{
    EnsureBuilt();
    if (!FColorChooser || v == soeNone)
        return;
    const TnukExerciseInfoColumn *column = TabletConfig()->ExerciseInfoOptions()->GetValue(v);
    const QString chosen = FColorChooser(ColorToQColor(TColor(column->Color())));
    if (chosen.isEmpty())
        return;
    SetValueColor(v, chosen);
}

// Applies a colour given as text, such as "#ff0000" or a colour name, after trimming; text Qt
// cannot read leaves the colour unchanged and says so.
bool TmodSettingsFrame::SetValueColor(TnukSummaryValuesEnum v, const QString &aColorText)
{
    EnsureBuilt();
    if (v == soeNone)
        return false;
    const QColor c(aColorText.trimmed());
    if (!c.isValid()) {
        ShowMessage(tr("\"%1\" is no colour; the colour of %2 stays as it was.")
                        .arg(aColorText, QString(SummaryValueInfo(v).Caption)));
        return false;
    }
    ShowMessage(QString());
    // The colour is written to the configuration at once and the panel repainted.
    const int color = int(QColorToColor(c));
    TabletConfig()->ExerciseInfoOptions()->GetValue(v)->SetColor(color);
    ShowColor(v, color);
    return true;
}

// --- messages ------------------------------------------------------------------------

void TmodSettingsFrame::ShowMessage(const QString &aText)
{
    lblMessage->setText(aText);
    lblMessage->setVisible(!aText.isEmpty());
}

// Same rule for the message under the server fields.
void TmodSettingsFrame::ShowServerMessage(const QString &aText)
{
    lblServerMessage->setText(aText);
    lblServerMessage->setVisible(!aText.isEmpty());
}

QString TmodSettingsFrame::MessageText() const
{
    // Builds the form first, so the label exists even before the page was shown.
    EnsureBuilt();
    return lblMessage->text();
}

QString TmodSettingsFrame::ServerMessageText() const
{
    EnsureBuilt();
    return lblServerMessage->text();
}
