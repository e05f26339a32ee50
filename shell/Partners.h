#pragma once
// The partners that the main window's parts work with and that join later:
// windows and services of their own, each reached through the interface
// named for what it offers. Until one joins, its null object answers.
#include "commands/CommandInterfaces.h"
#include "core/Macros.h"
#include "core/Partner.h"
#include "platform/FtdiDriver.h"
#include "views/DataViewInterfaces.h"

#include <QString>

// The recent-file list as project handling feeds it.
class IRecentFiles {
public:
    virtual ~IRecentFiles() = default;
    virtual void Insert(const QString& sFileName) = 0;

    static IRecentFiles& Null();
};

// The about window.
class IAboutWindow {
public:
    virtual ~IAboutWindow() = default;
    virtual void ShowModal() = 0;

    static IAboutWindow& Null();
};

struct TMainPartners {
    TPartner<IMacros> Macros;
    TPartner<IMacroMenu> MacroMenu;
    TPartner<ICommanderControl> Commander;
    TPartner<IAutoResponder> AutoResponder;
    TPartner<ICommanderOptions> CommanderOptions;
    TPartner<IRemoteControl> RemoteControl;
    TPartner<IFtdiDriver> FtdiDriver;
    TPartner<IRecentFiles> RecentFiles;
    TPartner<IAboutWindow> AboutWindow;
    TPartner<IByteAssignmentTexts> ByteTexts;
    TPartner<IByteInterpreter> Interpreter;
    TPartner<IValueMonitor> ValueMonitor;
    TPartner<IDiagramValues> Diagram;
};
