// The data distribution: states and the stopped backlog, the order in which
// a pass reaches the windows, the interpreter's routing, nested batches,
// faults inside a pass, a port's receive error, and the pacing timer. The
// port is a plain item source and the windows are recorders: no dialog.
#include "core/MsgExceptions.h"
#include "core/PortDataItems.h"
#include "core/Settings.h"
#include "shell/DataDistribution.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Control characters as \NN so that logs stay readable.
QString Show(const QString& aText)
{
    QString out;
    for (QChar c : aText)
        out += c.unicode() < 0x20 ? QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QChar('0')) : QString(c);
    return out;
}

QString GradeName(EDataGrade aGrade)
{
    switch (aGrade) {
    case edgRxData: return "Rx";
    case edgTxData: return "Tx";
    case edgComment: return "Cm";
    default: return "None";
    }
}

QString StyleName(TFontStyles aStyle)
{
    return QString(aStyle & fsBold ? "B" : "") + (aStyle & fsItalic ? "I" : "");
}

// Keeps one pending run as the monitor window does: BeginUpdate empties it,
// EndUpdate writes it. So a nested batch would lose the outer text. A state
// text is written at once, ahead of the pending run; Sequence shows both.
class TRecMonitor : public IMonitor {
public:
    TRecMonitor(const QString& aName, QStringList& aLog) : fName(aName), fLog(aLog) {}

    void Add(const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor, TFontStyles aStyle,
             bool bImmediate) override
    {
        EXPECT_EQ(aColor, 0);
        EXPECT_EQ(aBgColor, clNone);
        EXPECT_FALSE(bImmediate);
        fLog << fName + ":Add " + Show(aText) + " " + GradeName(aGrade) + " " + StyleName(aStyle);
        if (OnAdd)
            OnAdd(aText);
        Pending += aText;
        Looks += QString(aText.size(), QChar(0x100 + 0x10 * int(aGrade) + int(aStyle.toInt())));
    }
    void BeginUpdate(int iNewTextLength) override
    {
        fLog << fName + ":Begin " + QString::number(iNewTextLength);
        ++Begins;
        Pending.clear();
    }
    void EndUpdate() override
    {
        fLog << fName + ":End";
        ++Ends;
        Shown += Pending;
        Sequence += Pending;
        Pending.clear();
    }
    void Perform(EMonitorCommands aCommand) override
    {
        fLog << fName + ":Perform " + QString::number(aCommand);
        Sequence += "[" + QString::number(aCommand) + "]";
    }

    bool TakesRuns() const override { return Runs; }
    void AddRuns(QStringView aText, std::span<const TMonitorRunSpan> aSpans) override
    {
        LongestRun = qMax(LongestRun, aText.size());
        ++RunCalls;
        IMonitor::AddRuns(aText, aSpans);
    }

    std::function<void(const QString&)> OnAdd;
    QString Pending, Shown, Sequence;
    // The grade and style of every character added, in order.
    QString Looks;
    int Begins = 0, Ends = 0;
    qsizetype LongestRun = 0;
    int RunCalls = 0;
    bool Runs = false;

private:
    QString fName;
    QStringList& fLog;
};

class TRecByteAssignment : public IByteAssignment {
public:
    explicit TRecByteAssignment(QStringList& aLog) : fLog(aLog) {}
    const QString& GetAnsi(int i) override { return Text(Ansi, i); }
    const QString& GetTxText(int i) override { return Text(Tx, i); }
    const QString& GetRxText(int i) override { return Text(Rx, i); }
    static const QString& Text(const QHash<int, QString>& aTexts, int i)
    {
        const auto it = aTexts.constFind(i);
        return it != aTexts.cend() ? *it : ByteCharText(quint8(i));
    }
    void ResetByteBuffer() override { fLog << "ba:Reset"; }
    void InitByteBuffer(quint8 b) override { fLog << "ba:Init " + QString::number(b, 16); }
    void UpdateByteBuffer(quint8 b) override { fLog << "ba:Update " + QString::number(b, 16); }

    QHash<int, QString> Ansi, Tx, Rx;

private:
    QStringList& fLog;
};

// A term string listed in Terms either answers at once or waits for a
// number of bytes.
class TRecInterpreter : public IByteInterpreter {
public:
    explicit TRecInterpreter(QStringList& aLog) : fLog(aLog) {}
    bool Active() const override { return fiWaiting > 0; }
    void SetDataGrade(EDataGrade aGrade) override { fLog << "int:Grade " + GradeName(aGrade); }
    QString Init(const QString& sTerms) override
    {
        fLog << "int:Init " + sTerms;
        const auto term = Terms.value(sTerms);
        fiWaiting = term.second;
        return fiWaiting ? QString() : term.first;
    }
    QString Add(quint8 b) override
    {
        fLog << "int:Add " + QString::number(b, 16);
        --fiWaiting;
        if (OnAdd)
            OnAdd(b);
        return QStringLiteral("ignored");
    }

    QHash<QString, std::pair<QString, int>> Terms;
    std::function<void(quint8)> OnAdd;

private:
    QStringList& fLog;
    int fiWaiting = 0;
};

class TRecFrameMonitor : public IFrameMonitor {
public:
    explicit TRecFrameMonitor(QStringList& aLog) : fLog(aLog) {}
    bool IsVisible() const override { return Visible; }
    void Data(const QByteArray& msData) override { fLog << "frame:Data " + QString(msData.toHex()); }
    void PortOpened() override { fLog << "frame:PortOpened"; }
    bool Visible = false;

private:
    QStringList& fLog;
};

class TRecDiagram : public IDiagram {
public:
    explicit TRecDiagram(QStringList& aLog) : fLog(aLog) {}
    void Trigger() override { fLog << "diagram:Trigger"; }
    void SetMark() override { fLog << "diagram:SetMark"; }

private:
    QStringList& fLog;
};

// Sealed items that note the most one take asked for.
class TAskedPart : public TSealedPart {
public:
    TAskedPart(QByteArray&& aItems, qsizetype& aLargestAsk) : fItems(std::move(aItems)), fLargestAsk(aLargestAsk) {}
    bool Take(QByteArray& msData, qsizetype iMaxBytes) override
    {
        fLargestAsk = qMax(fLargestAsk, iMaxBytes);
        return PortDataItems::MoveItems(fItems, msData, iMaxBytes);
    }
    qsizetype Size() const override { return fItems.size(); }

private:
    QByteArray fItems;
    qsizetype& fLargestAsk;
};

