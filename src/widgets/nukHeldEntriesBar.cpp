/*
 * Shows the page's entries that the tracking server did not take, read from the global DataManager
 * and kept only when their Kind is among the bar's kinds. Refresh rebuilds FEntries and the text:
 * a header line, at most three entries one a line, and a count of the rest. It hides the bar when
 * nothing matches. SendAgain and Discard act on a copy of FEntries, pass their IDs to DataManager,
 * and then call Refresh so the bar shows what is still held. ApplyScale sizes the image and the
 * buttons from FScale.
 */
#include "nukHeldEntriesBar.h"

#include "nukGUIUtils.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// Design sizes in pixels at 96 dpi; large mode doubles them.
constexpr int kImageSize = 24;
// Minimum button height at design size, so a finger can hit the button; scale 2 gives 80 pixels.
constexpr int kTouchHeight = 40;
// Entries listed one a line; the rest are counted.
constexpr int kListed = 3;

// Collects the IDs in the entries' order, as the data manager's resend and discard calls take
// them.
std::vector<quint64> IDsOf(const std::vector<TnukHeldEntry> &anEntries)
{
    std::vector<quint64> ids;
    ids.reserve(anEntries.size());
    for (const TnukHeldEntry &e : anEntries)
        ids.push_back(e.ID);
    return ids;
}

} // namespace

TnukHeldEntriesBar::TnukHeldEntriesBar(std::vector<TwisItemType> aKinds, bool aVertical,
                                       QWidget *aParent)
    : QWidget(aParent)
    , FKinds(std::move(aKinds))
{
    setObjectName(QStringLiteral("barHeldEntries"));
    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("imgHeldEntries"));
    FText = new QLabel(this);
    FText->setObjectName(QStringLiteral("lblHeldEntries"));
    // Captions and reasons come from outside, so they are shown literally and never as markup.
    FText->setTextFormat(Qt::PlainText);
    FText->setWordWrap(true);
    FSendAgain = new QPushButton(QStringLiteral("Send again"), this);
    FSendAgain->setObjectName(QStringLiteral("btnSendAgain"));
    FDiscard = new QPushButton(QStringLiteral("Discard"), this);
    FDiscard->setObjectName(QStringLiteral("btnDiscard"));
    connect(FSendAgain, &QPushButton::clicked, this, [this] { SendAgain(); });
    connect(FDiscard, &QPushButton::clicked, this, [this] { Discard(); });

    auto *text = new QHBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->addWidget(FImage, 0, Qt::AlignTop);
    text->addWidget(FText, 1);
    // Under each other in a narrow panel, so neither caption is cut.
    QBoxLayout *buttons = aVertical ? static_cast<QBoxLayout *>(new QVBoxLayout)
                                    : static_cast<QBoxLayout *>(new QHBoxLayout);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(FSendAgain);
    buttons->addWidget(FDiscard);
    QBoxLayout *layout = aVertical ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                   : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(text, 1);
    layout->addLayout(buttons);
    // At the initial scale of 1 this gives a 24 pixel image and 40 pixel buttons.
    ApplyScale();
    // Stays hidden until a Refresh finds entries.
    hide();
}

void TnukHeldEntriesBar::Refresh()
{
    FEntries.clear();
    if (DataManager) {
        // Matching entries are moved out of what HeldEntries returns; entries of other kinds are
        // skipped.
        for (TnukHeldEntry &entry : DataManager->HeldEntries()) {
            if (std::find(FKinds.begin(), FKinds.end(), entry.Kind) != FKinds.end())
                FEntries.push_back(std::move(entry));
        }
    }
    if (FEntries.empty()) {
        hide();
        return;
    }
    QStringList lines;
    // Five entries give the header "5 entries not taken by the tracking server:", three entry
    // lines and "and 2 more.".
    lines << (FEntries.size() == 1 ? QStringLiteral("Not taken by the tracking server:")
                                   : QStringLiteral("%1 entries not taken by the tracking server:")
                                         .arg(FEntries.size()));
    for (size_t i = 0; i < FEntries.size() && i < size_t(kListed); ++i)
        lines << FEntries[i].Caption + QStringLiteral(" \u2013 ")
                     + FEntries[i].Reason.simplified().left(120);
    if (FEntries.size() > size_t(kListed))
        lines << QStringLiteral("and %1 more.").arg(FEntries.size() - size_t(kListed));
    FText->setText(lines.join(QLatin1Char('\n')));
    show();
}

void TnukHeldEntriesBar::SendAgain()
{
    if (FEntries.empty() || !DataManager)
        return;
    // A copy, because Refresh replaces FEntries; Resent still reports exactly what was sent.
    const std::vector<TnukHeldEntry> sent = FEntries;
    DataManager->ResendEntries(IDsOf(sent));
    // Entries the data manager still holds after the resend show up again here.
    Refresh();
    Q_EMIT Resent(sent);
}

void TnukHeldEntriesBar::Discard()
{
    if (FEntries.empty() || !DataManager)
        return;
    // Copied before the dialog, because its event loop can run a Refresh that changes FEntries;
    // only the entries the user saw are discarded.
    const std::vector<TnukHeldEntry> entries = FEntries;
    QMessageBox box(QMessageBox::Question, window()->windowTitle(),
                    entries.size() == 1
                        ? QStringLiteral("Discard this entry? It was not sent and cannot be sent "
                                         "again.")
                        : QStringLiteral("Discard these %1 entries? They were not sent and cannot "
                                         "be sent again.")
                              .arg(entries.size()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // No is the default, so pressing Enter keeps the entries.
    box.setDefaultButton(QMessageBox::No);
    // The modal loop can delete the bar, so the guard is checked before any member is touched
    // again.
    const QPointer<TnukHeldEntriesBar> self(this);
    if (box.exec() != QMessageBox::Yes || !self || !DataManager)
        return;
    DataManager->DiscardEntries(IDsOf(entries));
    Refresh();
}

void TnukHeldEntriesBar::SetScale(int aScale)
{
    // A scale of 0 or below becomes 1, so sizes never collapse to zero.
    FScale = std::max(1, aScale);
    ApplyScale();
}

void TnukHeldEntriesBar::ApplyScale()
{
    const int image = kImageSize * FScale;
    // Without GUI utilities the image stays empty; scale 2 asks for a 48 by 48 pixmap.
    if (dmGuiUtils)
        FImage->setPixmap(
            dmGuiUtils->imlWaitRequest.Icon(TdmGuiUtils::WaitFailed).pixmap(image, image));
    for (QPushButton *button : {FSendAgain, FDiscard})
        button->setMinimumHeight(kTouchHeight * FScale);
}
