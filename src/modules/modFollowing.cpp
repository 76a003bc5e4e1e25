/*
 * Lets the user pick a camera from the system state, watch its stream, zoom it, call up its
 * presets and choose which active athletes it follows. On module select the athlete grid and
 * camera box are filled and SelectCamera applies the remembered camera index (FCameraValue);
 * system-state changes refill the box and apply it again. SelectCamera shows the camera's presets,
 * plays its stream and sets the grid's Followed checks from the camera's semicolon-separated
 * following list. Check and header clicks send the checked vest IDs back through DataManager.
 * FCamName, set by SelectCamera, addresses zoom and preset commands, and FGridVestIDs mirrors the
 * grid's rows.
 */
#include "modFollowing.h"

#include "nukGUIUtils.h"
#include "nukPlayers.h"
#include "nukStaleVeil.h"
#include "nukStateObject.h"
#include "nukTouchControls.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTopHeight = 52;
constexpr int kCameraBoxWidth = 169;
constexpr int kGridWidth = 273;
constexpr int kButtonSize = 36;
constexpr int kPresetWidth = 75;
constexpr int kRowHeight = 40;
const char *const kZoomProperty = "nukZoomSpeed";

// A caption over the controls of one group of the top bar.
QWidget *LabelledGroup(QWidget *aParent, const QString &aCaption,
                       std::initializer_list<QWidget *> aControls)
{
    auto *group = new QWidget(aParent);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *label = new QLabel(aCaption, group);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QWidget *control : aControls) {
        // The controls are made without a parent, so reparenting them here gives them an owner
        // that deletes them with the group.
        control->setParent(group);
        row->addWidget(control);
    }
    // The stretch keeps the controls packed to the left under the caption.
    row->addStretch(1);
    column->addLayout(row);
    return group;
}

QToolButton *NavButton(const char *aName, const QString &aHint, int anImage)
{
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(aName));
    button->setToolTip(aHint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kButtonSize, kButtonSize);
    // A 36-pixel button gets a 28-pixel icon, a 4-pixel margin on each side; without dmGuiUtils it
    // stays without an icon.
    button->setIconSize(QSize(kButtonSize - 8, kButtonSize - 8));
    if (dmGuiUtils)
        button->setIcon(dmGuiUtils->imlNavUpDown.Icon(anImage));
    return button;
}

} // namespace

// ---------------------------------------------------------------------------

