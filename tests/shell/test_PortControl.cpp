// The main window's port control: choosing a port kind, opening and closing
// with the port-event macros, the port's status in the window, sending,
// instructions, keys, the remote-control device, help, and a serial port
// on a pseudo-terminal from the project to the monitors.
#include "core/AppPaths.h"
#include "core/RegIO.h"
#include "core/MsgExceptions.h"
#include "core/PixelSizes.h"
#include "core/Settings.h"
#include "widgets/ImageList.h"
#include "platform/KeyboardState.h"
#include "widgets/KivAction.h"
#include "widgets/KivStatusBar.h"
#include "platform/ScreenInfo.h"
#include "platform/SerialBaud.h"
#include "platform/SerialDevice.h"
#include "platform/UrlOpener.h"
#include "ports/PortKinds.h"
#include "ports/formPortSerial.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "ports/formPortUdp.h"
#include "shell/RemoteControlController.h"
#include "shell/InstructionController.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "shell/StatusPanelsController.h"
#include "shell/formMain.h"
#include "support/D2xxStandInScope.h"
#include "support/FakePort.h"
#include "support/NetPeers.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

// Records what the distribution hands a monitor: text by grade, commands,
// and both in the order they came (a command as "[n]").
class TRecMonitor : public IMonitor {
public:
    void Add(const QString& aText, EDataGrade aGrade, TColor, TColor, TFontStyles, bool) override
    {
        Text[aGrade] += aText;
        Sequence += aText;
    }
    void BeginUpdate(int) override {}
    void EndUpdate() override {}
    void Perform(EMonitorCommands aCommand) override
    {
        Commands << aCommand;
        Sequence += "[" + QString::number(aCommand) + "]";
    }

    QHash<int, QString> Text;
    QList<EMonitorCommands> Commands;
    QString Sequence;
};

// Hands the key events that reach a control to a list.
class TKeyRecorder : public QObject {
public:
    QList<int> Keys;

protected:
    bool eventFilter(QObject*, QEvent* aEvent) override
    {
        if (aEvent->type() == QEvent::KeyPress)
            Keys << static_cast<QKeyEvent*>(aEvent)->key();
        return false;
    }
};

// The commander, the macros, the remote control and the interpreter as the
// port control sees them: each call goes to the test's handler, or answers
// as the partner's null object does.
struct TFakePartners : ICommanderControl, IMacros, IRemoteControl {
    std::function<bool()> OnStopSequence;
    std::function<bool(int wKey)> OnSendKey;
    std::function<void(bool bVisible)> OnShowCmdList;
    std::function<void(QKeyEvent* Msg, bool& Handled)> OnShortCut;
    std::function<bool(int iKeyId)> OnPerformRemote;
    std::function<bool(const QString& sName)> OnPerformMacro;
    std::function<bool(const QString& sDevice)> OnRemoteInit;
    std::function<void()> OnRemoteRelease;
    // The interpreter's reset.
    struct TInterpreter : IByteInterpreter {
        std::function<void()> OnReset;
        bool Active() const override { return false; }
        void SetDataGrade(EDataGrade) override {}
        QString Init(const QString&) override { return QString(); }
        QString Add(quint8) override { return QString(); }
        void Reset() override
        {
            if (OnReset)
                OnReset();
        }
    } Interpreter;

    void FormShortCut(QKeyEvent* Msg, bool& Handled) override
    {
        if (OnShortCut)
            OnShortCut(Msg, Handled);
    }
    bool StopSequenceSending() override { return OnStopSequence && OnStopSequence(); }
    bool SendKey(int wKey) override { return OnSendKey && OnSendKey(wKey); }
    void ShowCmdList(bool bVisible) override
    {
        if (OnShowCmdList)
            OnShowCmdList(bVisible);
    }
    bool PerformRemote(int iKeyId) override { return OnPerformRemote && OnPerformRemote(iKeyId); }
    bool EditCopy(QString&) override { return false; }
    bool EditPaste(const QString&) override { return false; }
    bool Perform(const QString& sName) override { return OnPerformMacro && OnPerformMacro(sName); }
    bool Perform(int) override { return false; }
    QString ReplaceDefines(const QString& sLine) const override { return sLine; }
    bool Init(const QString& sDevice) override { return OnRemoteInit && OnRemoteInit(sDevice); }
    void Release() override
    {
        if (OnRemoteRelease)
            OnRemoteRelease();
    }
};

// The main window as it is before its start-up project has opened.
class TfrmMainWithoutProject : public TfrmMain {
protected:
    void OpenCommandLineProject() override {}
};

class PortControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        fDir.Write(QStringLiteral("trovik.ini"), "[General]\r\n");
        QFile::remove(UserOptionsFile());
    }
    void TearDown() override
    {
        Frm.reset();
        Fake = TFakePartners();
        // The real kinds again for whoever comes next.
        SetPortFormFactory(epkFtdi, nullptr);
        TfrmPortSerial::Register();
        TfrmPortUdp::Register();
        TfrmPortTcpC::Register();
        TfrmPortTcpS::Register();
        TfrmPortTcpLoop::Register();
        QFile::remove(UserOptionsFile());
        TSetting::InstanceRelease();
    }

    static QString UserOptionsFile()
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivaron"),
                         QStringLiteral("Trovik3"))
            .fileName();
    }

    // The main window with recording monitors and, unless told, without its
    // start-up project (so without a port form); creation boxes cleared.
    template <class T = TfrmMainWithoutProject>
    void Create()
    {
        Frm.reset();
        Frm = std::make_unique<T>();
        Frm->Distribution().SetMonitors(&Text, &Ansi, &Hex);
        Dialogs.Clear();
    }

    // The fake in the places of the commander, the macros and the remote
    // control (the real commander leaves); the interpreter only when asked.
    void JoinFakes(bool bInterpreter = false)
    {
        TMainPartners& partners = Frm->Partners();
        partners.Commander.Join(&Fake);
        partners.Macros.Join(&Fake);
        partners.RemoteControl.Join(&Fake);
        if (bInterpreter)
            partners.Interpreter.Join(&Fake.Interpreter);
    }

    // Every kind makes a fake port form, which Fakes lists in creation order.
    void UseFakePorts()
    {
        for (const TPortKindInfo& info : PortKinds()) {
            SetPortFormFactory(info.Kind, [this, kind = info.Kind](QWidget* aOwner) -> TfrmPort* {
                auto* port = new TFakePort(aOwner);
                port->setProperty("kind", int(kind));
                Fakes << port;
                return port;
            });
        }
    }

    TFakePort* Port() const { return qobject_cast<TFakePort*>(Frm->PortLifecycle().Port()); }

    // A fake port form of the serial kind, selected.
    TFakePort* SelectFake()
    {
        UseFakePorts();
        Frm->PortLifecycle().SelectPortKind(epkSerial);
        return Port();
    }

    // The settings dialog as a user opens it (the tool bar's button), left
    // with Cancel once it shows.
    void CancelSettings()
    {
        Frm->show();
        TfrmPort* port = Frm->PortLifecycle().Port();
        bool shown = false;
        QTimer cancelWhenShown;
        QObject::connect(&cancelWhenShown, &QTimer::timeout, port, [&] {
            if (!port->isVisible())
                return;
            cancelWhenShown.stop();
            shown = true;
            QTest::mouseClick(port->btCancel, Qt::LeftButton);
            if (port->isVisible())  // the test fails, not hangs
                port->reject();
        });
        cancelWhenShown.start(10);
        QTest::mouseClick(Frm->Actions().ToolBar1->widgetForAction(Frm->Actions().acPortProperties), Qt::LeftButton);
        EXPECT_TRUE(shown);
    }

    // The names of the six kind actions that carry the check mark.
    QStringList CheckedKinds() const
    {
        QStringList names;
        for (const TPortKindInfo& info : PortKinds()) {
            if (Frm->PortLifecycle().PortKindAction(info.Kind)->Checked())
                names << Frm->PortLifecycle().PortKindAction(info.Kind)->Name();
        }
        return names;
    }

    TTempDir fDir;
    TAppDirOverride fAppDir{fDir.Path()};
    TScriptedDialogs Dialogs;
    // As on a machine without the FTDI driver library.
    TD2xxStandInScope fNoFtdiDriver{TD2xxStandInScope::cNoLibrary};
    TFakePartners Fake;
    TRecMonitor Text, Ansi, Hex;
    std::unique_ptr<TfrmMain> Frm;
    QList<QPointer<TFakePort>> Fakes;
};

} // namespace

TEST_F(PortControl, SelectingAKindMakesItsFormChecksItAndStoresItsInterfaceType)
{
    Create();
    UseFakePorts();
    for (EPortKind kind : {epkSerial, epkUdp, epkTcpClient, epkTcpServer, epkTcpLoop}) {
        TSetting::Instance().SetModified(false);
        Frm->PortLifecycle().SelectPortKind(kind);
        ASSERT_NE(Port(), nullptr);
        EXPECT_EQ(Port()->property("kind").toInt(), int(kind));
        EXPECT_EQ(Port()->parent(), Frm.get());
        EXPECT_EQ(CheckedKinds(), QStringList {Frm->PortLifecycle().PortKindAction(kind)->Name()});
        EXPECT_EQ(TSetting::Instance().InterfaceType(), PortKindInfo(kind).InterfaceType);
        EXPECT_TRUE(TSetting::Instance().Modified());
        EXPECT_EQ(Frm->Distribution().Port(), &Port()->Transport());
        EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), cImgPortClosed);
        // LoadSettings ran: the fake reports its description.
        EXPECT_EQ(Frm->StatusPanels().StatusBar->Panel(4).Text, QStringLiteral("FAKE"));
    }
}

TEST_F(PortControl, ChoosingTheSameKindAgainClosesAndReplacesTheForm)
{
    Create();
    TFakePort* first = SelectFake();
    first->OpenAndConnect(true);
    Text.Commands.clear();
    TSetting::Instance().SetModified(false);

    Frm->PortLifecycle().SelectPortKind(epkSerial);
    TFakePort* second = Port();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Status(), -1);
    EXPECT_EQ(first->Status(), -1);
    EXPECT_EQ(Text.Commands, QList<EMonitorCommands> {emcClosePort});
    EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), cImgPortClosed);
    EXPECT_FALSE(TSetting::Instance().Modified());  // same kind, same text
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Fakes.first().isNull());
}

TEST_F(PortControl, AKindThatCannotBeMadeShowsABoxAndKeepsTheOldForm)
{
    struct {
        EPortKind Kind;
        bool Registered;
        const char* Box;
    } const cases[] = {
        {epkFtdi, true, "FTDI driver not installed!"},  // the driver library is missing here
        {epkUdp, false, "Port \"UDP Socket\" not available!"},
    };
    for (const auto& c : cases) {
        Create();
        TFakePort* port = SelectFake();
        port->OpenAndConnect(true);
        if (!c.Registered)
            SetPortFormFactory(c.Kind, nullptr);
        Dialogs.Clear();

        Frm->PortLifecycle().SelectPortKind(c.Kind);
        EXPECT_EQ(Dialogs.MessageTexts(), QStringList {QString::fromLatin1(c.Box)});
        EXPECT_EQ(Dialogs.Boxes.value(0).Type, mtError);
        EXPECT_EQ(Port(), port);
        EXPECT_EQ(port->Status(), 1);
        EXPECT_EQ(CheckedKinds(), QStringList {"acPortSerial"});
        EXPECT_EQ(TSetting::Instance().InterfaceType(), QStringLiteral("RS232"));
    }
}

TEST_F(PortControl, AnotherSenderClearsTheKindAndRaises)
{
    Create();
    SelectFake();
    try {
        Frm->PortLifecycle().acPortSelectionExecute(Frm->Actions().acFileNew);
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x010300u);
    }
    EXPECT_EQ(Frm->PortLifecycle().Port(), nullptr);
    EXPECT_TRUE(CheckedKinds().isEmpty());
    EXPECT_EQ(TSetting::Instance().InterfaceType(), QString());
}

