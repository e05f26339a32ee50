#pragma once
// The tool windows of the main window's dock panel, one entry each: its
// component name, the Show action and where that places it, its place in
// the order in which a project loads the windows, and how it is made. A
// window joins the program by its entry alone; the windows are made in
// the order of the entries.
#include "widgets/DockingFormBase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class TKivAction;

class TToolWindowRegistry {
public:
    struct TEntry {
        // The window's objectName, which the stored layout and the window
        // positions go by.
        QString ComponentName;
        // Null: no Show action.
        TKivAction* ShowAction = nullptr;
        TShowPlacement Placement = TShowPlacement::AsIs;
        // Lower loads first.
        int LoadOrder = 0;
        std::function<TDockingFormBase*()> Factory;
    };

    void Add(TEntry aEntry);
    // Makes every window not made yet, in the order of the entries.
    void CreateWindows();
    // aForm takes the place of the entry's window (which stays as it is);
    // nothing happens for a name without an entry.
    void Replace(const QString& aComponentName, TDockingFormBase* aForm);

    // The window of that component name, null when it does not exist.
    TDockingFormBase* Find(const QString& aComponentName) const;
    template <class T>
    T* Window(const QString& aComponentName) const
    {
        return qobject_cast<T*>(Find(aComponentName));
    }
    // The windows that exist, in the order a project loads them.
    QList<TDockingFormBase*> LoadOrder() const;
    const TEntry* Entry(const QString& aComponentName) const;
    // The entries in the order they were added.
    QList<const TEntry*> Entries() const;

private:
    struct TJoined {
        TEntry Entry;
        QPointer<TDockingFormBase> Form;
    };
    std::vector<TJoined> fWindows;
};

// Where each tool window loads when a project opens.
enum EToolWindowLoadOrder : int {
    tloFrameMonitor,
    tloCommander,
    tloAnsiMonitor,
    tloHexMonitor,
    tloTextMonitor,
    tloValueMonitor,
    tloDiagram,
    tloByteAssignment,
};

// The component names of the tool windows.
namespace ToolWindowNames {
inline const QString Commander = QStringLiteral("frmCommander");
// The three monitors are named in the order they are made.
inline const QString TextMonitor = QStringLiteral("frmMonitor");
inline const QString AnsiMonitor = QStringLiteral("frmMonitor_1");
inline const QString HexMonitor = QStringLiteral("frmMonitor_2");
inline const QString ValueMonitor = QStringLiteral("frmValueMonitor");
inline const QString FrameMonitor = QStringLiteral("frmFrameMonitor");
inline const QString Diagram = QStringLiteral("frmDiagram");
inline const QString ByteAssignment = QStringLiteral("frmByteAssignment");
} // namespace ToolWindowNames
