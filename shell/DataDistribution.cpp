#include "shell/DataDistribution.h"

#include "core/DataUtils.h"
#include "core/Dialogs.h"
#include "core/Guarded.h"
#include "core/MsgExceptions.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "platform/Heap.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// A single character is shown as it is; anything else stands out.
TFontStyles StyleOf(const QString& aText)
{
    return aText.size() == 1 ? TFontStyles() : TFontStyles(fsBold | fsItalic);
}

// Stand-ins while a window does not exist yet.
class TNullMonitor final : public IMonitor {
public:
    void Add(const QString&, EDataGrade, TColor, TColor, TFontStyles, bool) override {}
    void BeginUpdate(int) override {}
    void EndUpdate() override {}
    void Perform(EMonitorCommands) override {}
};

// Every byte its own character, as without an initialization file.
class TDefaultByteAssignment final : public IByteAssignment {
public:
    const QString& GetAnsi(int iIndex) override { return ByteCharText(quint8(iIndex)); }
    const QString& GetTxText(int iIndex) override { return ByteCharText(quint8(iIndex)); }
    const QString& GetRxText(int iIndex) override { return ByteCharText(quint8(iIndex)); }
    void ResetByteBuffer() override {}
    void InitByteBuffer(quint8) override {}
    void UpdateByteBuffer(quint8) override {}
};

class TNullFrameMonitor final : public IFrameMonitor {
public:
    bool IsVisible() const override { return false; }
    void Data(const QByteArray&) override {}
};

class TNullDiagram final : public IDiagram {
public:
    void Trigger() override {}
    void SetMark() override {}
};

TNullMonitor gNullMonitor;
TDefaultByteAssignment gDefaultByteAssignment;
TNullFrameMonitor gNullFrameMonitor;
TNullDiagram gNullDiagram;

template <class I, class N>
I* OrNull(I* aPointer, N& aNull)
{
    return aPointer ? aPointer : &aNull;
}

// Runs aWork one level deeper in aDepth; when the outermost level ends,
// also after a fault, aLast runs. A fault of aWork is the one reported.
template <class W, class L>
void Nested(int& aDepth, W&& aWork, L&& aLast)
{
    ++aDepth;
    try {
        aWork();
    } catch (...) {
        if (--aDepth == 0) {
            try {
                aLast();
            } catch (...) {
            }
        }
        throw;
    }
    if (--aDepth == 0)
        aLast();
}

// The note of what a stopped display dropped, held until it is shown. The
// note of a later drop that would stand right after it joins it instead,
// while no take has begun on it: read as one comment, the two keep one
// note of each kind, their counts summed.
class TStoppedNote final : public TSealedPart {
public:
    explicit TStoppedNote(const QString& aText) { PortDataItems::AppendText(fItems, pitComment, aText); }
    bool Take(QByteArray& msData, qsizetype iMaxBytes) override
    {
        fbTaken = true;
        return PortDataItems::MoveItems(fItems, msData, iMaxBytes);
    }
    qsizetype Size() const override { return fItems.size(); }
    bool Join(const QString& aLater)
    {
        if (fbTaken)
            return false;
        PortDataItems::AppendText(fItems, pitComment, aLater);
        PortDataItems::TDropTally tally;
        tally.AddItems(fItems);
        tally.End();
        fItems.clear();
        PortDataItems::AppendText(fItems, pitComment, tally.Note());
        return true;
    }

private:
    QByteArray fItems;
    bool fbTaken = false;
};

} // namespace

// --- TDataDistribution ------------------------------------------------------

TDataDistribution::TDataDistribution()
    : fTextMonitor(&gNullMonitor),
      fAnsiMonitor(&gNullMonitor),
      fHexMonitor(&gNullMonitor),
      fByteAssignment(&gDefaultByteAssignment),
      fInterpreter(&IByteInterpreter::Null()),
      fFrameMonitor(&gNullFrameMonitor),
      fDiagram(&gNullDiagram)
{
    SetRunMonitors();
}

void TDataDistribution::SetPort(IPortItemSource* aPort)
{
    fPort = aPort;
    if (fPort)
        fPort->SetDisplayRunning(fDispatcherState != edsStop);
}