// A port as the distribution reads it: the test pushes received bytes in
// and can put an error after them, which holds back what follows until it
// has been shown; showing it closes the port.
class TFakeItemSource : public IPortItemSource {
public:
    void Receive(const QByteArray& aBytes) { PortDataItems::AppendBytes(fBuffer, pitReceived, aBytes); }
    void ReceiveItems(const QByteArray& aItems) { fBuffer += aItems; }
    void Fail(const QString& aError)
    {
        fError = aError;
        fiBeforeError = fBuffer.size();
    }
    void SetStatus(int aStatus) { fStatus = EPortStatus(aStatus); }

    using IPortItemSource::Received;
    bool Received(QByteArray& msData, qsizetype iMaxBytes) override
    {
        ++ReceivedCalls;
        LargestAsk = qMax(LargestAsk, iMaxBytes);
        if (fError.isEmpty())
            return PortDataItems::MoveItems(fBuffer, msData, qMin(iMaxBytes, PieceBytes));
        if (fiBeforeError == 0)
            return false;
        const qsizetype size = qMin<qsizetype>(fiBeforeError, qMax<qsizetype>(2, iMaxBytes));
        msData = fBuffer.left(size);
        fBuffer.remove(0, size);
        fiBeforeError -= size;
        return true;
    }
    void SetDisplayRunning(bool bRunning) override { DisplayRunning = bRunning; }
    bool DisplayRunning = false;
    int ReceiveBufferSize() const override { return int(fBuffer.size()); }
    EPortStatus Status() const override { return fStatus; }
    QString ReceiveError() const override { return fiBeforeError == 0 ? fError : QString(); }
    void ReceiveErrorShown() override
    {
        fError.clear();
        fStatus = psClosed;
        if (OnClosed)
            OnClosed();
    }

    // Hands its items over whole, as a port that makes them only as they
    // are taken; the takes count among the asks.
    TSealedItems Seal() override
    {
        if (!LazySeal)
            return IPortItemSource::Seal();
        TSealedItems sealed;
        sealed.Append(std::make_unique<TAskedPart>(std::exchange(fBuffer, QByteArray()), LargestAsk));
        return sealed;
    }
    bool LazySeal = false;

    int ReceivedCalls = 0;
    // The most that one take asked for.
    qsizetype LargestAsk = 0;
    // The most one take hands over, as a port that keeps its items in
    // pieces hands over one piece.
    qsizetype PieceBytes = PortDataItems::cAllItems;
    // The port's status event of the close (the port control's marker).
    std::function<void()> OnClosed;

private:
    QByteArray fBuffer;
    EPortStatus fStatus = psClosed;
    QString fError;
    qsizetype fiBeforeError = 0;
};

QByteArray Items(std::initializer_list<std::pair<int, int>> aItems)
{
    QByteArray out;
    for (auto [data, tag] : aItems) {
        out.append(char(data));
        out.append(char(tag));
    }
    return out;
}

