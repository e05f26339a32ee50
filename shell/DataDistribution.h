#pragma once
// Moves the port's data items to the windows that show them, a slice at a
// time so that the GUI thread is never held for long, and holds the
// distribution state with which the user stops the monitors and lets them
// go on with or without what arrived meanwhile.
// Everything runs on the GUI thread; the main window owns one
// TDataDistribution and one TThreadDataDistributor and delegates to them.
// The port is read through its item source, the windows through their
// view interfaces.
#include "core/DataGrades.h"
#include "ports/PortItemSource.h"
#include "views/DataViewInterfaces.h"
#include "views/MonitorInterfaces.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

// Above this many pending bytes of an open port, a stopped display's
// backlog is dropped.
constexpr int cMaxStoppedBacklog = 209715;
// Bytes of one interpretation that reach the byte assignment's caption.
constexpr int cMaxByteBufferBytes = 0x10000;
// A pass takes as many of the oldest items as the windows took in about
// this much of the GUI thread's time in the passes before, within the
// bounds below (bytes of items).
constexpr int cPassBudgetMs = 50;
constexpr qsizetype cMinPassSlice = 1024;
constexpr qsizetype cMaxPassSlice = 8 * 1024 * 1024;
// Bytes of items moved after which a quiet port lets the heap give back
// what it holds free.
constexpr qint64 cTrimAfterBytes = 8 * 1024 * 1024;
// Bytes of items a port marker writes at once, outside the passes: a short
// backlog is out with the marker, a long one goes in the passes.
constexpr qsizetype cMarkerAtOnce = 64 * 1024;

class TDataDistribution {
public:
    TDataDistribution();
    TDataDistribution(const TDataDistribution&) = delete;
    TDataDistribution& operator=(const TDataDistribution&) = delete;

    // The port read and the windows fed; null until they exist (not owned).
    void SetPort(IPortItemSource* aPort);
    // The port is about to go: what it still holds is kept and shown as if
    // it had stayed, before anything of the next port.
    void PortGoes();
    IPortItemSource* Port() const { return fPort; }
    void SetMonitors(IMonitor* aTextMonitor, IMonitor* aAnsiMonitor, IMonitor* aHexMonitor);
    void SetByteAssignment(IByteAssignment* aByteAssignment);
    void SetByteInterpreter(IByteInterpreter* aInterpreter);
    void SetFrameMonitor(IFrameMonitor* aFrameMonitor);
    void SetDiagram(IDiagram* aDiagram);

    // Told of every state that the distribution takes (the main window
    // enables its stop and go actions and the monitors' by it).
    std::function<void(EDispatcherState aState)> OnStateChanged;

    EDispatcherState DispatcherState() const { return fDispatcherState; }
    // The check mark of acPortByteAssignmentTxRx, as restored from a project.
    bool ByteAssignmentRxTx() const { return fbByteAssignmentRxTx; }
    void SetByteAssignmentRxTx(bool bRxTx)
    {
        fbByteAssignmentRxTx = bRxTx;
        ForgetChars();
    }

    // Moves a slice of the oldest pending items into msData as the state
    // says; True when msData holds items to distribute.
    bool FetchDataFromPort(QByteArray& msData);
    // One pass: the items of queued port markers, or else the fetch into
    // aBuffer and its distribution, then the box of an error that ended the
    // port's receiving (after the items received before it; the port then
    // closes); the fetch's result.
    bool Pass(QByteArray& aBuffer);
    // The last pass left items that the display shows now: the next pass
    // should follow at once.
    bool MoreWaiting() const { return fbMoreWaiting; }
    // The bounds of a pass's slice, in bytes of items (the slice follows
    // the time the passes take).
    void SetPassSliceBounds(qsizetype iMin, qsizetype iMax);
    // Distributes a stream of port data items (a trailing odd byte is
    // ignored). May be re-entered from inside a distribution (a macro's
    // comment): the inner call joins the outer monitor batch.
    void Distribute(const QByteArray& msData);
    void SetMonitorsState(EMonitorCommands aCommand);
    // The port has opened or closed (emcOpenPort, emcClosePort). While the
    // display runs, what the port received before comes first, then the
    // marker; a distribution that runs now (a macro inside it opened or
    // closed the port, or a box's event loop let the port's event in) ends
    // first. While the display is stopped, the marker is written at once
    // and the port keeps its items.
    void PortMarker(EMonitorCommands aMarker);
    // Writes a comment into the monitors at once, whatever the state.
    void AddMonitorComment(const QString& sText);

