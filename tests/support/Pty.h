#pragma once
// A pseudo-terminal pair standing in for a serial device: the port opens
// the slave by its path, the test plays the peer on the master. The slave
// is kept open here as well, so the master stays usable while the port is
// closed.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class TPty {
public:
    TPty();
    ~TPty();
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    bool Valid() const { return fMaster >= 0; }
    QString SlavePath() const { return fSlavePath; }
    int Master() const { return fMaster; }
    // The fixture's own descriptor of the slave (to look at its settings).
    int Slave() const { return fSlave; }

    // Writes all of aBytes to the master; while the line is full, the GUI
    // thread runs its events, so that a port on that thread can take them.
    void Write(const QByteArray& aBytes);
    // Whether the port has read everything written to the master: what the
    // pty still holds on its way to the slave is moved first.
    bool AllRead() const;
    // Reads from the master until aCount bytes came or aTimeoutMs passed.
    QByteArray Read(int aCount, int aTimeoutMs = 2000);
    // The peer goes away: the port sees a hang-up.
    void CloseMaster();

private:
    int fMaster = -1;
    int fSlave = -1;
    QString fSlavePath;
};

// Names a device for COM<n> in the user options for the scope's life.
class TSerialDeviceOption {
public:
    TSerialDeviceOption(int aComNumber, const QString& aPath);
    ~TSerialDeviceOption();
    void Set(const QString& aPath);

private:
    int fComNumber;
};

// Runs the GUI thread's events until aDone() or aTimeoutMs; returns aDone().
bool ProcessEventsUntil(const std::function<bool()>& aDone, int aTimeoutMs = 3000);

// The milliseconds aCall took.
template <class F>
qint64 Timed(F&& aCall)
{
    QElapsedTimer timer;
    timer.start();
    aCall();
    return timer.elapsed();
}