void ProcessEventsFor(int aMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < aMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A distribution of its own that feeds one text monitor from an open port.
struct TTextRig {
    explicit TTextRig(QStringList& aLog) : Monitor("text", aLog)
    {
        Port.SetStatus(1);
        Dist.SetMonitors(&Monitor, nullptr, nullptr);
        Dist.SetPort(&Port);
    }
    // Passes until the display runs and nothing more waits.
    void PassUntilShown()
    {
        QByteArray items;
        for (int passes = 0; passes < 1000 && (passes == 0 || Dist.MoreWaiting()); ++passes)
            Dist.Pass(items);
    }
    TRecMonitor Monitor;
    TFakeItemSource Port;
    TDataDistribution Dist;
};

class Distribution : public ::testing::Test {
protected:
    void SetUp() override
    {
        dist.SetMonitors(&text, &ansi, &hex);
        dist.SetByteAssignment(&ba);
        dist.SetByteInterpreter(&interp);
        dist.SetFrameMonitor(&frame);
        dist.SetDiagram(&diagram);
        dist.SetPort(&port);
        dist.OnStateChanged = [this](EDispatcherState aState) { log << QString("state %1").arg(int(aState)); };
        port.SetStatus(1);
        pacer.Terminate();  // passes are run by hand
    }
    void TearDown() override { TSetting::InstanceRelease(); }

    void Ctrl(EMonCtrl aCommand) { dist.acMonCtrlExecute(aCommand); }
    void Pass() { pacer.Execute(); }

    QStringList log;
    TRecMonitor text{"text", log}, ansi{"ansi", log}, hex{"hex", log};
    TRecByteAssignment ba{log};
    TRecInterpreter interp{log};
    TRecFrameMonitor frame{log};
    TRecDiagram diagram{log};
    TFakeItemSource port;
    TDataDistribution dist;
    TThreadDataDistributor pacer{dist};
};

TEST_F(Distribution, FetchFollowsTheState)
{
    struct Row {
        const char* Name;
        std::optional<EMonCtrl> Action;  // before the fetch, after a Stop when set
        int Status;
        int Pending;  // bytes of items
        bool Ready;
        EDispatcherState After;
        int Left;
        QStringList Commands;  // of the hex monitor, in the fetch
    } rows[] = {
        {"running", std::nullopt, 1, 10, true, edsContinue, 0, {}},
        {"running, nothing", std::nullopt, 1, 0, false, edsContinue, 0, {}},
        {"stopped above the limit", mcStop, 1, 209716, false, edsStop, 0, {"hex:Perform 3"}},
        {"stopped below the limit", mcStop, 1, 209714, false, edsStop, 209714, {}},
        {"stopped, connecting", mcStop, 0, 300000, false, edsStop, 300000, {}},
        {"stopped, closed", mcStop, -1, 300000, false, edsStop, 300000, {}},
        {"with buffer", mcGoWithBuffer, 1, 100, true, edsContinueWithBuffer, 0, {}},
        {"with buffer, nothing", mcGoWithBuffer, 1, 0, false, edsContinue, 0, {"hex:Perform 4"}},
        // What came while stopped is dropped: its note is what there is.
        {"without buffer", mcGoWithOutBuffer, 1, 100, true, edsContinue, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TDataDistribution d;
        TRecMonitor m("hex", log);
        d.SetMonitors(nullptr, nullptr, &m);
        TFakeItemSource p;
        d.SetPort(&p);
        p.SetStatus(row.Status);
        if (row.Action) {
            d.acMonCtrlExecute(mcStop);
            d.acMonCtrlExecute(*row.Action);
        }
        p.Receive(QByteArray(row.Pending / 2, 'x'));
        log.clear();
        QByteArray data = "stale";
        EXPECT_EQ(d.FetchDataFromPort(data), row.Ready);
        if (row.Ready) {
            EXPECT_EQ(data.size(), row.Action == mcGoWithOutBuffer
                                       ? PortDataItems::cItemSize * PortDataItems::StoppedNote(row.Pending / 2).size()
                                       : row.Pending);
        }
        EXPECT_EQ(d.DispatcherState(), row.After);
        EXPECT_EQ(p.ReceiveBufferSize(), row.Left);
        EXPECT_EQ(log, row.Commands);
    }

    dist.SetPort(nullptr);
    QByteArray data;
    EXPECT_FALSE(dist.FetchDataFromPort(data));
}

TEST_F(Distribution, StoppedBacklogIsDroppedEachTimeItPassesTheLimit)
{
    Ctrl(mcStop);
    log.clear();
    const int expectedLeft[] = {100000, 200000, 0, 100000, 200000, 0};
    for (int left : expectedLeft) {
        port.Receive(QByteArray(50000, 'x'));
        Pass();
        EXPECT_EQ(port.ReceiveBufferSize(), left);
    }
    EXPECT_EQ(log.count("hex:Perform 3"), 2);
    EXPECT_EQ(hex.Begins, 0);
    EXPECT_EQ(dist.DispatcherState(), edsStop);
}

TEST_F(Distribution, GoWithBufferShowsTheBacklogInOnePassThenRuns)
{
    Ctrl(mcStop);
    EXPECT_EQ(log, (QStringList{"state 1", "hex:Perform 2", "ansi:Perform 2", "text:Perform 2"}));
    port.Receive("old");
    Pass();
    Ctrl(mcGoWithBuffer);
    port.Receive("new");
    log.clear();
    Pass();
    EXPECT_EQ(text.Shown, "oldnew");
    EXPECT_EQ(text.Begins, 1);
    EXPECT_EQ(log.mid(log.size() - 7), (QStringList{"text:End", "ansi:End", "hex:End", "state 4", "hex:Perform 4",
                                                    "ansi:Perform 4", "text:Perform 4"}));
    EXPECT_EQ(dist.DispatcherState(), edsContinue);
}

TEST_F(Distribution, GoWithoutBufferDropsTheBacklogWithANote)
{
    Ctrl(mcStop);
    port.Receive("old");
    Pass();
    log.clear();
    Ctrl(mcGoWithOutBuffer);
    EXPECT_EQ(log, (QStringList{"state 3", "hex:Perform 5", "ansi:Perform 5", "text:Perform 5"}));
    log.clear();
    Pass();
    EXPECT_EQ(log.first(), "state 4");
    const QString note = "[3 bytes dropped: the display was stopped]";
    EXPECT_EQ(text.Shown, note);
    port.Receive("new");
    Pass();
    EXPECT_EQ(text.Shown, note + "new");
    EXPECT_EQ(dist.DispatcherState(), edsContinue);
}

// A port that hands its items over a piece at a time: one pass takes
// pieces up to its slice, all in one batch of the monitors (each batch is
// a repaint), in order, and leaves the rest for the next pass.
TEST_F(Distribution, APassTakesPiecesUpToItsSliceInOneBatch)
{
    frame.Visible = true;
    port.PieceBytes = 4;
    dist.SetPassSliceBounds(12, 12);
    port.Receive("abcdefghijklm");
    Pass();
    EXPECT_EQ(text.Shown, "abcdef");
    EXPECT_EQ(hex.Shown, "61 62 63 64 65 66 ");
    EXPECT_EQ(text.Begins, 1);
    EXPECT_EQ(log.filter("frame:Data").size(), 3);
    EXPECT_TRUE(dist.MoreWaiting());
    Pass();
    Pass();
    EXPECT_EQ(text.Shown, "abcdefghijklm");
    EXPECT_EQ(text.Begins, 3);
    EXPECT_FALSE(dist.MoreWaiting());
}

// The pass before the pause takes a slice; while items remain, the next
// pass follows at once, and nothing is lost or reordered.
TEST_F(Distribution, ABacklogBiggerThanASliceArrivesWholeAndInOrderAcrossPasses)
{
    frame.Visible = true;
    dist.SetPassSliceBounds(8, 8);
    port.Receive("abcdefghij");
    pacer.SetWaitTime(60000);
    text.OnAdd = [this](const QString& aText) {
        if (aText == "b")
            port.Receive("k");  // arrives while the backlog is worked off
    };
    QElapsedTimer clock;
    clock.start();
    pacer.Start();
    while (clock.elapsed() < 5000 && port.ReceiveBufferSize() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(text.Shown, "abcdefghijk");
    EXPECT_EQ(hex.Shown, "61 62 63 64 65 66 67 68 69 6A 6B ");
    EXPECT_EQ(text.Begins, 3);
    EXPECT_EQ(log.filter("frame:Data").size(), 3);
    // The backlog is gone: the pause holds the next pass back again.
    const int calls = port.ReceivedCalls;
    ProcessEventsFor(50);
    EXPECT_EQ(port.ReceivedCalls, calls);
    EXPECT_FALSE(dist.MoreWaiting());
}

// What the port had received before the Stop is never dropped: it is shown
// when the display goes on, with or without what came while it was stopped.
TEST_F(Distribution, ItemsReceivedBeforeStopAreShownWhenTheDisplayGoesOn)
{
    const struct {
        EMonCtrl Go;
        const char* Sequence;
    } rows[] = {
        {mcGoWithOutBuffer, "[2][5]abcd[3 bytes dropped: the display was stopped]"},
        // The monitors hear of the running state when the backlog is out.
        {mcGoWithBuffer, "[2]abcdxyz[4]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.Go));
        TTextRig rig(log);
        TDataDistribution& d = rig.Dist;
        TRecMonitor& m = rig.Monitor;
        TFakeItemSource& p = rig.Port;
        d.SetPassSliceBounds(4, 4);
        p.Receive("abcd");
        d.acMonCtrlExecute(mcStop);
        p.Receive("xyz");
        QByteArray items;
        d.Pass(items);
        d.acMonCtrlExecute(row.Go);
        rig.PassUntilShown();
        EXPECT_EQ(m.Sequence, row.Sequence);
        EXPECT_EQ(d.DispatcherState(), edsContinue);
        EXPECT_GE(m.Begins, 2);  // in slices
        p.Receive("n");
        d.Pass(items);
        EXPECT_EQ(m.Sequence, row.Sequence + QString("n"));
    }
}

// The stopped backlog's bound counts only what came while stopped, and
// what it drops is noted where it was, whichever way the display goes on.
TEST_F(Distribution, TheStoppedBacklogBoundDropsOnlyWhatCameWhileStoppedWithANote)
{
    for (const EMonCtrl go : {mcGoWithBuffer, mcGoWithOutBuffer}) {
        SCOPED_TRACE(int(go));
        TTextRig rig(log);
        TDataDistribution& d = rig.Dist;
        TFakeItemSource& p = rig.Port;
        log.clear();
        p.Receive(QByteArray(60000, 'a'));
        d.acMonCtrlExecute(mcStop);
        p.Receive(QByteArray(50000, 'b'));  // with what came before: above the bound
        QByteArray items;
        d.Pass(items);
        EXPECT_EQ(log.count("text:Perform 3"), 0);
        p.Receive(QByteArray(60000, 'c'));
        d.Pass(items);
        EXPECT_EQ(log.count("text:Perform 3"), 1);
        EXPECT_EQ(p.ReceiveBufferSize(), 0);
        // Two drops, one note.
        p.Receive(QByteArray(110000, 'd'));
        d.Pass(items);
        EXPECT_EQ(log.count("text:Perform 3"), 2);
        p.Receive("e");
        d.acMonCtrlExecute(go);
        rig.PassUntilShown();
        // "Enable" drops what came after the bound's last drop with it.
        EXPECT_EQ(rig.Monitor.Shown, QString(60000, 'a')
                                         + (go == mcGoWithBuffer ? "[220000 bytes dropped: the display was stopped]e"
                                                                 : "[220001 bytes dropped: the display was stopped]"));
        EXPECT_EQ(d.DispatcherState(), edsContinue);
    }
}

// A note of an earlier loss among what a stopped display drops stays, for
// the bound's drops and for those of "Enable" alike; comments without one go
// with the data. With the items between them gone, the notes of one kind
// become one, and one note counts the data bytes of both drops.
TEST_F(Distribution, NotesOfLossesAmongWhatAStoppedDisplayDropsStayOneOfEachKind)
{
    const auto items = [](int iLeading, int iDatagrams, int iBytes) {
        QByteArray out;
        PortDataItems::AppendBytes(out, pitReceived, QByteArray(iLeading, 'x'));
        PortDataItems::AppendText(out, pitComment,
                                  QString("{1.2.3.4:5}[%1 datagrams dropped by the system: the display fell behind]")
                                      .arg(iDatagrams));
        PortDataItems::AppendBytes(out, pitReceived, QByteArray(10, 'y'));
        PortDataItems::AppendText(out, pitComment, u"tag");
        PortDataItems::AppendBytes(out, pitSent, QByteArray(10, 'z'));
        PortDataItems::AppendText(out, pitComment, PortDataItems::DroppedNote(iBytes));
        PortDataItems::AppendText(out, pitComment, QString("[%1 datagrams dropped by the system: the display fell behind]")
                                                      .arg(iDatagrams + 1));
        return out;
    };
    const struct {
        const char* Name;
        EMonCtrl Go;
        QString Shown;
    } rows[] = {
        // The bound drops the first; the second is shown.
        {"with buffer", mcGoWithBuffer,
         "[15 datagrams dropped by the system: the display fell behind]"
         "[3 bytes dropped: the display fell behind]"
         "[110020 bytes dropped: the display was stopped]"
         "xxxxx{1.2.3.4:5}[1 datagrams dropped by the system: the display fell behind]" + QString(10, 'y') + "tag"
             + QString(10, 'z')
             + "[2 bytes dropped: the display fell behind][2 datagrams dropped by the system: the display fell behind]"},
        {"without buffer", mcGoWithOutBuffer,
         "[18 datagrams dropped by the system: the display fell behind]"
         "[5 bytes dropped: the display fell behind]"
         "[110045 bytes dropped: the display was stopped]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TTextRig rig(log);
        rig.Dist.acMonCtrlExecute(mcStop);
        rig.Port.ReceiveItems(items(110000, 7, 3));
        QByteArray taken;
        rig.Dist.Pass(taken);
        ASSERT_EQ(rig.Port.ReceiveBufferSize(), 0);
        rig.Port.ReceiveItems(items(5, 1, 2));
        rig.Dist.acMonCtrlExecute(row.Go);
        rig.PassUntilShown();
        EXPECT_EQ(rig.Monitor.Shown, row.Shown);
    }
}

// Drops of the stopped display that nothing separates in what is held
// share one note, their counts summed: a second Stop before "Enable" has
// dropped, or a port kind change between the bound's drops and "Enable".
TEST_F(Distribution, DropsThatNothingSeparatesShareOneStoppedNote)
{
    const struct {
        const char* Name;
        // aNext: the port of another kind.
        std::function<void(TTextRig&, TFakeItemSource& aNext)> Steps;
        QString Shown;
    } rows[] = {
        {"a Stop again before the drop",
         [](TTextRig& aRig, TFakeItemSource&) {
             aRig.Dist.acMonCtrlExecute(mcStop);
             aRig.Port.Receive(QByteArray(10, 'a'));
             aRig.Dist.acMonCtrlExecute(mcGoWithOutBuffer);
             aRig.Dist.acMonCtrlExecute(mcStop);
             aRig.Port.Receive(QByteArray(20, 'b'));
             aRig.Dist.acMonCtrlExecute(mcGoWithOutBuffer);
         },
         "[30 bytes dropped: the display was stopped]"},
        {"another port kind after the bound's drop",
         [](TTextRig& aRig, TFakeItemSource& aNext) {
             aRig.Dist.acMonCtrlExecute(mcStop);
             aRig.Port.Receive(QByteArray(110000, 'a'));
             QByteArray items;
             aRig.Dist.Pass(items);
             ASSERT_EQ(aRig.Port.ReceiveBufferSize(), 0);  // dropped
             aNext.SetStatus(1);
             aRig.Dist.PortGoes();
             aRig.Dist.SetPort(&aNext);
             aNext.Receive(QByteArray(20, 'b'));
             aRig.Dist.acMonCtrlExecute(mcGoWithOutBuffer);
         },
         "[110020 bytes dropped: the display was stopped]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TFakeItemSource next;
        TTextRig rig(log);
        ASSERT_NO_FATAL_FAILURE(row.Steps(rig, next));
        rig.PassUntilShown();
        EXPECT_EQ(rig.Monitor.Shown.toStdString(), row.Shown.toStdString());
        EXPECT_EQ(rig.Dist.DispatcherState(), edsContinue);
    }
}

// The display tells the port whether it runs: a port that can make its
// peer wait does so only then.
TEST_F(Distribution, ThePortHearsWhetherTheDisplayRuns)
{
    EXPECT_TRUE(port.DisplayRunning);
    const std::pair<EMonCtrl, bool> steps[] = {
        {mcStop, false}, {mcGoWithBuffer, true}, {mcStop, false}, {mcGoWithOutBuffer, true}};
    for (auto [command, running] : steps) {
        Ctrl(command);
        EXPECT_EQ(port.DisplayRunning, running) << int(command);
    }
    Ctrl(mcStop);
    TFakeItemSource other;
    other.DisplayRunning = true;
    dist.SetPort(&other);
    EXPECT_FALSE(other.DisplayRunning);
}

TEST_F(Distribution, ControlActionsAndTermCommands)
{
    dist.ByteInterpreterTermCommand(nullptr, etMonitorStop);
    EXPECT_EQ(dist.DispatcherState(), edsStop);
    const QStringList byTerm = log;
    log.clear();
    Ctrl(mcStop);
    EXPECT_EQ(log, byTerm);

    log.clear();
    dist.ByteInterpreterTermCommand(nullptr, etDiagramTrigger);
    dist.ByteInterpreterTermCommand(nullptr, etDiagramMark);
    dist.acMonDeleteExecute();
    EXPECT_EQ(log, (QStringList{"diagram:Trigger", "diagram:SetMark", "hex:Perform 7", "ansi:Perform 7",
                                "text:Perform 7"}));

    try {
        Ctrl(EMonCtrl(3));
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Message(), "acMonCtrlExecute 3\r\nID: 010000:0");
    }
    try {
        dist.ByteInterpreterTermCommand(nullptr, etNone);
        FAIL();
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x010700u);
    }
}

TEST_F(Distribution, MixedStreamReachesTheWindowsInOrder)
{
    frame.Visible = true;
    ba.Ansi[0x80] = "<80>";
    ba.Rx[0x80] = "%w";   // waits for one byte
    ba.Rx[0x02] = "%t";   // a term too, but arrives while one is pending
    ba.Rx[0x05] = "=%x";  // answers at once
    ba.Tx[0x42] = "[B]";
    interp.Terms["%w"] = {QString(), 1};
    interp.Terms["=%x"] = {"=5", 0};
    QByteArray stream = Items({{'A', 0x01}, {'B', 0x10}, {'c', 0xB1}, {0x80, 0x01}, {'C', 0x10},
                               {0x02, 0x01}, {0x05, 0x01}});
    stream.append(char(0x99));  // a lone last byte is ignored
    dist.Distribute(stream);
    const QStringList expected = {
        "frame:Data " + QString(stream.toHex()),
        "hex:Begin 15", "ansi:Begin 15", "text:Begin 15",
        "hex:Add 41  Rx ", "ansi:Add A Rx ", "ba:Reset", "text:Add A Rx ",
        "hex:Add 42  Tx ", "ansi:Add B Tx ", "text:Add [B] Tx BI",
        "hex:Add c Cm B", "ansi:Add c Cm B", "text:Add c Cm B",
        "hex:Add 80  Rx ", "ansi:Add <80> Rx BI", "ba:Reset", "int:Grade Rx", "int:Init %w", "ba:Init 80",
        "hex:Add 43  Tx ", "ansi:Add C Tx ", "text:Add C Tx ",
        "hex:Add 02  Rx ", "ansi:Add \\02 Rx ", "ba:Update 2", "int:Add 2",
        "hex:Add 05  Rx ", "ansi:Add \\05 Rx ", "ba:Reset", "int:Grade Rx", "int:Init =%x", "text:Add =5 Rx BI",
        "text:End", "ansi:End", "hex:End",
    };
    EXPECT_EQ(log, expected);

    log.clear();
    frame.Visible = false;
    dist.Distribute(Items({{'z', 0x01}}));
    EXPECT_FALSE(log.first().startsWith("frame:"));
}

// Every byte reaches the pending term, but the caption's byte buffer stops
// growing at its cap; the next interpretation starts it afresh.
TEST_F(Distribution, ByteBufferCaptionIsCapped)
{
    ba.Rx[0x80] = "%w";
    interp.Terms["%w"] = {QString(), cMaxByteBufferBytes + 10};
    QByteArray stream = Items({{0x80, 0x01}});
    for (int i = 0; i < cMaxByteBufferBytes + 10; ++i)
        stream += Items({{'x', 0x01}});
    stream += Items({{0x80, 0x01}, {'y', 0x01}});
    dist.Distribute(stream);
    EXPECT_EQ(log.count("int:Add 78"), cMaxByteBufferBytes + 10);
    EXPECT_EQ(log.count("ba:Update 78"), cMaxByteBufferBytes - 1);
    EXPECT_EQ(log.count("ba:Init 80"), 2);
    EXPECT_EQ(log.count("ba:Update 79"), 1);
}

TEST_F(Distribution, RxEqualsTxTakesTheTxText)
{
    ba.Rx['a'] = "R";
    ba.Tx['a'] = "T";
    ba.Rx['b'] = "x";
    ba.Tx['b'] = "%w";
    interp.Terms["%w"] = {"=", 0};
    dist.Distribute(Items({{'a', 0x01}, {'b', 0x01}}));
    EXPECT_EQ(text.Shown, "Rx");

    dist.acPortByteAssignmentTxRxExecute(true);
    EXPECT_TRUE(TSetting::Instance().ByteAssignmentRxTx());
    EXPECT_TRUE(TSetting::Instance().Modified());
    dist.Distribute(Items({{'a', 0x01}, {'b', 0x01}}));
    EXPECT_EQ(text.Shown, "RxT=");
}

TEST_F(Distribution, CommentsShowTheirLowByteAtOnceWhateverTheState)
{
    Ctrl(mcStop);
    dist.AddMonitorComment(QString::fromUtf16(u"\u00E9\u0141"));
    const QString shown = QString::fromUtf16(u"\u00E9A");
    EXPECT_EQ(hex.Shown, shown);
    EXPECT_EQ(ansi.Shown, shown);
    EXPECT_EQ(text.Shown, shown);
    EXPECT_TRUE(log.contains("text:Add A Cm B"));
}

TEST_F(Distribution, CommentInsideAPassJoinsItsBatch)
{
    ba.Rx[0x80] = "%w";
    interp.Terms["%w"] = {QString(), 1};
    // A term's macro writes a comment in the middle of the pass.
    interp.OnAdd = [this](quint8) { dist.AddMonitorComment("MC"); };
    port.Receive(QByteArray("a\x80" "bc"));
    Pass();
    EXPECT_EQ(text.Shown, "aMCc");
    EXPECT_EQ(hex.Shown, "61 80 62 MC63 ");
    for (TRecMonitor* m : {&text, &ansi, &hex}) {
        EXPECT_EQ(m->Begins, 1);
        EXPECT_EQ(m->Ends, 1);
    }
}

// The distribution with recording windows, its monitors taking runs or
// each byte.
struct TRunsRig {
    QStringList log;
    TRecMonitor text {"text", log}, ansi {"ansi", log}, hex {"hex", log};
    TRecByteAssignment ba {log};
    TRecInterpreter interp {log};
    TFakeItemSource port;
    TDataDistribution d;

    explicit TRunsRig(bool bRuns)
    {
        for (TRecMonitor* m : {&text, &ansi, &hex})
            m->Runs = bRuns;
        d.SetMonitors(&text, &ansi, &hex);
        d.SetByteAssignment(&ba);
        d.SetByteInterpreter(&interp);
        d.SetPort(&port);
        port.SetStatus(1);
    }
};

// A monitor that takes runs gets the texts of many bytes in one Add and
// shows exactly what one that takes each byte shows: grades, styles,
// comments, a term's own writing to the text monitor and a macro's comment
// in the middle of the pass, and a state text, all in their places.
TEST_F(Distribution, AMonitorThatTakesRunsShowsWhatOneThatTakesEachByteShows)
{
    struct TResult {
        QString Text, Ansi, Hex;
        int TextAdds = 0;
    };
    auto run = [](bool bRuns) {
        TRunsRig rig(bRuns);
        auto& [log, text, ansi, hex, ba, interp, port, d] = rig;
        ba.Rx[0x80] = "%w";
        ba.Ansi[0x81] = "<81>";
        interp.Terms["%w"] = {QString(), 2};
        interp.OnAdd = [&](quint8 b) {
            // The term's macro writes a comment, then the term writes to
            // the text monitor itself.
            if (b == 2)
                d.AddMonitorComment("MC");
            text.Add(QStringLiteral("=%1").arg(b), edgRxData, 0, clNone, fsBold, false);
        };
        port.Receive("ab");
        port.ReceiveItems(Items({{'c', pitSent}, {'d', pitSent}, {'#', pitComment}}));
        port.Receive(QByteArray("\x80\x01\x02\x81" "ef"));
        QByteArray items;
        d.Pass(items);
        d.SetMonitorsState(emcClosePort);
        return TResult{text.Sequence, ansi.Sequence, hex.Sequence, int(log.filter("text:Add").size())};
    };
    const TResult each = run(false);
    const TResult runs = run(true);
    EXPECT_EQ(each.Text, QStringLiteral(u"abcd#=1MC=2\u0081ef[1]"));
    EXPECT_EQ(runs.Text, each.Text);
    EXPECT_EQ(runs.Ansi, each.Ansi);
    EXPECT_EQ(runs.Hex, each.Hex);
    EXPECT_LT(runs.TextAdds, each.TextAdds);
}

// Every byte value, received and sent, shows the same in monitors that take
// runs as in those that take each byte; a term's macro that changes the
// byte assignment in mid-pass changes what the bytes after it show.
TEST_F(Distribution, EveryByteShowsAlikeInRunsAndAnAssignmentChangedInMidPassCounts)
{
    auto run = [](bool bRuns) {
        TRunsRig rig(bRuns);
        auto& [log, text, ansi, hex, ba, interp, port, d] = rig;
        ba.Ansi[0xC4] = "<C4>";
        ba.Tx[0x41] = "a";
        ba.Rx[0xF0] = "%t";
        interp.Terms["%t"] = {QString(), 1};
        interp.OnAdd = [&](quint8) { ba.Rx['Z'] = "z"; };
        QByteArray items;
        for (int b = 0; b < 256; ++b) {
            PortDataItems::AppendItem(items, pitReceived, quint8(b));
            PortDataItems::AppendItem(items, pitSent, quint8(b));
        }
        PortDataItems::AppendItem(items, pitReceived, 'Z');
        port.ReceiveItems(items);
        QByteArray buffer;
        d.Pass(buffer);
        return std::array<QString, 3>{text.Sequence, ansi.Sequence, hex.Sequence};
    };
    const auto each = run(false);
    const auto runs = run(true);
    EXPECT_EQ(runs[0], each[0]);
    EXPECT_EQ(runs[1], each[1]);
    EXPECT_EQ(runs[2], each[2]);
    EXPECT_TRUE(runs[0].endsWith("z"));
    EXPECT_TRUE(runs[0].contains("ZZ"));   // before the change, received and sent
}

// A large pass reaches monitors that take runs in pieces of at most 64K
// characters, and shows what monitors that take each byte show: long and
// alternating stretches of both kinds, tags of one kind that differ, a
// comment and a byte of a longer text amid them.
TEST_F(Distribution, ALargePassReachesMonitorsThatTakeRunsInPiecesAndAlike)
{
    QByteArray items;
    for (int i = 0; i < 30000; ++i)
        PortDataItems::AppendItem(items, pitReceived, quint8(i * 7));
    PortDataItems::AppendItem(items, pitComment, '#');
    for (int i = 0; i < 30000; ++i)
        PortDataItems::AppendItem(items, i % 1000 == 999 ? EPortItemTag(0x20) : pitSent, quint8(i * 13));
    for (int i = 0; i < 2000; ++i)
        PortDataItems::AppendItem(items, i % 3 == 0 ? pitSent : i % 3 == 1 ? pitReceived : EPortItemTag(0x02),
                                  quint8(i));
    TRunsRig eachRig(false), runsRig(true);
    for (TRunsRig* rig : {&eachRig, &runsRig}) {
        rig->ba.Ansi[0x81] = "<81>";
        rig->d.Distribute(items);
    }
    const std::array<const TRecMonitor*, 3> each {&eachRig.text, &eachRig.ansi, &eachRig.hex};
    const std::array<const TRecMonitor*, 3> runs {&runsRig.text, &runsRig.ansi, &runsRig.hex};
    for (size_t m = 0; m < 3; ++m) {
        SCOPED_TRACE(int(m));
        EXPECT_EQ(runs[m]->Sequence, each[m]->Sequence);
        EXPECT_TRUE(runs[m]->Looks == each[m]->Looks);
        EXPECT_LE(runs[m]->LongestRun, 0x10000);
        EXPECT_GT(runs[m]->RunCalls, 0);
    }
    EXPECT_GT(runsRig.hex.RunCalls, 2);   // 186,000 characters: several pieces
    EXPECT_TRUE(eachRig.ansi.Sequence.contains("<81>"));
}

TEST_F(Distribution, FaultInAPassIsShownOnceAndTheNextPassRuns)
{
    TScriptedDialogs dialogs;
    text.OnAdd = [](const QString& aText) {
        if (aText == "!")
            throw Exception("broken monitor");
    };
    port.Receive("a!b");
    Pass();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"broken monitor"});
    ASSERT_EQ(dialogs.Boxes.size(), 1);
    EXPECT_EQ(dialogs.Boxes[0].Type, mtError);
    for (TRecMonitor* m : {&text, &ansi, &hex})
        EXPECT_EQ(m->Ends, 1);  // the batch was ended

    port.Receive("c");
    Pass();
    EXPECT_EQ(text.Shown, "ac");
    EXPECT_EQ(text.Begins, 2);
    EXPECT_EQ(dialogs.Boxes.size(), 1);
}

TEST_F(Distribution, PortMarkersComeAfterWhatThePortReceivedBefore)
{
    // While the display runs: what is pending first, then the marker.
    port.Receive("ab");
    dist.PortMarker(emcClosePort);
    EXPECT_EQ(text.Sequence, "ab[1]");
    EXPECT_EQ(hex.Sequence, "61 62 [1]");
    EXPECT_EQ(port.ReceiveBufferSize(), 0);
    dist.PortMarker(emcOpenPort);
    EXPECT_EQ(text.Sequence, "ab[1][0]");

    // Inside a pass (a term's macro closes the port and opens it again, a
    // box's event loop lets data in): the markers wait for the pass's end,
    // each after what came before it.
    text.Sequence.clear();
    text.OnAdd = [this](const QString& aText) {
        if (aText != "!")
            return;
        port.Receive("x");
        dist.PortMarker(emcClosePort);
        port.Receive("y");
        dist.PortMarker(emcOpenPort);
    };
    port.Receive("a!b");
    Pass();
    EXPECT_EQ(text.Sequence, "a!bx[1]y[0]");
    EXPECT_EQ(text.Begins, text.Ends);

    // A fault in the pass: the markers are written all the same.
    TScriptedDialogs dialogs;
    text.Sequence.clear();
    text.OnAdd = [this](const QString& aText) {
        if (aText != "!")
            return;
        dist.PortMarker(emcClosePort);
        throw Exception("broken monitor");
    };
    port.Receive("c!d");
    Pass();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList {"broken monitor"});
    EXPECT_EQ(text.Sequence, "c[1]");
}

// A marker waits for all the items received before it, however many
// slices they take, and the port's newer items follow it.
TEST_F(Distribution, AMarkerWithABigBacklogComesAfterItsItemsAndBeforeNewerOnes)
{
    dist.SetPassSliceBounds(4, 4);
    port.Receive("abcde");
    dist.PortMarker(emcClosePort);
    EXPECT_EQ(text.Sequence, "ab");  // one slice at once, the rest in passes
    port.Receive("xy");
    for (int passes = 0; passes < 10 && (passes == 0 || dist.MoreWaiting()); ++passes)
        Pass();
    EXPECT_EQ(text.Sequence, "abcde[1]xy");
    EXPECT_EQ(hex.Sequence, "61 62 63 64 65 [1]78 79 ");
    EXPECT_EQ(text.Begins, text.Ends);
}

// A port that closes with a long backlog: nothing of it is taken at once,
// neither by the marker nor by a stop; it goes a slice at a time, with the
// monitors caught up in passes, and the marker after it.
TEST_F(Distribution, ALongBacklogGoesInSlicesAlsoAtAMarkerAndAStop)
{
    port.LazySeal = true;
    dist.SetPassSliceBounds(64, 64);
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst);
        text.Sequence.clear();
        port.LargestAsk = 0;
        port.Receive(QByteArray(500, 'a'));
        if (stopFirst) {
            Ctrl(mcStop);
            Ctrl(mcGoWithBuffer);
        }
        port.Receive(QByteArray(500, 'b'));
        dist.PortMarker(emcClosePort);
        EXPECT_LE(text.Sequence.count('a'), 32);
        for (int passes = 0; passes < 100 && !text.Sequence.endsWith("[1]"); ++passes)
            Pass();
        // Without the stop's and the go's own markers.
        EXPECT_EQ(QString(text.Sequence).remove("[2]").remove("[4]"), QString(500, 'a') + QString(500, 'b') + "[1]");
        EXPECT_LE(port.LargestAsk, 64);
        EXPECT_EQ(text.Begins, text.Ends);
    }
}

