// The byte interpreter in the running program: received bytes through the
// real distribution into the real text monitor, its term commands, macros
// by key id, the reset when the port opens, and its links.
#include "core/RegIO.h"
#include "decode/StreamUtils.h"
#include "ports/PortKinds.h"
#include "ports/formPortSerial.h"
#include "shell/DataDistribution.h"
#include "shell/InterpreterController.h"
#include "shell/PortLifecycleController.h"
#include "support/FakePort.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"
#include "MainWindowFixture.h"

#include <QApplication>
#include <QHash>

namespace {

class TfrmMainWithoutProject : public TfrmMain {
protected:
    // The body is empty, so no project is opened at start and cannot change what SetUp selects.
    void OpenCommandLineProject() override {}
};

// A byte assignment whose Rx texts are the character of the byte unless a
// test assigns a term string.
class TTermAssignment : public IByteAssignment {
public:
    const QString& GetAnsi(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetTxText(int i) override { return ByteCharText(quint8(i)); }
    // A term string assigned in Rx wins; a byte with no entry gets its own character text.
    const QString& GetRxText(int i) override
    {
        const auto it = Rx.constFind(i);
        return it != Rx.cend() ? *it : ByteCharText(quint8(i));
    }
    // The byte buffer calls do nothing here.
    void ResetByteBuffer() override {}
    void InitByteBuffer(quint8) override {}
    void UpdateByteBuffer(quint8) override {}
    QHash<int, QString> Rx;
};

class InterpreterWiring : public MainWindowTest {
protected:
    // The order matters: the fake factory must be set before SelectPortKind so that serial yields
    // a TFakePort, and the byte assignment must be set before any bytes come in.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Passes run only where the test runs one.
        TRegIO::Instance().FiDataDistWaitTime = 600000;
        Frm = Create<TfrmMainWithoutProject>();
        SetPortFormFactory(epkSerial, [](QWidget* aOwner) -> TfrmPort* { return new TFakePort(aOwner); });
        Frm->Distribution().SetByteAssignment(&Assignment);
        Frm->PortLifecycle().SelectPortKind(epkSerial);
        Frm->PortLifecycle().OpenAndConnectPort(true);
        // This is null unless the port is a TFakePort, and every test first asserts on Port.
        Port = qobject_cast<TFakePort*>(Frm->PortLifecycle().Port());
        Text = Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
        Text->show();
        // Events are processed so that the text monitor is fully shown before any bytes arrive.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the factory and RegIO it used are still there. Register
        // then puts the serial port kind back for later tests.
        Frm.reset();
        TfrmPortSerial::Register();
        TRegIO::InstanceRelease();
        MainWindowTest::TearDown();
    }

    // The bytes arrive and one distribution pass runs.
    void Receive(const QByteArray& aBytes)
    {
        Port->Receive(aBytes);
        QByteArray items;
        // One pass is run directly with an empty item buffer, while the long wait time keeps the
        // timed passes out of the way.
        Frm->Distribution().Pass(items);
    }
    TByteInterpreter& Interpreter() const { return Frm->InterpreterControl()->Interpreter(); }

    // Declared before Frm, so it is destroyed after the window, which holds a pointer to it.
    TTermAssignment Assignment;
    std::unique_ptr<TfrmMain> Frm;
    TFakePort* Port = nullptr;
    TfrmMonitor* Text = nullptr;
};

} // namespace

TEST_F(InterpreterWiring, TermOutputReachesTheTextMonitorUnderlined)
{
    ASSERT_TRUE(Port);
    Assignment.Rx[0x41] = QStringLiteral("%1u");
    const QString before = Text->RichEdit->PlainText();
    // 0x41 starts the term "%1u", and 0x07 is the one byte it takes.
    Receive(QByteArray("\x41\x07", 2));
    // The trigger byte is not data of the term: "7", not "A" or "16647".
    EXPECT_EQ(Text->RichEdit->PlainText().mid(before.size()), QStringLiteral("7"));
    // TextRuns spans the whole text, so the last run holds the term's output.
    const auto runs = Text->RichEdit->TextRuns(0, Text->RichEdit->CharacterCount() - 1);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs.back().Text.endsWith(QLatin1Char('7')));
    EXPECT_TRUE(runs.back().Format.Underline);
    // The term ends once its one byte has arrived.
    EXPECT_FALSE(Interpreter().Active());
}

