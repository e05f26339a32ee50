/*
 * Binds the FTDI driver's entry points at run time into one table, which TCalls then calls
 * through. Load fills the table either from the chip maker's library, opened with dlopen and
 * resolved name by name with dlsym once a version probe accepts it, or from the substitute fill
 * function. TCalls wraps each entry, answers cNotSupported for a null one, and passes
 * out-parameters through zeroed storage wider than they need. TD2xxLibrary is a lazily made
 * singleton; the free functions at the end all go through it. Unload and ResetInstance clear the
 * table again.
 */
#include "platform/D2xxLibrary.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "platform/D2xxSubstitute.h"

#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace D2xx {

namespace {

// Wider than any out-parameter, zeroed.
struct TWide {
    // Sixteen zeroed bytes, so a library that writes more than four bytes into an out-parameter
    // stays inside the storage; u32 takes the low 32 bits of the first word, which on a
    // little-endian host are the four bytes p32 hands out.
    uint64_t v[2] = {0, 0};
    uint32_t* p32() { return reinterpret_cast<uint32_t*>(v); }
    uint32_t u32() const { return uint32_t(v[0]); }
};

std::string FixedText(const char* aChars, size_t aSize)
{
    // strnlen stops at the first NUL or at aSize, so a field filled to full width with no
    // terminator gives at most aSize characters, e.g. sixteen serial characters give a
    // sixteen-character string.
    return std::string(aChars, strnlen(aChars, aSize));
}

template <class F, class... A>
TStatus Call(F* aEntry, A... aArgs)
{
    // A null entry is never called: the call answers cNotSupported and out-parameters keep their
    // zeroed value.
    return aEntry ? aEntry(aArgs...) : cNotSupported;
}

TSources DefaultSources()
{
    TSources sources;
    // The default sources fill the table from the system libftdi1; SetSources can replace or drop
    // this.
    sources.Substitute = [](TEntryPoints& aTable) { return FillSubstitute(aTable); };
    return sources;
}

} // namespace

TStatus TCalls::CreateDeviceInfoList(uint32_t& aCount) const
{
    TWide w;
    // On failure the count is still copied out of the zeroed storage, so it reads 0 unless the
    // library wrote it.
    const TStatus s = Call(e.FT_CreateDeviceInfoList, w.p32());
    aCount = w.u32();
    return s;
}

TStatus TCalls::GetDeviceInfoList(TNode* aNodes, uint32_t& aCount) const
{
    TWide w;
    // aCount goes in as the capacity of aNodes and comes back as the count the library reports.
    w.v[0] = aCount;
    const TStatus s = Call(e.FT_GetDeviceInfoList, aNodes, w.p32());
    aCount = w.u32();
    return s;
}

TStatus TCalls::OpenEx(void* aArg, uint32_t aFlags, THandle& aHandle) const
{
    THandle h[2] = {nullptr, nullptr};
    const TStatus s = Call(e.FT_OpenEx, aArg, aFlags, &h[0]);
    // A handle is passed on only on cOk; any other status yields nullptr even if the library wrote
    // one.
    aHandle = s == cOk ? h[0] : nullptr;
    return s;
}

TStatus TCalls::Close(THandle h) const { return Call(e.FT_Close, h); }
TStatus TCalls::ResetDevice(THandle h) const { return Call(e.FT_ResetDevice, h); }
TStatus TCalls::SetBaudRate(THandle h, uint32_t aBps) const { return Call(e.FT_SetBaudRate, h, aBps); }

TStatus TCalls::SetDataCharacteristics(THandle h, uint8_t aWord, uint8_t aStop, uint8_t aParity) const
{
    return Call(e.FT_SetDataCharacteristics, h, aWord, aStop, aParity);
}

TStatus TCalls::SetFlowControl(THandle h, uint16_t aMode, uint8_t aXon, uint8_t aXoff) const
{
    return Call(e.FT_SetFlowControl, h, aMode, aXon, aXoff);
}

TStatus TCalls::GetQueueStatus(THandle h, uint32_t& aCount) const
{
    TWide w;
    const TStatus s = Call(e.FT_GetQueueStatus, h, w.p32());
    aCount = w.u32();
    return s;
}

TStatus TCalls::Read(THandle h, void* aBuf, uint32_t aCount, uint32_t& aDone) const
{
    TWide w;
    const TStatus s = Call(e.FT_Read, h, aBuf, aCount, w.p32());
    // Clamped to aCount, so a library that reports more than was asked for never makes the caller
    // read past aBuf.
    aDone = std::min(w.u32(), aCount);
    return s;
}