// Another port kind takes over while the display works off a backlog: what
// the port before still held is shown, before the new port's data.
TEST_F(Distribution, APortThatGoesLeavesNothingUnshown)
{
    port.LazySeal = true;
    dist.SetPassSliceBounds(64, 64);
    port.Receive(QByteArray(100, 'a'));
    Pass();
    TFakeItemSource next;
    next.SetStatus(1);
    next.Receive("z");
    dist.PortGoes();
    dist.SetPort(&next);
    for (int passes = 0; passes < 20 && !text.Sequence.endsWith("z"); ++passes)
        Pass();
    EXPECT_EQ(text.Sequence, QString(100, 'a') + "z");
}

// A term's macro that closes and opens the port again each time the data
// it sees comes back: the markers written at the end of a pass queue more,
// which wait for the next pass instead of keeping this one going.
TEST_F(Distribution, APassEndsWhileMarkersKeepQueueingMore)
{
    int cycles = 0;
    text.OnAdd = [&](const QString& aText) {
        if (aText != "!" || ++cycles > 1000)  // the bound only ends a failing run
            return;
        port.Receive("!");
        dist.PortMarker(emcClosePort);
        dist.PortMarker(emcOpenPort);
    };
    port.Receive("a!");
    Pass();
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(text.Sequence, "a!![1][0]");
    // The next pass writes what waited, in order, before newer data.
    port.Receive("z");
    Pass();
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(text.Sequence, "a!![1][0]![1][0]");
    EXPECT_EQ(text.Begins, text.Ends);
}