TEST_F(PortControl, StoredInterfaceTypeSelectsItsKindElseSerial)
{
    struct {
        const char* InterfaceType;
        const char* Checked;  // "" when no form results
    } const cases[] = {
        {"UDP Socket", "acPortUdp"},   {"TCP Loop", "acTcpIpLoop"},  {"TCP Client", "acTcpIpClient"},
        {"TCP Server", "acTcpIpServer"}, {"RS232", "acPortSerial"}, {"", "acPortSerial"},
        {"udp socket", "acPortSerial"}, {"USB FTDI", ""},  // FTDI: its box, no form
    };
    for (const auto& c : cases) {
        Create();
        UseFakePorts();
        Frm->PortLifecycle().SelectPortKind(QString::fromLatin1(c.InterfaceType));
        const QString checked = QString::fromLatin1(c.Checked);
        EXPECT_EQ(CheckedKinds().value(0), checked) << c.InterfaceType;
    }
}

TEST_F(PortControl, OpenAndCloseRunThePortEventMacrosAroundTheChange)
{
    Create();
    QStringList log;
    int stops = 0;
    JoinFakes();
    Fake.OnStopSequence = [&] {
        ++stops;
        return false;
    };
    // Nothing without a port form.
    Frm->Actions().acPortOpen->Execute();
    TFakePort* port = SelectFake();
    Fake.OnPerformMacro = [&](const QString& sName) {
        log << QStringLiteral("%1 %2").arg(sName).arg(Port()->Status());
        return true;
    };

    Frm->Actions().acPortOpen->Execute();
    EXPECT_EQ(log, (QStringList {"PortEvent_BeforeOpen -1", "PortEvent_AfterOpen 1"}));
    EXPECT_EQ(stops, 0);

    // A port still connecting counts as open.
    log.clear();
    port->SetStatus(0);
    Frm->Actions().acPortOpen->Execute();
    EXPECT_EQ(log, (QStringList {"PortEvent_BeforeClose 0", "PortEvent_AfterClose -1"}));
    EXPECT_EQ(stops, 1);

    // Without the macro dialog the port still opens.
    Frm->Partners().Macros.Join(nullptr);
    Frm->Actions().acPortOpen->Execute();
    EXPECT_EQ(port->Status(), 1);
}

TEST_F(PortControl, StatusShowsInTheImageTheMonitorsAndTheInterpreter)
{
    Create();
    int resets = 0;
    JoinFakes(true);
    Fake.Interpreter.OnReset = [&] { ++resets; };
    TFakePort* port = SelectFake();
    Hex.Commands.clear();

    struct {
        int OpenStatus;
        bool Open;
        int Image;
        QList<EMonitorCommands> Commands;
        int Resets;
    } const steps[] = {
        {0, true, cImgPortWaiting, {}, 0},
        {1, true, cImgPortOpen, {emcOpenPort}, 1},
        {1, true, cImgPortOpen, {}, 1},  // opened again: no change to mark
        {1, false, cImgPortClosed, {emcClosePort}, 0},
        {1, false, cImgPortClosed, {}, 0},
    };
    for (const auto& s : steps) {
        Hex.Commands.clear();
        resets = 0;
        port->OpenStatus = s.OpenStatus;
        port->OpenAndConnect(s.Open);
        EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), s.Image);
        EXPECT_EQ(Hex.Commands, s.Commands);
        EXPECT_EQ(resets, s.Resets);
    }

    // The description fills panel 4, which fits it.
    Frm->StatusPanels().PortStatusBarUpdate(QStringLiteral("COM1 9600,8N1,DDN"));
    EXPECT_EQ(Frm->StatusPanels().StatusBar->Panel(4).Text, QStringLiteral("COM1 9600,8N1,DDN"));
    EXPECT_EQ(Frm->StatusPanels().StatusBar->Panel(4).Width,
              GetTextWidth(QStringLiteral("COM1 9600,8N1,DDNW"), Frm->font()));

    // Data lights the activity light of its direction.
    port->Receive("x");
    EXPECT_EQ(Frm->StatusPanels().DataLedRx(), cImgRxLit);
}

TEST_F(PortControl, AStatusChangeWithoutAPortFormRaises)
{
    Create();
    try {
        Frm->PortLifecycle().PortStatusChanged(nullptr);
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x010400u);
    }
}

TEST_F(PortControl, SendingMarksANewCommandThenSends)
{
    Create();
    Frm->PortLifecycle().SendToPort(nullptr, "lost");  // no port form: nothing sent
    TFakePort* port = SelectFake();
    Hex.Commands.clear();
    Frm->PortLifecycle().SendToPort(nullptr, "ab");
    EXPECT_EQ(Hex.Commands, QList<EMonitorCommands> {emcNewCmd});
    EXPECT_EQ(port->Sent, QList<QByteArray> {"ab"});
}

TEST_F(PortControl, PropertiesStopTheSequenceCloseThePortAndShowTheDialog)
{
    Create();
    int stops = 0;
    JoinFakes();
    Fake.OnStopSequence = [&] { return ++stops > 0; };
    TFakePort* port = SelectFake();
    port->OpenAndConnect(true);
    bool shown = false;
    QTimer::singleShot(0, port, [&] {
        shown = port->isModal() && port->isVisible() && port->Status() == -1;
        port->reject();
    });
    Frm->Actions().acPortProperties->Execute();
    EXPECT_TRUE(shown);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(port->Status(), -1);
}

