// A stand-in for the FTDI driver library, loaded by the binding like the
// real one: it exports the table's entry points over simulated devices.
#include "support/D2xxStandIn.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

using THandle = void*;
using TStatus = uint32_t;

namespace {

// The device information record that FT_GetDeviceInfoList copies whole into the caller's array.
// Only Type, Id, LocId, SerialNumber and Description are ever set; the other fields stay zero.
struct TNode {
    uint32_t Flags, Type, Id, LocId;
    char SerialNumber[16];
    char Description[64];
    THandle Handle;
};

// The caller hands this object to FT_SetEventNotification. Signal only locks Mutex and signals
// Cond; it never writes Var.
struct TEvent {
    pthread_cond_t Cond;
    pthread_mutex_t Mutex;
    int Var;
};

// One simulated device. Rx keeps every injected byte and RxPos marks the next unread one, so the
// queued count is Rx.size() - RxPos. Sent collects written bytes until StandInTakeSent takes them.
// Event is not owned, and it is dropped on open, close and replug.
struct TDev {
    TNode Node{};
    bool Open = false;
    bool Unplugged = false;
    std::string Rx;
    size_t RxPos = 0;
    std::string Sent;
    TEvent* Event = nullptr;
    uint32_t Modem = 0;
    // Set by StandInSetModemStatus and cleared once FT_GetStatus reports it, so each change is
    // reported only once.
    bool ModemChanged = false;
    uint8_t BitMode = 0;
};

// One lock guards all the state below, and every exported function holds it for its whole body.
std::mutex m;
std::vector<TDev> devices;
// Maps an entry point's name to the status it is scripted to fail with; names that are absent
// succeed.
std::map<std::string, TStatus> failures;
std::string callLog;
uint32_t version = 0x10408;
uint32_t shortReads = 0;
uint32_t shortWrites = 0;
int openCount = 0;

constexpr TStatus cOk = 0, cInvalidHandle = 1, cDeviceNotFound = 2, cIoError = 4;

void Log(const std::string& aLine)
{
    callLog += aLine;
    callLog += '\n';
}

TStatus Failure(const char* aName)
{
    auto it = failures.find(aName);
    return it == failures.end() ? cOk : it->second;
}

// Runs with m held, so a woken waiter that calls an entry point blocks until the caller returns.
// It does nothing while no event is registered.
void Signal(TDev& d)
{
    if (TEvent* ev = d.Event) {
        pthread_mutex_lock(&ev->Mutex);
        pthread_cond_signal(&ev->Cond);
        pthread_mutex_unlock(&ev->Mutex);
    }
}

// The open device of a handle, or the status to answer.
TStatus Dev(THandle h, TDev*& aDev)
{
    // A handle is the device index plus one, so a null handle is never valid; handle 3 names
    // devices[2].
    const size_t i = reinterpret_cast<uintptr_t>(h);
    if (i == 0 || i > devices.size() || !devices[i - 1].Open)
        return cInvalidHandle;
    aDev = &devices[i - 1];
    // A device that is unplugged but still open is found, yet every call on it answers cIoError.
    return aDev->Unplugged ? cIoError : cOk;
}

// Holds m until the calling function returns. A scripted failure is answered before any handle
// check, so it wins over cInvalidHandle.
#define ENTRY(name)                          \
    std::lock_guard<std::mutex> lock(m);     \
    if (TStatus f = Failure(name)) {         \
        Log(std::string(name) + " failed");  \
        return f;                            \
    }

#define DEVICE(name)     \
    ENTRY(name)          \
    TDev* d = nullptr;   \
    if (TStatus s = Dev(h, d)) \
        return s;

} // namespace

