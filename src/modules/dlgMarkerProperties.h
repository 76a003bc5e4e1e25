#pragma once

#include <QDialog>

#include <optional>
#include <vector>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// Edits a marker: its description and its symbol, picked from six headed
// groups of the marker images. At most one symbol is selected; a tap on the
// selected one takes the selection away.
class TdlgMarkerPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    // The results of Execute, as the dialog's modal results.
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;

    struct TSymbolGroup
    {
        int GroupID;
        const char *Header;
        int FirstImage;
        int LastImage;
    };
    // In the order they are shown; the 33 symbols each occur once.
    static const std::vector<TSymbolGroup> &SymbolGroups();

    explicit TdlgMarkerPropertiesForm(QWidget *aParent = nullptr);

    // Shows the dialog modally, preset with aDescription and aSymbol. On OK
    // (result mrOK) aDescription takes the text and, when a symbol is
    // selected, aSymbol its number; any other result leaves both.
    static int Execute(QString &aDescription, int &aSymbol);

    // The first item that shows aSymbol becomes the selected one; without
    // such an item nothing is selected.
    void SelectSymbol(int aSymbol);
    std::optional<int> SelectedSymbol() const;
    // Every symbol item in order; its "nukSymbol" property is its image.
    const std::vector<QToolButton *> &SymbolItems() const { return FItems; }

    QPlainTextEdit *DescriptionMemo() const { return mmoDescription; }
    QPushButton *OKButton() const { return btnOK; }
    QPushButton *CancelButton() const { return btnCancel; }

protected:
    void showEvent(QShowEvent *anEvent) override;

private:
    void FormCreate();
    void FormShow();
    void ItemClicked(QToolButton *anItem);

    QGroupBox *gbxDescription = nullptr;
    QPlainTextEdit *mmoDescription = nullptr;
    QGroupBox *gbxSymbol = nullptr;
    QScrollArea *lvSymbols = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    std::vector<QToolButton *> FItems;
    QToolButton *FSelected = nullptr;
};
