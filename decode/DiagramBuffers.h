#pragma once
// The store of the diagram: a ring of rasters (sample steps), each with one
// value and validity mark per channel, a flag saying how it was closed and
// a running counter. Everything is allocated when the buffer is made;
// filling, advancing and reading allocate nothing.
//
// Counters run 1, 2, 3 ... from creation or the last Clear and are 64 bits
// wide; the raster with counter c lies in slot (c - 1) modulo the size.
#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

class TLineList;

// Two bytes, high byte first, read as a signed 16-bit value.
class TByteBuffer {
public:
    // Expect a new pair; half a pair is dropped.
    void Reset() { fiPosition = 2; }
    // False after the first byte of a pair, true after the second.
    bool Add(quint8 byData);
    int Value() const { return qint16(quint16(faValue[0] << 8 | faValue[1])); }

private:
    int fiPosition = 2;
    quint8 faValue[2] = {0, 0};
};

// One channel value of one raster.
struct TValue {
    qint32 Value = 0;
    bool Valid = false;
};

// How a raster was closed.
enum ERasterFlag : int {
    rfPlain = 0,
    rfOpenAndConnect = 1,
    rfContinue = 2,
    rfManualMark = 3,
    rfAutoMark = 4,
};

class TDataBuffer {
public:
    // iBufferSize rasters of iLineCount values. A size below 1 raises EMsg
    // 0x420300, a negative line count EMsg 0x420100 (value: the number).
    TDataBuffer(int iLineCount, int iBufferSize);

    int GetBufferSize() const { return fiSize; }
    int LineCount() const { return fiLineCount; }
    // The slot of the raster being filled.
    int RasterIdx() const { return fiRasterIdx; }
    // The counter of the last closed raster (0 before the first close).
    qint64 RasterCounter() const;
    // The counter of the raster in aSlot.
    qint64 SlotCounter(int aSlot) const { return fCounters[size_t(aSlot)]; }

    // Every raster: values 0 and not valid, counter 0; the flags stay.
    void Clear();
    // The value of channel iLineIdx in the raster being filled; a bad index
    // raises EMsg 0x420200 plus the index, value the channel count.
    void AddValue(int iLineIdx, int iValue);
    // Closes the raster being filled with aFlag and moves on; the next
    // raster keeps what it held one lap earlier.
    void IncRaster(int iFlagId);
    // Fills aValue with channel iLineIdx of consecutive rasters ending just
    // before RasterIdx + iPosition (a position of 0 or above counts as 0):
    // with position 0 the most recently closed rasters, oldest first. More
    // entries than rasters repeat slots. A bad index raises as AddValue.
    void Line(int iLineIdx, qint64 iPosition, std::span<TValue> aValue) const;

    // The flag of the raster with counter iIndex + 1: -1 for a negative index.
    int GetRasterFlag(qint64 iIndex) const;
    // A negative index changes nothing.
    void SetRasterFlag(qint64 iIndex, int aValue);

private:
    void CheckLine(int iLineIdx) const;
    int Wrap(qint64 aIndex) const;

    int fiLineCount;
    int fiSize;
    int fiRasterIdx = 0;
    // Slot-major: the values of slot s are [s * fiLineCount, (s + 1) * fiLineCount).
    std::vector<qint32> fValues;
    std::vector<bool> fValid;
    std::vector<qint32> fFlags;
    std::vector<qint64> fCounters;
};

// The diagram's own byte protocol over port data items (data byte, tag
// byte): a trigger id byte names the channel whose value follows as two
// bytes, high byte first; 0xFE marks the next raster, 0xFF closes the
// raster. Items tagged received count, sent ones only with bScanTx.
class TDiagramDataReader {
public:
    std::function<void(int aChannel, int aValue)> OnValue;
    std::function<void()> OnMark;
    std::function<void()> OnClose;

    void Reset();
    void Data(const QByteArray& msData, bool bScanTx, const TLineList& aLines);

private:
    TByteBuffer fByteBuffer;
    int fiTriggeredChannel = -1;
};
