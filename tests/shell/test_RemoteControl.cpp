// The remote control on the FTDI stand-in: keys reach the commander, then
// macros; keys that arrive while a macro runs leave nothing behind; in the
// program, keys send editor rows to a serial port and start a macro.
#include "commands/RemoteControl.h"
#include "commands/formCommander.h"
#include "commands/formMacroDlg.h"
#include "core/MsgClasses.h"
#include "core/Settings.h"
#include "ports/FtdiRemoteKeypad.h"
#include "ports/formPort.h"
#include "widgets/KivEditCsc.h"
#include "shell/MacroController.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "shell/StatusPanelsController.h"
#include "shell/ToolWindowRegistry.h"
#include "MainWindowFixture.h"
#include "support/D2xxStandInScope.h"
#include "support/Pty.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class RemoteControl : public ::testing::Test {
protected:
    void SetUp() override { Dev = StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "Remote Keypad"); }

    static bool WaitFor(const std::function<bool()>& aDone) { return ProcessEventsUntil(aDone, 2000); }
    // Lets the device report whatever it still would.
    static void Settle(int aMs = 150) { ProcessEventsUntil([] { return false; }, aMs); }
    void Inject(std::initializer_list<unsigned char> aBytes)
    {
        const std::vector<unsigned char> bytes(aBytes);
        StandInInject(Dev, bytes.data(), uint32_t(bytes.size()));
    }

    static std::unique_ptr<IRemoteKeypad> Make() { return std::make_unique<TFtdiRemoteKeypad>(); }
    TD2xxStandInScope fScope;
    int Dev = 0;
    std::vector<int> Commander;
    std::vector<int> Macros;
};

} // namespace

TEST_F(RemoteControl, OpensByDescriptionAndClampsItsDelay)
{
    TRemoteControl rc(Make, -1, nullptr, nullptr);
    EXPECT_EQ(rc.DoubleKeyDelay(), 0u);
    EXPECT_EQ(TRemoteControl(Make, 5000, nullptr, nullptr).DoubleKeyDelay(), 1000u);
    EXPECT_FALSE(rc.Init("No Such Keypad"));
    EXPECT_FALSE(rc.DeviceOpen());
    EXPECT_TRUE(rc.Init("Remote Keypad"));
    EXPECT_TRUE(rc.DeviceOpen());
    rc.Release();
    EXPECT_FALSE(rc.DeviceOpen());
}

TEST_F(RemoteControl, KeysGoToTheCommanderThenToMacros)
{
    TRemoteControl rc(Make,
        20, [this](int k) { Commander.push_back(k); return k != 60 && k != 61; },
        [this](int k) { Macros.push_back(k); return k == 60; });
    ASSERT_TRUE(rc.Init("Remote Keypad"));
    Inject({201, 53, 48, 48});
    ASSERT_TRUE(WaitFor([&] { return Commander.size() >= 3; }));
    EXPECT_EQ(Commander, std::vector<int>({201, 213, 58}));
    EXPECT_TRUE(Macros.empty());

    // A code nobody takes is dropped; one a macro takes ends the read.
    Commander.clear();
    Inject({61, 60, 49, 50});
    ASSERT_TRUE(WaitFor([&] { return Macros.size() >= 2; }));
    Settle();
    EXPECT_EQ(Commander, std::vector<int>({61, 60}));
    EXPECT_EQ(Macros, std::vector<int>({61, 60}));
}

TEST_F(RemoteControl, KeysDuringAMacroLeaveNoQueue)
{
    bool bInMacro = false;
    TRemoteControl rc(Make,
        0, [this](int k) { Commander.push_back(k); return k != 60; },
        [&](int k) {
            Macros.push_back(k);
            // The macro runs a loop of its own while keys keep coming.
            bInMacro = true;
            for (int i = 0; i < 200; ++i) {
                Inject({49});
                QCoreApplication::processEvents();
            }
            Settle(200);
            bInMacro = false;
            return true;
        });
    ASSERT_TRUE(rc.Init("Remote Keypad"));
    Inject({60});
    ASSERT_TRUE(WaitFor([&] { return !Macros.empty() && !bInMacro; }));
    Settle(300);
    EXPECT_EQ(Macros, std::vector<int>({60}));
    EXPECT_EQ(Commander, std::vector<int>({60}));
    // The device still serves the next key.
    Inject({50});
    ASSERT_TRUE(WaitFor([&] { return Commander.size() == 2; }));
    EXPECT_EQ(Commander.back(), 50);
    EXPECT_TRUE(rc.DeviceOpen());
}

// A macro started by a key may release the device or open it again (a
// project it opens sets the remote control up anew) while that key's
// handler still runs inside the device's own notification.
TEST_F(RemoteControl, AMacroReleasesOrReopensTheDeviceItsKeyCameFrom)
{
    TRemoteControl* rc = nullptr;
    bool bReopen = false;
    bool bOpened = false;
    TRemoteControl control(Make, 0, [this](int k) { Commander.push_back(k); return k != 60; },
                           [&](int k) {
                               Macros.push_back(k);
                               if (bReopen)
                                   bOpened = rc->Init("Remote Keypad");
                               else
                                   rc->Release();
                               // A key behind it must not be read from the
                               // new device as "arrived meanwhile".
                               Inject({51});
                               return true;
                           });
    rc = &control;
    ASSERT_TRUE(control.Init("Remote Keypad"));
    Inject({60});
    ASSERT_TRUE(WaitFor([&] { return !Macros.empty(); }));
    EXPECT_FALSE(control.DeviceOpen());
    // Closed at once: the adapter is free for another opening.
    EXPECT_TRUE(TFtdiRemoteKeypad().Open("Remote Keypad"));
    // The released device is freed once its key is done.
    ASSERT_TRUE(WaitFor([&] { return control.RetiredDevices() == 0; }));

    bReopen = true;
    Macros.clear();
    Commander.clear();
    ASSERT_TRUE(control.Init("Remote Keypad"));
    Inject({60});
    ASSERT_TRUE(WaitFor([&] { return Commander.size() >= 2; }));
    EXPECT_TRUE(bOpened);
    EXPECT_TRUE(control.DeviceOpen());
    EXPECT_EQ(Commander, std::vector<int>({60, 51}));
    EXPECT_TRUE(WaitFor([&] { return control.RetiredDevices() == 0; }));
}