TmodFollowingHeader::TmodFollowingHeader(QWidget *aParent)
    : QHeaderView(Qt::Horizontal, aParent)
{
    // Clickable sections are needed for sectionClicked, which the frame uses to follow all or none
    // from the Followed header.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TmodFollowingHeader::SetFollowedImage(int anImage)
{
    // An unchanged image needs no repaint.
    if (FFollowedImage == anImage)
        return;
    FFollowedImage = anImage;
    viewport()->update();
}

void TmodFollowingHeader::paintSection(QPainter *aPainter, const QRect &aRect,
                                       int aLogicalIndex) const
{
    // The base painter state is restored so the image below is drawn with the painter as it was
    // passed in.
    aPainter->save();
    QHeaderView::paintSection(aPainter, aRect, aLogicalIndex);
    aPainter->restore();
    // Only the Followed section gets the image, whose index is 0 (none), 1 (all) or 2 (some
    // followed).
    if (aLogicalIndex != TmodFollowingFrame::tvTPFollowing || !dmGuiUtils)
        return;
    const QPixmap image = dmGuiUtils->imgChecks.Pixmap(FFollowedImage, devicePixelRatioF());
    if (image.isNull())
        return;
    // The image fits 4 pixels inside the section's height and is never drawn above its own height:
    // a 16-pixel image in a 28-pixel section stays 16, in a 14-pixel section it shrinks to 10.
    const int side = std::min(aRect.height() - 4, int(image.deviceIndependentSize().height()));
    QRect target(0, 0, side, side);
    // Centred vertically first, then pushed so its right edge is 3 pixels inside the section.
    target.moveCenter(aRect.center());
    target.moveRight(aRect.right() - 3);
    aPainter->drawPixmap(target, image);
}

// ---------------------------------------------------------------------------

void TmodFollowingToggleDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
                                        const QModelIndex &anIndex) const
{
    // The base paint is not called, so no text or check box is drawn; only the selection highlight
    // and the switch.
    QStyleOptionViewItem option = anOption;
    initStyleOption(&option, anIndex);
    if (option.state.testFlag(QStyle::State_Selected))
        aPainter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));

    const bool on = anIndex.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The track is half the row height, at most the row height less 12 and at least 12: a 40-pixel
    // row gives 20, an 80-pixel row 40, a 20-pixel row 12.
    const int height
        = std::max(12, std::min(anOption.rect.height() - 12, anOption.rect.height() / 2));
    // Twice as wide as high, capped 8 pixels short of the cell: a 20-high track is 40 wide.
    const int width = std::min(anOption.rect.width() - 8, height * 2);
    QRect track(0, 0, width, height);
    track.moveCenter(anOption.rect.center());
    aPainter->save();
    aPainter->setRenderHint(QPainter::Antialiasing);
    aPainter->setPen(Qt::NoPen);
    aPainter->setBrush(on ? QColor(0x2E, 0x9E, 0x4F) : QColor(0xB8, 0xB8, 0xB8));
    // A corner radius of half the height gives round ends.
    aPainter->drawRoundedRect(track, height / 2.0, height / 2.0);
    // The knob is 4 pixels smaller than the track and sits 2 pixels inside its right end when on,
    // its left end when off.
    const int knob = height - 4;
    QRect knobRect(0, 0, knob, knob);
    knobRect.moveCenter(track.center());
    if (on)
        knobRect.moveRight(track.right() - 2);
    else
        knobRect.moveLeft(track.left() + 2);
    aPainter->setBrush(Qt::white);
    aPainter->drawEllipse(knobRect);
    aPainter->restore();
}

// ---------------------------------------------------------------------------

TmodFollowingFrame::TmodFollowingFrame(QWidget *anOwner)
    : TmodFollowingFrame(anOwner, TnukVideoPlayer::TTimings())
{}

TmodFollowingFrame::TmodFollowingFrame(QWidget *anOwner, const TnukVideoPlayer::TTimings &aTimings)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modFollowingFrame"));
    BuildForm(aTimings);
    // A non-empty marker makes the next call take its no-camera branch, which hides every preset
    // button and clears the names.
    FPresets = QStringLiteral("-");
    UpdatePresets(nullptr);
}

TmodFollowingFrame::~TmodFollowingFrame()
{
    ShutdownModule();
}

