#include "platform/D2xxSubstitute.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#ifdef TROVIK_HAVE_LIBFTDI1
#include <ftdi.h>
#include <libusb.h>
#endif

namespace D2xx {

namespace {

constexpr uint32_t cSubstituteVersion = 0x10000;
constexpr auto cModemPollPeriod = std::chrono::milliseconds(40);

// One open device: the context, its reader thread and the received bytes.
struct TDev {
    ILibFtdi* Lib = nullptr;
    ILibFtdi::TDevice Info;
    void* Ctx = nullptr;
    std::mutex Lock;  // the buffer, the event and the control calls
    std::string Rx;
    size_t RxPos = 0;
    TEvent* Event = nullptr;
    uint16_t Modem = 0;
    bool ModemChanged = false;
    TStatus Failure = cOk;
    // The reader never runs during a reset: resets under way hold it off;
    // nor once a close has begun. A close waits for the resets under way,
    // which wait for the reader they stopped, before the context goes.
    // Once it has begun, a call that found the device before answers
    // invalid handle; the device itself goes with the last call holding it.
    int Resetting = 0;
    std::condition_variable ResetEnded;
    bool Closing = false;
    std::atomic<bool> Stop{false};
    std::thread Reader;

    size_t Waiting() const { return Rx.size() - RxPos; }

