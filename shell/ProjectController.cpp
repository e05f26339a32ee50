/*
 * Loads and saves the project through TSetting and carries it into the main window. After a load,
 * the dock layout is rebuilt, then each tool window, the macro menu, the remote control, the port
 * kind and the byte assignment take their settings, and the modified flag is put back as loaded.
 * Each command that replaces the project first passes QuerySaveChanges, and only goes on if it
 * returns true. The open project's file is kept in fsFileName, which only SetProjectCaption sets;
 * saving without a dialog reuses that file while it still exists.
 */
#include "shell/ProjectController.h"

#include "core/Dialogs.h"
#include "core/Format.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "platform/ScreenInfo.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/DockLayoutController.h"
#include "shell/Partners.h"
#include "shell/PortLifecycleController.h"
#include "shell/RemoteControlController.h"
#include "shell/ToolWindowRegistry.h"
#include "views/formFrameMonitor.h"
#include "widgets/KivAction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

namespace {

const char* const cProductName = "Trovik";
const char* const cProjectFilter = "Trovik project files (*.zpf)";
const char* const cProjectExt = "zpf";
const char* const cOpenFileTitle = "Open file";
const char* const cSaveFileTitle = "Save file";

// "+OpenPort" in any letter case, anywhere on the command line.
bool HasOpenPortSwitch(const QStringList& aArguments)
{
    // Only the part after the leading '+' is compared, ignoring case: "+OPENPORT" matches, while
    // "OpenPort" and "+OpenPortX" do not.
    for (const QString& arg : aArguments) {
        if (arg.startsWith(QLatin1Char('+')) && arg.mid(1).compare(QLatin1String("OpenPort"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

TProjectController::TProjectController(QWidget* aMainWindow, TActionsController& aActions,
                                       TDockLayoutController& aDockLayout, TPortLifecycleController& aPort,
                                       TRemoteControlController& aRemoteControl, TDataDistribution& aDistribution,
                                       const TToolWindowRegistry& aWindows, const TMainPartners& aPartners)
    : fMainWindow(aMainWindow),
      fActions(aActions),
      fDockLayout(aDockLayout),
      fPort(aPort),
      fRemoteControl(aRemoteControl),
      fDistribution(aDistribution),
      fWindows(aWindows),
      fPartners(aPartners),
      fslCommandLine(QCoreApplication::arguments().mid(1))
{
    // Each action is paired with a member-function pointer, and the lambda below keeps its own
    // copy of that pointer together with this.
    const std::pair<TKivAction*, void (TProjectController::*)(QObject*)> handlers[] = {
        {aActions.acFileNew, &TProjectController::acFileNewExecute},
        {aActions.acFileOpen, &TProjectController::acFileOpenExecute},
        {aActions.acFileSave, &TProjectController::acFileSaveExecute},
        {aActions.acFileSaveAs, &TProjectController::acFileSaveAsExecute},
        {aActions.acCmdProperties, &TProjectController::acCmdPropertiesExecute},
        {aActions.acFrameMonLoadConfig, &TProjectController::acFrameMonLoadConfigExecute},
    };
    // Not a structured binding: clang 14, which builds the fuzzers, cannot
    // capture one in a lambda.
    for (const auto& entry : handlers) {
        const auto handler = entry.second;
        entry.first->OnExecute = [this, handler](QObject* Sender) { (this->*handler)(Sender); };
    }
}

void TProjectController::OpenCommandLineProject()
{
    // At start there are no windows to keep: a project that cannot be
    // opened is reported, and a new one leaves the program ready for work.
    bool bOpened = false;
    guarded([&] {
        // value(0) gives an empty name when there are no arguments, so a plain start opens a new
        // project from the defaults.
        OpenProject(fslCommandLine.value(0));
        bOpened = true;
    });
    // bOpened stays false when OpenProject threw inside guarded; the fallback call is outside
    // guarded, so a failure there is not caught here.
    if (!bOpened)
        OpenProject(QString());
}

bool TProjectController::OpenProject(const QString& sFileName)
{
    TSetting& setting = TSetting::Instance();
    const bool bLoaded = setting.Load(sFileName, ScreenInfo::PixelsPerInch(fMainWindow));
    // A failed load still runs all the rebuilding below, but with an empty caption and nothing
    // added to the recent files.
    if (bLoaded) {
        SetProjectCaption(sFileName);
        fPartners.RecentFiles->Insert(sFileName);
    } else {
        SetProjectCaption(QString());
    }
    // Rebuilding the windows goes through setters; it is no change.
    const bool bModified = setting.Modified();

    fDockLayout.RebuildDockLayout();

    // A window that fails to load is reported; the others, the macros, the
    // port kind and the modified flag still follow the project.
    for (TDockingFormBase* form : fWindows.LoadOrder())
        guarded([form] { form->LoadSettings(); });

    if (fActions.acFileWndPosLoadFromFile->Checked())
        fDockLayout.acFileWndPosLoadFromFileExecute(fActions.acFileWndPosLoadFromFile);
    fPartners.MacroMenu->LoadSettings(fActions.mnuMacros, fActions.ToolBar1);
    fRemoteControl.SetRemoteControl(setting.CmdRemoteControl());
    // The port kind is chosen after the windows have loaded, from the InterfaceType that the
    // settings now hold.
    fPort.SelectPortKind(setting.InterfaceType());
    fActions.acPortByteAssignmentTxRx->SetChecked(setting.ByteAssignmentRxTx());
    fDistribution.SetByteAssignmentRxTx(setting.ByteAssignmentRxTx());

    setting.SetModified(bModified);

    // fslCommandLine is kept for the whole run, so "+OpenPort" opens the port after every
    // successful load, including recent or dropped files, not only at start.
    if (bLoaded && HasOpenPortSwitch(fslCommandLine))
        fPort.OpenAndConnectPort(true);
    return bLoaded;
}

bool TProjectController::SaveProject(const QString& sFileName)
{
    if (sFileName.isEmpty())
        return false;
    // Layout and window settings are written into TSetting before Save, so the file holds the
    // current state; a failed Save returns false and leaves the caption and recent files
    // unchanged.
    fDockLayout.StoreDockLayout();
    for (TDockingFormBase* form : fDockLayout.ToolWindows())
        form->SaveSettings();
    if (!TSetting::Instance().Save(sFileName))
        return false;
    SetProjectCaption(sFileName);
    fPartners.RecentFiles->Insert(sFileName);
    return true;
}

bool TProjectController::QuerySaveChanges()
{
    // The frame monitor's layout counts as a change.
    TDockingFormBase* frameMonitor = fWindows.Find(ToolWindowNames::FrameMonitor);
    // This must run before the Modified check, which would otherwise miss the change; a hidden
    // monitor is not asked.
    if (frameMonitor && frameMonitor->Visible())
        frameMonitor->SaveSettings();
    if (!TSetting::Instance().Modified())
        return true;
    const int answer = Dialogs().MessageDlg(QStringLiteral("Save changes?"), mtConfirmation, mbYes | mbNo | mbAbort);
    switch (answer) {
    case mrAbort:
        return false;
    case mrYes: {
        QString sFileName;
        // While the open project's file is still on disk it is taken without a dialog; a cancelled
        // dialog gives an empty name and stops the caller.
        GetProjectFileName(false, QString::fromLatin1(cSaveFileTitle), sFileName, fsFileName);
        if (sFileName.isEmpty())
            return false;
        SaveProject(sFileName);
        return true;
    }
    case mrNo:
        return true;
    // Any answer other than Yes, No or Abort is raised as EMsg 0x010200 carrying that answer.
    default:
        throw EMsg(0x010200, answer);
    }
}

void TProjectController::GetProjectFileName(bool bOpen, const QString& sTitle, QString& sFileName,
                                            const QString& sExisting)
{
    // Cleared first, so a cancelled dialog leaves the caller an empty name.
    sFileName.clear();
    // An empty sExisting, or one that names a missing file or a directory, falls through to the
    // dialog.
    if (!sExisting.isEmpty() && QFileInfo(sExisting).isFile()) {
        sFileName = sExisting;
        return;
    }
    TFileDialogOptions options;
    options.Title = sTitle;
    options.Filter = QString::fromLatin1(cProjectFilter);
    options.FileMustExist = bOpen;
    // Only the save dialog gets a default extension; only the open dialog demands an existing
    // file.
    if (!bOpen)
        options.DefaultExt = QString::fromLatin1(cProjectExt);
    QString sChosen;
    if (bOpen ? Dialogs().OpenFileDialog(options, sChosen) : Dialogs().SaveFileDialog(options, sChosen))
        sFileName = sChosen;
}

void TProjectController::SetProjectCaption(const QString& sFileName)
{
    const QString sProduct = QString::fromLatin1(cProductName);
    // fsFileName follows the caption: an empty name shows the product alone and marks a project
    // without a file, so the title is "Trovik" rather than "Trovik - name.zpf".
    fsFileName = sFileName;
    fMainWindow->setWindowTitle(sFileName.isEmpty() ? sProduct
                                                    : Format(QStringLiteral("%s - %s"), {sProduct, sFileName}));
}

void TProjectController::RecentFileOpen(const QString& sFileName)
{
    if (QuerySaveChanges())
        OpenProject(sFileName);
}

void TProjectController::acFileNewExecute(QObject*)
{
    if (QuerySaveChanges())
        OpenProject(QString());
}

void TProjectController::acFileOpenExecute(QObject*)
{
    if (!QuerySaveChanges())
        return;
    QString sFileName;
    GetProjectFileName(true, QString::fromLatin1(cOpenFileTitle), sFileName, QString());
    if (!sFileName.isEmpty())
        OpenProject(sFileName);
}

void TProjectController::acFileSaveExecute(QObject*)
{
    QString sFileName;
    // Saves over the open project's file without asking while that file exists; a new project, or
    // one whose file has gone, gets the save dialog, and cancelling it makes SaveProject return
    // false at once.
    GetProjectFileName(false, QString::fromLatin1(cSaveFileTitle), sFileName, fsFileName);
    SaveProject(sFileName);
}

void TProjectController::acFileSaveAsExecute(QObject*)
{
    QString sFileName;
    GetProjectFileName(false, QString::fromLatin1(cSaveFileTitle), sFileName, QString());
    SaveProject(sFileName);
}

void TProjectController::acFrameMonLoadConfigExecute(QObject*)
{
    // Abort, or a cancelled save dialog, leaves the frame monitor and the commander untouched.
    if (!QuerySaveChanges())
        return;
    if (auto* frameMonitor = fWindows.Window<TfrmFrameMonitor>(ToolWindowNames::FrameMonitor))
        frameMonitor->LoadFromConfigFile();
    if (TDockingFormBase* commander = fWindows.Find(ToolWindowNames::Commander))
        commander->LoadSettings();
}

void TProjectController::acCmdPropertiesExecute(QObject*)
{
    // Answering No goes on to the options without saving; Yes saves as acFileSave would, asking
    // for a name only when needed.
    if (TSetting::Instance().Modified() &&
        Dialogs().MessageDlg(QStringLiteral("Changes are lost if options are applied!\r\nSave changes?"),
                             mtConfirmation, mbYes | mbNo) == mrYes)
        acFileSaveExecute(fActions.acFileSave);
    // A cancelled options dialog leaves the commander as it is; an accepted one makes it reload
    // its settings.
    if (!fPartners.CommanderOptions->Execute())
        return;
    if (TDockingFormBase* commander = fWindows.Find(ToolWindowNames::Commander))
        commander->LoadSettings();
}
