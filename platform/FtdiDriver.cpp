/*
 * Two IFtdiDriver objects, each a function-local static made on first use: one that always answers
 * no driver, and one that asks D2xxLibraryAvailable on each call.
 */
#include "platform/FtdiDriver.h"

#include "platform/D2xxLibrary.h"

namespace {

class TNoFtdiDriver final : public IFtdiDriver {
public:
    bool Available() const override { return false; }
};

class TD2xxDriver final : public IFtdiDriver {
public:
    bool Available() const override { return D2xxLibraryAvailable(); }
};

} // namespace

IFtdiDriver& IFtdiDriver::Null()
{
    static TNoFtdiDriver none;
    return none;
}

IFtdiDriver& IFtdiDriver::D2xx()
{
    static TD2xxDriver driver;
    return driver;
}