    void Signal()
    {
        if (TEvent* ev = Event) {
            pthread_mutex_lock(&ev->Mutex);
            pthread_cond_signal(&ev->Cond);
            pthread_mutex_unlock(&ev->Mutex);
        }
    }
};

struct TState {
    ILibFtdi* Lib = nullptr;
    std::mutex Lock;
    std::vector<ILibFtdi::TDevice> Snapshot;
    std::map<TDev*, std::shared_ptr<TDev>> Open;
};

TState& State()
{
    static TState state;
    return state;
}

void ReadLoop(ILibFtdi& aLib, TDev& d)
{
    std::vector<uint8_t> buf(64 * 1024);
    auto nextPoll = std::chrono::steady_clock::now();
    while (!d.Stop.load()) {
        // Without the device's lock, so that writes and control calls never
        // wait for a read; a reset, the one call that touches what a read
        // uses, stops the reader first.
        const int n = aLib.Read(d.Ctx, buf.data(), int(buf.size()));
        std::lock_guard<std::mutex> lock(d.Lock);
        if (n < 0) {
            d.Failure = cIoError;
            d.Signal();
            return;
        }
        bool bSignal = false;
        if (n > 0) {
            if (d.RxPos > (1u << 20) && d.RxPos * 2 > d.Rx.size()) {
                d.Rx.erase(0, d.RxPos);
                d.RxPos = 0;
            }
            d.Rx.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
            bSignal = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextPoll) {
            nextPoll = now + cModemPollPeriod;
            uint16_t status = 0;
            if (aLib.PollModemStatus(d.Ctx, &status) < 0) {
                d.Failure = cIoError;
                d.Signal();
                return;
            }
            // The modem lines are the low byte; the line status bits change
            // with every error and are not a modem event.
            if ((status & 0xF0) != (d.Modem & 0xF0)) {
                d.ModemChanged = true;
                bSignal = true;
            }
            d.Modem = status;
        }
        if (bSignal)
            d.Signal();
        else if (n == 0) {
            d.Lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            d.Lock.lock();
        }
    }
}

// Under the device's lock. Not after a failure, nor while a reset is under
// way (the reset starts it when done), nor once a close has begun.
void StartReader(TDev& d)
{
    if (d.Reader.joinable() || d.Resetting > 0 || d.Closing || d.Failure != cOk)
        return;
    d.Stop = false;
    TDev* raw = &d;
    d.Reader = std::thread([raw] { ReadLoop(*raw->Lib, *raw); });
}

// Without the device's lock, which the reader takes. A close stops it for
// good: a call that found the device before can no longer start it.
void StopReader(TDev& d, bool aClosing = false)
{
    std::thread reader;
    {
        std::lock_guard<std::mutex> lock(d.Lock);
        d.Closing = d.Closing || aClosing;
        d.Stop = true;
        reader = std::move(d.Reader);
    }
    if (reader.joinable())
        reader.join();
}

// The device is the caller's to hold: a close on another thread meanwhile
// does not free it.
std::shared_ptr<TDev> Find(THandle h)
{
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    auto it = s.Open.find(static_cast<TDev*>(h));
    return it == s.Open.end() ? nullptr : it->second;
}

// Runs aCall on the open device under its lock; a device whose reader saw
// a failure answers it.
template <class F>
TStatus WithDevice(const std::shared_ptr<TDev>& d, F&& aCall)
{
    if (!d)
        return cInvalidHandle;
    std::lock_guard<std::mutex> lock(d->Lock);
    if (d->Closing)
        return cInvalidHandle;
    if (d->Failure != cOk)
        return d->Failure;
    return aCall(*d);
}

template <class F>
TStatus WithDevice(THandle h, F&& aCall)
{
    return WithDevice(Find(h), std::forward<F>(aCall));
}

TStatus Result(int aLibResult)
{
    return aLibResult < 0 ? cIoError : cOk;
}

void CopyText(char* aDest, size_t aSize, const std::string& aText)
{
    memset(aDest, 0, aSize);
    memcpy(aDest, aText.data(), std::min(aSize, aText.size()));
}

TStatus GetLibraryVersion(uint32_t* aVersion)
{
    *aVersion = cSubstituteVersion;
    return cOk;
}

TStatus CreateDeviceInfoList(uint32_t* aCount)
{
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    // Devices open here keep their libusb devices: the list is taken anew.
    s.Snapshot = s.Lib->List();
    *aCount = uint32_t(s.Snapshot.size());
    return cOk;
}

TStatus GetDeviceInfoList(TNode* aNodes, uint32_t* aCount)
{
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    const uint32_t n = std::min<uint32_t>(*aCount, uint32_t(s.Snapshot.size()));
    for (uint32_t i = 0; i < n; ++i) {
        const ILibFtdi::TDevice& dev = s.Snapshot[i];
        TNode& node = aNodes[i];
        node.Flags = 0;
        for (const auto& [d, owner] : s.Open)
            if (d->Info.LocId == dev.LocId)
                node.Flags |= 1;  // opened
        node.Type = dev.Type;
        node.Id = dev.Id;
        node.LocId = dev.LocId;
        CopyText(node.SerialNumber, sizeof node.SerialNumber, dev.Serial);
        CopyText(node.Description, sizeof node.Description, dev.Description);
        node.Handle = nullptr;
    }
    *aCount = n;
    return cOk;
}

bool Matches(const ILibFtdi::TDevice& aDev, void* aArg, uint32_t aFlags)
{
    if (aFlags == cOpenByLocation)
        return uint32_t(reinterpret_cast<uintptr_t>(aArg)) == aDev.LocId;
    if (aFlags == cOpenBySerialNumber)
        return aDev.Serial == static_cast<const char*>(aArg);
    if (aFlags == cOpenByDescription)
        return aDev.Description == static_cast<const char*>(aArg);
    return false;
}

TStatus OpenEx(void* aArg, uint32_t aFlags, THandle* aHandle)
{
    TState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    const auto find = [&] {
        return std::find_if(s.Snapshot.begin(), s.Snapshot.end(),
                            [&](const ILibFtdi::TDevice& dev) { return Matches(dev, aArg, aFlags); });
    };
    auto dev = find();
    // A device plugged in since the last list is found by a new one.
    if (dev == s.Snapshot.end()) {
        s.Snapshot = s.Lib->List();
        dev = find();
    }
    if (dev == s.Snapshot.end())
        return cDeviceNotFound;
    void* ctx = s.Lib->Open(dev->Usb);
    if (!ctx)
        return cDeviceNotOpened;
    auto d = std::make_shared<TDev>();
    d->Lib = s.Lib;
    d->Info = *dev;
    d->Ctx = ctx;
    // The reader starts after the reset of the opening (or when bytes are
    // first asked for), so that it never reads while the device resets.
    TDev* raw = d.get();
    s.Open.emplace(raw, std::move(d));
    *aHandle = raw;
    return cOk;
}

TStatus Close(THandle h)
{
    TState& s = State();
    std::shared_ptr<TDev> d;
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        auto it = s.Open.find(static_cast<TDev*>(h));
        if (it == s.Open.end())
            return cInvalidHandle;
        d = std::move(it->second);
        s.Open.erase(it);
    }
    StopReader(*d, true);
    {
        // A reset under way may hold the reader it stopped: the context
        // stays until it has joined it.
        std::unique_lock<std::mutex> lock(d->Lock);
        d->ResetEnded.wait(lock, [&d] { return d->Resetting == 0; });
    }
    s.Lib->Close(d->Ctx);
    return cOk;
}

TStatus ResetDevice(THandle h)
{
    const std::shared_ptr<TDev> d = Find(h);
    const TStatus before = WithDevice(d, [](TDev& aDev) {
        ++aDev.Resetting;
        return cOk;
    });
    if (before != cOk)
        return before;
    // libftdi1's reset drops the bytes it holds for reading: the reader must
    // be out of the library meanwhile.
    StopReader(*d);
    std::lock_guard<std::mutex> lock(d->Lock);
    --d->Resetting;
    d->ResetEnded.notify_all();
    // A close begun meanwhile closes the context without a reset.
    if (d->Closing)
        return cInvalidHandle;
    const TStatus status = d->Failure != cOk ? d->Failure : Result(State().Lib->Reset(d->Ctx));
    StartReader(*d);
    return status;
}

TStatus SetBaudRate(THandle h, uint32_t aBps)
{
    return WithDevice(h, [aBps](TDev& d) { return Result(State().Lib->SetBaudrate(d.Ctx, int(aBps))); });
}

TStatus SetDataCharacteristics(THandle h, uint8_t aWord, uint8_t aStop, uint8_t aParity)
{
    if ((aWord != 7 && aWord != 8) || (aStop != 0 && aStop != 2) || aParity > 4)
        return cInvalidParameter;
    // libftdi1 numbers stop bits 0 one, 2 two and parity 0..4 as we do.
    return WithDevice(h, [=](TDev& d) { return Result(State().Lib->SetLineProperty(d.Ctx, aWord, aStop, aParity)); });
}

TStatus SetFlowControl(THandle h, uint16_t aMode, uint8_t aXon, uint8_t aXoff)
{
    if (aMode != 0 && aMode != 0x0100 && aMode != 0x0200 && aMode != 0x0400)
        return cInvalidParameter;
    return WithDevice(h, [=](TDev& d) { return Result(State().Lib->SetFlowCtrl(d.Ctx, aMode, aXon, aXoff)); });
}

TStatus GetQueueStatus(THandle h, uint32_t* aCount)
{
    return WithDevice(h, [aCount](TDev& d) {
        StartReader(d);
        *aCount = uint32_t(std::min<size_t>(d.Waiting(), UINT32_MAX));
        return cOk;
    });
}

TStatus Read(THandle h, void* aBuf, uint32_t aCount, uint32_t* aDone)
{
    // Bytes received before a failure can still be read.
    const std::shared_ptr<TDev> d = Find(h);
    if (!d)
        return cInvalidHandle;
    std::lock_guard<std::mutex> lock(d->Lock);
    if (d->Closing)
        return cInvalidHandle;
    StartReader(*d);
    const size_t n = std::min<size_t>(aCount, d->Waiting());
    memcpy(aBuf, d->Rx.data() + d->RxPos, n);
    d->RxPos += n;
    *aDone = uint32_t(n);
    return n == 0 && d->Failure != cOk ? d->Failure : cOk;
}

TStatus Write(THandle h, void* aBuf, uint32_t aCount, uint32_t* aDone)
{
    return WithDevice(h, [=](TDev& d) {
        const int n = State().Lib->Write(d.Ctx, static_cast<const uint8_t*>(aBuf), int(aCount));
        *aDone = n < 0 ? 0 : uint32_t(n);
        return n < 0 ? cIoError : cOk;
    });
}

TStatus SetDtr(THandle h) { return WithDevice(h, [](TDev& d) { return Result(State().Lib->SetDtr(d.Ctx, 1)); }); }
TStatus ClrDtr(THandle h) { return WithDevice(h, [](TDev& d) { return Result(State().Lib->SetDtr(d.Ctx, 0)); }); }
TStatus SetRts(THandle h) { return WithDevice(h, [](TDev& d) { return Result(State().Lib->SetRts(d.Ctx, 1)); }); }
TStatus ClrRts(THandle h) { return WithDevice(h, [](TDev& d) { return Result(State().Lib->SetRts(d.Ctx, 0)); }); }

TStatus GetModemStatus(THandle h, uint32_t* aStatus)
{
    return WithDevice(h, [aStatus](TDev& d) {
        uint16_t status = 0;
        const int r = State().Lib->PollModemStatus(d.Ctx, &status);
        // Modem lines in the low byte, line status in the next, as the
        // table's callers read them.
        *aStatus = status;
        return Result(r);
    });
}

TStatus GetDeviceInfo(THandle h, uint32_t* aType, uint32_t* aId, char* aSerial, char* aDesc, void*)
{
    return WithDevice(h, [=](TDev& d) {
        *aType = d.Info.Type;
        *aId = d.Info.Id;
        if (aSerial)
            CopyText(aSerial, 16, d.Info.Serial);
        if (aDesc)
            CopyText(aDesc, 64, d.Info.Description);
        return cOk;
    });
}

TStatus SetEventNotification(THandle h, uint32_t, void* aParam)
{
    return WithDevice(h, [aParam](TDev& d) {
        StartReader(d);
        d.Event = static_cast<TEvent*>(aParam);
        return cOk;
    });
}

TStatus GetStatus(THandle h, uint32_t* aRx, uint32_t* aTx, uint32_t* aEvent)
{
    return WithDevice(h, [=](TDev& d) {
        StartReader(d);
        *aRx = uint32_t(std::min<size_t>(d.Waiting(), UINT32_MAX));
        *aTx = 0;
        *aEvent = d.ModemChanged ? cEventModemStatus : 0;
        d.ModemChanged = false;
        return cOk;
    });
}

TStatus SetBitMode(THandle h, uint8_t aMask, uint8_t aMode)
{
    return WithDevice(h, [=](TDev& d) { return Result(State().Lib->SetBitMode(d.Ctx, aMask, aMode)); });
}

TStatus GetBitMode(THandle h, uint8_t* aMode)
{
    return WithDevice(h, [aMode](TDev& d) { return Result(State().Lib->ReadPins(d.Ctx, aMode)); });
}

#ifdef TROVIK_HAVE_LIBFTDI1

// The device type code from the chip's release number.
uint32_t TypeOf(uint16_t bcdDevice)
{
    switch (bcdDevice) {
    case 0x0400: return 0;
    case 0x0200: return 1;
    case 0x0500: return 4;
    case 0x0600: return 5;
    case 0x0700: return 6;
    case 0x0800: return 7;
    default: return 3;
    }
}

// Our own location id: the bus number, then up to three port numbers of
// the path, a nibble each, so that a device keeps its id on the same plug.
uint32_t LocationOf(libusb_device* aDev)
{
    uint8_t ports[7] = {};
    const int depth = libusb_get_port_numbers(aDev, ports, int(sizeof ports));
    uint32_t loc = uint32_t(libusb_get_bus_number(aDev)) << 12;
    for (int i = 0; i < std::min(depth, 3); ++i)
        loc |= uint32_t(ports[i] & 0xF) << (8 - 4 * i);
    return loc;
}

// The devices of a new list of aCtx's bus.
ftdi_device_list* FindAll(ftdi_context* aCtx, std::vector<ILibFtdi::TDevice>& aDevices)
{
    ftdi_device_list* list = nullptr;
    // A failure may leave a list made half-way: it is freed all the same.
    if (ftdi_usb_find_all(aCtx, &list, 0, 0) < 0)
        return list;
    for (ftdi_device_list* p = list; p; p = p->next) {
        ILibFtdi::TDevice d;
        d.Usb = p->dev;
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(p->dev, &desc) == 0) {
            d.Id = uint32_t(desc.idVendor) << 16 | desc.idProduct;
            d.Type = TypeOf(desc.bcdDevice);
        }
        d.LocId = LocationOf(p->dev);
        char manufacturer[64] = {}, description[64] = {}, serial[17] = {};
        // Without access rights the strings stay empty.
        ftdi_usb_get_strings(aCtx, p->dev, manufacturer, sizeof manufacturer, description, sizeof description, serial,
                             sizeof serial);
        d.Serial = serial;
        d.Description = description;
        aDevices.push_back(std::move(d));
    }
    return list;
}

