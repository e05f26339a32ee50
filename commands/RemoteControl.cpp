/*
 * Connects one keypad device to two key handlers. Each device notification reads the waiting
 * bytes, translates them into key codes and offers each code first to the remote handler, then to
 * the macro handler. The flag fbHandling keeps notifications from nesting while a key is handled.
 * A device released during that time is closed and parked in fRetired, then freed from the event
 * loop once the handling ends.
 */
#include "commands/RemoteControl.h"

#include "core/MsgUtils.h"

#include <QMetaObject>
#include <QThread>

TRemoteControl::TRemoteControl(TMakeKeypad aMakeKeypad, qint64 aDelay, TPerform aPerformRemote,
                               TPerform aPerformMacro)
    : fMakeKeypad(std::move(aMakeKeypad)), fnDoubleKeyDelay(ClampDoubleKeyDelay(aDelay)), fPerformRemote(std::move(aPerformRemote)),
      fPerformMacro(std::move(aPerformMacro))
{
}

TRemoteControl::~TRemoteControl()
{
    // Parked devices are freed first, then the current one.
    fRetired.clear();
    ReleaseDevice();
}

bool TRemoteControl::Init(const QString& sDevice)
{
    ReleaseDevice();
    std::unique_ptr<IRemoteKeypad> device = fMakeKeypad ? fMakeKeypad() : nullptr;
    // On failure, no device remains: the previous one was released above, and the new one is
    // destroyed when it goes out of scope.
    if (!device || !device->Open(sDevice))
        return false;
    fDevice = std::move(device);
    fDevice->OnRxData = [this](IRemoteKeypad* aSender) { DeviceRxData(aSender); };
    return true;
}

void TRemoteControl::ReleaseDevice()
{
    if (!fDevice)
        return;
    if (fbHandling) {
        // Closed now, so that it can be opened again at once; freed later.
        fDevice->Close();
        fRetired.push_back(std::move(fDevice));
        return;
    }
    fDevice->OnRxData = nullptr;
    fDevice.reset();
}

bool TRemoteControl::DeviceOpen() const
{
    return fDevice && fDevice->IsOpen();
}

void TRemoteControl::DeviceRxData(IRemoteKeypad* aSender)
{
    if (fbHandling || !fDevice || aSender != fDevice.get() || !fDevice->IsOpen())
        return;
    fbHandling = true;
    // The guard object clears the flag on every return path. It queues the freeing of parked
    // devices on fDeferred rather than freeing them at once, because callers up the stack may
    // still be running on a parked device.
    struct TDone {
        TRemoteControl& rc;
        ~TDone()
        {
            rc.fbHandling = false;
            if (!rc.fRetired.empty())
                QMetaObject::invokeMethod(
                    &rc.fDeferred, [r = &rc] { r->fRetired.clear(); }, Qt::QueuedConnection);
        }
    } done{*this};
    if (fnDoubleKeyDelay > 0)
        QThread::msleep(fnDoubleKeyDelay);
    QByteArray raw;
    if (fDevice->Read(raw) <= 0 || raw.isEmpty())
        return;
    for (int i = 0; i < raw.size();) {
        TMsg::Trace(QStringLiteral("Remote: Raw key code = %1").arg(quint8(raw.at(i)), 0, 16), 0);
        // Next must advance i, because the loop has no step of its own; a code may take more than
        // one byte.
        const int code = fTranslator.Next(raw, i);
        TMsg::Trace(QStringLiteral("Remote: Translated key code = %1").arg(code, 0, 16), 0);
        if (fPerformRemote && fPerformRemote(code)) {
            TMsg::Trace(QStringLiteral("Remote: Done commander key = %1").arg(code, 0, 16), 0);
            continue;
        }
        if (fPerformMacro && fPerformMacro(code)) {
            TMsg::Trace(QStringLiteral("Remote: Done macro key = %1").arg(code, 0, 16), 0);
            // What came meanwhile is dropped, unless the macro released or
            // replaced the device.
            if (fDevice.get() == aSender && DeviceOpen()) {
                QByteArray dropped;
                fDevice->Read(dropped);
            }
            // A performed macro ends the batch. Codes after it in the same read are not
            // dispatched.
            return;
        }
    }
}