extern "C" {

// Drops every device, so all earlier indices and handles become invalid.
void StandInReset()
{
    std::lock_guard<std::mutex> lock(m);
    devices.clear();
    failures.clear();
    callLog.clear();
    version = 0x10408;
    shortReads = 0;
    shortWrites = 0;
    openCount = 0;
}

int StandInAddDevice(uint32_t aType, uint32_t aId, uint32_t aLocId, const char* aSerial, int aSerialLen,
                     const char* aDesc)
{
    std::lock_guard<std::mutex> lock(m);
    TDev d;
    d.Node.Type = aType;
    d.Node.Id = aId;
    d.Node.LocId = aLocId;
    // The serial may fill all 16 bytes with no terminator; a shorter serial is padded by the
    // zeroed node.
    memcpy(d.Node.SerialNumber, aSerial, std::min<size_t>(size_t(aSerialLen), 16));
    strncpy(d.Node.Description, aDesc, 63);
    devices.push_back(std::move(d));
    // Returns the index that tests use; FT_OpenEx hands out this index plus one as the handle.
    return int(devices.size()) - 1;
}

void StandInSetVersion(uint32_t aVersion)
{
    std::lock_guard<std::mutex> lock(m);
    version = aVersion;
}

void StandInFail(const char* aEntryPoint, uint32_t aStatus)
{
    std::lock_guard<std::mutex> lock(m);
    if (aStatus)
        failures[aEntryPoint] = aStatus;
    else
        failures.erase(aEntryPoint);
}

void StandInInject(int aDevice, const void* aData, uint32_t aLen)
{
    std::lock_guard<std::mutex> lock(m);
    TDev& d = devices.at(size_t(aDevice));
    // Consumed bytes are dropped only when more than 1 MiB has been read and that is over half of
    // Rx. With RxPos at 1.5 MiB in a 2 MiB Rx the bytes are erased; with RxPos at 0.6 MiB they are
    // kept.
    if (d.RxPos > (1u << 20) && d.RxPos * 2 > d.Rx.size()) {
        d.Rx.erase(0, d.RxPos);
        d.RxPos = 0;
    }
    d.Rx.append(static_cast<const char*>(aData), aLen);
    Signal(d);
}

uint32_t StandInTakeSent(int aDevice, void* aBuf, uint32_t aMax)
{
    std::lock_guard<std::mutex> lock(m);
    TDev& d = devices.at(size_t(aDevice));
    // Takes bytes from the front, so any bytes beyond aMax stay for the next call, still in write
    // order.
    const uint32_t n = uint32_t(std::min<size_t>(aMax, d.Sent.size()));
    memcpy(aBuf, d.Sent.data(), n);
    d.Sent.erase(0, n);
    return n;
}

void StandInUnplug(int aDevice)
{
    std::lock_guard<std::mutex> lock(m);
    TDev& d = devices.at(size_t(aDevice));
    // Open stays set, so the handle still resolves but answers cIoError. The device also drops out
    // of the info list.
    d.Unplugged = true;
    Signal(d);
}

void StandInReplug(int aDevice)
{
    std::lock_guard<std::mutex> lock(m);
    TDev& d = devices.at(size_t(aDevice));
    // Closes the device without lowering openCount. The old handle then answers cInvalidHandle.
    d.Unplugged = false;
    d.Open = false;
    d.Event = nullptr;
}

void StandInSetModemStatus(int aDevice, uint32_t aStatus)
{
    std::lock_guard<std::mutex> lock(m);
    TDev& d = devices.at(size_t(aDevice));
    d.Modem = aStatus;
    d.ModemChanged = true;
    Signal(d);
}

uint32_t StandInCallLog(char* aBuf, uint32_t aSize)
{
    std::lock_guard<std::mutex> lock(m);
    if (aSize) {
        // Calling with aSize 0 gives the length; calling again with that length plus one fits the
        // whole log and its terminator. A smaller buffer gets a truncated copy that is still
        // terminated.
        const size_t n = std::min<size_t>(aSize - 1, callLog.size());
        memcpy(aBuf, callLog.data(), n);
        aBuf[n] = 0;
    }
    return uint32_t(callLog.size());
}

void StandInClearLog()
{
    std::lock_guard<std::mutex> lock(m);
    callLog.clear();
}

int StandInOpenCount()
{
    std::lock_guard<std::mutex> lock(m);
    // Counts each successful FT_OpenEx since the last reset; closing a device never lowers it.
    return openCount;
}

void StandInShortReads(uint32_t aMax)
{
    std::lock_guard<std::mutex> lock(m);
    shortReads = aMax;
}

void StandInShortWrites(uint32_t aMax)
{
    std::lock_guard<std::mutex> lock(m);
    shortWrites = aMax;
}

#ifndef STANDIN_NO_VERSION
TStatus FT_GetLibraryVersion(uint32_t* aVersion)
{
    ENTRY("FT_GetLibraryVersion")
    *aVersion = version;
    return cOk;
}
#endif

TStatus FT_CreateDeviceInfoList(uint32_t* aCount)
{
    ENTRY("FT_CreateDeviceInfoList")
    uint32_t n = 0;
    // Unplugged devices are left out, which keeps this count equal to what FT_GetDeviceInfoList
    // fills.
    for (const TDev& d : devices)
        n += d.Unplugged ? 0 : 1;
    *aCount = n;
    return cOk;
}

TStatus FT_GetDeviceInfoList(TNode* aNodes, uint32_t* aCount)
{
    ENTRY("FT_GetDeviceInfoList")
    uint32_t n = 0;
    // *aCount is the array's capacity on entry and the number filled on return. Skipping unplugged
    // devices shifts positions: with device 0 unplugged, device 1 becomes node 0.
    for (const TDev& d : devices)
        if (!d.Unplugged && n < *aCount)
            aNodes[n++] = d.Node;
    *aCount = n;
    return cOk;
}

TStatus FT_OpenEx(void* aArg, uint32_t aFlags, THandle* aHandle)
{
    ENTRY("FT_OpenEx")
    for (size_t i = 0; i < devices.size(); ++i) {
        TDev& d = devices[i];
        if (d.Unplugged || d.Open)
            continue;
        bool bMatch = false;
        // Flag 4 compares the argument's pointer value itself with LocId, while 1 and 2 read it as
        // a terminated string. Any other flag matches nothing and ends in cDeviceNotFound.
        if (aFlags == 4)
            bMatch = uint32_t(reinterpret_cast<uintptr_t>(aArg)) == d.Node.LocId;
        else if (aFlags == 1)
            bMatch = strncmp(static_cast<const char*>(aArg), d.Node.SerialNumber, 16) == 0 &&
                     strlen(static_cast<const char*>(aArg)) == strnlen(d.Node.SerialNumber, 16);
        else if (aFlags == 2)
            bMatch = strcmp(static_cast<const char*>(aArg), d.Node.Description) == 0;
        if (bMatch) {
            d.Open = true;
            d.Event = nullptr;
            // Bytes injected while the device was closed are discarded here, but Sent is kept.
            d.Rx.clear();
            d.RxPos = 0;
            ++openCount;
            *aHandle = reinterpret_cast<THandle>(i + 1);
            Log("FT_OpenEx " + std::to_string(aFlags));
            return cOk;
        }
    }
    Log("FT_OpenEx none");
    return cDeviceNotFound;
}

TStatus FT_Close(THandle h)
{
    ENTRY("FT_Close")
    const size_t i = reinterpret_cast<uintptr_t>(h);
    // Unlike Dev, this check does not refuse unplugged devices, so an unplugged handle can still
    // be closed.
    if (i == 0 || i > devices.size() || !devices[i - 1].Open)
        return cInvalidHandle;
    devices[i - 1].Open = false;
    devices[i - 1].Event = nullptr;
    Log("FT_Close");
    return cOk;
}

TStatus FT_ResetDevice(THandle h)
{
    DEVICE("FT_ResetDevice")
    Log("FT_ResetDevice");
    return cOk;
}

TStatus FT_SetBaudRate(THandle h, uint32_t aBps)
{
    DEVICE("FT_SetBaudRate")
    Log("FT_SetBaudRate " + std::to_string(aBps));
    return cOk;
}

TStatus FT_SetDataCharacteristics(THandle h, uint8_t aWord, uint8_t aStop, uint8_t aParity)
{
    DEVICE("FT_SetDataCharacteristics")
    Log("FT_SetDataCharacteristics " + std::to_string(aWord) + " " + std::to_string(aStop) + " " +
        std::to_string(aParity));
    return cOk;
}

TStatus FT_SetFlowControl(THandle h, uint16_t aMode, uint8_t aXon, uint8_t aXoff)
{
    DEVICE("FT_SetFlowControl")
    Log("FT_SetFlowControl " + std::to_string(aMode) + " " + std::to_string(aXon) + " " + std::to_string(aXoff));
    return cOk;
}

TStatus FT_GetQueueStatus(THandle h, uint32_t* aCount)
{
    DEVICE("FT_GetQueueStatus")
    *aCount = uint32_t(d->Rx.size() - d->RxPos);
    return cOk;
}

TStatus FT_Read(THandle h, void* aBuf, uint32_t aCount, uint32_t* aDone)
{
    DEVICE("FT_Read")
    size_t n = std::min<size_t>(aCount, d->Rx.size() - d->RxPos);
    if (shortReads)
        n = std::min<size_t>(n, shortReads);
    memcpy(aBuf, d->Rx.data() + d->RxPos, n);
    d->RxPos += n;
    *aDone = uint32_t(n);
    return cOk;
}

TStatus FT_Write(THandle h, void* aBuf, uint32_t aCount, uint32_t* aDone)
{
    DEVICE("FT_Write")
    const uint32_t n = shortWrites ? std::min(aCount, shortWrites) : aCount;
    d->Sent.append(static_cast<const char*>(aBuf), n);
    *aDone = n;
    return cOk;
}

// Defines line-control entry points that only check the handle and log their own name.
#define SIGNAL_ENTRY(name)  \
    TStatus name(THandle h) \
    {                       \
        DEVICE(#name)       \
        Log(#name);         \
        return cOk;         \
    }
SIGNAL_ENTRY(FT_SetDtr)
SIGNAL_ENTRY(FT_ClrDtr)
SIGNAL_ENTRY(FT_SetRts)
SIGNAL_ENTRY(FT_ClrRts)

TStatus FT_GetModemStatus(THandle h, uint32_t* aStatus)
{
    DEVICE("FT_GetModemStatus")
    *aStatus = d->Modem;
    return cOk;
}

TStatus FT_GetDeviceInfo(THandle h, uint32_t* aType, uint32_t* aId, char* aSerial, char* aDesc, void*)
{
    DEVICE("FT_GetDeviceInfo")
    *aType = d->Node.Type;
    *aId = d->Node.Id;
    // Copies the full 16 and 64 bytes whatever the terminators are, and the last argument is
    // ignored.
    memcpy(aSerial, d->Node.SerialNumber, 16);
    memcpy(aDesc, d->Node.Description, 64);
    return cOk;
}

TStatus FT_SetEventNotification(THandle h, uint32_t aMask, void* aParam)
{
    DEVICE("FT_SetEventNotification")
    d->Event = static_cast<TEvent*>(aParam);
    Log("FT_SetEventNotification " + std::to_string(aMask));
    return cOk;
}

TStatus FT_GetStatus(THandle h, uint32_t* aRx, uint32_t* aTx, uint32_t* aEvent)
{
    DEVICE("FT_GetStatus")
    *aRx = uint32_t(d->Rx.size() - d->RxPos);
    *aTx = 0;
    *aEvent = d->ModemChanged ? 2 : 0;
    // Reading the status clears the change flag, so a second call reports no event until the next
    // StandInSetModemStatus.
    d->ModemChanged = false;
    return cOk;
}

TStatus FT_SetBitMode(THandle h, uint8_t aMask, uint8_t aMode)
{
    DEVICE("FT_SetBitMode")
    d->BitMode = aMask;
    char line[48];
    snprintf(line, sizeof line, "FT_SetBitMode %02X %02X", aMask, aMode);
    Log(line);
    return cOk;
}

TStatus FT_GetBitMode(THandle h, uint8_t* aMode)
{
    DEVICE("FT_GetBitMode")
    *aMode = d->BitMode;
    return cOk;
}

} // extern "C"
