/*
 * Runs the diagram's ring buffer and its byte reader. TDataBuffer stores one row of channel values
 * per slot. AddValue fills the current raster, IncRaster stamps its flag and next counter and then
 * advances, and Line reads a channel back by slot. Every 64-bit index is wrapped into the ring.
 * TDiagramDataReader turns tagged port bytes into OnValue, OnMark and OnClose callbacks.
 */
#include "decode/DiagramBuffers.h"

#include "core/MsgExceptions.h"
#include "core/PortDataItems.h"
#include "decode/DataLines.h"

bool TByteBuffer::Add(quint8 byData)
{
    // With fiPosition 2 the byte goes to index 0, then with 1 to index 1, so the high byte comes
    // first.
    faValue[2 - fiPosition] = byData;
    if (--fiPosition > 0)
        return false;
    fiPosition = 2;
    return true;
}

TDataBuffer::TDataBuffer(int iLineCount, int iBufferSize) : fiLineCount(iLineCount), fiSize(iBufferSize)
{
    // The size is checked first because Wrap divides by fiSize. A line count of 0 is allowed.
    if (iBufferSize < 1)
        throw EMsg(0x420300, iBufferSize);
    if (iLineCount < 0)
        throw EMsg(0x420100, iLineCount);
    // The product is formed in size_t so large line counts times sizes do not overflow int.
    const size_t values = size_t(iLineCount) * size_t(iBufferSize);
    fValues.assign(values, 0);
    fValid.assign(values, false);
    fFlags.assign(size_t(iBufferSize), rfPlain);
    fCounters.assign(size_t(iBufferSize), 0);
}

int TDataBuffer::Wrap(qint64 aIndex) const
{
    // C++ % keeps the dividend's sign: with size 5, -1 % 5 is -1, which is lifted to 4.
    const qint64 r = aIndex % fiSize;
    return int(r < 0 ? r + fiSize : r);
}

// From slot 0 this wraps to the last slot, which holds counter 0 until the first lap is complete.
qint64 TDataBuffer::RasterCounter() const { return fCounters[size_t(Wrap(qint64(fiRasterIdx) - 1))]; }

void TDataBuffer::Clear()
{
    fiRasterIdx = 0;
    std::fill(fValues.begin(), fValues.end(), 0);
    std::fill(fValid.begin(), fValid.end(), false);
    std::fill(fCounters.begin(), fCounters.end(), 0);
}

void TDataBuffer::CheckLine(int iLineIdx) const
{
    if (iLineIdx < 0 || iLineIdx >= fiLineCount)
        throw EMsg(0x420200, iLineIdx, fiLineCount);
}

void TDataBuffer::AddValue(int iLineIdx, int iValue)
{
    CheckLine(iLineIdx);
    const size_t at = size_t(fiRasterIdx) * size_t(fiLineCount) + size_t(iLineIdx);
    fValues[at] = iValue;
    fValid[at] = true;
}

void TDataBuffer::IncRaster(int iFlagId)
{
    fFlags[size_t(fiRasterIdx)] = iFlagId;
    // This is read before fiRasterIdx moves, so it is the previous raster's counter plus one.
    fCounters[size_t(fiRasterIdx)] = RasterCounter() + 1;
    fiRasterIdx = fiRasterIdx + 1 == fiSize ? 0 : fiRasterIdx + 1;
}

void TDataBuffer::Line(int iLineIdx, qint64 iPosition, std::span<TValue> aValue) const
{
    CheckLine(iLineIdx);
    // Only the slot counts: whole laps go first, so that no position and
    // no length can overflow.
    qint64 start = fiRasterIdx;
    if (iPosition < 0)
        start += iPosition % fiSize;
    // Example: slot 3 is being filled, the size is 5, two entries are wanted and the position is
    // 0. Reading starts at slot 1, giving slots 1 and 2, the two most recently closed.
    int slot = Wrap(start - qint64(aValue.size() % size_t(fiSize)));
    for (TValue& entry : aValue) {
        const size_t at = size_t(slot) * size_t(fiLineCount) + size_t(iLineIdx);
        entry.Value = fValues[at];
        entry.Valid = fValid[at];
        if (++slot == fiSize)
            slot = 0;
    }
}

int TDataBuffer::GetRasterFlag(qint64 iIndex) const
{
    return iIndex < 0 ? -1 : fFlags[size_t(Wrap(iIndex))];
}

void TDataBuffer::SetRasterFlag(qint64 iIndex, int aValue)
{
    if (iIndex >= 0)
        fFlags[size_t(Wrap(iIndex))] = aValue;
}

// --- TDiagramDataReader ------------------------------------------------------

void TDiagramDataReader::Reset()
{
    fiTriggeredChannel = -1;
    fByteBuffer.Reset();
}

void TDiagramDataReader::Data(const QByteArray& msData, bool bScanTx, const TLineList& aLines)
{
    // A trailing odd byte is ignored.
    const qsizetype items = msData.size() / 2;
    for (qsizetype i = 0; i < items; ++i) {
        const quint8 byte = quint8(msData[2 * i]);
        const quint8 tag = quint8(msData[2 * i + 1]);
        if (tag != pitReceived && !(bScanTx && tag == pitSent))
            continue;
        // 0xFE and 0xFF act as control bytes only between values; inside a value they are data.
        if (fiTriggeredChannel < 0) {
            if (byte == 0xFE) {
                if (OnMark)
                    OnMark();
            } else if (byte == 0xFF) {
                if (OnClose)
                    OnClose();
            } else {
                // An unknown trigger byte leaves -1, so that byte is simply dropped.
                fiTriggeredChannel = aLines.Triggered(byte);
            }
        } else if (fByteBuffer.Add(byte)) {
            const int channel = fiTriggeredChannel;
            // The channel is cleared before OnValue runs, so the reader is already waiting for a
            // trigger byte during the callback.
            fiTriggeredChannel = -1;
            if (OnValue)
                OnValue(channel, fByteBuffer.Value());
        }
    }
}
