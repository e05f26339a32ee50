#include "decode/FrameMonitorFrames.h"

#include "core/MsgExceptions.h"

namespace {

TDataFrame* gCommandFrame = nullptr;
TDataFrame* gRxFrame = nullptr;

} // namespace

namespace FrameMonitorFrames {

void Register(TDataFrame* aCommandFrame, TDataFrame* aRxFrame)
{
    gCommandFrame = aCommandFrame;
    gRxFrame = aRxFrame;
}

void Unregister(const TDataFrame* aCommandFrame)
{
    if (gCommandFrame != aCommandFrame)
        return;
    gCommandFrame = nullptr;
    gRxFrame = nullptr;
}

TDataFrame& CommandFrame()
{
    if (!gCommandFrame)
        throw EMsg(0x310200, 0);
    return *gCommandFrame;
}

TDataFrame& RxCommandFrame()
{
    if (!gRxFrame)
        throw EMsg(0x310300, 0);
    return *gRxFrame;
}

} // namespace FrameMonitorFrames