// Closing a closed port marks nothing, whichever kind it is: not through
// the settings dialog, which closes the port before it shows, nor through
// the closing without macros.
TEST_F(PortControl, ClosingAClosedPortOfAnyKindMarksNothing)
{
    for (EPortKind kind : {epkSerial, epkUdp, epkTcpClient, epkTcpServer, epkTcpLoop}) {
        SCOPED_TRACE(PortKindInfo(kind).InterfaceType.toStdString());
        Create();
        Frm->PortLifecycle().SelectPortKind(kind);
        ASSERT_NE(Frm->PortLifecycle().Port(), nullptr);
        Text.Commands.clear();
        CancelSettings();
        Frm->PortLifecycle().OpenAndConnectPort(false);
        EXPECT_EQ(Frm->PortLifecycle().Port()->Status(), psClosed);
        EXPECT_TRUE(Text.Commands.isEmpty()) << Text.Commands.size();
    }
}

// A serial port on a pseudo-terminal, driven from the tool bar: each change
// of its status shows once in every monitor, also where the settings dialog
// closes the open port on its way in.
TEST_F(PortControl, EachChangeOfASerialPortShowsOnceInTheMonitors)
{
    constexpr int kCom = 42;
    const struct {
        const char* Steps;
        const char* Markers;
    } cases[] = {
        {"open settings", "OPENED CLOSED"},
        {"open close open", "OPENED CLOSED OPENED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Steps);
        TPty pty;
        ASSERT_TRUE(pty.Valid());
        TSerialDeviceOption option(kCom, pty.SlavePath());
        TSetting::Instance().SetComPort(kCom);
        Create();
        const QList<TfrmMonitor*> monitors = {Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor),
                                              Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor),
                                              Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)};
        Frm->Distribution().SetMonitors(monitors[0], monitors[1], monitors[2]);
        Frm->show();
        for (TKivAction* show : {Frm->Actions().acMonShowTextMonitor, Frm->Actions().acMonShowAnsiMonitor,
                                 Frm->Actions().acMonShowHexMonitor})
            show->Execute();
        Frm->PortLifecycle().SelectPortKind(epkSerial);
        ASSERT_TRUE(qobject_cast<TfrmPortSerial*>(Frm->PortLifecycle().Port()));

        QWidget* openButton = Frm->Actions().ToolBar1->widgetForAction(Frm->Actions().acPortOpen);
        for (const QString& step : QString::fromLatin1(c.Steps).split(u' ')) {
            if (step == QLatin1String("settings"))
                CancelSettings();
            else
                QTest::mouseClick(openButton, Qt::LeftButton);
            EXPECT_EQ(Frm->PortLifecycle().Port()->Status(), step == QLatin1String("open") ? psOpen : psClosed)
                << step.toStdString();
        }
        const auto markers = [](TfrmMonitor* aMonitor) {
            QStringList found;
            static const QRegularExpression marker(QStringLiteral("\\*\\*\\* (OPENED|CLOSED)"));
            for (const QRegularExpressionMatch& m : marker.globalMatch(aMonitor->RichEdit->PlainText()))
                found << m.captured(1);
            return found.join(u' ').toStdString();
        };
        ProcessEventsUntil([&] { return markers(monitors[2]).size() >= strlen(c.Markers); });
        ProcessEventsUntil([] { return false; }, 200);  // nothing more comes
        for (TfrmMonitor* monitor : monitors)
            EXPECT_EQ(markers(monitor), c.Markers) << monitor->objectName().toStdString();
    }
}

TEST_F(PortControl, Instructions)
{
    struct {
        const char* Statement;
        bool WithPort;
        bool Result;
        int Status;               // the fake's status afterwards
        const char* Instructions; // what reached the port, "|"-joined
        int Stops;
    } const cases[] = {
        {"OpenPort", true, true, 1, "", 0},
        {"OpenPort", false, true, -1, "", 0},
        {"ClosePort", true, true, -1, "", 1},
        {"ClosePort", false, true, -1, "", 0},
        {"InstructPort:SetRTS", true, true, -1, "SetRTS", 0},
        {"InstructPort:Nope", true, false, -1, "Nope", 0},
        {"InstructPort:\"Set  X\",SetRTS", true, true, -1, "Set  X|SetRTS", 0},
        {"InstructPort:SetRTS", false, false, -1, "", 0},
        {"MC:", true, true, -1, "", 0},
        {"Minimize now", true, true, -1, "", 0},
        {"ShowOnTop", true, true, -1, "", 0},
    };
    for (const auto& c : cases) {
        Create();
        int stops = 0;
        JoinFakes();
        Fake.OnStopSequence = [&] { return ++stops > 0; };
        TFakePort* port = nullptr;
        if (c.WithPort) {
            port = SelectFake();
            port->InstructionResults.insert(QStringLiteral("SetRTS"), 2);
            port->InstructionResults.insert(QStringLiteral("Set  X"), 2);
            if (QString::fromLatin1(c.Statement) == QLatin1String("ClosePort"))
                port->OpenAndConnect(true);
        }
        EXPECT_EQ(Frm->Instructions().PerformInstruction(QString::fromLatin1(c.Statement)), c.Result) << c.Statement;
        EXPECT_EQ(stops, c.Stops) << c.Statement;
        if (port) {
            EXPECT_EQ(port->Status(), c.Status) << c.Statement;
            EXPECT_EQ(port->Instructions.join('|'), QString::fromLatin1(c.Instructions)) << c.Statement;
        }
        EXPECT_TRUE(Dialogs.Boxes.isEmpty()) << c.Statement;  // port instructions run without boxes
    }
}

TEST_F(PortControl, InstructionEdgeCases)
{
    Create();
    TFakePort* port = SelectFake();

    // "OpenPort" on an open port opens it again through the kind.
    int changes = 0;
    port->FOnStatusChanged = [&](QObject*) { ++changes; };
    EXPECT_TRUE(Frm->Instructions().PerformInstruction("OpenPort"));
    EXPECT_TRUE(Frm->Instructions().PerformInstruction("OpenPort"));
    EXPECT_EQ(changes, 2);

    // A comment reaches all three monitors, one comment item per character.
    EXPECT_TRUE(Frm->Instructions().PerformInstruction("MC:Hi there"));
    for (TRecMonitor* m : {&Text, &Ansi, &Hex})
        EXPECT_EQ(m->Text.value(edgComment), QStringLiteral("Hi there"));

    EXPECT_TRUE(Frm->Instructions().PerformInstruction("Minimize"));
    EXPECT_TRUE(Frm->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Frm->Instructions().PerformInstruction("ShowOnTop"));
    EXPECT_FALSE(Frm->windowState() & Qt::WindowMinimized);

    // Letter case counts: small letters are no instruction.
    for (const char* statement : {"openport", "mc:x", "Unknown", ""}) {
        try {
            Frm->Instructions().PerformInstruction(QString::fromLatin1(statement));
            ADD_FAILURE() << "no exception for " << statement;
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, 0x010600u);
            EXPECT_EQ(e.Text(), QStringLiteral("Unknown instruction \"%1\" ignored!").arg(statement));
        }
    }
}