namespace {

// The program with its macro dialog, a serial project on a pty and a
// remote keypad on the stand-in adapter named by the project.
class RemoteControlInMainWindow : public MainWindowProjectTest {
protected:
    static constexpr int kCom = 48;

    void SetUp() override
    {
        MainWindowProjectTest::SetUp();
        Dev = StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "Remote Keypad");
        ASSERT_TRUE(fPty.Valid());
        fOption = std::make_unique<TSerialDeviceOption>(kCom, fPty.SlavePath());
        TSetting& s = TSetting::Instance();
        s.SetInterfaceType(QStringLiteral("RS232"));
        s.SetComPort(kCom);
        s.SetCmdRemoteControl(QStringLiteral("Remote Keypad"));
        s.SetMacroDefinition(QStringLiteral("Macro.Create(Keyed)\r\n"
                                            "Macro.Attribute.RemoteKeyId = 60\r\n"
                                            "Macro.Attribute.Mode = CloseIfDone\r\n"
                                            "Macro.Statement.Delay(\"wait\"; 1000)\r\n"));
        const QString project = fDir.File(QStringLiteral("remote.zpf"));
        ASSERT_TRUE(s.Save(project));
        TSetting::InstanceRelease();
        TMsgClass::CreateSingleton();
        Frm = Create<TfrmMainWithoutProject>();
        MacroDlg = std::make_unique<TfrmMacroDlg>(Frm.get(), *Frm);
        MacroWiring = std::make_unique<TMacroController>(*Frm, *MacroDlg);
        TMsgClass* sink = TMsgClass::GetSingleton();
        sink->SetLevel(eTrace);
        sink->SetOnNewMsg([this](const void*, TMsgId, const QString& aText) { Traces << aText; });
        ASSERT_TRUE(Frm->Project().OpenProject(project));
        Frm->PortLifecycle().OpenAndConnectPort(true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Frm->PortLifecycle().Port()->Status() == 1; }));
        Commander = Frm->ToolWindows().Window<TfrmCommander>(ToolWindowNames::Commander);
        ASSERT_NE(Commander, nullptr);
        for (int i = 1; i <= 12; ++i)
            Commander->GetCmdEdit(i)->setText(QStringLiteral("r%1").arg(i));
    }
    void TearDown() override
    {
        MacroWiring.reset();
        MacroDlg.reset();
        Frm.reset();
        fOption.reset();
        TMsgClass::ReleaseSingleton();
        MainWindowProjectTest::TearDown();
    }
    void Inject(unsigned char aByte) { StandInInject(Dev, &aByte, 1); }
    QByteArray Received(int aCount, int aTimeoutMs = 2000)
    {
        QByteArray bytes;
        ProcessEventsUntil([&] { return (bytes += fPty.Read(aCount - int(bytes.size()), 0)).size() >= aCount; },
                           aTimeoutMs);
        return bytes;
    }

    class TfrmMainWithoutProject : public TfrmMain {
    protected:
        void OpenCommandLineProject() override {}
    };
    TD2xxStandInScope fScope;
    int Dev = 0;
    TPty fPty;
    std::unique_ptr<TSerialDeviceOption> fOption;
    std::unique_ptr<TfrmMain> Frm;
    std::unique_ptr<TfrmMacroDlg> MacroDlg;
    std::unique_ptr<TMacroController> MacroWiring;
    TfrmCommander* Commander = nullptr;
    QStringList Traces;
};

} // namespace

TEST_F(RemoteControlInMainWindow, KeysSendRowsAndStartAMacroThatDropsWhatCameMeanwhile)
{
    EXPECT_EQ(Frm->StatusPanels().RemoteImageIndex(), 64);
    // Key 48 is editor row 10.
    Inject(48);
    EXPECT_EQ(Received(3), QByteArray("r10"));

    // Key 60 is the macro's; 200 keys of row 1 come while it runs.
    int injected = 0;
    QTimer keys;
    keys.callOnTimeout([&] {
        for (int i = 0; i < 20 && MacroDlg->isVisible() && injected < 200; ++i, ++injected)
            Inject(49);
    });
    keys.start(5);
    Inject(60);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Traces.contains("Start macro \"Keyed\" (Perform by key: 60)"); }))
        << Traces.join("\n").toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return injected == 200 && !MacroDlg->isVisible(); }, 5000));
    keys.stop();
    EXPECT_EQ(Received(1, 300), QByteArray());

    // Nothing is left waiting: the next key sends its row alone.
    Inject(50);
    EXPECT_EQ(Received(3, 500), QByteArray("r2"));
    EXPECT_EQ(Traces.count("Start macro \"Keyed\" (Perform by key: 60)"), 1);
}