TStatus TCalls::Write(THandle h, const void* aBuf, uint32_t aCount, uint32_t& aDone) const
{
    TWide w;
    const TStatus s = Call(e.FT_Write, h, const_cast<void*>(aBuf), aCount, w.p32());
    aDone = w.u32();
    return s;
}

// Picks the set or the clear entry; whichever is missing answers cNotSupported.
TStatus TCalls::SetDtr(THandle h, bool bOn) const { return Call(bOn ? e.FT_SetDtr : e.FT_ClrDtr, h); }
TStatus TCalls::SetRts(THandle h, bool bOn) const { return Call(bOn ? e.FT_SetRts : e.FT_ClrRts, h); }

TStatus TCalls::GetModemStatus(THandle h, uint32_t& aStatus) const
{
    TWide w;
    const TStatus s = Call(e.FT_GetModemStatus, h, w.p32());
    aStatus = w.u32();
    return s;
}

TStatus TCalls::GetDeviceInfo(THandle h, uint32_t& aType, uint32_t& aId, std::string& aSerial,
                              std::string& aDesc) const
{
    TWide type, id;
    // Buffers are larger than the 16- and 64-character fields, and FixedText cuts the text back to
    // those widths.
    char serial[32] = {}, desc[128] = {};
    const TStatus s = Call(e.FT_GetDeviceInfo, h, type.p32(), id.p32(), serial, desc, static_cast<void*>(nullptr));
    aType = type.u32();
    aId = id.u32();
    aSerial = FixedText(serial, 16);
    aDesc = FixedText(desc, 64);
    return s;
}

TStatus TCalls::SetEventNotification(THandle h, uint32_t aMask, TEvent* aEvent) const
{
    return Call(e.FT_SetEventNotification, h, aMask, static_cast<void*>(aEvent));
}

TStatus TCalls::GetStatus(THandle h, uint32_t& aRx, uint32_t& aTx, uint32_t& aEvent) const
{
    TWide rx, tx, ev;
    const TStatus s = Call(e.FT_GetStatus, h, rx.p32(), tx.p32(), ev.p32());
    aRx = rx.u32();
    aTx = tx.u32();
    aEvent = ev.u32();
    return s;
}

TStatus TCalls::SetBitMode(THandle h, uint8_t aMask, uint8_t aMode) const
{
    return Call(e.FT_SetBitMode, h, aMask, aMode);
}

TStatus TCalls::GetBitMode(THandle h, uint8_t& aMode) const
{
    TWide w;
    // The mode is a single byte, taken as the low eight bits of the first zeroed word.
    const TStatus s = Call(e.FT_GetBitMode, h, reinterpret_cast<uint8_t*>(w.v));
    aMode = uint8_t(w.v[0]);
    return s;
}

} // namespace D2xx