void TDataDistribution::PortGoes()
{
    HoldStoppedNote();
    if (fPort)
        fHeld.Append(fPort->Seal());
}

void TDataDistribution::SetPassSliceBounds(qsizetype iMin, qsizetype iMax)
{
    fiMinSlice = qMax<qsizetype>(PortDataItems::cItemSize, iMin - iMin % PortDataItems::cItemSize);
    fiMaxSlice = qMax(fiMinSlice, iMax - iMax % PortDataItems::cItemSize);
    fiSlice = qBound(fiMinSlice, fiSlice, fiMaxSlice);
}

void TDataDistribution::SetMonitors(IMonitor* aTextMonitor, IMonitor* aAnsiMonitor, IMonitor* aHexMonitor)
{
    fTextMonitor = OrNull(aTextMonitor, gNullMonitor);
    fAnsiMonitor = OrNull(aAnsiMonitor, gNullMonitor);
    fHexMonitor = OrNull(aHexMonitor, gNullMonitor);
    SetRunMonitors();
}

void TDataDistribution::SetRunMonitors()
{
    const std::array<IMonitor*, 3> monitors {fHexMonitor, fAnsiMonitor, fTextMonitor};
    for (std::size_t i = 0; i < fRuns.size(); ++i) {
        TMonitorRun& run = fRuns[i];
        // What was gathered for a monitor that goes is not for its successor.
        if (run.Monitor != monitors[i]) {
            run.Length = 0;
            run.Spans.clear();
        }
        run.Monitor = monitors[i];
        run.TakesRuns = run.Monitor->TakesRuns();
    }
}

void TDataDistribution::MakeRoom(TMonitorRun& aRun, qsizetype iMore)
{
    if (aRun.Length > 0 && aRun.Capacity >= cRunChars)
        FlushRun(aRun);
    if (aRun.Length + iMore > aRun.Capacity)
        Grow(aRun, aRun.Length + iMore);
}

qsizetype TDataDistribution::MakeRoomFor(TMonitorRun& aRun, qsizetype iBytes, qsizetype iPerByte)
{
    if (aRun.Length > 0 && aRun.Length + iPerByte > aRun.Capacity && aRun.Capacity >= cRunChars)
        FlushRun(aRun);
    const qsizetype want = qMax(aRun.Length + iPerByte, qMin(aRun.Length + iBytes * iPerByte, cRunChars));
    if (want > aRun.Capacity)
        Grow(aRun, want);
    return qMin(iBytes, (aRun.Capacity - aRun.Length) / iPerByte);
}

void TDataDistribution::Grow(TMonitorRun& aRun, qsizetype iCapacity)
{
    const qsizetype capacity = qMax(iCapacity, qMin(qMax<qsizetype>(2 * aRun.Capacity, 4096), cRunChars));
    auto text = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
    std::copy_n(aRun.Text.get(), aRun.Length, text.get());
    aRun.Text = std::move(text);
    aRun.Capacity = capacity;
}

void TDataDistribution::FlushRun(TMonitorRun& aRun)
{
    if (aRun.Spans.empty())
        return;
    // Emptied also when the monitor fails; the buffers stay for the next.
    struct TEmpty {
        TMonitorRun& Run;
        ~TEmpty()
        {
            Run.Length = 0;
            Run.Spans.clear();
        }
    } empty {aRun};
    aRun.Monitor->AddRuns(QStringView(aRun.Text.get(), aRun.Length), aRun.Spans);
}

