// The diagram's byte protocol: the first bytes set the ring size and the
// channels' trigger ids, the rest are port data items (data, tag) read by
// the diagram; the picture of what arrived is then built.
#include "FuzzSupport.h"

#include "decode/DataLines.h"
#include "decode/DiagramBuffers.h"
#include "decode/DiagramDrawing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInit(EFuzzApp::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // The four header bytes aData[0..3] are read below, so shorter inputs are skipped.
    if (aSize < 4)
        return 0;
    // The ring size lies in 1..32 and the channel count in 1..4; for example aData[0] = 70 gives 1
    // + 70 % 32 = 7. Bit 7 of aData[0] is also passed to reader.Data below.
    const int size = 1 + aData[0] % 32;
    const int channels = 1 + aData[1] % 4;
    TDataBuffer data(channels, size);
    TLineList lines(channels);
    for (int i = 0; i < channels; ++i) {
        // Even channels take their trigger from aData[2] and odd ones from aData[3], plus the
        // channel index, so channels 0 and 2 read the same byte but get ids 2 apart.
        lines.SetTrigger(i, aData[2 + i % 2] + i);
        lines.Line(i).Visible = true;
        lines.Line(i).Inverted = i % 2;
        // Channel 0 always gets factor 1 and offset 0. The others scale with i; for example
        // aData[3] = 5 and i = 2 give a factor of 11.
        lines.SetFactor(i, float(1 + aData[3] * i));
        lines.SetOffset(i, (aData[2] - 128) * 1000000 * i);
    }
    int flag = 0;
    qint64 closes = 0;
    TDiagramDataReader reader;
    reader.OnValue = [&](int aChannel, int aValue) {
        FuzzCheck(aChannel >= 0 && aChannel < channels, "a value is for an existing channel");
        FuzzCheck(aValue >= -32768 && aValue <= 32767, "a value is 16 bits");
        data.AddValue(aChannel, aValue);
    };
    reader.OnMark = [&] { flag = rfAutoMark; };
    // Each close turns the marks seen since the last close into one raster flag and then clears
    // it, so a mark affects one raster only.
    reader.OnClose = [&] {
        data.IncRaster(flag);
        flag = 0;
        ++closes;
    };
    const QByteArray items = FuzzBytes(aData + 4, aSize - 4);
    reader.Data(items, aData[0] & 0x80, lines);
    FuzzCheck(data.RasterCounter() == closes, "every close counts one raster");

    TDiagramView view;
    view.Width = 300;
    view.Height = 100;
    view.DivHeight = 10 + aData[1];
    view.SampleInterval = {1, 1, 10 * (1 + aData[3] % 3)};
    view.TimePerDiv = {1, 1, 100};
    // The position lies in 0..-39.
    view.Position = -qint64(aData[2] % 40);
    view.TextWidth = [](const QString& s) { return int(s.size()) * 6; };
    std::vector<TValue> scratch;
    TDiagramPicture picture;
    BuildDiagram(view, data, lines, scratch, picture);
    for (const QPoint& pt : picture.Points)
        FuzzCheck(pt.y() >= -100000 && pt.y() <= 100100, "points stay drawable");
    return 0;
}