TLibFtdiListCalls SystemListCalls()
{
    TLibFtdiListCalls calls;
    calls.NewContext = [] { return static_cast<void*>(ftdi_new()); };
    calls.FreeContext = [](void* aCtx) { ftdi_free(static_cast<ftdi_context*>(aCtx)); };
    calls.FindAll = [](void* aCtx, std::vector<ILibFtdi::TDevice>& aDevices) -> void* {
        return FindAll(static_cast<ftdi_context*>(aCtx), aDevices);
    };
    calls.FreeList = [](void* aList) {
        auto* list = static_cast<ftdi_device_list*>(aList);
        ftdi_list_free(&list);
    };
    return calls;
}

class TSystemLibFtdi final : public ILibFtdi {
public:
    explicit TSystemLibFtdi(TLibFtdiListCalls aCalls) : fCalls(std::move(aCalls)) {}

    ~TSystemLibFtdi() override
    {
        // The list's USB devices belong to the context's libusb session.
        fLists.reset();
        if (fCtx)
            fCalls.FreeContext(fCtx);
    }

    std::vector<TDevice> List() override
    {
        if (!fCtx && !(fCtx = fCalls.NewContext()))
            return {};
        return fLists->Take();
    }

    void* Open(void* aUsb) override
    {
        ftdi_context* ctx = ftdi_new();
        if (!ctx)
            return nullptr;
        // libftdi1 detaches the kernel's driver from the interface it opens.
        if (ftdi_usb_open_dev(ctx, static_cast<libusb_device*>(aUsb)) < 0) {
            ftdi_free(ctx);
            return nullptr;
        }
        ftdi_set_latency_timer(ctx, 2);
        ctx->usb_read_timeout = 50;
        return ctx;
    }
    void Close(void* aCtx) override
    {
        auto* ctx = static_cast<ftdi_context*>(aCtx);
        ftdi_usb_close(ctx);
        ftdi_free(ctx);
    }
    int Reset(void* c) override { return ftdi_usb_reset(Ctx(c)); }
    int SetBaudrate(void* c, int aBps) override { return ftdi_set_baudrate(Ctx(c), aBps); }
    int SetLineProperty(void* c, int aBits, int aStop, int aParity) override
    {
        return ftdi_set_line_property(Ctx(c), ftdi_bits_type(aBits), ftdi_stopbits_type(aStop),
                                      ftdi_parity_type(aParity));
    }
    int SetFlowCtrl(void* c, int aFlow, uint8_t aXon, uint8_t aXoff) override
    {
        if (aFlow == SIO_XON_XOFF_HS)
            return ftdi_setflowctrl_xonxoff(Ctx(c), aXon, aXoff);
        return ftdi_setflowctrl(Ctx(c), aFlow);
    }
    int SetDtr(void* c, int aState) override { return ftdi_setdtr(Ctx(c), aState); }
    int SetRts(void* c, int aState) override { return ftdi_setrts(Ctx(c), aState); }
    int Read(void* c, uint8_t* aBuf, int aSize) override { return ftdi_read_data(Ctx(c), aBuf, aSize); }
    int Write(void* c, const uint8_t* aBuf, int aSize) override { return ftdi_write_data(Ctx(c), aBuf, aSize); }
    int PollModemStatus(void* c, uint16_t* aStatus) override { return ftdi_poll_modem_status(Ctx(c), aStatus); }
    int SetBitMode(void* c, uint8_t aMask, uint8_t aMode) override { return ftdi_set_bitmode(Ctx(c), aMask, aMode); }
    int ReadPins(void* c, uint8_t* aPins) override { return ftdi_read_pins(Ctx(c), aPins); }

private:
    static ftdi_context* Ctx(void* c) { return static_cast<ftdi_context*>(c); }

