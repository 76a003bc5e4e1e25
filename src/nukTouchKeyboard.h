#pragma once

// What the main window needs of the system's touch keyboard. The default
// implementation drives the Qt input method (a real on-screen keyboard with
// the virtual-keyboard plug-in); tests put a recording one in its place.
class ITouchKeyboard
{
public:
    virtual ~ITouchKeyboard() = default;

    virtual bool windowExists() const = 0;
    virtual bool windowVisible() const = 0;
    virtual bool trayButtonFound() const = 0;
    virtual void clickTrayButton() = 0;
    virtual void close() = 0;
    virtual bool start() = 0;
};

class TnukInputMethodKeyboard final : public ITouchKeyboard
{
public:
    // Qt shows no hidden keyboard window, so only a keyboard that is up exists.
    bool windowExists() const override;
    bool windowVisible() const override;
    bool trayButtonFound() const override { return false; }
    void clickTrayButton() override {}
    void close() override;
    bool start() override;
};

// Chooses Qt's on-screen keyboard (the qtvirtualkeyboard input method) for
// the program when it has no physical keyboard; with one, the input method
// of the session stays. Runs before the application object exists, since
// Qt reads the choice when it starts.
void SelectTouchKeyboardInputMethod(bool aHasPhysicalKeyboard);