    // The stop and go commands of the main window's and the monitors'
    // actions; a value that is none of the three raises EMsg 0x010000.
    void acMonCtrlExecute(EMonCtrl aCommand);
    void ByteInterpreterTermCommand(QObject* Sender, ETermCommand aCommand);
    void acMonDeleteExecute();
    // bChecked: the action's check mark after the click; stored in the
    // project, which is marked modified in any case.
    void acPortByteAssignmentTxRxExecute(bool bChecked);

private:
    // The items a port had received when it opened or closed, and the marker.
    struct TQueuedMarker {
        TSealedItems Items;
        EMonitorCommands Marker;
    };

    // The texts for one monitor that takes runs, gathered until something
    // else may write to it or tell it something, with a span wherever the
    // grade or style changes; any other monitor gets each text at once.
    struct TMonitorRun {
        IMonitor* Monitor = nullptr;
        // Characters gathered: Length of them, room for Capacity.
        std::unique_ptr<char16_t[]> Text;
        qsizetype Length = 0;
        qsizetype Capacity = 0;
        std::vector<TMonitorRunSpan> Spans;
        bool TakesRuns = false;
    };
    // Written inline: it runs three times per byte.
    void Put(TMonitorRun& aRun, const QString& aText, EDataGrade aGrade, TFontStyles aStyle)
    {
        if (!aRun.TakesRuns) {
            aRun.Monitor->Add(aText, aGrade, 0, clNone, aStyle, false);
            return;
        }
        Append(aRun, reinterpret_cast<const char16_t*>(aText.constData()), aText.size(), aGrade, aStyle);
    }
    void Append(TMonitorRun& aRun, const char16_t* s, qsizetype iSize, EDataGrade aGrade, TFontStyles aStyle)
    {
        if (aRun.Length + iSize > aRun.Capacity)
            MakeRoom(aRun, iSize);
        OpenSpan(aRun, aRun.Length, aGrade, aStyle);
        char16_t* out = aRun.Text.get() + aRun.Length;
        // Mostly one to three characters: no call for them.
        for (qsizetype i = 0; i < iSize; ++i)
            out[i] = s[i];
        aRun.Length += iSize;
    }
    // Room for iMore characters: a run that has its full size goes to its
    // monitor first, so that a large pass is not held whole.
    void MakeRoom(TMonitorRun& aRun, qsizetype iMore);
    static constexpr qsizetype cRunChars = 1 << 16;
    // Room for up to iBytes bytes of iPerByte characters each, at least one:
    // how many bytes fit before the run's piece is full.
    qsizetype RoomFor(TMonitorRun& aRun, qsizetype iBytes, qsizetype iPerByte)
    {
        const qsizetype room = (aRun.Capacity - aRun.Length) / iPerByte;
        if (room >= iBytes || (room > 0 && aRun.Capacity >= cRunChars))
            return qMin(room, iBytes);
        return MakeRoomFor(aRun, iBytes, iPerByte);
    }
    qsizetype MakeRoomFor(TMonitorRun& aRun, qsizetype iBytes, qsizetype iPerByte);
    void Grow(TMonitorRun& aRun, qsizetype iCapacity);
    // A span for the texts from iOffset on, unless the last is of their
    // grade and style.
    static void OpenSpan(TMonitorRun& aRun, qsizetype iOffset, EDataGrade aGrade, TFontStyles aStyle = TFontStyles())
    {
        if (aRun.Spans.empty() || aRun.Spans.back().Grade != aGrade || aRun.Spans.back().Style != aStyle)
            aRun.Spans.push_back({iOffset, aGrade, aStyle});
    }

