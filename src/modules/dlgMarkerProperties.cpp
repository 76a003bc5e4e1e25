/*
 * Builds and runs the marker dialog. A description memo sits above a scrolling list of symbol
 * buttons, one headed row per entry of SymbolGroups. The buttons are made once in FormCreate, and
 * each carries its image number in the "nukSymbol" property, which SelectSymbol, SelectedSymbol
 * and ItemClicked read back. FSelected is the single checked button, or null. Execute presets the
 * memo and the selection, runs the dialog modally, and copies the edits back only on OK.
 */
#include "dlgMarkerProperties.h"

#include "nukGUIUtils.h"
#include "nukModuleBaseFrame.h"
#include "nukModules.h"
#include "nukTouchControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The edge of a symbol's icon in pixels; each button is 12 pixels larger than this, so 48 gives a
// 60 by 60 button.
constexpr int kSymbolSize = 48;
const char *const kSymbolProperty = "nukSymbol";

QString Translated(const char *aText)
{
    // The Latin-1 text is the untranslated key; the translation layer gives the text that is
    // shown.
    return TnukBaseModuleFrame::TranslateText(QString::fromLatin1(aText));
}

void MakeBold(QGroupBox *aBox)
{
    // The caption bold, the content in the dialog's font.
    aBox->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
}

} // namespace

const std::vector<TdlgMarkerPropertiesForm::TSymbolGroup> &TdlgMarkerPropertiesForm::SymbolGroups()
{
    // Sport is shown first although its images are the highest. The ranges are inclusive: 26–32 is
    // 7 images, 0–4 is 5, 10–14 is 5, 5–9 is 5, 15–19 is 5 and 20–25 is 6, which makes 33 in all.
    static const std::vector<TSymbolGroup> groups{
        {0, "Sport", 26, 32}, {1, "Bullets", 0, 4}, {2, "Start", 10, 14},
        {3, "Stop", 5, 9},    {4, "Stars", 15, 19}, {5, "Flags", 20, 25},
    };
    return groups;
}

TdlgMarkerPropertiesForm::TdlgMarkerPropertiesForm(QWidget *aParent)
    : QDialog(aParent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgMarkerPropertiesForm"));
    QFont segoe = font();
    segoe.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    setFont(segoe);
    resize(830, 495);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // The one page "Marker"; without tabs it is just its content.
    auto *tabMarker = new QWidget(this);
    tabMarker->setObjectName(QStringLiteral("tabMarker"));
    auto *page = new QVBoxLayout(tabMarker);
    page->setContentsMargins(0, 0, 0, 0);

    gbxDescription = new QGroupBox(QStringLiteral("Description"), tabMarker);
    gbxDescription->setObjectName(QStringLiteral("gbxDescription"));
    MakeBold(gbxDescription);
    gbxDescription->setFixedHeight(77);
    auto *description = new QVBoxLayout(gbxDescription);
    description->setContentsMargins(4, 2, 4, 4);
    mmoDescription = new QPlainTextEdit(gbxDescription);
    mmoDescription->setObjectName(QStringLiteral("mmoDescription"));
    mmoDescription->setFont(font());
    description->addWidget(mmoDescription);
    page->addWidget(gbxDescription);

    gbxSymbol = new QGroupBox(QStringLiteral("Symbol"), tabMarker);
    gbxSymbol->setObjectName(QStringLiteral("gbxSymbol"));
    MakeBold(gbxSymbol);
    auto *symbols = new QVBoxLayout(gbxSymbol);
    symbols->setContentsMargins(4, 2, 4, 4);
    lvSymbols = new QScrollArea(gbxSymbol);
    lvSymbols->setObjectName(QStringLiteral("lvSymbols"));
    lvSymbols->setWidgetResizable(true);
    lvSymbols->setFrameShape(QFrame::StyledPanel);
    EnableSwipeScrolling(lvSymbols);
    symbols->addWidget(lvSymbols);
    page->addWidget(gbxSymbol, 1);
    layout->addWidget(tabMarker, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel})
        b->setMinimumSize(90, 33);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    // The buttons end the dialog with the class's own result codes, so exec returns 1 or 2 for
    // them; closing the window by its title bar gives QDialog's reject result instead.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    FormCreate();
}