void TmodFollowingFrame::BuildForm(const TnukVideoPlayer::TTimings &aTimings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setMinimumHeight(kTopHeight);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 0, 4, 0);
    top->setSpacing(12);

    cbxCamera = new QComboBox;
    cbxCamera->setObjectName(QStringLiteral("cbxCamera"));
    cbxCamera->setFixedWidth(kCameraBoxWidth);
    cbxCamera->setMinimumHeight(kButtonSize - 4);
    // These two step through the camera box, not through the athletes.
    btnPrevTP = NavButton("btnPrevTP", QStringLiteral("Previous"), TdmGuiUtils::NavPrevious);
    btnNextTP = NavButton("btnNextTP", QStringLiteral("Next"), TdmGuiUtils::NavNext);
    top->addWidget(
        LabelledGroup(pnlTop, QStringLiteral("Camera"), {cbxCamera, btnPrevTP, btnNextTP}));

    btnZoomIn = NavButton("btnZoomIn", QStringLiteral("Zoom in"), TdmGuiUtils::NavZoomIn);
    btnZoomOut = NavButton("btnZoomOut", QStringLiteral("Zoom out"), TdmGuiUtils::NavZoomOut);
    // Zoom in is -100 at the camera.
    btnZoomIn->setProperty(kZoomProperty, -100);
    btnZoomOut->setProperty(kZoomProperty, 100);
    // The filter drives the zoom commands from press, release and leave (see eventFilter).
    btnZoomIn->installEventFilter(this);
    btnZoomOut->installEventFilter(this);
    top->addWidget(LabelledGroup(pnlTop, QStringLiteral("Zoom"), {btnZoomIn, btnZoomOut}));

    for (size_t i = 0; i < FPresetButtons.size(); ++i) {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("btnPreset%1").arg(i + 1));
        button->setText(QStringLiteral("Preset"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(kPresetWidth, kButtonSize);
        // Each button carries its own index, which picks the preset name to send.
        connect(button, &QToolButton::clicked, this, [this, i] { btnPreset1Click(int(i)); });
        FPresetButtons[i] = button;
    }
    top->addWidget(LabelledGroup(
        pnlTop, QStringLiteral("Presets"),
        {FPresetButtons[0], FPresetButtons[1], FPresetButtons[2], FPresetButtons[3]}));
    top->addStretch(1);
    layout->addWidget(pnlTop);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    FAthletes = new TnukStateGridModel(
        {{QStringLiteral("Vest"), TnukGridCellKind::Text},
         {QStringLiteral("Athlete name"), TnukGridCellKind::Text},
         {QStringLiteral("Followed"), TnukGridCellKind::Check, Qt::AlignCenter, true}},
        this);
    tvTP = new TnukStateGridView(this);
    tvTP->setObjectName(QStringLiteral("tvTP"));
    // The custom header must be in place for the Followed image to be painted.
    FHeader = new TmodFollowingHeader(tvTP);
    tvTP->setHorizontalHeader(FHeader);
    tvTP->setModel(FAthletes);
    tvTP->setItemDelegate(new TnukStateGridDelegate(tvTP));
    // The Followed column is drawn as a switch instead of by the grid delegate.
    tvTP->setItemDelegateForColumn(tvTPFollowing, new TmodFollowingToggleDelegate(tvTP));
    tvTP->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvTP->setSelectionMode(QAbstractItemView::SingleSelection);
    tvTP->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTP->setSortingEnabled(false);
    tvTP->setWordWrap(false);
    tvTP->verticalHeader()->hide();
    EnableSwipeScrolling(tvTP);
    tvTP->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvTP->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FHeader->setSectionResizeMode(tvTPVestID, QHeaderView::Fixed);
    // The grid's width is fixed, so the name column takes whatever the fixed vest and Followed
    // columns leave.
    FHeader->setSectionResizeMode(tvTPAthleteName, QHeaderView::Stretch);
    FHeader->setSectionResizeMode(tvTPFollowing, QHeaderView::Fixed);
    tvTP->setFixedWidth(kGridWidth);
    body->addWidget(tvTP);
    // Whom the camera follows is live; the video comes from the camera itself.
    FVeil = new TnukStaleVeil(tvTP);

    pnlVideo = new QWidget(this);
    pnlVideo->setObjectName(QStringLiteral("pnlVideo"));
    auto *video = new QVBoxLayout(pnlVideo);
    video->setContentsMargins(0, 0, 0, 0);
    FVLCPlayer = new TnukVLCFrame(aTimings, pnlVideo);
    video->addWidget(FVLCPlayer);
    body->addWidget(pnlVideo, 1);
    layout->addLayout(body, 1);
    // Sizes depend on the header and view made above, so scaling comes last.
    ApplyScale();

    connect(cbxCamera, &QComboBox::activated, this, [this](int anItem) {
        // The item data holds the camera's CamIndex, not the position in the box.
        FCameraValue = cbxCamera->itemData(anItem).toInt();
        cbxCameraPropertiesChange();
    });
    connect(btnNextTP, &QToolButton::clicked, this, &TmodFollowingFrame::btnNextCamClick);
    connect(btnPrevTP, &QToolButton::clicked, this, &TmodFollowingFrame::btnPrevCamClick);
    // Any user toggle sends the whole checked list, not just the changed row.
    connect(FAthletes, &TnukStateGridModel::CheckedByUser, this,
            [this](int, int, bool) { tvTPFollowingPropertiesChange(); });
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int aSection) {
        if (aSection == tvTPFollowing)
            tvTPFollowingHeaderClick();
    });
}

