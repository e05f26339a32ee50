#pragma once
// Lets a main window see every key before the focused control does, as
// the class library's forms do: one application-wide event filter routes
// each key pressed in the main window or in one of its floating tool
// windows first to the focused area's own shortcuts, then to its tool
// window's, then to the main window's hook (FormShortCut), last to the
// main window's menus and actions. A handled key never reaches the control
// (Qt's text widgets would otherwise take Ctrl+C/V/X and the F-keys).
// While a modal dialog is open, or in a popup menu, keys go their usual way.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QWidget;

// What the routing asks of the main window: its own key hook, then its menu
// entries and actions.
class IMainWindowKeys {
public:
    virtual ~IMainWindowKeys() = default;
    virtual void FormShortCut(QKeyEvent* Msg, bool& Handled) = 0;
    virtual QList<QAction*> ShortCutActions() const = 0;
};

class TKeyRouting : public QObject {
    Q_OBJECT

public:
    // Installs itself on the application for its life.
    TKeyRouting(QWidget* aMainWindow, IMainWindowKeys& aKeys);
    ~TKeyRouting() override;

    // The key as a shortcut; the keypad flag is dropped.
    static QKeySequence KeySequenceOf(const QKeyEvent* aEvent);
    // The first enabled action of aActions that has aKeys among its shortcuts.
    static QAction* FindShortcutAction(const QList<QAction*>& aActions, const QKeySequence& aKeys);
    // The enabled action for aKeys that belongs to the focused area: added
    // to aTarget with widget context, or to aTarget or one of its parents
    // (up to its window) with widget-with-children context.
    static QAction* FindFocusedAreaAction(const QWidget* aTarget, const QKeySequence& aKeys);
    // aWidget lies in aMainWindow, also inside a floating tool window of it.
    static bool BelongsTo(const QWidget* aWidget, const QWidget* aMainWindow);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    struct TPendingKey {
        int Key = 0;
        int Modifiers = 0;
        quint64 Timestamp = 0;
        bool Set = false;
    };

    bool RoutesKeyOf(const QWidget* aTarget) const;
    // True when the key was handled (also when a handler failed).
    bool RouteShortCut(QKeyEvent* aKey, QWidget* aTarget);

    QPointer<QWidget> fMainWindow;
    IMainWindowKeys& fKeys;
    // The press that follows a key handled at its shortcut stage.
    TPendingKey fSwallow;
};