TEST_F(PortControl, KeysTheMainWindowHandlesItself)
{
    Create();
    TFakeKeyboardState keyboard;
    auto* edit = new QLineEdit(Frm->DockLayout().Panel);
    Frm->DockLayout().Panel->setCentralWidget(edit);
    Frm->show();
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    TKeyRecorder reached;
    edit->installEventFilter(&reached);

    bool sequenceRunning = false;
    QList<int> sentKeys;
    QList<bool> cmdList;
    int stops = 0;
    JoinFakes();
    Fake.OnStopSequence = [&] {
        ++stops;
        return std::exchange(sequenceRunning, false);
    };
    Fake.OnSendKey = [&](int wKey) {
        sentKeys << wKey;
        return true;
    };
    Fake.OnShowCmdList = [&](bool bVisible) { cmdList << bVisible; };
    Fake.OnShortCut = [](QKeyEvent* Msg, bool& Handled) {
        Handled = Msg->key() == Qt::Key_Tab;
    };

    struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool ScrollLock;
        bool Running;
        bool Reaches;  // the control gets the key
        QList<int> Sent;
        int Stops;
    } const cases[] = {
        {Qt::Key_5, Qt::KeypadModifier, true, false, false, {0x65}, 0},
        {Qt::Key_0, Qt::KeypadModifier, true, false, false, {0x60}, 0},
        {Qt::Key_9, Qt::KeypadModifier, true, false, false, {0x69}, 0},
        {Qt::Key_Comma, Qt::KeypadModifier, true, false, false, {0x6C}, 0},
        {Qt::Key_Period, Qt::KeypadModifier, true, false, false, {0x6E}, 0},
        {Qt::Key_5, Qt::KeypadModifier, false, false, true, {}, 0},  // Scroll Lock off: typing
        {Qt::Key_5, Qt::NoModifier, true, false, true, {}, 0},       // not the keypad
        {Qt::Key_Escape, Qt::NoModifier, false, true, false, {}, 1},
        {Qt::Key_Escape, Qt::NoModifier, false, false, true, {}, 1},  // no sequence: on to the control
        {Qt::Key_Tab, Qt::NoModifier, true, false, false, {}, 0},     // the commander's
    };
    for (const auto& c : cases) {
        keyboard.ScrollLock = c.ScrollLock;
        Frm->StatusPanels().UpdateScrollLockState(true);
        sequenceRunning = c.Running;
        sentKeys.clear();
        reached.Keys.clear();
        stops = 0;
        QTest::keyClick(edit, Qt::Key(c.Key), c.Modifiers);
        EXPECT_EQ(reached.Keys.contains(c.Key), c.Reaches) << c.Key;
        EXPECT_EQ(sentKeys, c.Sent) << c.Key;
        EXPECT_EQ(stops, c.Stops) << c.Key;
    }

    // Pause stops the monitors' display only.
    Hex.Commands.clear();
    reached.Keys.clear();
    QTest::keyClick(edit, Qt::Key_Pause);
    EXPECT_EQ(Hex.Commands, QList<EMonitorCommands> {emcStopDisplay});
    EXPECT_EQ(Frm->Distribution().DispatcherState(), edsContinue);
    EXPECT_TRUE(reached.Keys.isEmpty());

    // Scroll Lock reads the state again and shows or hides the command list;
    // the key goes on.
    for (bool on : {true, false}) {
        keyboard.ScrollLock = on;
        cmdList.clear();
        reached.Keys.clear();
        QTest::keyClick(edit, Qt::Key_ScrollLock);
        EXPECT_EQ(Frm->StatusPanels().ScrlOn(), on);
        EXPECT_EQ(Frm->StatusPanels().StatusBar->Panel(1).Text,
                  on ? QStringLiteral("SCRL=ON") : QStringLiteral("SCRL=OFF"));
        EXPECT_EQ(cmdList, QList<bool> {on});
        EXPECT_TRUE(reached.Keys.contains(Qt::Key_ScrollLock));
    }

    // F1 asks for the help file beside the executable.
    fDir.Write(QStringLiteral("trovikG.chm"), "help");
    TRecordingUrlOpener opener;
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(opener.Opened,
              QList<QUrl> {QUrl::fromLocalFile(AppPaths::AppDir() + QStringLiteral("/trovikG.chm"))});
}

TEST_F(PortControl, RemoteKeysGoToTheCommander)
{
    Create();
    EXPECT_FALSE(Frm->RemoteControl().PerformRemote(7));
    JoinFakes();
    Fake.OnPerformRemote = [](int iKeyId) { return iKeyId == 7; };
    EXPECT_TRUE(Frm->RemoteControl().PerformRemote(7));
    EXPECT_FALSE(Frm->RemoteControl().PerformRemote(8));
}

