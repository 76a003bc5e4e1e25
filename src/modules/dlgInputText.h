#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Asks for one line of text on a touch screen: opens the on-screen keyboard
// while it is shown and sits in the part of the main window the keyboard
// leaves free. It is not modal: the main window stays usable under it.
class TdlgInputTextForm : public QDialog
{
    Q_OBJECT
public:
    // The client area at 96 pixels per inch.
    static constexpr int DesignWidth = 399;
    static constexpr int DesignHeight = 104;

    explicit TdlgInputTextForm(QWidget *aParent = nullptr);

    // True when the user confirmed with OK; aInput then holds the edited text
    // (also an empty one). False on Cancel, on closing the window, and when
    // the program ends or the main window closes meanwhile; aInput is then
    // unchanged. Runs a loop of its own until the dialog ends.
    static bool Execute(const QString &aCaption, const QString &aPrompt, QString &aInput);

    // Scales the design size, the fonts and the controls by aDPI / 96; a DPI
    // below 96 leaves the design size.
    void ScaleForPPI(int aDPI);

    QLabel *PromptLabel() const { return lblText; }
    QLineEdit *InputEdit() const { return edtInput; }
    QPushButton *OKButton() const { return btnOK; }
    QPushButton *CancelButton() const { return btnAllways; }

private:
    QWidget *pnlTop = nullptr;
    QWidget *pnlBottom = nullptr;
    QLabel *lblText = nullptr;
    QLineEdit *edtInput = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAllways = nullptr;
};
