/*
 * Provides one shared null object for IFrameMonitorFrames. Its frame accessors raise EMsg instead
 * of returning a frame.
 */
#include "decode/FrameMonitorFrames.h"

#include "core/MsgExceptions.h"

namespace {

class TNoFrameMonitor final : public IFrameMonitorFrames {
public:
    TDataFrame& CommandFrame() override { throw EMsg(0x310200, 0); }
    TDataFrame& RxCommandFrame() override { throw EMsg(0x310300, 0); }
};

} // namespace

IFrameMonitorFrames& IFrameMonitorFrames::Null()
{
    static TNoFrameMonitor none;
    return none;
}
