#pragma once
// The frames that the one frame monitor lends to frame commands: its command
// frame (filled and sent) and its receive frame (the values last received).
// Frame commands live below the windows, so the monitor registers its frames
// here when it is made and takes them back when it goes.
class TDataFrame;

namespace FrameMonitorFrames {

void Register(TDataFrame* aCommandFrame, TDataFrame* aRxFrame);
// Only the frames registered last are taken back.
void Unregister(const TDataFrame* aCommandFrame);

// Raise EMsg 0x310200 and 0x310300 while no frame monitor exists.
TDataFrame& CommandFrame();
TDataFrame& RxCommandFrame();

} // namespace FrameMonitorFrames
