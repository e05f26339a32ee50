#pragma once
// The macro dialog: holds the project's macro list and defines, puts one
// action per macro into the main window's "Macros" menu (and a tool bar
// button per user macro), and runs one macro at a time, modally, one
// instruction per posted step so that the window stays responsive.
#include "commands/CommandInterfaces.h"
#include "commands/Macro.h"
#include "core/Macros.h"
#include "core/Singleton.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <array>

class QFrame;
class QListWidget;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TKivAction;

class TfrmMacroDlg : public QDialog,
                     public IMacros,
                     public IMacroMenu,
                     public TRegisteredInstance<TfrmMacroDlg> {
    Q_OBJECT

public:
    // Macro instructions for the main window go to aMain.
    explicit TfrmMacroDlg(QWidget* aParent = nullptr, IMainInstructions& aMain = IMainInstructions::Null());
    ~TfrmMacroDlg() override;

    // Keeps both and loads the macros of the project; a bad list is dropped
    // silently.
    void LoadSettings(QMenu* aMenuItem, QToolBar* aToolbar) override;
    // From sFileName when it names an existing file, else from the project.
    // Failures leave no macro loaded and are raised only with bRaise.
    void LoadMacros(const QString& sFileName, bool bRaise);
    void UnloadMacros();

    QString ReplaceDefines(const QString& sLine) const override;

    // Runs the macro of exactly that name (or the first with that remote
    // key) and returns when its dialog has closed. False when there is no
    // such macro (a negative key is none); True, starting nothing, while
    // another macro runs.
    bool Perform(const QString& sName) override;
    bool Perform(int iKeyId) override;
    // Raises EMsg 0x51040A while a macro runs, 0x51040B for an index
    // outside the list.
    void StartMacro(int iIndex, const QString& sSource);

    void acMacroListImportExecute(QObject* Sender);
    void acMacroListExportExecute(QObject* Sender);
    void acMacroListClearExecute(QObject* Sender);

    const TMacroList& MacroList() const { return fMacroList; }
    const QStringList& DefineList() const { return fDefines.List(); }
    // The macro shown while it runs, else null.
    const TMacro* RunningMacro() const { return fMacro.get(); }
    const QList<TKivAction*>& ActionList() const { return fActionList; }
    // A row's state image: 0 pending, 1 running, 2 done, 3 failed.
    int StateImage(int iRow) const;

    enum EStateImage { siPending = 0, siRunning = 1, siDone = 2, siFailed = 3 };

    QFrame* plInstructionList = nullptr;
    QListWidget* ListView = nullptr;
    QToolButton* btStartWithInstruction = nullptr;
    QToolButton* btExecuteInstruction = nullptr;
    QPushButton* btCancel = nullptr;
    TKivAction* acMacroListImport = nullptr;
    TKivAction* acMacroListExport = nullptr;
    TKivAction* acMacroListClear = nullptr;

protected:
    bool event(QEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void reject() override;
    void closeEvent(QCloseEvent* aEvent) override;

private:
    void CreateControls();
    void MakeMacroAction(const TMacro& aMacro);
    void CheckActionName(const QString& sName) const;
    void MacroActionExecute(QObject* Sender);
    void PrepareRun();
    void PostNextStep();
    void NextStep();
    void ExecuteSelected(bool bContinue);
    void WaitForUser();
    void SetCancelText(const QString& aText);
    void SetStateImage(int iRow, EStateImage aImage);
    int SelectedRow() const;
    void SelectRow(int iRow);
    void btCancelClick();
    void btStartWithInstructionClick();
    void btExecuteInstructionClick();
    void ListViewClick();
    void ReleaseRetiredActions();

    IMainInstructions& fMain;
    // Guarded: the main window may go first at the end of the program.
    QPointer<QMenu> fMenuItem;
    QPointer<QToolBar> fToolbar;
    TDefineTable fDefines;
    TMacroList fMacroList;
    std::shared_ptr<TMacro> fMacro;
    QList<TKivAction*> fActionList;
    // Actions of a list unloaded while a macro ran: one of them may be the
    // one whose handler started the run, so they go when it has ended.
    QList<TKivAction*> fRetiredActions;
    std::array<QIcon, 4> fStateIcons;
    TInstructionBase* fExecuting = nullptr;
    bool fbCancelRequested = false;
    // Posted steps of an earlier run or of a stopped one do nothing.
    quint64 fiStepGeneration = 0;
};