TEST_F(PortControl, RemoteControlAndCommanderOptionsJoinAtStartUp)
{
    Create();
    EXPECT_TRUE(Frm->Partners().RemoteControl.Joined());
    EXPECT_TRUE(Frm->Partners().CommanderOptions.Joined());
    // The real commander answers remote codes: the list's show code is its
    // own, an unknown code is left to the macros.
    EXPECT_TRUE(Frm->RemoteControl().PerformRemote(201));
    EXPECT_FALSE(Frm->RemoteControl().PerformRemote(60));
    // No device named: nothing opens and no box shows.
    Frm->RemoteControl().SetRemoteControl(QString());
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

TEST_F(PortControl, RemoteControlDeviceWithoutTheDriverLibraryOpensNothing)
{
    Create();
    QStringList calls;
    JoinFakes();
    Fake.OnRemoteInit = [&](const QString& sDevice) {
        calls << "Init " + sDevice;
        return true;
    };
    Fake.OnRemoteRelease = [&] { calls << "Release"; };

    // Set through the input box (prefilled with the project's device).
    TSetting::Instance().SetCmdRemoteControl(QStringLiteral("old"));
    TSetting::Instance().SetModified(false);
    Dialogs.AnswerInput(QStringLiteral("FT Remote A"));
    Frm->Actions().acCmdSpecifyRcInterface->Execute();
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_EQ(Dialogs.Boxes[0].Caption, QStringLiteral("Set Remote Control"));
    EXPECT_EQ(Dialogs.Boxes[0].Text, QStringLiteral("Enter interface description:"));
    EXPECT_EQ(TSetting::Instance().CmdRemoteControl(), QStringLiteral("FT Remote A"));
    EXPECT_TRUE(TSetting::Instance().Modified());
    EXPECT_EQ(Frm->StatusPanels().StatusBar->Panel(2).Width, ScaleByPpi(20, ScreenInfo::PixelsPerInch(Frm.get())));
    EXPECT_EQ(Frm->StatusPanels().RemoteImageIndex(), cImgRemoteClosed);
    EXPECT_TRUE(calls.isEmpty());

    // Cancelled: the device stays, and the project is not modified.
    TSetting::Instance().SetModified(false);
    Dialogs.CancelInput();
    Frm->Actions().acCmdSpecifyRcInterface->Execute();
    EXPECT_EQ(TSetting::Instance().CmdRemoteControl(), QStringLiteral("FT Remote A"));
    EXPECT_FALSE(TSetting::Instance().Modified());

    // No device: the device is released and panel 2 goes.
    Frm->RemoteControl().SetRemoteControl(QString());
    EXPECT_EQ(calls, QStringList {"Release"});
    EXPECT_EQ(Frm->StatusPanels().StatusBar->Panel(2).Width, 0);
    EXPECT_EQ(Frm->StatusPanels().RemoteImageIndex(), cImgRemoteClosed);
}

// "*** CLOSED" after the last data the port received, with real peers: the
// distribution makes its passes only where the test runs one, so that the
// data is still pending when the port closes.
TEST_F(PortControl, TheClosedMarkerFollowsTheDataReceivedBeforeTheClose)
{
    TRegIO::Instance().FiDataDistWaitTime = 600000;
    Create();
    const auto pass = [this] {
        QByteArray items;
        Frm->Distribution().Pass(items);
    };
    const auto status = [this] { return Frm->PortLifecycle().Port()->Status(); };
    TSetting& settings = TSetting::Instance();

    // A TCP server that sends a line and closes.
    TTcpPeerServer server;
    settings.SetTcpCsAddress(QStringLiteral("127.0.0.1"));
    settings.SetTcpCsPort(server.Port());
    Frm->PortLifecycle().SelectPortKind(epkTcpClient);
    Frm->PortLifecycle().OpenAndConnectPort(true);
    ASSERT_TRUE(WaitFor([&] { return status() == psOpen; }) && server.WaitForClients(1));
    Hex.Sequence.clear();
    server.SendToAll("HELLO");
    server.DisconnectAll();
    ASSERT_TRUE(WaitFor([&] { return status() == psClosed; }));
    EXPECT_EQ(Hex.Sequence, "48 45 4C 4C 4F [1]");

    // UDP: datagrams, then one too long, whose error closes the port.
    TUdpPeer peer;
    const quint16 listening = FreeUdpPort();
    settings.SetUdpTargetAddress(QStringLiteral("127.0.0.1"));
    settings.SetUdpTargetPort(peer.Port());
    settings.SetUdpListeningPort(listening);
    settings.SetUdpSourceInfo(2);
    settings.SetUdpTagAfterRx(QString());
    Frm->PortLifecycle().SelectPortKind(epkUdp);
    Frm->PortLifecycle().OpenAndConnectPort(true);
    ASSERT_EQ(status(), psOpen);
    Text.Sequence.clear();
    for (int i = 0; i < 200; ++i)
        peer.SendTo(listening, "d");
    peer.SendTo(listening, QByteArray(9000, 'x'));
    ASSERT_TRUE(WaitFor([&] { return status() == psClosed; }));
    EXPECT_EQ(Text.Sequence, QString(200, u'd') + "[1]");
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList {"UDP OnReceive: Message too long! (10040)"});

    // A serial line that hangs up with a stream handed over but not shown.
    constexpr int kCom = 45;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    settings.SetComPort(kCom);
    Frm->PortLifecycle().SelectPortKind(epkSerial);
    auto* serial = qobject_cast<TfrmPortSerial*>(Frm->PortLifecycle().Port());
    ASSERT_TRUE(serial);
    Frm->PortLifecycle().OpenAndConnectPort(true);
    pty.Write("1014324");
    ASSERT_TRUE(ProcessEventsUntil([&] { return serial->ReceiveBufferSize() == 14; }));
    pty.CloseMaster();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !serial->Transport().ErrorMsg().isEmpty(); }));
    Text.Sequence.clear();
    Dialogs.Clear();
    for (int i = 0; i < 3 && status() != psClosed; ++i)
        pass();
    EXPECT_EQ(Text.Sequence, "1014324[1]");
    EXPECT_EQ(Dialogs.MessageTexts().size(), 1);
}