    // What the byte assignment gives a byte, as far as it is one character
    // (Single: bit 0 the ANSI text, bit 1 the sent text, bit 2 the text of
    // a received byte), read once while nothing could have changed it:
    // within a pass and until the interpreter runs (a term's macro may load
    // another assignment).
    struct TByteChars {
        quint32 Generation = 0;
        char16_t Ansi = 0;
        char16_t Tx = 0;
        char16_t Rx = 0;
        quint8 Single = 0;
    };
    void ReadChars(TByteChars& c, quint8 b);
    // The item at p the long way: a comment's character in every monitor,
    // or a byte through DistributeByte (then true).
    bool DistributeItem(const char* p);
    // A character of a comment the program writes, in every monitor.
    void PutComment(quint8 b);
    void ForgetChars() { ++fiCharsGeneration; }
    // The items of a pass when every monitor takes runs: bytes whose texts
    // are single characters go straight into the runs.
    void DistributeToRuns(const char* p, const char* aEnd);
    // From p on, up to iItems sent items, and received ones while bIdle,
    // whose bytes show as single characters, as far as the runs' pieces
    // go: the items written. bReset: the byte buffer was reset since the
    // interpreter last ran.
    qsizetype PutSingles(const char* p, qsizetype iItems, bool bIdle, bool& bReset);
    // The texts of up to iItems items of p's tag byte from p on, as far as
    // their bytes show as single characters: the items written.
    template <bool bSent>
    qsizetype PutStretch(const char* p, qsizetype iItems, char16_t* aHex, char16_t* aAnsi, char16_t* aText);
    void FlushRun(TMonitorRun& aRun);
    // Hands every gathered text to its monitor: before anything else may
    // write to the monitors or tell them something.
    void FlushRuns();
    void SetRunMonitors();

    void SetState(EDispatcherState aState);
    // The fetch for up to iMaxBytes of items.
    bool Fetch(QByteArray& msData, qsizetype iMaxBytes);
    // Up to iMaxBytes of the oldest items: those held since a Stop first.
    bool TakeItems(QByteArray& msData, qsizetype iMaxBytes);
    // The port's pending items are dropped, counted with what the stopped
    // backlog's bound dropped under one note, or kept apart for later.
    void DropPending();
    void HoldPending();
    // The stopped backlog's bound drops aItems: what they held is counted
    // for the note that takes their place, without making their items.
    void Discard(TSealedItems&& aItems);
    // That note, after what is held apart: where the dropped items were. A
    // note of an earlier drop that nothing has followed takes it in.
    void HoldStoppedNote();
    // Bytes of items pending, held apart and in the port.
    qsizetype Pending() const;
    // Everything pending, held apart and in the port, into aInto, as a
    // fetch of all of it would move the state on.
    void SealPending(TSealedItems& aInto);
    // The next slice follows how long this pass took for its bytes.
    void AdaptSlice(qint64 iNs);
    // The pass has had its time (cPassBudgetMs): it takes no more.
    bool PassTimeUp();
    // bMore: the pass's further items, as far as its slice goes, join the
    // batch (a port hands its items over a piece at a time).
    void DistributeBatch(const QByteArray& msData, bool bMore);
    // The items of one piece, inside the batch.
    void DistributeItems(const QByteArray& msData);
    // The pass's next piece into aPiece, while nothing else is to come
    // first and its slice is not used up.
    bool TakeMore(QByteArray& aPiece);
    void DistributeByte(quint16 aItem);
    void EndBatch();
    // Writes the markers queued while a distribution ran, each after its
    // items, as far as iBudget bytes of their items go (one slice when
    // negative); markers that come meanwhile queue behind.
    void WriteQueuedMarkers(qsizetype iBudget = -1);
    // The monitors' state text; an opened port also starts a fresh receive frame.
    void WriteMarker(EMonitorCommands aMarker);
    void ReportReceiveError();

