#pragma once
// Our own substitute for the chip maker's driver library over libftdi1: it
// fills every entry point of the table. A reader thread per open device,
// started after the device's reset (or when received bytes are first asked
// for), keeps the received bytes in a buffer of its own (the queue that the
// status and read entry points report) and signals the event object on
// received bytes and modem-status changes.
#include "platform/D2xxLibrary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace D2xx {

// The few libftdi1 calls the substitute makes; tests give a fake.
class ILibFtdi {
public:
    struct TDevice {
        void* Usb = nullptr;  // the library's device, valid until the next List
        uint32_t Type = 3;    // device type code
        uint32_t Id = 0;      // vendor id << 16 | product id
        uint32_t LocId = 0;
        std::string Serial;
        std::string Description;
    };
    virtual ~ILibFtdi() = default;
    virtual std::vector<TDevice> List() = 0;
    // A context for the device, or null.
    virtual void* Open(void* aUsb) = 0;
    virtual void Close(void* aCtx) = 0;
    // libftdi1's results: negative is a failure; Read and Write the count.
    virtual int Reset(void* aCtx) = 0;
    virtual int SetBaudrate(void* aCtx, int aBps) = 0;
    virtual int SetLineProperty(void* aCtx, int aBits, int aStop, int aParity) = 0;
    virtual int SetFlowCtrl(void* aCtx, int aFlow, uint8_t aXon, uint8_t aXoff) = 0;
    virtual int SetDtr(void* aCtx, int aState) = 0;
    virtual int SetRts(void* aCtx, int aState) = 0;
    // Returns at once or after a short time-out with what came (0: nothing).
    virtual int Read(void* aCtx, uint8_t* aBuf, int aSize) = 0;
    virtual int Write(void* aCtx, const uint8_t* aBuf, int aSize) = 0;
    virtual int PollModemStatus(void* aCtx, uint16_t* aStatus) = 0;
    virtual int SetBitMode(void* aCtx, uint8_t aMask, uint8_t aMode) = 0;
    virtual int ReadPins(void* aCtx, uint8_t* aPins) = 0;
};

// The newest device list of the USB library: taking a new one frees the one
// before (an open device holds its own reference to its USB device), and
// the last goes with the holder.
class TDeviceLists {
public:
    // Makes a list and fills in its devices; the list (even one that failed
    // half-way), or null.
    using TTake = std::function<void*(std::vector<ILibFtdi::TDevice>& aDevices)>;
    using TFree = std::function<void(void* aList)>;

    TDeviceLists(TTake aTake, TFree aFree) : fTake(std::move(aTake)), fFree(std::move(aFree)) {}
    ~TDeviceLists() { Replace(nullptr); }
    TDeviceLists(const TDeviceLists&) = delete;
    TDeviceLists& operator=(const TDeviceLists&) = delete;

    // The devices of a new list; those of the one before are gone.
    std::vector<ILibFtdi::TDevice> Take()
    {
        std::vector<ILibFtdi::TDevice> devices;
        Replace(fTake(devices));
        return devices;
    }

private:
    void Replace(void* aList)
    {
        if (fList)
            fFree(fList);
        fList = aList;
    }

    TTake fTake;
    TFree fFree;
    void* fList = nullptr;
};

// The libftdi1 calls that make and free the library's own context and its
// device lists; tests give fakes.
struct TLibFtdiListCalls {
    std::function<void*()> NewContext;
    std::function<void(void* aCtx)> FreeContext;
    // Makes a list and fills in its devices: the list (even one that failed
    // half-way), or null.
    std::function<void*(void* aCtx, std::vector<ILibFtdi::TDevice>& aDevices)> FindAll;
    std::function<void(void* aList)> FreeList;
};

// libftdi1 itself; null when the build has none.
ILibFtdi* SystemLibFtdi();
// libftdi1 with its context and lists made by aCalls; null when the build
// has none.
std::unique_ptr<ILibFtdi> MakeSystemLibFtdi(TLibFtdiListCalls aCalls);

// Fills the table over aLib (which must outlive every open device).
bool FillSubstitute(TEntryPoints& aTable, ILibFtdi& aLib);
// Over libftdi1; False when the build has none.
bool FillSubstitute(TEntryPoints& aTable);

} // namespace D2xx
