#pragma once
// The main window's handling of the project: opening (and rebuilding the
// windows from it), saving, the save question, the project file dialogs,
// the caption, the command line and the commands that reload the commander.
#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class TActionsController;
class TDataDistribution;
class TDockLayoutController;
class TPortLifecycleController;
class TRemoteControlController;
class TToolWindowRegistry;
struct TMainPartners;

class TProjectController {
public:
    // Handles the project actions of aActions; aMainWindow shows the caption.
    TProjectController(QWidget* aMainWindow, TActionsController& aActions, TDockLayoutController& aDockLayout,
                       TPortLifecycleController& aPort, TRemoteControlController& aRemoteControl,
                       TDataDistribution& aDistribution, const TToolWindowRegistry& aWindows,
                       const TMainPartners& aPartners);

    // The file of the open project; empty for a project without a file.
    const QString& FileName() const { return fsFileName; }

    // The program's arguments without the program itself; taken from the
    // application at creation.
    const QStringList& CommandLine() const { return fslCommandLine; }
    void SetCommandLine(const QStringList& aArguments) { fslCommandLine = aArguments; }
    // The project of the first argument (none: a new project). One that
    // cannot be opened is reported and a new project takes its place.
    void OpenCommandLineProject();

    // An empty name builds a new project from the defaults. True when the
    // file was loaded.
    bool OpenProject(const QString& sFileName);
    // False for an empty name.
    bool SaveProject(const QString& sFileName);
    // True when the caller may go on: saved, not modified, or not to be saved.
    bool QuerySaveChanges();
    // sExisting names an existing file: that is the answer, without a
    // dialog. Otherwise the open or save dialog; empty when cancelled.
    void GetProjectFileName(bool bOpen, const QString& sTitle, QString& sFileName, const QString& sExisting);
    void SetProjectCaption(const QString& sFileName);
    // Asks to save changes, then opens (recent files, dropped files).
    void RecentFileOpen(const QString& sFileName);

    void acFileNewExecute(QObject* Sender);
    void acFileOpenExecute(QObject* Sender);
    void acFileSaveExecute(QObject* Sender);
    void acFileSaveAsExecute(QObject* Sender);
    void acCmdPropertiesExecute(QObject* Sender);
    void acFrameMonLoadConfigExecute(QObject* Sender);

private:
    QWidget* fMainWindow;
    TActionsController& fActions;
    TDockLayoutController& fDockLayout;
    TPortLifecycleController& fPort;
    TRemoteControlController& fRemoteControl;
    TDataDistribution& fDistribution;
    const TToolWindowRegistry& fWindows;
    const TMainPartners& fPartners;
    QString fsFileName;
    QStringList fslCommandLine;
};
