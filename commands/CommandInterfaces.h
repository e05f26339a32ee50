#pragma once
// What the main window asks of the commands' windows: the commander (keys,
// sequences, the keypad list, remote keys), its options dialog, the remote
// control device and the macro menu. Each has a null object that answers
// while its window does not exist.
#include <QString>

class QKeyEvent;
class QMenu;
class QObject;
class QToolBar;

class ICommanderControl {
public:
    virtual ~ICommanderControl() = default;
    // Sees the main window's keys first.
    virtual void FormShortCut(QKeyEvent* Msg, bool& Handled) = 0;
    // The rest answer "nothing there" until the commander has sequences,
    // the keypad list, remote keys and the command tree.
    // Stops a running sequence; True when one ran.
    virtual bool StopSequenceSending() { return false; }
    // Sends the command of a keypad key's slot; wKey is the key's Windows
    // virtual key code: 0x60..0x69 digits, 0x6C separator, 0x6E decimal.
    virtual bool SendKey(int /*wKey*/) { return false; }
    virtual void ShowCmdList(bool /*bVisible*/) {}
    // The command of a remote key; False when it has none.
    virtual bool PerformRemote(int /*iKeyId*/) { return false; }
    // The main window's copy: True with the definition of the focused
    // command in sText.
    virtual bool EditCopy(QString& /*sText*/) { return false; }
    // The main window's paste: True when a command took the text.
    virtual bool EditPaste(const QString& /*sText*/) { return false; }

    static ICommanderControl& Null();
};

// The commander's automatic response, as the frame monitor asks for it.
class IAutoResponder {
public:
    virtual ~IAutoResponder() = default;
    // aCmd (else aDefaultCmd) is sent aDelay ms from now.
    virtual void InitiateAutoResponse(QObject* aSender, int aDelay, const QString& aCmd,
                                      const QString& aDefaultCmd) = 0;

    static IAutoResponder& Null();
};

class ICommanderOptions {
public:
    virtual ~ICommanderOptions() = default;
    // Shows the options dialog modally; True when closed with OK.
    virtual bool Execute() = 0;

    static ICommanderOptions& Null();
};

class IRemoteControl {
public:
    virtual ~IRemoteControl() = default;
    // Opens the device (an earlier one is released first); True when open.
    virtual bool Init(const QString& sDevice) = 0;
    virtual void Release() = 0;

    static IRemoteControl& Null();
};

class IMacroMenu {
public:
    virtual ~IMacroMenu() = default;
    // Loads the project's macros into the Macros menu and the tool bar.
    virtual void LoadSettings(QMenu* aMenuItem, QToolBar* aToolbar) = 0;

    static IMacroMenu& Null();
};
