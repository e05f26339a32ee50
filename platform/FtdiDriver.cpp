#include "platform/FtdiDriver.h"

namespace {

class TNoFtdiDriver final : public IFtdiDriver {
public:
    bool Available() const override { return false; }
};

} // namespace

IFtdiDriver& IFtdiDriver::Null()
{
    static TNoFtdiDriver none;
    return none;
}
