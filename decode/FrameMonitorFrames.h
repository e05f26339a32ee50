#pragma once
// The frames that the frame monitor lends to frame commands: its command
// frame (filled and sent) and its receive frame (the values last received).
// Both follow the one frame definition that the monitor applies.
class TDataFrame;

class IFrameMonitorFrames {
public:
    virtual ~IFrameMonitorFrames() = default;
    virtual TDataFrame& CommandFrame() = 0;
    virtual TDataFrame& RxCommandFrame() = 0;

    // Without a frame monitor: EMsg 0x310200 and 0x310300.
    static IFrameMonitorFrames& Null();
};
