#pragma once
// Points the driver binding at the stand-in library (without the
// substitute) for a test's life, with a fresh stand-in and a fresh binding.
// With cNoLibrary: no driver library at all, as on a machine without one.
#include "platform/D2xxLibrary.h"
#include "support/D2xxStandIn.h"

#include <string>

class TD2xxStandInScope {
public:
    static constexpr const char* cNoLibrary = "libno-such-d2xx.so";

    explicit TD2xxStandInScope(const char* aLibrary = D2XX_STANDIN)
    {
        TD2xxLibrary::ResetInstance();
        StandInReset();
        D2xx::TSources sources;
        sources.VendorLibrary = aLibrary;
        TD2xxLibrary::Instance().SetSources(sources);
    }
    ~TD2xxStandInScope()
    {
        TD2xxLibrary::ResetInstance();
        StandInReset();
    }
    static std::string CallLog()
    {
        std::string log(StandInCallLog(nullptr, 0) + 1, '\0');
        log.resize(StandInCallLog(log.data(), uint32_t(log.size())));
        return log;
    }
};