// The frame monitor starts a fresh receive frame where the port opened:
// after what came before, before what comes after.
TEST_F(Distribution, AnOpenedPortResetsTheReceiveFrameInOrder)
{
    frame.Visible = true;
    port.Receive("a");
    dist.PortMarker(emcClosePort);
    port.Receive("b");
    dist.PortMarker(emcOpenPort);
    port.Receive("c");
    Pass();
    QStringList frameCalls;
    for (const QString& entry : log) {
        if (entry.startsWith("frame:"))
            frameCalls << entry;
    }
    EXPECT_EQ(frameCalls, (QStringList{"frame:Data 6101", "frame:Data 6201", "frame:PortOpened", "frame:Data 6301"}));
}

TEST_F(Distribution, StoppedDisplayGetsThePortMarkerAtOnceAndKeepsTheData)
{
    Ctrl(mcStop);
    port.Receive("ab");
    dist.PortMarker(emcClosePort);
    EXPECT_EQ(text.Sequence, "[2][1]");
    EXPECT_EQ(port.ReceiveBufferSize(), 4);
    Ctrl(mcGoWithBuffer);
    Pass();
    EXPECT_EQ(text.Sequence, "[2][1]ab[4]");
}

// The fetch shows nothing: the error's box comes after the pass, once the
// data received before it has reached the monitors, and the port's close
// marker after the box, behind what was received after the error.
TEST_F(Distribution, ReceiveErrorIsShownOnceAfterTheDataBeforeIt)
{
    TScriptedDialogs dialogs;
    QList<qsizetype> boxesAtAdd;
    text.OnAdd = [&](const QString&) { boxesAtAdd << dialogs.Boxes.size(); };
    port.OnClosed = [this] { dist.PortMarker(emcClosePort); };
    const struct {
        const char* Before;
        const char* After;
        const char* Sequence;
        QList<qsizetype> BoxesAtAdd;
    } rows[] = {
        {"ab", "c", "abc[1]", {0, 0, 1}},
        {"", "c", "c[1]", {1}},  // a failed opening: nothing came before
        {"ab", "", "ab[1]", {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Before) + "|" + row.After);
        dialogs.Clear();
        text.Sequence.clear();
        boxesAtAdd.clear();
        port.SetStatus(1);
        port.Receive(row.Before);
        port.Fail("Error in serial port 3!");
        port.Receive(row.After);
        for (int i = 0; i < 3; ++i)
            Pass();
        EXPECT_EQ(text.Sequence, row.Sequence);
        EXPECT_EQ(boxesAtAdd, row.BoxesAtAdd);
        EXPECT_EQ(dialogs.MessageTexts(), QStringList {"Error in serial port 3!"});
        ASSERT_EQ(dialogs.Boxes.size(), 1);
        EXPECT_EQ(dialogs.Boxes[0].Type, mtError);
        EXPECT_EQ(port.Status(), psClosed);
    }
}

