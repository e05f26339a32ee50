#pragma once
// The tool windows in the main window's dock panel: the docking layout
// that a project keeps (stored as hex text, restored, or the built-in one),
// the steps that rebuild it when a project opens, the Show actions and the
// window positions that a project keeps.
#include "widgets/DockingFormBase.h"

#include <QList>
#include <QString>

class QMainWindow;
class QObject;
class TActionsController;
class TToolWindowRegistry;

class TDockLayoutController {
public:
    // Makes the dock panel, the central widget of aMainWindow, and handles
    // the two window position actions.
    TDockLayoutController(QMainWindow* aMainWindow, TActionsController& aActions,
                          const TToolWindowRegistry& aWindows);

    // Each tool window's Show action shows it where its entry says.
    void AttachShowActions();

    // The dock area of the tool windows: an inner main window.
    QMainWindow* Panel = nullptr;

    // Every tool window that exists, and one by its component name.
    QList<TDockingFormBase*> ToolWindows() const;
    TDockingFormBase* ToolWindow(const QString& aName) const;

    // Opening a project: every window out of the panel and out of sight,
    // the stored or built-in layout, the windows left floating hidden; the
    // panel draws nothing meanwhile.
    void RebuildDockLayout();
    void StoreDockLayout();
    void RestoreDockLayout();
    void UndockAllToolWindows();
    void ShowAllToolWindows();
    void HideFloatingToolWindows();
    void FloatCollapsedToolWindows();

    // A Show action: places a window that has no place yet, then shows it.
    void ShowToolWindow(TDockingFormBase* aForm, TShowPlacement aPlacement);

    void acFileWndPosSetExecute(QObject* Sender);
    void acFileWndPosLoadFromFileExecute(QObject* Sender);

private:
    QList<TDockingFormBase*> DockedToolWindows() const;
    void AdoptToolWindow(TDockingFormBase* aForm);
    void DockToolWindow(TDockingFormBase* aForm, Qt::DockWidgetArea aArea);
    void FloatToolWindow(TDockingFormBase* aForm);
    void DockDefaultLayout();
    void ActivateDockLayout();
    void SettleDockLayout();

    QMainWindow* fMainWindow;
    TActionsController& fActions;
    const TToolWindowRegistry& fWindows;
};