void TmodFollowingFrame::ApplyScale()
{
    // Rows are never shorter than the font plus 8, so large fonts stay readable at scale 1.
    tvTP->verticalHeader()->setDefaultSectionSize(
        std::max(kRowHeight * FScale, tvTP->fontMetrics().height() + 8));
    // At FScale 2 the vest column becomes 88 and the Followed column 168 pixels wide.
    FHeader->resizeSection(tvTPVestID, 44 * FScale);
    FHeader->resizeSection(tvTPFollowing, 84 * FScale);
    FHeader->setFixedHeight(std::max(28 * FScale, FHeader->fontMetrics().height() + 10));
}

void TmodFollowingFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // 2 when large mode goes on, 0.5 when it goes off.
    if (aScaleFactor >= 2)
        FScale = 2;
    else if (aScaleFactor > 0 && aScaleFactor <= 0.5)
        FScale = 1;
    ApplyScale();
}

void TmodFollowingFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    // The camera's picture needs GStreamer: it starts now, in the background,
    // not with the program.
    TnukVideoPlayer::Prepare();
    // The grid is listed without follow marks first; SelectCamera then sets the marks for the
    // remembered camera once the box holds the cameras.
    FillAthletes(nullptr);
    FillCameras();
    SelectCamera(FCameraValue);
    if (DataManager)
        DataManager->AskForState();
}

void TmodFollowingFrame::signalModuleUnselect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleUnselect(aModule);
    // The stream stops while the module is hidden; SelectCamera plays it again on the next select.
    FVLCPlayer->Stop();
}

void TmodFollowingFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                   int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    // Only system-state changes carry the cameras, their presets and whom they follow.
    if (anItemType != witSystemState)
        return;
    FillCameras();
    SelectCamera(FCameraValue);
}

TnukCameraStateObject *TmodFollowingFrame::SelectedCamera() const
{
    const TnukStateObject *state = DataManager ? DataManager->GetSystemState() : nullptr;
    // The camera is looked up by FCameraValue, the camera index, not by the box's position.
    return state ? state->Cameras()->CamByIndex(FCameraValue) : nullptr;
}

void TmodFollowingFrame::FillCameras()
{
    // Blocked so clearing and refilling the box raise no change signals.
    const QSignalBlocker block(cbxCamera);
    cbxCamera->clear();
    if (const TnukStateObject *state = DataManager ? DataManager->GetSystemState() : nullptr) {
        const TnukCamerasStateObject *cameras = state->Cameras();
        for (int i = 0; i < cameras->Count(); ++i) {
            const TnukCameraStateObject *cam = cameras->GetItems(i);
            cbxCamera->addItem(cam->Camera(), cam->CamIndex());
        }
    }
    // The value stays, shown when an item carries it.
    cbxCamera->setCurrentIndex(cbxCamera->findData(FCameraValue));
}

QStringList TmodFollowingFrame::ActiveVestIDs() const
{
    // In the players' order, so an equal list means the grid shows the same athletes in the same
    // rows.
    QStringList ids;
    if (const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr) {
        for (const auto &player : players->Player()) {
            if (player->Active())
                ids.append(player->VestID());
        }
    }
    return ids;
}

void TmodFollowingFrame::FillAthletes(const TnukCameraStateObject *aCam)
{
    std::vector<TnukGridRow> rows;
    // Kept in step with the rows, so SelectCamera's comparison with ActiveVestIDs stays valid.
    FGridVestIDs.clear();
    if (const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr) {
        for (const auto &player : players->Player()) {
            if (!player->Active())
                continue;
            FGridVestIDs.append(player->VestID());
            rows.push_back({player->VestID(), player->Athletename(),
                            aCam ? aCam->IsFollowingVest(player->VestID()) : false});
        }
    }
    FAthletes->SetRows(std::move(rows));
}