// Translates the captions set in the constructor, so it must run after the widgets exist.
void TdlgMarkerPropertiesForm::FormCreate()
{
    // The form's texts through the translation layer.
    for (QGroupBox *box : {gbxDescription, gbxSymbol})
        box->setTitle(TnukBaseModuleFrame::TranslateText(box->title()));
    for (QPushButton *b : {btnOK, btnCancel})
        b->setText(TnukBaseModuleFrame::TranslateText(b->text()));

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(2);
    // Cleared before filling so FItems holds exactly the buttons of this list, in the order they
    // are shown.
    FItems.clear();
    for (const TSymbolGroup &group : SymbolGroups()) {
        auto *header = new QLabel(Translated(group.Header), content);
        header->setTextFormat(Qt::PlainText);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        list->addWidget(header);
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        for (int image = group.FirstImage; image <= group.LastImage; ++image) {
            auto *item = new QToolButton(content);
            item->setObjectName(QStringLiteral("symbol%1").arg(image));
            item->setProperty(kSymbolProperty, image);
            item->setCheckable(true);
            item->setAutoRaise(true);
            item->setText(QStringLiteral(" "));
            item->setToolButtonStyle(Qt::ToolButtonIconOnly);
            item->setFixedSize(kSymbolSize + 12, kSymbolSize + 12);
            item->setIconSize(QSize(kSymbolSize, kSymbolSize));
            if (dmGuiUtils)
                item->setIcon(dmGuiUtils->imlMarkersLarge.Icon(image));
            // Each button reports itself, so one handler can tell which symbol was tapped.
            connect(item, &QToolButton::clicked, this, [this, item] { ItemClicked(item); });
            row->addWidget(item);
            FItems.push_back(item);
        }
        row->addStretch(1);
        list->addLayout(row);
    }
    list->addStretch(1);
    // The scroll area takes ownership of the content widget and with it every symbol button.
    lvSymbols->setWidget(content);
}

// Makes the checkable buttons behave like radio buttons that can also be emptied. For example,
// with A selected, tapping B unchecks A and selects B; tapping B again unchecks it and leaves
// nothing selected.
void TdlgMarkerPropertiesForm::ItemClicked(QToolButton *anItem)
{
    // The button has toggled itself already.
    if (FSelected && FSelected != anItem)
        FSelected->setChecked(false);
    FSelected = anItem->isChecked() ? anItem : nullptr;
}

void TdlgMarkerPropertiesForm::SelectSymbol(int aSymbol)
{
    // The old selection is cleared first, so a symbol with no button, for example 40, leaves
    // nothing checked.
    if (FSelected)
        FSelected->setChecked(false);
    FSelected = nullptr;
    for (QToolButton *item : FItems) {
        if (item->property(kSymbolProperty).toInt() == aSymbol) {
            item->setChecked(true);
            FSelected = item;
            return;
        }
    }
}

std::optional<int> TdlgMarkerPropertiesForm::SelectedSymbol() const
{
    if (!FSelected)
        return std::nullopt;
    return FSelected->property(kSymbolProperty).toInt();
}

// The dialog is shown first, so the scroll area and focus calls in FormShow act on visible
// widgets.
void TdlgMarkerPropertiesForm::showEvent(QShowEvent *anEvent)
{
    QDialog::showEvent(anEvent);
    FormShow();
}

void TdlgMarkerPropertiesForm::FormShow()
{
    if (FSelected)
        lvSymbols->ensureWidgetVisible(FSelected);
    // Selecting all the text means that typing replaces the preset description.
    if (mmoDescription->isEnabled()) {
        mmoDescription->setFocus();
        mmoDescription->selectAll();
    }
}

int TdlgMarkerPropertiesForm::Execute(QString &aDescription, int &aSymbol)
{
    InukModuleManager *manager = ModuleManager.load();
    // Stays null when there is no module manager; the dialog then has no parent.
    auto *window = manager ? qobject_cast<QWidget *>(manager->GetManagerForm()) : nullptr;
    // Owned by the main window, so it is centred on it.
    auto form = std::make_unique<TdlgMarkerPropertiesForm>(window);
    form->setWindowTitle(Translated("Marker properties"));
    form->mmoDescription->setPlainText(aDescription);
    form->SelectSymbol(aSymbol);
    const int result = form->exec();
    // Only OK copies the edits back. If no symbol is selected, aSymbol keeps its old value.
    if (result == mrOK) {
        aDescription = form->mmoDescription->toPlainText();
        if (const std::optional<int> symbol = form->SelectedSymbol())
            aSymbol = *symbol;
    }
    // Every other ending, including a close by the title bar (QDialog's reject result 0), is
    // reported as mrCancel.
    return result == mrOK ? mrOK : mrCancel;
}