// The display falls behind a serial line that floods it, then the port
// closes: the monitor shows the data, the note of what was dropped, then
// "*** CLOSED"; the next opening shows no note of the last.
TEST_F(PortControl, TheNoteOfWhatWasDroppedComesBeforeTheClosedMarker)
{
    TRegIO::Instance().FiDataDistWaitTime = 600000;
    Create();
    auto* textMonitor = Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor);
    Frm->Distribution().SetMonitors(textMonitor, &Ansi, &Hex);
    Frm->show();
    Frm->Actions().acMonShowTextMonitor->Execute();
    // The distributor's first pass, due at once, is out of the way.
    QCoreApplication::processEvents();
    constexpr int kCom = 47;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    TSetting::Instance().SetComPort(kCom);
    Frm->PortLifecycle().SelectPortKind(epkSerial);
    auto* serial = qobject_cast<TfrmPortSerial*>(Frm->PortLifecycle().Port());
    ASSERT_TRUE(serial);
    // Smaller than the note, as 64 MiB is to a display that fell far behind.
    serial->Transport().SetPendingLimit(8);
    Frm->PortLifecycle().OpenAndConnectPort(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return serial->Thread()->PortOpen(); }));
    const auto pass = [this] {
        QByteArray items;
        Frm->Distribution().Pass(items);
    };
    pass();
    textMonitor->RichEdit->Clear();

    // No pass while the line floods: the distribution does not fetch.
    constexpr int cFlood = 300000;
    pty.Write(QByteArray(cFlood, 'f'));
    ASSERT_TRUE(ProcessEventsUntil([&] { return pty.AllRead(); }));
    Frm->PortLifecycle().OpenAndConnectPort(false);
    ProcessEventsUntil([&] {
        pass();
        return textMonitor->RichEdit->PlainText().contains(QStringLiteral("CLOSED"));
    });
    const QString shown = textMonitor->RichEdit->PlainText();
    const QRegularExpression order(
        QStringLiteral("^(f+)\\[(\\d+) bytes dropped: the display fell behind\\]\\s*\\*\\*\\* CLOSED\\s*$"));
    const QRegularExpressionMatch match = order.match(shown);
    ASSERT_TRUE(match.hasMatch()) << shown.right(200).toStdString();
    EXPECT_EQ(match.capturedLength(1) + match.captured(2).toLongLong(), cFlood);

    serial->Transport().SetPendingLimit(1024);
    Frm->PortLifecycle().OpenAndConnectPort(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return serial->Thread()->PortOpen(); }));
    pty.Write("after");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        pass();
        return textMonitor->RichEdit->PlainText().endsWith(QStringLiteral("after"));
    }));
    EXPECT_FALSE(textMonitor->RichEdit->PlainText().mid(shown.size()).contains(QStringLiteral("dropped")));
}

// A serial port on a pseudo-terminal, from the project file to the monitors.
TEST_F(PortControl, SerialPortOnAPseudoTerminalEndToEnd)
{
    constexpr int kCom = 43;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    // Named through a link, as udev names devices, so that the same device
    // can come back after a hang-up.
    const QString link = fDir.File("ttyEndToEnd");
    ASSERT_TRUE(QFile::link(pty.SlavePath(), link));
    TSerialDeviceOption option(kCom, link);

    const QString project = fDir.File("test.zpf");
    TSetting::Instance().SetInterfaceType(QStringLiteral("RS232"));
    TSetting::Instance().SetComPort(kCom);
    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();

    // Started as "trovik test.zpf +OpenPort": the project, its port kind,
    // then the port, without the port-event macros. The real monitors.
    Create<TfrmMain>();
    Frm->Distribution().SetMonitors(Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor), Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor),
                                    Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor));
    Frm->Project().SetCommandLine({project, QStringLiteral("+OpenPort")});
    QStringList macros;
    JoinFakes();
    Fake.OnPerformMacro = [&](const QString& sName) {
        macros << sName;
        return false;
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return Frm->PortLifecycle().Port() != nullptr; }));
    ASSERT_TRUE(qobject_cast<TfrmPortSerial*>(Frm->PortLifecycle().Port()));
    EXPECT_EQ(Frm->PortLifecycle().Port()->Status(), 1);
    EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), cImgPortOpen);
    EXPECT_TRUE(macros.isEmpty());
    EXPECT_TRUE(Frm->StatusPanels().StatusBar->Panel(4).Text.startsWith(QStringLiteral("COM43 ")));

    Frm->show();
    for (TKivAction* show :
         {Frm->Actions().acMonShowTextMonitor, Frm->Actions().acMonShowAnsiMonitor, Frm->Actions().acMonShowHexMonitor})
        show->Execute();
    const auto shown = [](TfrmMonitor* aMonitor) { return aMonitor->RichEdit->PlainText(); };
    const auto allShow = [&](const QString& aText, const QString& aHex) {
        return shown(Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::TextMonitor)).contains(aText) &&
               shown(Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::AnsiMonitor)).contains(aText) &&
               shown(Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)).contains(aHex);
    };

    // Received bytes reach the monitors.
    pty.Write("hello");
    EXPECT_TRUE(ProcessEventsUntil([&] { return allShow("hello", "68 65 6C 6C 6F"); }))
        << shown(Frm->ToolWindows().Window<TfrmMonitor>(ToolWindowNames::HexMonitor)).toStdString();

    // Sent bytes reach the peer and show as sent.
    Frm->PortLifecycle().SendToPort(nullptr, "ok");
    QByteArray line;
    ProcessEventsUntil([&] { return (line += pty.Read(2, 0)).size() >= 2; });
    EXPECT_EQ(line, QByteArray("ok"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return allShow("ok", "6F 6B"); }));

    // The peer goes away: one box, the port shows closed.
    pty.CloseMaster();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Frm->PortLifecycle().Port()->Status() == -1; }));
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(Dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(Dialogs.Boxes.value(0).Type, mtError);
    EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), cImgPortClosed);
    EXPECT_TRUE(allShow("*** CLOSED", "*** CLOSED"));

    // The device is back: Ctrl+F5 opens it again, with the open macros.
    TPty again;
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(again.SlavePath(), link));
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : Frm.get(), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(macros, (QStringList {"PortEvent_BeforeOpen", "PortEvent_AfterOpen"}));
    EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), cImgPortOpen);
    again.Write("back");
    EXPECT_TRUE(ProcessEventsUntil([&] { return allShow("back", "62 61 63 6B"); }));
    EXPECT_EQ(Dialogs.Boxes.size(), 1);
}