    TLibFtdiListCalls fCalls;
    void* fCtx = nullptr;
    std::unique_ptr<TDeviceLists> fLists = std::make_unique<TDeviceLists>(
        [this](std::vector<TDevice>& aDevices) { return fCalls.FindAll(fCtx, aDevices); },
        [this](void* aList) { fCalls.FreeList(aList); });
};

#endif

} // namespace

ILibFtdi* SystemLibFtdi()
{
#ifdef TROVIK_HAVE_LIBFTDI1
    static TSystemLibFtdi lib(SystemListCalls());
    return &lib;
#else
    return nullptr;
#endif
}

std::unique_ptr<ILibFtdi> MakeSystemLibFtdi(TLibFtdiListCalls aCalls)
{
#ifdef TROVIK_HAVE_LIBFTDI1
    return std::make_unique<TSystemLibFtdi>(std::move(aCalls));
#else
    (void)aCalls;
    return nullptr;
#endif
}

bool FillSubstitute(TEntryPoints& t, ILibFtdi& aLib)
{
    {
        TState& s = State();
        std::lock_guard<std::mutex> lock(s.Lock);
        // Devices still open keep the library they were opened with.
        if (s.Open.empty()) {
            s.Lib = &aLib;
            s.Snapshot.clear();
        }
    }
    t.FT_GetLibraryVersion = &GetLibraryVersion;
    t.FT_CreateDeviceInfoList = &CreateDeviceInfoList;
    t.FT_GetDeviceInfoList = &GetDeviceInfoList;
    t.FT_OpenEx = &OpenEx;
    t.FT_Close = &Close;
    t.FT_ResetDevice = &ResetDevice;
    t.FT_SetBaudRate = &SetBaudRate;
    t.FT_SetDataCharacteristics = &SetDataCharacteristics;
    t.FT_SetFlowControl = &SetFlowControl;
    t.FT_GetQueueStatus = &GetQueueStatus;
    t.FT_Read = &Read;
    t.FT_Write = &Write;
    t.FT_SetDtr = &SetDtr;
    t.FT_ClrDtr = &ClrDtr;
    t.FT_SetRts = &SetRts;
    t.FT_ClrRts = &ClrRts;
    t.FT_GetModemStatus = &GetModemStatus;
    t.FT_GetDeviceInfo = &GetDeviceInfo;
    t.FT_SetEventNotification = &SetEventNotification;
    t.FT_GetStatus = &GetStatus;
    t.FT_SetBitMode = &SetBitMode;
    t.FT_GetBitMode = &GetBitMode;
    return true;
}

bool FillSubstitute(TEntryPoints& aTable)
{
    ILibFtdi* lib = SystemLibFtdi();
    return lib && FillSubstitute(aTable, *lib);
}

} // namespace D2xx
