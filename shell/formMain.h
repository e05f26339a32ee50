#pragma once
// The main window: the hub that creates the tool windows, the services and
// the controllers that do its work, and connects them. Its jobs live in the
// controllers: actions and menus, status panels, edit commands, port
// control, project handling, dock layout, help and options.
#include "core/MainInstructions.h"
#include "core/Singleton.h"
#include "shell/DockLayoutController.h"
#include "shell/KeyRouting.h"
#include "shell/Partners.h"
#include "shell/ToolWindowRegistry.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QKeyEvent;
class TActionsController;
class TfrmLogging;
class TRemoteControl;
class TCommanderOptions;
class TDataDistribution;
class TEditCommandsController;
class THelpOptionsController;
class TInstructionController;
class TInterpreterController;
class TMainKeysController;
class TPortLifecycleController;
class TProjectController;
class TRecentMenuFileList;
class TDropFileHandler;
class TRemoteControlController;
class TStatusPanelsController;
class TThreadDataDistributor;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TfrmMain : public QMainWindow,
                 public IMainInstructions,
                 private IMainWindowKeys,
                 public TRegisteredInstance<TfrmMain> {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* aParent = nullptr);
    ~TfrmMain() override;

    // Runs when the main window has agreed to close; the program start
    // ends the message loop there, whatever other windows are still shown.
    std::function<void()> OnClosed;

    TActionsController& Actions() const { return *fActions; }
    TStatusPanelsController& StatusPanels() const { return *fStatusPanels; }
    TEditCommandsController& EditCommands() const { return *fEditCommands; }
    TPortLifecycleController& PortLifecycle() const { return *fPortLifecycle; }
    TInstructionController& Instructions() const { return *fInstructions; }
    TMainKeysController& MainKeys() const { return *fMainKeys; }
    TRemoteControlController& RemoteControl() const { return *fRemoteControl; }
    TProjectController& Project() const { return *fProject; }
    TDockLayoutController& DockLayout() const { return *fDockLayout; }
    THelpOptionsController& HelpOptions() const { return *fHelpOptions; }
    // The byte interpreter and its wiring; null before FormCreate and after
    // FormDestroy.
    TInterpreterController* InterpreterControl() const { return fInterpreterControl.get(); }
    // The distribution state and the passes that the distributor runs.
    TDataDistribution& Distribution() const { return *fDistribution; }
    // The tool windows, by component name.
    TToolWindowRegistry& ToolWindows() { return fToolWindows; }
    // The windows and services that join later.
    TMainPartners& Partners() { return fPartners; }

    // What macros, the byte interpreter and the remote control ask of the
    // main window.
    bool PerformInstruction(const QString& sStatement) override;
    bool PerformMenuFunction(const QString& sMenuName, const QString& sItemName) override;
    bool PerformRemote(int iKeyId);
    // The byte assignment window's ANSI text of a byte; "?" without it.
    QString GetAssignedAnsi(int iIndex) const;

protected:
    void FormCreate();
    void AfterConstruction();
    void FormCloseQuery(bool& CanClose);
    void FormClose(TCloseAction& Action);
    void FormDestroy();
    void FormShortCut(QKeyEvent* Msg, bool& Handled) override;
    virtual bool QuerySaveChanges();
    virtual void OpenCommandLineProject();

    void closeEvent(QCloseEvent* aEvent) override;
    bool event(QEvent* aEvent) override;

private:
    QList<QAction*> ShortCutActions() const override;
    void RegisterToolWindows();
    void CreateToolWindows();
    void StoreToolWindowOptions();
    void WireMonitorControl();
    void StartDataDistributor();
    void acFileExitExecute(QObject* Sender);

    TMainPartners fPartners;
    TToolWindowRegistry fToolWindows;
    // The context of the connections by which windows leave fPartners when
    // they go; it goes first, so windows that outlive it reach nothing.
    QObject fJoins;
    std::unique_ptr<TDataDistribution> fDistribution;
    std::unique_ptr<TActionsController> fActions;
    std::unique_ptr<TStatusPanelsController> fStatusPanels;
    std::unique_ptr<TEditCommandsController> fEditCommands;
    std::unique_ptr<THelpOptionsController> fHelpOptions;
    std::unique_ptr<TDockLayoutController> fDockLayout;
    std::unique_ptr<TPortLifecycleController> fPortLifecycle;
    std::unique_ptr<TInstructionController> fInstructions;
    std::unique_ptr<TMainKeysController> fMainKeys;
    std::unique_ptr<TRemoteControlController> fRemoteControl;
    std::unique_ptr<TInterpreterController> fInterpreterControl;
    std::unique_ptr<TProjectController> fProject;
    std::unique_ptr<TKeyRouting> fKeyRouting;
    std::unique_ptr<TfrmLogging> fLogging;
    std::unique_ptr<TRemoteControl> fRemoteDevice;
    std::unique_ptr<TCommanderOptions> fCommanderOptions;
    std::unique_ptr<TRecentMenuFileList> fRecentFiles;
    std::unique_ptr<TDropFileHandler> fDropFiles;
    TThreadDataDistributor* fThDataDistributor = nullptr;
    bool fbDestroyed = false;
};
