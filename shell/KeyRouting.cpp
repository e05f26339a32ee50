/*
 * Routes each key pressed in the main window, or in a floating tool window of it, through one
 * application-wide event filter. The filter acts on the ShortcutOverride stage, once per key, at
 * the widget that has the focus. When RouteShortCut handles the key, the filter accepts the
 * override and records the key in fSwallow, so the matching KeyPress is dropped before any control
 * sees it. The static finders match a key against enabled actions by their shortcut lists.
 */
#include "shell/KeyRouting.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "core/Guarded.h"
#include "platform/KeyboardState.h"

TKeyRouting::TKeyRouting(QWidget* aMainWindow, IMainWindowKeys& aKeys)
    : QObject(nullptr), fMainWindow(aMainWindow), fKeys(aKeys)
{
    // Installed on the application itself, so it sees events for every object, including tool
    // windows and dialogs.
    qApp->installEventFilter(this);
}

TKeyRouting::~TKeyRouting()
{
    // The application object may already be gone when this is destroyed at shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

QKeySequence TKeyRouting::KeySequenceOf(const QKeyEvent* aEvent)
{
    // Clearing the keypad flag lets a keypad key match a shortcut that was declared without it.
    const Qt::KeyboardModifiers mods = aEvent->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(aEvent->key())));
}

QAction* TKeyRouting::FindShortcutAction(const QList<QAction*>& aActions, const QKeySequence& aKeys)
{
    for (QAction* action : aActions) {
        if (action && action->isEnabled() && action->shortcuts().contains(aKeys))
            return action;
    }
    return nullptr;
}

QAction* TKeyRouting::FindFocusedAreaAction(const QWidget* aTarget, const QKeySequence& aKeys)
{
    for (const QWidget* w = aTarget; w; w = w->parentWidget()) {
        for (QAction* action : w->actions()) {
            const Qt::ShortcutContext context = action->shortcutContext();
            // A widget-context action counts only on the focused widget itself; a
            // widget-with-children action counts on it and on each parent up to and including its
            // window.
            const bool bArea = context == Qt::WidgetWithChildrenShortcut
                               || (context == Qt::WidgetShortcut && w == aTarget);
            if (bArea && action->isEnabled() && action->shortcuts().contains(aKeys))
                return action;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool TKeyRouting::BelongsTo(const QWidget* aWidget, const QWidget* aMainWindow)
{
    for (const QWidget* w = aWidget; w; w = w->parentWidget()) {
        if (w == aMainWindow)
            return true;
    }
    return false;
}

bool TKeyRouting::RoutesKeyOf(const QWidget* aTarget) const
{
    // Without a main window, or while any modal widget is open, keys take Qt's normal path.
    if (!fMainWindow || QApplication::activeModalWidget())
        return false;
    if (aTarget->window()->windowType() == Qt::Popup)
        return false;
    return BelongsTo(aTarget, fMainWindow);
}

bool TKeyRouting::RouteShortCut(QKeyEvent* aKey, QWidget* aTarget)
{
    return guardedOr(true, [&] {
        const QKeySequence keys = KeySequenceOf(aKey);
        // The focused area's own shortcuts come first, docked or floating
        // (a monitor's Ctrl+Del clears that monitor, not all of them).
        if (QAction* area = FindFocusedAreaAction(aTarget, keys)) {
            area->trigger();
            return true;
        }
        QWidget* window = aTarget->window();
        if (window != fMainWindow) {
            // In a tool window, every action below it is searched, not only those on the focus
            // chain.
            if (QAction* own = FindShortcutAction(window->findChildren<QAction*>(), keys)) {
                own->trigger();
                return true;
            }
        }
        bool Handled = false;
        fKeys.FormShortCut(aKey, Handled);
        if (Handled)
            return true;
        if (QAction* action = FindShortcutAction(fKeys.ShortCutActions(), keys)) {
            action->trigger();
            return true;
        }
        return false;
    });
}

bool TKeyRouting::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    const QEvent::Type type = aEvent->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(aEvent);
    auto* target = qobject_cast<QWidget*>(aWatched);
    if (!target)
        return false;

    if (type == QEvent::KeyPress) {
        // The KeyPress matches the handled override by key, modifiers and timestamp; the mark is
        // cleared after one use, so only one press is dropped.
        if (fSwallow.Set && fSwallow.Key == key->key() && fSwallow.Modifiers == int(key->modifiers())
            && fSwallow.Timestamp == key->timestamp()) {
            fSwallow.Set = false;
            return true;
        }
        return false;
    }

    // A shortcut override travels up the parents; take it at the widget
    // that has the focus in its window, once.
    const QWidget* focus = target->window()->focusWidget();
    // With a focus widget, only that widget takes the override; with none, only the window itself
    // does, so parents further up the chain skip it.
    if (focus ? focus != target : target != target->window())
        return false;
    // Noted before routing, so keys that are not routed are recorded too; auto-repeats are not
    // recorded.
    if (!key->isAutoRepeat())
        KeyboardState().NoteKeyPress(key->key());
    if (!RoutesKeyOf(target) || !RouteShortCut(key, target))
        return false;
    // Accepting the override keeps Qt's own shortcut handling away from this key; the press that
    // follows is dropped by the check above.
    key->accept();
    fSwallow = {key->key(), int(key->modifiers()), key->timestamp(), true};
    return true;
}