namespace {

std::unique_ptr<TD2xxLibrary>& Holder()
{
    // Created lazily by Instance; ResetInstance destroys it, so the next Instance starts again
    // with the default sources.
    static std::unique_ptr<TD2xxLibrary> holder;
    return holder;
}

template <class T>
void Resolve(void* aLib, T& aEntry, const char* aName)
{
    aEntry = reinterpret_cast<T>(dlsym(aLib, aName));
}

// The chip maker's library as the probe accepts it: a version entry point
// that answers a release from 1.0 on.
bool VendorVersionAccepted(void* aLib)
{
    D2xx::TStatus (*version)(uint32_t*) = nullptr;
    Resolve(aLib, version, "FT_GetLibraryVersion");
    if (!version)
        return false;
    uint64_t wide[2] = {0, 0};
    // The version must be at least cMinVendorVersion: 0x10000 passes and 0xFFFF is refused, as is
    // any non-cOk status.
    return version(reinterpret_cast<uint32_t*>(wide)) == D2xx::cOk && uint32_t(wide[0]) >= D2xx::cMinVendorVersion;
}

// RTLD_NODELETE: a library that started threads can crash when unloaded.
void* OpenVendor(const std::string& aName)
{
    // RTLD_NOW resolves the library's own symbols at open time, so an unresolvable library fails
    // here; RTLD_LOCAL keeps its symbols out of the global namespace.
    return dlopen(aName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace

TD2xxLibrary::TD2xxLibrary() : fSources(D2xx::DefaultSources()) {}

TD2xxLibrary& TD2xxLibrary::Instance()
{
    if (!Holder())
        Holder().reset(new TD2xxLibrary());
    return *Holder();
}

void TD2xxLibrary::ResetInstance()
{
    // Unloading first releases the dlopen hold before the object goes.
    if (Holder())
        Holder()->Unload();
    Holder().reset();
}

void TD2xxLibrary::SetSources(D2xx::TSources aSources)
{
    fSources = std::move(aSources);
}

bool TD2xxLibrary::Available() const
{
    // Uses its own handle and closes it at once; if the vendor library is missing or refused, it
    // fills a throwaway table to probe the substitute.
    if (void* lib = OpenVendor(fSources.VendorLibrary)) {
        const bool bAvailable = VendorVersionAccepted(lib);
        dlclose(lib);
        if (bAvailable)
            return true;
    }
    D2xx::TEntryPoints probe;
    return fSources.Substitute && fSources.Substitute(probe);
}

void TD2xxLibrary::Load()
{
    // Loading twice is a no-op while either source is bound.
    if (Loaded())
        return;
    // Cleared first, so entries from an earlier source never survive into this one.
    fTable = D2xx::TEntryPoints();
    void* lib = OpenVendor(fSources.VendorLibrary);
    // A library that the probe refuses is not bound: the substitute serves.
    if (lib && !VendorVersionAccepted(lib)) {
        dlclose(lib);
        lib = nullptr;
    }
    if (lib) {
        D2xx::TEntryPoints& t = fTable;
        // Each name is resolved on its own; a name the library lacks leaves a null entry, which
        // Call then answers with cNotSupported.
        Resolve(lib, t.FT_GetLibraryVersion, "FT_GetLibraryVersion");
        Resolve(lib, t.FT_CreateDeviceInfoList, "FT_CreateDeviceInfoList");
        Resolve(lib, t.FT_GetDeviceInfoList, "FT_GetDeviceInfoList");
        Resolve(lib, t.FT_OpenEx, "FT_OpenEx");
        Resolve(lib, t.FT_Close, "FT_Close");
        Resolve(lib, t.FT_ResetDevice, "FT_ResetDevice");
        Resolve(lib, t.FT_SetBaudRate, "FT_SetBaudRate");
        Resolve(lib, t.FT_SetDataCharacteristics, "FT_SetDataCharacteristics");
        Resolve(lib, t.FT_SetFlowControl, "FT_SetFlowControl");
        Resolve(lib, t.FT_GetQueueStatus, "FT_GetQueueStatus");
        Resolve(lib, t.FT_Read, "FT_Read");
        Resolve(lib, t.FT_Write, "FT_Write");
        Resolve(lib, t.FT_SetDtr, "FT_SetDtr");
        Resolve(lib, t.FT_ClrDtr, "FT_ClrDtr");
        Resolve(lib, t.FT_SetRts, "FT_SetRts");
        Resolve(lib, t.FT_ClrRts, "FT_ClrRts");
        Resolve(lib, t.FT_GetModemStatus, "FT_GetModemStatus");
        Resolve(lib, t.FT_GetDeviceInfo, "FT_GetDeviceInfo");
        Resolve(lib, t.FT_SetEventNotification, "FT_SetEventNotification");
        Resolve(lib, t.FT_GetStatus, "FT_GetStatus");
        Resolve(lib, t.FT_SetBitMode, "FT_SetBitMode");
        Resolve(lib, t.FT_GetBitMode, "FT_GetBitMode");
        // The handle is kept only for Unload's dlclose.
        fHandle = lib;
        fSource = D2xx::esVendor;
        return;
    }
    if (fSources.Substitute && fSources.Substitute(fTable)) {
        fSource = D2xx::esSubstitute;
        return;
    }
    // Wipes anything a failed substitute left behind, so the table is empty and Loaded stays false
    // when the exception is thrown.
    fTable = D2xx::TEntryPoints();
    throw Exception(Format(QStringLiteral("File \"%s\" not found!"), {QString::fromStdString(fSources.VendorLibrary)}));
}

void TD2xxLibrary::Unload()
{
    // Loaded with RTLD_NODELETE: the code stays mapped, only our hold ends.
    if (fHandle)
        dlclose(fHandle);
    // Resetting the source makes Loaded false, and the next Load binds again from scratch.
    fHandle = nullptr;
    fSource = D2xx::esNone;
    fTable = D2xx::TEntryPoints();
}

// Each of these creates the singleton on first use.
bool D2xxLibraryAvailable() { return TD2xxLibrary::Instance().Available(); }
void LoadD2xxLibrary() { TD2xxLibrary::Instance().Load(); }
bool D2xxLibraryLoaded() { return TD2xxLibrary::Instance().Loaded(); }
void UnloadD2xxLibrary() { TD2xxLibrary::Instance().Unload(); }
