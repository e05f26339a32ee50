#pragma once
// The FTDI driver library bound at run time: one table of entry points with
// two sources. The chip maker's libftd2xx.so is loaded by name when it is
// installed and the probe takes it; otherwise our own substitute over
// libftdi1 fills the table.
// Everything above calls the driver only through TD2xxCalls, which refuses a
// call whose entry point the library lacks.
#include <cstdint>
#include <functional>
#include <pthread.h>
#include <string>

namespace D2xx {

using THandle = void*;
using TStatus = uint32_t;

constexpr TStatus cOk = 0;
constexpr TStatus cInvalidHandle = 1;
constexpr TStatus cDeviceNotFound = 2;
constexpr TStatus cDeviceNotOpened = 3;
constexpr TStatus cIoError = 4;
constexpr TStatus cInvalidParameter = 6;
constexpr TStatus cNotSupported = 17;
constexpr TStatus cOtherError = 18;

// OpenEx flags.
constexpr uint32_t cOpenBySerialNumber = 1;
constexpr uint32_t cOpenByDescription = 2;
constexpr uint32_t cOpenByLocation = 4;

// Event notification mask bits and the event status bit of GetStatus.
constexpr uint32_t cEventRxChar = 1;
constexpr uint32_t cEventModemStatus = 2;

constexpr uint32_t cModemCts = 0x10;

// One device of the list: on 64-bit Linux the handle is pointer-sized and
// aligned to 8, so the node is 104 bytes.
struct TNode {
    uint32_t Flags;
    uint32_t Type;
    uint32_t Id;     // vendor id high 16 bits, product id low 16 bits
    uint32_t LocId;  // USB location
    char SerialNumber[16];
    char Description[64];
    THandle Handle;
};
static_assert(sizeof(TNode) == 104);

// The event object handed to event notification: the library signals the
// condition without a predicate, so a waiter uses a time-out.
struct TEvent {
    pthread_cond_t Cond;
    pthread_mutex_t Mutex;
    int Var;
};

struct TEntryPoints {
    TStatus (*FT_GetLibraryVersion)(uint32_t*) = nullptr;
    TStatus (*FT_CreateDeviceInfoList)(uint32_t*) = nullptr;
    TStatus (*FT_GetDeviceInfoList)(TNode*, uint32_t*) = nullptr;
    TStatus (*FT_OpenEx)(void*, uint32_t, THandle*) = nullptr;
    TStatus (*FT_Close)(THandle) = nullptr;
    TStatus (*FT_ResetDevice)(THandle) = nullptr;
    TStatus (*FT_SetBaudRate)(THandle, uint32_t) = nullptr;
    TStatus (*FT_SetDataCharacteristics)(THandle, uint8_t, uint8_t, uint8_t) = nullptr;
    TStatus (*FT_SetFlowControl)(THandle, uint16_t, uint8_t, uint8_t) = nullptr;
    TStatus (*FT_GetQueueStatus)(THandle, uint32_t*) = nullptr;
    TStatus (*FT_Read)(THandle, void*, uint32_t, uint32_t*) = nullptr;
    TStatus (*FT_Write)(THandle, void*, uint32_t, uint32_t*) = nullptr;
    TStatus (*FT_SetDtr)(THandle) = nullptr;
    TStatus (*FT_ClrDtr)(THandle) = nullptr;
    TStatus (*FT_SetRts)(THandle) = nullptr;
    TStatus (*FT_ClrRts)(THandle) = nullptr;
    TStatus (*FT_GetModemStatus)(THandle, uint32_t*) = nullptr;
    TStatus (*FT_GetDeviceInfo)(THandle, uint32_t*, uint32_t*, char*, char*, void*) = nullptr;
    TStatus (*FT_SetEventNotification)(THandle, uint32_t, void*) = nullptr;
    TStatus (*FT_GetStatus)(THandle, uint32_t*, uint32_t*, uint32_t*) = nullptr;
    TStatus (*FT_SetBitMode)(THandle, uint8_t, uint8_t) = nullptr;
    TStatus (*FT_GetBitMode)(THandle, uint8_t*) = nullptr;
};

// Calls through the table. A missing entry point answers cNotSupported;
// out-parameters pass through zeroed storage wider than they need.
class TCalls {
public:
    explicit TCalls(const TEntryPoints& aTable) : e(aTable) {}
    TStatus CreateDeviceInfoList(uint32_t& aCount) const;
    TStatus GetDeviceInfoList(TNode* aNodes, uint32_t& aCount) const;
    TStatus OpenEx(void* aArg, uint32_t aFlags, THandle& aHandle) const;
    TStatus Close(THandle h) const;
    TStatus ResetDevice(THandle h) const;
    TStatus SetBaudRate(THandle h, uint32_t aBps) const;
    TStatus SetDataCharacteristics(THandle h, uint8_t aWord, uint8_t aStop, uint8_t aParity) const;
    TStatus SetFlowControl(THandle h, uint16_t aMode, uint8_t aXon, uint8_t aXoff) const;
    TStatus GetQueueStatus(THandle h, uint32_t& aCount) const;
    TStatus Read(THandle h, void* aBuf, uint32_t aCount, uint32_t& aDone) const;
    TStatus Write(THandle h, const void* aBuf, uint32_t aCount, uint32_t& aDone) const;
    TStatus SetDtr(THandle h, bool bOn) const;
    TStatus SetRts(THandle h, bool bOn) const;
    TStatus GetModemStatus(THandle h, uint32_t& aStatus) const;
    TStatus GetDeviceInfo(THandle h, uint32_t& aType, uint32_t& aId, std::string& aSerial, std::string& aDesc) const;
    TStatus SetEventNotification(THandle h, uint32_t aMask, TEvent* aEvent) const;
    TStatus GetStatus(THandle h, uint32_t& aRx, uint32_t& aTx, uint32_t& aEvent) const;
    TStatus SetBitMode(THandle h, uint8_t aMask, uint8_t aMode) const;
    TStatus GetBitMode(THandle h, uint8_t& aMode) const;

private:
    const TEntryPoints& e;
};

// Which source fills the table.
enum ESource { esNone, esVendor, esSubstitute };

// Where the table comes from; tests name a stand-in library and leave the
// substitute out.
struct TSources {
    std::string VendorLibrary = "libftd2xx.so";
    // Fills the table from our substitute; False when there is none.
    std::function<bool(TEntryPoints&)> Substitute;
};

// The chip maker's Linux library numbers its releases 1.x.
constexpr uint32_t cMinVendorVersion = 0x10000;

} // namespace D2xx

// The process's binding: not loaded at start, loaded by the first device
// list or device, kept until the end.
class TD2xxLibrary {
public:
    static TD2xxLibrary& Instance();
    // Unloads and restores the default sources.
    static void ResetInstance();

    void SetSources(D2xx::TSources aSources);

    // A usable library is present; loads nothing and never touches the
    // loaded state.
    bool Available() const;
    // Raises "File \"%s\" not found!" when neither source is usable.
    void Load();
    bool Loaded() const { return fSource != D2xx::esNone; }
    void Unload();
    D2xx::ESource Source() const { return fSource; }

    D2xx::TCalls Calls() const { return D2xx::TCalls(fTable); }

private:
    TD2xxLibrary();
    D2xx::TSources fSources;
    void* fHandle = nullptr;
    D2xx::ESource fSource = D2xx::esNone;
    D2xx::TEntryPoints fTable;
};

bool D2xxLibraryAvailable();
void LoadD2xxLibrary();
bool D2xxLibraryLoaded();
void UnloadD2xxLibrary();