TEST_F(InterpreterWiring, TermCommandsMacrosAndThePortOpenReset)
{
    ASSERT_TRUE(Port);
    // This logs the key id of each Perform(int) call and refuses macros given by text.
    struct TKeyedMacros : IMacros {
        QList<int> Keys;
        bool Perform(const QString&) override { return false; }
        bool Perform(int iKeyId) override
        {
            Keys << iKeyId;
            return true;
        }
        QString ReplaceDefines(const QString& sLine) const override { return sLine; }
    } keyed;
    Frm->Partners().Macros.Join(&keyed);
    const QList<int>& macros = keyed.Keys;
    Assignment.Rx[0x45] = QStringLiteral("%1Ae");
    Assignment.Rx[0x65] = QStringLiteral("%e");
    Receive(QByteArray("\x45\x65\x1B", 3));
    // The three bytes give exactly these two key ids, in this order.
    EXPECT_EQ(macros, QList<int>({26, 27}));

    // A pending term ends when the port opens.
    Assignment.Rx[0x42] = QStringLiteral("%2u");
    // "%2u" has had only one of its two bytes, so the term is still pending.
    Receive(QByteArray("\x42\x01", 2));
    EXPECT_TRUE(Interpreter().Active());
    Frm->PortLifecycle().OpenAndConnectPort(false);
    // The close alone is not checked. After closing and opening again, the pending term is gone.
    Frm->PortLifecycle().OpenAndConnectPort(true);
    EXPECT_FALSE(Interpreter().Active());

    Assignment.Rx[0x5F] = QStringLiteral("%_");
    Receive(QByteArray("\x5F", 1));
    // A "%_" term stops the dispatcher.
    EXPECT_EQ(Frm->Distribution().DispatcherState(), edsStop);
    // keyed is a local, so it leaves the macros before it goes out of scope.
    Frm->Partners().Macros.Leave(&keyed);
}

TEST_F(InterpreterWiring, TheLaterWindowsJoinAsPartners)
{
    // The value monitor, the diagram and a byte assignment, each call logged.
    struct TLaterWindows : IValueMonitor, IDiagramValues, IByteAssignmentTexts {
        // One local object implements all three interfaces and logs each call as a line, so one
        // list shows their order.
        QStringList calls;
        void AddValue(int aChannel, int aValue) override
        {
            calls << QStringLiteral("diagram %1 %2").arg(aChannel).arg(aValue);
        }
        void SetLine(int aChannel, int aSet, int aMask, const QString& aLabel) override
        {
            calls << QStringLiteral("line %1 %2 %3 %4").arg(aChannel).arg(aSet).arg(aMask).arg(aLabel);
        }
        void Add(const QString& sLabel, const TITermVariable* aValue, bool& bMonitor) override
        {
            calls << QStringLiteral("value ") + sLabel + QLatin1Char('=') + (aValue ? aValue->AsString() : QString());
            bMonitor = false;
        }
        const QString& GetAnsi(int iIndex) override { return fText = QStringLiteral("<%1>").arg(iIndex); }
        const QString& GetTxText(int iIndex) override { return GetAnsi(iIndex); }
        const QString& GetRxText(int iIndex) override { return GetAnsi(iIndex); }
        QString fText;
    } windows;
    TMainPartners& partners = Frm->Partners();
    partners.ValueMonitor.Join(&windows);
    partners.Diagram.Join(&windows);
    // The real texts are saved so they can be put back at the end.
    IByteAssignmentTexts* realTexts = &*partners.ByteTexts;
    partners.ByteTexts.Join(&windows);
    const QStringList& calls = windows.calls;
    TByteInterpreter& i = Interpreter();
    i.Init(QStringLiteral("%g"));
    i.Add(0x00);
    i.Add(0x05);
    i.Init(QStringLiteral("%2h"));
    for (const char b : QByteArray("\x01\x03\x58\x00", 4))
        i.Add(quint8(b));
    i.Init(QStringLiteral("%t%s%u"));
    for (const char b : QByteArray("\x41\x00\x09", 3))
        i.Add(quint8(b));
    // Each of the three terms reached its partner exactly once, in this order.
    EXPECT_EQ(calls, QStringList({"diagram 1 5", "line 2 1 3 X", "value <65>=9"}));
    // Every partner is unhooked from the local object before it goes out of scope, and the byte
    // texts get their real source back.
    partners.ValueMonitor.Join(nullptr);
    partners.Diagram.Join(nullptr);
    partners.ByteTexts.Join(realTexts);
}
