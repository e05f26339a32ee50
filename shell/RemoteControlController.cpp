/*
 * Opens or releases the remote control device named in the settings and shows the result in the
 * remote control panel of the status bar. Its action asks the user for a new name, stores it and
 * applies it at once.
 */
#include "shell/RemoteControlController.h"

#include "core/Dialogs.h"
#include "core/Settings.h"
#include "shell/ActionsController.h"
#include "shell/Partners.h"
#include "shell/StatusPanelsController.h"
#include "widgets/ImageList.h"
#include "widgets/KivAction.h"

TRemoteControlController::TRemoteControlController(TActionsController& aActions, TStatusPanelsController& aStatus,
                                                   const TMainPartners& aPartners)
    : fStatus(aStatus), fPartners(aPartners)
{
    aActions.acCmdSpecifyRcInterface->OnExecute = [this](QObject* Sender) {
        acCmdSpecifyRcInterfaceExecute(Sender);
    };
}

void TRemoteControlController::SetRemoteControl(const QString& sDevice)
{
    if (sDevice.isEmpty()) {
        fPartners.RemoteControl->Release();
        fStatus.ShowRemoteControl(false, cImgRemoteClosed);
        return;
    }
    // Init is only tried when the FTDI driver is available; if either check fails, the panel is
    // shown with the closed image.
    const bool bOpen = fPartners.FtdiDriver->Available() && fPartners.RemoteControl->Init(sDevice);
    fStatus.ShowRemoteControl(true, bOpen ? cImgRemoteOpen : cImgRemoteClosed);
}

void TRemoteControlController::acCmdSpecifyRcInterfaceExecute(QObject*)
{
    TSetting& settings = TSetting::Instance();
    QString sDevice = settings.CmdRemoteControl();
    if (!Dialogs().InputQuery(QStringLiteral("Set Remote Control"), QStringLiteral("Enter interface description:"),
                              sDevice))
        sDevice = settings.CmdRemoteControl();
    settings.SetCmdRemoteControl(sDevice);
    SetRemoteControl(sDevice);
}

bool TRemoteControlController::PerformRemote(int iKeyId)
{
    return fPartners.Commander->PerformRemote(iKeyId);
}