TEST(DataDistributor, PacesPassesNeverReentersAndStops)
{
    TDataDistribution dist;
    TFakeItemSource port;
    port.SetStatus(1);
    dist.SetPort(&port);
    QStringList log;
    TRecMonitor text("text", log);
    dist.SetMonitors(&text, nullptr, nullptr);

    TThreadDataDistributor pacer(dist);
    pacer.SetWaitTime(1000);
    pacer.Start();
    ProcessEventsFor(150);
    EXPECT_EQ(port.ReceivedCalls, 1);  // the first pass at once, the next after the pause
    pacer.Terminate();
    EXPECT_FALSE(pacer.Running());

    // A modal dialog inside a pass spins its own event loop for a while;
    // no pass may start inside it, and Terminate there ends the pacing.
    int callsInside = -1;
    text.OnAdd = [&](const QString&) {
        if (callsInside >= 0)
            return;
        const int before = port.ReceivedCalls;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        callsInside = port.ReceivedCalls - before;
        pacer.Terminate();
    };
    port.ReceivedCalls = 0;
    pacer.SetWaitTime(1);
    port.Receive("x");
    pacer.Start();
    ProcessEventsFor(300);
    EXPECT_EQ(callsInside, 0);
    EXPECT_EQ(port.ReceivedCalls, 1);
    EXPECT_EQ(text.Shown, "x");
    EXPECT_TRUE(pacer.Terminated());
    EXPECT_FALSE(pacer.Running());
}

} // namespace