    IPortItemSource* fPort = nullptr;
    IMonitor* fTextMonitor;
    IMonitor* fAnsiMonitor;
    IMonitor* fHexMonitor;
    IByteAssignment* fByteAssignment;
    IByteInterpreter* fInterpreter;
    IFrameMonitor* fFrameMonitor;
    IDiagram* fDiagram;

    EDispatcherState fDispatcherState = edsContinue;
    bool fbByteAssignmentRxTx = false;
    // Distributions running, the writing of queued markers included:
    // markers wait while one runs. Of them, those inside the monitors'
    // batch: a nested one joins it.
    int fiDepth = 0;
    int fiBatchDepth = 0;
    int fiByteBufferBytes = 0;
    std::vector<TQueuedMarker> fMarkers;
    // Hex, ANSI, text.
    std::array<TMonitorRun, 3> fRuns;
    std::array<TByteChars, 256> fByteChars;
    quint32 fiCharsGeneration = 1;

    // What the port had received when the display stopped: shown when it
    // goes on, with or without what came meanwhile, and never dropped for
    // the stopped backlog's bound.
    TSealedItems fHeld;
    // Bytes of items that "go on with buffer" still has to show.
    qsizetype fiBacklogLeft = 0;
    // What the stopped backlog's bound dropped, and the notes of earlier
    // losses among it: one note in its place.
    PortDataItems::TDropTally fStoppedDrops;

    qsizetype fiSlice = 16 * 1024;
    qsizetype fiMinSlice = cMinPassSlice;
    qsizetype fiMaxSlice = cMaxPassSlice;
    // The running pass's clock; not valid outside a pass.
    QElapsedTimer fPassClock;
    // Bytes of items this pass moved, and whether one take filled its slice.
    qsizetype fiPassBytes = 0;
    bool fbPassFull = false;
    bool fbMoreWaiting = false;
    // A pass's pieces after its first; handed back to the port as room.
    QByteArray fPiece;
};

// Paces the distribution: a single-shot timer on the GUI thread that runs
// one pass (fetch, then distribute) and is armed again for fiWaitTime
// after the pass, or for 0 ms while a backlog is being worked off, so that
// the event loop runs between slices. A pass cannot begin while another
// runs, also when a modal box inside a pass (a macro's, a port error's)
// spins an event loop. When the passes find the port empty after much
// traffic, the heap hands its free pages back.
class TThreadDataDistributor : public QObject {
    Q_OBJECT

public:
    explicit TThreadDataDistributor(TDataDistribution& aDistribution, QObject* aParent = nullptr);
    ~TThreadDataDistributor() override;

    // The pause between passes in ms (the registry's DWT); next arming on.
    void SetWaitTime(int aWaitTime);
    int WaitTime() const { return fiWaitTime; }

    void Start();
    // No new pass begins; a running pass ends normally. Never blocks.
    void Terminate();
    bool Terminated() const { return fbTerminated; }
    bool Running() const { return fTimer.isActive() || fbInPass; }

    // One pass now (what the timer runs). An exception ends the pass, shows
    // the standard box, and the next pass follows without the pause.
    void Execute();

private:
    void Arm(int aDelay);

    TDataDistribution& fDistribution;
    QTimer fTimer;
    QByteArray fmsBuffer;
    bool fbDataReady = false;
    int fiWaitTime = 100;
    bool fbInPass = false;
    bool fbTerminated = false;
    // Bytes of items moved since the heap last gave memory back.
    qint64 fiMovedSinceTrim = 0;
};