void TDataDistribution::FlushRuns()
{
    std::exception_ptr first;
    for (TMonitorRun& run : fRuns) {
        try {
            FlushRun(run);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void TDataDistribution::SetByteAssignment(IByteAssignment* aByteAssignment)
{
    fByteAssignment = OrNull(aByteAssignment, gDefaultByteAssignment);
    ForgetChars();
}

void TDataDistribution::SetByteInterpreter(IByteInterpreter* aInterpreter)
{
    fInterpreter = OrNull(aInterpreter, IByteInterpreter::Null());
    ForgetChars();
}

void TDataDistribution::SetFrameMonitor(IFrameMonitor* aFrameMonitor)
{
    fFrameMonitor = OrNull(aFrameMonitor, gNullFrameMonitor);
}

void TDataDistribution::SetDiagram(IDiagram* aDiagram)
{
    fDiagram = OrNull(aDiagram, gNullDiagram);
}

void TDataDistribution::WriteQueuedMarkers(qsizetype iBudget)
{
    // Only the markers queued so far: writing one may queue more (a term's
    // macro that closes and opens the port again while data streams), and
    // those wait for the next pass, so that a pass always ends. Their items
    // go a slice at a time, and what exceeds one slice waits for the next
    // pass. A marker whose items are all out is written also after a fault
    // in them; the first fault is the one reported, and ends the writing.
    std::exception_ptr fault;
    qsizetype budget = iBudget < 0 ? fiSlice : iBudget;
    for (std::size_t n = fMarkers.size(); n > 0 && !fMarkers.empty(); --n) {
        // Markers that come meanwhile queue behind this one (and may move
        // the queue: it is read afresh after each distribution).
        ++fiDepth;
        for (bool first = true; !fault && budget > 0 && !fMarkers.front().Items.IsEmpty(); first = false) {
            if (!first && PassTimeUp())
                break;
            QByteArray slice;
            if (!fMarkers.front().Items.Take(slice, budget))
                break;
            budget -= slice.size();
            fiPassBytes += slice.size();
            fbPassFull |= budget <= 0;
            try {
                Distribute(slice);
            } catch (...) {
                fault = std::current_exception();
            }
        }
        if (!fMarkers.front().Items.IsEmpty()) {
            --fiDepth;
            break;
        }
        const EMonitorCommands marker = fMarkers.front().Marker;
        fMarkers.erase(fMarkers.begin());
        try {
            WriteMarker(marker);
        } catch (...) {
            if (!fault)
                fault = std::current_exception();
        }
        --fiDepth;
        if (fault)
            break;
    }
    if (fault)
        std::rethrow_exception(fault);
}

void TDataDistribution::PortMarker(EMonitorCommands aMarker)
{
    if (fDispatcherState == edsStop && fMarkers.empty()) {
        WriteMarker(aMarker);
        return;
    }
    // What is pending now came before the change. Sealed at once, so that
    // what a reopened port receives later cannot overtake the marker; shown
    // in slices like the port's items (the port hands it over whole, with
    // no copy and without making its items now).
    TQueuedMarker entry {TSealedItems(), aMarker};
    if (fDispatcherState != edsStop)
        SealPending(entry.Items);
    fMarkers.push_back(std::move(entry));
    if (fiDepth == 0)
        WriteQueuedMarkers(qMin(fiSlice, cMarkerAtOnce));
}

bool TDataDistribution::PassTimeUp()
{
    // A slice of items that cost more than the last ones (a port that makes
    // its items as they are taken) ends the pass on time all the same.
    if (!fPassClock.isValid() || fPassClock.elapsed() < cPassBudgetMs)
        return false;
    fbPassFull = true;
    return true;
}

bool TDataDistribution::Pass(QByteArray& aBuffer)
{
    fPassClock.start();
    const auto ended = qScopeGuard([this] { fPassClock.invalidate(); });
    fiPassBytes = 0;
    fbPassFull = false;
    fbMoreWaiting = false;
    // Markers left by the last pass come before what the port has now; while
    // writing them queued more, or their items exceed the slice, the port's
    // data waits behind those.
    if (fiDepth == 0 && !fMarkers.empty()) {
        WriteQueuedMarkers();
        if (!fMarkers.empty()) {
            fbMoreWaiting = true;
            AdaptSlice(fPassClock.nsecsElapsed());
            return false;
        }
    }
    const bool ready = FetchDataFromPort(aBuffer);
    if (ready && !aBuffer.isEmpty())
        Nested(fiDepth, [&] { DistributeBatch(aBuffer, true); }, [this] { WriteQueuedMarkers(); });
    ReportReceiveError();
    fbMoreWaiting = !fMarkers.empty()
                    || (ready && fDispatcherState != edsStop && fPort
                        && (!fHeld.IsEmpty() || fPort->ReceiveBufferSize() > 0));
    AdaptSlice(fPassClock.nsecsElapsed());
    return ready;
}

void TDataDistribution::AdaptSlice(qint64 iNs)
{
    // Only a full slice tells how much the windows could have taken.
    if (!fbPassFull)
        return;
    const double ms = double(qMax<qint64>(iNs, 100000)) / 1e6;
    const double fit = double(fiPassBytes) * cPassBudgetMs / ms;
    // Grows by doubling at most: one quick pass proves little.
    const qsizetype next = qsizetype(qMin(fit, double(fiSlice) * 2));
    fiSlice = qBound(fiMinSlice, next - next % PortDataItems::cItemSize, fiMaxSlice);
}

void TDataDistribution::ReportReceiveError()
{
    IPortItemSource* port = fPort;
    const QString error = port ? port->ReceiveError() : QString();
    if (error.isEmpty())
        return;
    MessageDlg(error, mtError, mbOK);
    // The box's event loop may have let another port kind in.
    if (fPort == port)
        port->ReceiveErrorShown();
}

bool TDataDistribution::FetchDataFromPort(QByteArray& msData)
{
    return Fetch(msData, fiSlice);
}

bool TDataDistribution::Fetch(QByteArray& msData, qsizetype iMaxBytes)
{
    // A fetch shows nothing and fires no event: it never re-enters.
    IPortItemSource* port = fPort;
    if (!port)
        return false;
    switch (fDispatcherState) {
    case edsStop:
        // A stopped display must not hoard an open port's data without end;
        // what it had received before the Stop is held apart and stays.
        if (port->ReceiveBufferSize() > cMaxStoppedBacklog && port->Status() == psOpen) {
            Discard(port->Seal());
            SetMonitorsState(emcDisableGoWithBuffer);
        }
        return false;
    case edsContinueWithBuffer:
        if (TakeItems(msData, iMaxBytes)) {
            fiBacklogLeft -= msData.size();
            return true;
        }
        fiBacklogLeft = 0;
        SetState(edsContinue);
        SetMonitorsState(emcContinueWithBuffer);
        return false;
    case edsContinueWithoutBuffer:
        SetState(edsContinue);
        DropPending();
        return TakeItems(msData, iMaxBytes);
    case edsContinue:
        return TakeItems(msData, iMaxBytes);
    default:
        throw EMsg(0x010500, int(fDispatcherState));
    }
}

bool TDataDistribution::TakeItems(QByteArray& msData, qsizetype iMaxBytes)
{
    const bool taken = fHeld.Take(msData, iMaxBytes) || fPort->Received(msData, iMaxBytes);
    if (taken) {
        fiPassBytes += msData.size();
        fbPassFull |= msData.size() + PortDataItems::cItemSize > iMaxBytes;
    }
    return taken;
}

void TDataDistribution::DropPending()
{
    // What came while stopped goes as the bound's drops went: one note in
    // its place counts it with them.
    if (fPort)
        Discard(fPort->Seal());
    HoldStoppedNote();
}

void TDataDistribution::HoldPending()
{
    if (fPort)
        fHeld.Append(fPort->Seal());
}

void TDataDistribution::Discard(TSealedItems&& aItems)
{
    aItems.Drop(fStoppedDrops);
}

void TDataDistribution::HoldStoppedNote()
{
    const QString text = std::exchange(fStoppedDrops, PortDataItems::TDropTally()).Note();
    if (text.isEmpty())
        return;
    if (auto* last = dynamic_cast<TStoppedNote*>(fHeld.Last()); last && last->Join(text))
        return;
    fHeld.Append(std::make_unique<TStoppedNote>(text));
}

qsizetype TDataDistribution::Pending() const
{
    return fHeld.Size() + (fPort ? fPort->ReceiveBufferSize() : 0);
}

void TDataDistribution::SealPending(TSealedItems& aInto)
{
    switch (fDispatcherState) {
    case edsContinueWithoutBuffer:
        SetState(edsContinue);
        DropPending();
        break;
    case edsContinueWithBuffer: {
        const qsizetype pending = Pending();
        if (pending == 0) {
            fiBacklogLeft = 0;
            SetState(edsContinue);
            SetMonitorsState(emcContinueWithBuffer);
            return;
        }
        // All of the backlog goes with the marker.
        fiBacklogLeft -= pending;
        break;
    }
    default:
        break;
    }
    aInto.Append(std::exchange(fHeld, TSealedItems()));
    if (fPort)
        aInto.Append(fPort->Seal());
}

void TDataDistribution::Distribute(const QByteArray& msData)
{
    // A port marker that comes meanwhile waits for the outermost to end,
    // also after a fault.
    Nested(fiDepth, [&] { DistributeBatch(msData, false); }, [this] { WriteQueuedMarkers(); });
}

void TDataDistribution::DistributeBatch(const QByteArray& msData, bool bMore)
{
    if (fFrameMonitor->IsVisible())
        fFrameMonitor->Data(msData);

    // A comment written by a macro that a term started inside this pass
    // re-enters here: it joins the running batch, so a second BeginUpdate
    // cannot throw away what the outer pass has gathered. The batch ends
    // also when a window failed.
    const bool outermost = fiBatchDepth == 0;
    Nested(fiBatchDepth, [&] {
        if (outermost) {
            const int size = int(qMin<qsizetype>(msData.size(), INT_MAX));
            fHexMonitor->BeginUpdate(size);
            fAnsiMonitor->BeginUpdate(size);
            fTextMonitor->BeginUpdate(size);
            fByteAssignment->BeginUpdate();
            ForgetChars();
        }
        DistributeItems(msData);
        // One batch for the whole pass: each batch costs the monitors a
        // repaint.
        while (bMore && outermost && TakeMore(fPiece)) {
            if (fFrameMonitor->IsVisible())
                fFrameMonitor->Data(fPiece);
            DistributeItems(fPiece);
        }
        // A comment inside the pass (a term's macro) is out before the
        // interpreter that wrote it goes on.
        if (!outermost)
            FlushRuns();
    }, [this] { EndBatch(); });

    if (fDispatcherState == edsContinueWithBuffer && fiBacklogLeft <= 0) {
        SetState(edsContinue);
        SetMonitorsState(emcContinueWithBuffer);
    }
}

void TDataDistribution::DistributeItems(const QByteArray& msData)
{
    const char* p = msData.constData();
    const char* end = p + (msData.size() - msData.size() % PortDataItems::cItemSize);
    if (fRuns[0].TakesRuns && fRuns[1].TakesRuns && fRuns[2].TakesRuns) {
        DistributeToRuns(p, end);
        p = end;
    }
    for (; p < end; p += PortDataItems::cItemSize)
        DistributeItem(p);
}

bool TDataDistribution::TakeMore(QByteArray& aPiece)
{
    // A marker queued meanwhile comes before anything taken later; a stop
    // keeps the rest.
    if (!fPort || !fMarkers.empty() || fiPassBytes >= fiSlice || PassTimeUp()
        || (fDispatcherState != edsContinue && fDispatcherState != edsContinueWithBuffer)
        || (fHeld.IsEmpty() && fPort->ReceiveBufferSize() == 0))
        return false;
    if (!TakeItems(aPiece, fiSlice - fiPassBytes))
        return false;
    if (fDispatcherState == edsContinueWithBuffer)
        fiBacklogLeft -= aPiece.size();
    return true;
}

namespace {

// The hex monitor's text of every byte ("XX "), without the strings.
const std::array<std::array<char16_t, 3>, 256> cHexChars = [] {
    std::array<std::array<char16_t, 3>, 256> t {};
    for (int i = 0; i < 256; ++i) {
        const QString& text = ByteToHexText(quint8(i));
        for (size_t k = 0; k < 3; ++k)
            t[size_t(i)][k] = text.at(qsizetype(k)).unicode();
    }
    return t;
}();

} // namespace

void TDataDistribution::PutComment(quint8 b)
{
    const QString& c = ByteCharText(b);
    Put(fRuns[0], c, edgComment, fsBold);
    Put(fRuns[1], c, edgComment, fsBold);
    Put(fRuns[2], c, edgComment, fsBold);
}

void TDataDistribution::ReadChars(TByteChars& c, quint8 b)
{
    const QString& ansi = fByteAssignment->GetAnsi(b);
    const QString& tx = fByteAssignment->GetTxText(b);
    const QString& rx = fbByteAssignmentRxTx ? tx : fByteAssignment->GetRxText(b);
    c.Ansi = ansi.size() == 1 ? ansi[0].unicode() : 0;
    c.Tx = tx.size() == 1 ? tx[0].unicode() : 0;
    c.Rx = rx.size() == 1 ? rx[0].unicode() : 0;
    c.Single = quint8((ansi.size() == 1 ? 1 : 0) | (tx.size() == 1 ? 2 : 0) | (rx.size() == 1 ? 4 : 0));
    c.Generation = fiCharsGeneration;
}

void TDataDistribution::DistributeToRuns(const char* p, const char* aEnd)
{
    // What DistributeByte does, for the bytes that need neither the
    // interpreter nor texts of more than one character. The interpreter
    // only changes its state when it is called, and resetting the byte
    // buffer again before anything else touched it changes nothing.
    bool idle = !fInterpreter->Active();
    bool reset = false;
    while (p < aEnd) {
        const qsizetype done = PutSingles(p, (aEnd - p) / PortDataItems::cItemSize, idle, reset);
        p += done * PortDataItems::cItemSize;
        if (done > 0 || p == aEnd)
            continue;
        if (DistributeItem(p)) {
            idle = !fInterpreter->Active();
            reset = false;
        }
        p += PortDataItems::cItemSize;
    }
}

qsizetype TDataDistribution::PutSingles(const char* p, qsizetype iItems, bool bIdle, bool& bReset)
{
    TMonitorRun& hex = fRuns[0];
    TMonitorRun& ansi = fRuns[1];
    TMonitorRun& text = fRuns[2];
    const qsizetype n = RoomFor(text, RoomFor(ansi, RoomFor(hex, iItems, 3), 1), 1);
    char16_t* const outHex = hex.Text.get();
    char16_t* const outAnsi = ansi.Text.get();
    char16_t* const outText = text.Text.get();
    qsizetype h = hex.Length;
    qsizetype a = ansi.Length;
    qsizetype t = text.Length;
    // The grade of the spans last opened here: known after the first
    // stretch, so that Rx and Tx that alternate byte by byte check no span.
    bool known = false;
    EDataGrade open = edgRxData;
    qsizetype i = 0;
    while (i < n) {
        const char* item = p + PortDataItems::cItemSize * i;
        const EPortItemTag kind = PortDataItems::DecodeItem(item).Tag;
        if (kind == pitComment || (kind == pitReceived && !bIdle))
            break;
        const bool sent = kind == pitSent;
        const qsizetype k = sent ? PutStretch<true>(item, n - i, outHex + h, outAnsi + a, outText + t)
                                 : PutStretch<false>(item, n - i, outHex + h, outAnsi + a, outText + t);
        if (k == 0)
            break;
        const EDataGrade grade = sent ? edgTxData : edgRxData;
        if (!known) {
            OpenSpan(hex, h, grade);
            OpenSpan(ansi, a, grade);
            OpenSpan(text, t, grade);
            known = true;
        } else if (grade != open) {
            hex.Spans.push_back({h, grade, TFontStyles()});
            ansi.Spans.push_back({a, grade, TFontStyles()});
            text.Spans.push_back({t, grade, TFontStyles()});
        }
        open = grade;
        // Kept whole after each stretch: a byte assignment that fails leaves
        // runs whose spans fit their texts.
        hex.Length = h += 3 * k;
        ansi.Length = a += k;
        text.Length = t += k;
        i += k;
        if (!sent && !bReset) {
            fByteAssignment->ResetByteBuffer();
            bReset = true;
        }
    }
    return i;
}

template <bool bSent>
qsizetype TDataDistribution::PutStretch(const char* p, qsizetype iItems, char16_t* aHex, char16_t* aAnsi,
                                        char16_t* aText)
{
    // Items with the same tag byte read alike; another tag of the same kind
    // only starts the next stretch.
    const char tag = p[1];
    constexpr quint8 need = bSent ? 3 : 5;
    const quint32 generation = fiCharsGeneration;
    qsizetype i = 0;
    for (; i < iItems; ++i) {
        const char* item = p + PortDataItems::cItemSize * i;
        if (item[1] != tag)
            break;
        const quint8 b = quint8(item[0]);
        TByteChars& c = fByteChars[b];
        if (c.Generation != generation) [[unlikely]]
            ReadChars(c, b);
        if ((c.Single & need) != need)
            break;
        std::memcpy(aHex + 3 * i, cHexChars[b].data(), 3 * sizeof(char16_t));
        aAnsi[i] = c.Ansi;
        aText[i] = bSent ? c.Tx : c.Rx;
    }
    return i;
}

void TDataDistribution::EndBatch()
{
    std::exception_ptr first;
    try {
        FlushRuns();
    } catch (...) {
        first = std::current_exception();
    }
    try {
        fByteAssignment->EndUpdate();
    } catch (...) {
        if (!first)
            first = std::current_exception();
    }
    for (IMonitor* monitor : {fTextMonitor, fAnsiMonitor, fHexMonitor}) {
        try {
            monitor->EndUpdate();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

bool TDataDistribution::DistributeItem(const char* p)
{
    const quint16 word = PortDataItems::ItemWord(p);
    const TPortItem item = PortDataItems::DecodeItem(word);
    if (item.Tag == pitComment) {
        PutComment(item.Byte);
        return false;
    }
    DistributeByte(word);
    return true;
}

void TDataDistribution::DistributeByte(quint16 aItem)
{
    const TPortItem item = PortDataItems::DecodeItem(aItem);
    const quint8 b = item.Byte;
    const EDataGrade grade = item.Tag == pitSent ? edgTxData : edgRxData;

    Put(fRuns[0], ByteToHexText(b), grade, TFontStyles());
    const QString& ansi = fByteAssignment->GetAnsi(b);
    Put(fRuns[1], ansi, grade, StyleOf(ansi));

    if (grade == edgTxData) {
        // Sent bytes never reach the interpreter.
        const QString& tx = fByteAssignment->GetTxText(b);
        Put(fRuns[2], tx, edgTxData, StyleOf(tx));
        return;
    }
    if (fInterpreter->Active()) {
        // The interpreter writes to the text monitor itself: what went
        // before is there first. With a time-out of 0 only the term's own
        // cap ends a long one.
        FlushRun(fRuns[2]);
        if (fiByteBufferBytes < cMaxByteBufferBytes) {
            ++fiByteBufferBytes;
            fByteAssignment->UpdateByteBuffer(b);
        }
        fInterpreter->Add(b);
        ForgetChars();
        return;
    }
    fByteAssignment->ResetByteBuffer();
    const QString& rx = fbByteAssignmentRxTx ? fByteAssignment->GetTxText(b) : fByteAssignment->GetRxText(b);
    if (rx.size() == 1) {
        Put(fRuns[2], rx, edgRxData, TFontStyles());
        return;
    }
    // Anything but one character is a term string.
    FlushRun(fRuns[2]);
    fInterpreter->SetDataGrade(edgRxData);
    const QString shown = fInterpreter->Init(rx);
    ForgetChars();
    if (shown.isEmpty()) {
        fByteAssignment->InitByteBuffer(b);
        fiByteBufferBytes = 1;
    }
    else
        Put(fRuns[2], shown, edgRxData, fsBold | fsItalic);
}

void TDataDistribution::SetMonitorsState(EMonitorCommands aCommand)
{
    FlushRuns();
    fHexMonitor->Perform(aCommand);
    fAnsiMonitor->Perform(aCommand);
    fTextMonitor->Perform(aCommand);
}

void TDataDistribution::WriteMarker(EMonitorCommands aMarker)
{
    SetMonitorsState(aMarker);
    if (aMarker == emcOpenPort)
        fFrameMonitor->PortOpened();
}

void TDataDistribution::AddMonitorComment(const QString& sText)
{
    QByteArray items;
    PortDataItems::AppendText(items, pitComment, sText);
    Distribute(items);
}

void TDataDistribution::SetState(EDispatcherState aState)
{
    fDispatcherState = aState;
    if (fPort)
        fPort->SetDisplayRunning(aState != edsStop);
    if (OnStateChanged)
        OnStateChanged(aState);
}

void TDataDistribution::acMonCtrlExecute(EMonCtrl aCommand)
{
    switch (aCommand) {
    case mcStop:
        // What the port received before the Stop is kept apart: only what
        // comes while stopped counts for the backlog's bound and can be
        // dropped. A pending "go on without buffer" has dropped the rest.
        if (fDispatcherState == edsContinueWithoutBuffer)
            DropPending();
        else if (fDispatcherState != edsStop)
            HoldPending();
        SetState(edsStop);
        SetMonitorsState(emcStopDisplay);
        return;
    case mcGoWithBuffer:
        HoldStoppedNote();
        // The monitors hear of it once the backlog has been shown.
        fiBacklogLeft = Pending();
        SetState(edsContinueWithBuffer);
        return;
    case mcGoWithOutBuffer:
        // The note of what the bound dropped waits for the drop of the
        // rest: one note for both.
        SetState(edsContinueWithoutBuffer);
        SetMonitorsState(emcContinueWithoutBuffer);
        return;
    }
    throw EMsg(QStringLiteral("acMonCtrlExecute %d"), {int(aCommand)}, 0x010000, 0);
}

void TDataDistribution::ByteInterpreterTermCommand(QObject*, ETermCommand aCommand)
{
    switch (aCommand) {
    case etMonitorStop:
        acMonCtrlExecute(mcStop);
        break;
    case etDiagramTrigger:
        fDiagram->Trigger();
        break;
    case etDiagramMark:
        fDiagram->SetMark();
        break;
    default:
        throw EMsg(0x010700, int(aCommand), 0);
    }
}

void TDataDistribution::acMonDeleteExecute()
{
    SetMonitorsState(emcDeleteContent);
}

void TDataDistribution::acPortByteAssignmentTxRxExecute(bool bChecked)
{
    fbByteAssignmentRxTx = bChecked;
    ForgetChars();
    TSetting::Instance().SetByteAssignmentRxTx(bChecked);
    TSetting::Modify();
}

// --- TThreadDataDistributor -------------------------------------------------

TThreadDataDistributor::TThreadDataDistributor(TDataDistribution& aDistribution, QObject* aParent)
    : QObject(aParent), fDistribution(aDistribution)
{
    fTimer.setSingleShot(true);
    fTimer.setTimerType(Qt::PreciseTimer);
    connect(&fTimer, &QTimer::timeout, this, &TThreadDataDistributor::Execute);
}

TThreadDataDistributor::~TThreadDataDistributor()
{
    fbTerminated = true;
    fTimer.stop();
}

void TThreadDataDistributor::SetWaitTime(int aWaitTime)
{
    fiWaitTime = qMax(0, aWaitTime);
}

void TThreadDataDistributor::Start()
{
    fbTerminated = false;
    if (!fbInPass)
        Arm(0);
}

void TThreadDataDistributor::Terminate()
{
    fbTerminated = true;
    fTimer.stop();
}

void TThreadDataDistributor::Arm(int aDelay)
{
    if (!fbTerminated)
        fTimer.start(aDelay);
}

void TThreadDataDistributor::Execute()
{
    // A modal box inside a pass spins an event loop; the timer is not
    // armed then, and a direct call must not start a second pass either.
    if (fbInPass)
        return;
    fbInPass = true;
    fTimer.stop();
    int pause = fiWaitTime;
    try {
        fbDataReady = fDistribution.Pass(fmsBuffer);
        if (fDistribution.MoreWaiting())
            pause = 0;
    } catch (...) {
        pause = 0;
        HandleException(std::current_exception());
    }
    fiMovedSinceTrim += fmsBuffer.size();
    // The buffer may have been swapped with a port's that grew large.
    if (fmsBuffer.capacity() > 2 * cMaxPassSlice)
        fmsBuffer = QByteArray();
    else
        fmsBuffer.truncate(0);
    // Quiet after much traffic: what the passes freed goes back.
    if (pause != 0 && !fbDataReady && fiMovedSinceTrim >= cTrimAfterBytes) {
        fiMovedSinceTrim = 0;
        GiveBackFreedMemory();
    }
    fbInPass = false;
    Arm(pause);
}