void TmodFollowingFrame::UpdatePresets(const TnukCameraStateObject *aCam)
{
    // A camera's presets are applied only when its preset text differs from the last applied.
    if (aCam && aCam->Presets() != FPresets) {
        FPresets = aCam->Presets();
        // Six presets on four buttons show four; two presets hide the last two buttons and empty
        // their names.
        const int shown = std::min(aCam->PresetCount(), int(FPresetButtons.size()));
        for (int i = 0; i < int(FPresetButtons.size()); ++i) {
            QToolButton *button = FPresetButtons[size_t(i)];
            FPresetNames[size_t(i)] = i < shown ? aCam->GetPreset(i) : QString();
            // '&' would mark a shortcut in a caption.
            button->setText(QString(FPresetNames[size_t(i)]).replace(u'&', QStringLiteral("&&")));
            button->setVisible(i < shown);
        }
    } else if (!aCam && !FPresets.isEmpty()) {
        // Emptied so further calls without a camera do nothing.
        FPresets.clear();
        for (size_t i = 0; i < FPresetButtons.size(); ++i) {
            FPresetNames[i].clear();
            FPresetButtons[i]->setText(QString());
            FPresetButtons[i]->hide();
        }
    }
}

void TmodFollowingFrame::SelectCamera(int aCamIndex)
{
    const TnukStateObject *state = DataManager ? DataManager->GetSystemState() : nullptr;
    const TnukCameraStateObject *cam = state ? state->Cameras()->CamByIndex(aCamIndex) : nullptr;
    if (!cam) {
        UpdatePresets(nullptr);
        // Athletes the data manager no longer holds (another server, a new
        // data set) leave the list also while no camera is there to follow them.
        if (ActiveVestIDs() != FGridVestIDs)
            FillAthletes(nullptr);
        return;
    }
    FCamName = cam->Camera();
    UpdatePresets(cam);
    FVLCPlayer->Play(cam->RTSPStream(), cam->Camera());

    const QString following = cam->Following();
    QSet<QString> followed;
    // Vest IDs are lowercased here and when matched below, so case does not matter.
    if (!following.isEmpty()) {
        for (const QString &id : following.split(u';', Qt::KeepEmptyParts))
            followed.insert(id.toLower());
    }
    // Rebuilt when the athletes on the list change, not by their number: the
    // grid lists the active ones only.
    if (ActiveVestIDs() != FGridVestIDs)
        FillAthletes(cam);

    // The rows keep the grid's vest and name cells and take only their checks from the camera.
    std::vector<TnukGridRow> rows;
    rows.reserve(size_t(FAthletes->rowCount()));
    int on = 0;
    for (int r = 0; r < FAthletes->rowCount(); ++r) {
        const bool isOn = followed.contains(FAthletes->Cell(r, tvTPVestID).toString().toLower());
        on += isOn ? 1 : 0;
        rows.push_back({FAthletes->Cell(r, tvTPVestID), FAthletes->Cell(r, tvTPAthleteName), isOn});
    }
    FAthletes->SetRows(std::move(rows));
    SetFollowedImage(on, FAthletes->rowCount());
}

void TmodFollowingFrame::SetFollowedImage(int aOn, int aRows)
{
    // With 5 rows: 0 followed gives image 0, 5 gives 1, 2 gives 2; an empty grid gives 0.
    FHeader->SetFollowedImage(aOn == 0 ? 0 : (aOn == aRows ? 1 : 2));
}

void TmodFollowingFrame::SetCameraValue(int aCamIndex)
{
    FCameraValue = aCamIndex;
    cbxCamera->setCurrentIndex(cbxCamera->findData(aCamIndex));
    // Sets the value, shows it in the box, then applies it as a user choice would.
    cbxCameraPropertiesChange();
}

void TmodFollowingFrame::cbxCameraPropertiesChange()
{
    SelectCamera(FCameraValue);
}