// A serial device that cannot be opened: one box for the failure, opened
// through the settings dialog's OK or with Ctrl+F5, while the box stays open
// and the distribution's passes go on; the port then shows closed, after its
// opened marker.
TEST_F(PortControl, AFailingSerialOpeningShowsOneBoxAndEndsClosed)
{
    // Passes every 10 ms, so that many fall while a box is open.
    TRegIO& reg = TRegIO::Instance();
    const int waitTime = std::exchange(reg.FiDataDistWaitTime, 10);
    const auto restore = qScopeGuard([&] {
        Dialogs.WhileMessageOpen = nullptr;
        reg.FiDataDistWaitTime = waitTime;
    });
    constexpr int kCom = 46;
    const QString device = fDir.File("ttyNone");
    TSerialDeviceOption option(kCom, device);
    TSetting::Instance().SetComPort(kCom);
    Create();
    Frm->PortLifecycle().SelectPortKind(epkSerial);
    auto* serial = qobject_cast<TfrmPortSerial*>(Frm->PortLifecycle().Port());
    ASSERT_TRUE(serial);
    Frm->show();
    Frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    Dialogs.WhileMessageOpen = [] { ProcessEventsUntil([] { return false; }, 300); };

    const auto ctrlF5 = [this] {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : Frm.get(), Qt::Key_F5, Qt::ControlModifier);
    };
    // The tool bar's button, then OK once the dialog shows; the markers of
    // the closings before the dialog are not counted.
    const auto settingsOk = [this, serial] {
        QTimer okWhenShown;
        QObject::connect(&okWhenShown, &QTimer::timeout, serial, [&] {
            if (!serial->isVisible())
                return;
            okWhenShown.stop();
            Text.Commands.clear();
            QTest::mouseClick(serial->btOk, Qt::LeftButton);
        });
        okWhenShown.start(10);
        QTest::mouseClick(Frm->Actions().ToolBar1->widgetForAction(Frm->Actions().acPortProperties), Qt::LeftButton);
    };
    const struct {
        const char* Way;
        std::function<void()> Open;
    } ways[] = {{"Ctrl+F5", ctrlF5}, {"settings OK", settingsOk}, {"Ctrl+F5 again", ctrlF5}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        Dialogs.Clear();
        Text.Commands.clear();
        way.Open();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !Dialogs.Boxes.isEmpty() && serial->Status() == psClosed; }));
        ProcessEventsUntil([] { return false; }, 200);  // later passes add nothing
        ASSERT_EQ(Dialogs.Boxes.size(), 1);
        EXPECT_EQ(Dialogs.Boxes[0].Text.toStdString(),
                  QStringLiteral("Error in serial port 46!\r\n(Windows system error code 2) (%1: No such file or "
                                 "directory)")
                      .arg(device)
                      .toStdString());
        EXPECT_EQ(Dialogs.Boxes[0].Type, mtError);
        EXPECT_EQ(serial->Status(), psClosed);
        EXPECT_EQ(Frm->Actions().acPortOpen->ImageIndex(), cImgPortClosed);
        EXPECT_EQ(Text.Commands, (QList<EMonitorCommands> {emcOpenPort, emcClosePort}));
    }
}

// The program itself, started as "trovik test.zpf +OpenPort", opens the
// project's serial port: the device takes the project's bit rate and is
// held for exclusive use.
TEST_F(PortControl, TheProgramStartedWithOpenPortOpensTheProjectsPort)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../trovik");
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";
    constexpr int kCom = 44;
    TPty pty;
    ASSERT_TRUE(pty.Valid());
    TSerialDeviceOption option(kCom, pty.SlavePath());
    const QString project = fDir.File("test.zpf");
    TSetting::Instance().SetInterfaceType(QStringLiteral("RS232"));
    TSetting::Instance().SetComPort(kCom);
    TSetting::Instance().SetComBaudrate(8);  // 19200
    TSetting::Instance().SetCmdDataChunkSourceByteCount(10);  // as every saved project holds it
    ASSERT_TRUE(TSetting::Instance().Save(project));
    TSetting::InstanceRelease();
    ASSERT_NE(GetBaudrate(pty.Slave()), 19200);

    QProcess trovik;
    trovik.start(program, {project, QStringLiteral("+OpenPort")});
    ASSERT_TRUE(trovik.waitForStarted());
    const bool opened = ProcessEventsUntil([&] { return GetBaudrate(pty.Slave()) == 19200; }, 15000);
    const int inUse = CreateSerialDevice()->Open(pty.SlavePath());
    trovik.kill();
    trovik.waitForFinished();
    EXPECT_TRUE(opened);
    EXPECT_EQ(inUse, cSerialErrAccess);
}

namespace {

// Another kind is chosen while the display still works off what the closed
// port received: nothing of it is lost with the port.
TEST_F(PortControl, AnotherKindLeavesTheLastPortsBacklogShown)
{
    TRegIO::Instance().FiDataDistWaitTime = 600000;
    Create();
    TFakePort* port = SelectFake();
    const auto pass = [this] {
        QByteArray items;
        Frm->Distribution().Pass(items);
    };
    Frm->PortLifecycle().OpenAndConnectPort(true);
    ASSERT_EQ(port->Status(), psOpen);
    Frm->Distribution().acMonCtrlExecute(mcStop);
    port->Receive(QByteArray(1000, 'a'));
    Frm->PortLifecycle().OpenAndConnectPort(false);
    Frm->Distribution().SetPassSliceBounds(64, 64);
    Frm->Distribution().acMonCtrlExecute(mcGoWithBuffer);
    pass();
    Frm->PortLifecycle().SelectPortKind(epkUdp);
    for (int i = 0; i < 200 && Text.Sequence.count('a') < 1000; ++i)
        pass();
    EXPECT_EQ(Text.Sequence.count('a'), 1000);
}

} // namespace
