#pragma once
// A serial device without hardware: scripted input, modem lines, transmit
// queue count and failures; records openings, settings, line changes and
// every write. Safe to script from the test while a worker uses it.
//
// The transmit queue stays where SetOutQueue put it, unless a drain is set:
// then every write adds to it and every look at it finds that the line has
// sent up to the drain's bytes since the last look.
#include "platform/SerialDevice.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>

class TFakeSerialDevice : public ISerialDevice {
public:
    ~TFakeSerialDevice() override;

    struct TWrite {
        QByteArray Bytes;
        int Pass = 0;  // empty reads before it: the worker's pass number
        int Queued = 0;  // the transmit queue's count right after it
    };

    // Script.
    void SetOpenResult(int aCode);
    void PushInput(const QByteArray& aBytes);
    // aBytes arrive once aCount bytes in all have been written.
    void PushInputAfterWritten(int aCount, const QByteArray& aBytes);
    // The next Read (or Write) fails with aCode.
    void FailNextRead(int aCode);
    void FailNextWrite(int aCode);
    void SetModemStatus(quint32 aStatus);
    void SetModemStatusResult(int aCode);
    void SetOutQueue(int aCount);
    // The line sends aBytes per look at the queue; 0: the queue stands.
    void SetTxDrain(int aBytes);
    // Every write takes at most aBytes (0: all), as a device whose buffer
    // is nearly full.
    void SetWriteLimit(int aBytes);
    // While on, every write takes nothing, as a line whose peer stopped
    // reading.
    void SetStalled(bool aOn);

    // Records.
    QStringList Opened() const;       // paths, in order
    int CloseCount() const;
    QList<TSerialLineSettings> Configured() const;
    QString LineLog() const;          // "DTR+ RTS+ DTR- RTS-", blank-separated
    QList<TWrite> Writes() const;
    QByteArray Written() const;       // all written bytes
    int EmptyReads() const;
    // Input bytes no read has taken yet.
    qsizetype InputPending() const;
    int StalledWrites() const;  // writes that took nothing while stalled
    int OutQueueLooks() const;

    int Open(const QString& aPath) override;
    void Close() override;
    bool IsOpen() const override;
    int Configure(const TSerialLineSettings& aSettings) override;
    int SetDtr(bool aOn) override;
    int SetRts(bool aOn) override;
    int SetBreak(bool aOn) override;
    int GetModemStatus(quint32& aStatus) override;
    int OutQueue(int& aCount) override;
    int Read(char* aData, int aSize, int& aCount) override;
    int Write(const char* aData, int aSize, int& aCount) override;
    // Room is never waited for: ends after a millisecond at most, or once
    // bytes wait to be read.
    int WaitWritable(int aTimeoutMs, bool& aReadable) override;
    bool WaitReadable(int aTimeoutMs) override;
    void CancelWait() override;
    // The errno a tty gives with the code last answered.
    int LastErrno() const override;

private:
    int Line(const char* aName, bool aOn);
    // aCode, remembered for LastErrno.
    int Failed(int aCode);
    // fMutex held: until input, a failing read, a cancel or aTimeoutMs.
    bool WaitForInput(std::unique_lock<std::mutex>& aLock, int aTimeoutMs);

    mutable std::mutex fMutex;
    std::condition_variable fInputWake;
    bool fbCancelWait = false;
    bool fbOpen = false;
    QString fPath;
    int fOpenResult = 0;
    QByteArray fInput;
    int fLaterInputAt = -1;
    QByteArray fLaterInput;
    int fWrittenCount = 0;
    int fReadFailure = 0;
    int fWriteFailure = 0;
    quint32 fModemStatus = cModemCts | cModemDsr;
    int fModemStatusResult = 0;
    int fOutQueue = 0;
    int fTxDrain = 0;
    int fWriteLimit = 0;
    bool fbStalled = false;
    int fStalledWrites = 0;
    int fOutQueueLooks = 0;
    int fLastErrno = 0;

    QStringList fOpened;
    int fCloseCount = 0;
    QList<TSerialLineSettings> fConfigured;
    QStringList fLineLog;
    QList<TWrite> fWrites;
    int fEmptyReads = 0;

    // Paths open in any fake: a second opening is refused as in use.
    static std::mutex sHeldMutex;
    static QSet<QString> sHeld;
};