void TmodFollowingFrame::StepCamera(int aStep)
{
    const int count = cbxCamera->count();
    if (count == 0)
        return;
    // Clamped, not wrapped: with 3 cameras, Next on the last stays there; with no current item,
    // Next and Previous both go to the first.
    const int item = std::clamp(cbxCamera->currentIndex() + aStep, 0, count - 1);
    SetCameraValue(cbxCamera->itemData(item).toInt());
}

void TmodFollowingFrame::btnNextCamClick()
{
    StepCamera(1);
}

void TmodFollowingFrame::btnPrevCamClick()
{
    StepCamera(-1);
}

void TmodFollowingFrame::btnZoomInMouseDown()
{
    // Zoom speed -100 zooms in, 100 zooms out and 0 stops, with pan and tilt kept at 0.
    if (DataManager)
        DataManager->DoSetPanTiltZoomSpeed(FCamName, 0, 0, -100);
}

void TmodFollowingFrame::btnZoomOutMouseDown()
{
    if (DataManager)
        DataManager->DoSetPanTiltZoomSpeed(FCamName, 0, 0, 100);
}

void TmodFollowingFrame::btnZoomInMouseUp()
{
    // Stops the zoom for both buttons.
    if (DataManager)
        DataManager->DoSetPanTiltZoomSpeed(FCamName, 0, 0, 0);
}

bool TmodFollowingFrame::eventFilter(QObject *aWatched, QEvent *anEvent)
{
    // Press, release and leave themselves: a button's pressed and released
    // signals come again when the finger slides out and back in.
    if (aWatched == btnZoomIn || aWatched == btnZoomOut) {
        switch (anEvent->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts a zoom, while any release or leave stops it.
            if (static_cast<QMouseEvent *>(anEvent)->button() == Qt::LeftButton) {
                if (aWatched == btnZoomIn)
                    btnZoomInMouseDown();
                else
                    btnZoomOutMouseDown();
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Leave: btnZoomInMouseUp(); break;
        default: break;
        }
    }
    // Events are not consumed, so the buttons still press and release as usual.
    return TnukTableModuleFrame::eventFilter(aWatched, anEvent);
}

void TmodFollowingFrame::btnPreset1Click(int aButton)
{
    // Sends the preset name as the camera gave it, to the camera last applied by SelectCamera.
    if (DataManager && aButton >= 0 && aButton < int(FPresetNames.size()))
        DataManager->DoSetCameraPreset(FCamName, FPresetNames[size_t(aButton)]);
}

void TmodFollowingFrame::tvTPFollowingPropertiesChange()
{
    const TnukCameraStateObject *cam = SelectedCamera();
    if (!cam || !DataManager)
        return;
    // The whole checked set is sent, joined by ';', to the selected camera.
    QStringList ids;
    for (int r = 0; r < FAthletes->rowCount(); ++r) {
        if (FAthletes->Cell(r, tvTPFollowing).toBool())
            ids.append(FAthletes->Cell(r, tvTPVestID).toString());
    }
    DataManager->DoFollowAthletes(cam->Camera(), ids.join(u';'));
}

void TmodFollowingFrame::tvTPFollowingHeaderClick()
{
    const TnukCameraStateObject *cam = SelectedCamera();
    if (!cam || !DataManager)
        return;
    // With all followed, a click follows none; with none or some, it follows every athlete on the
    // grid.
    if (FHeader->FollowedImage() == 1) {
        DataManager->DoFollowAthletes(cam->Camera(), QString());
        // The header image changes at once; the grid's checks follow when SelectCamera applies the
        // camera's new list.
        FHeader->SetFollowedImage(0);
        return;
    }
    QStringList ids;
    for (int r = 0; r < FAthletes->rowCount(); ++r)
        ids.append(FAthletes->Cell(r, tvTPVestID).toString());
    DataManager->DoFollowAthletes(cam->Camera(), ids.join(u';'));
    FHeader->SetFollowedImage(1);
}
