// The macro dialog joined to the main window: its actions in the Macros
// menu, a project's macros in the menu, and port-event macros that comment
// the monitors and run a program around opening the port from the menu.
#include "commands/MacroInstructions.h"
#include "commands/formMacroDlg.h"
#include "core/MsgClasses.h"
#include "core/Settings.h"
#include "ports/formPort.h"
#include "shell/ActionsController.h"
#include "shell/DataDistribution.h"
#include "shell/MacroController.h"
#include "shell/PortLifecycleController.h"
#include "shell/ProjectController.h"
#include "support/NetPeers.h"
#include "views/MonitorInterfaces.h"

#include "MainWindowFixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

namespace {

// Keeps only comment-grade text, appended without separators, so the test can check that the
// BeforeOpen macro's Monitor.Comment reached the text monitor; the other monitor calls do nothing.
class TCommentMonitor : public IMonitor {
public:
    void Add(const QString& aText, EDataGrade aGrade, TColor, TColor, TFontStyles, bool) override
    {
        if (aGrade == edgComment)
            Comments += aText;
    }
    void BeginUpdate(int) override {}
    void EndUpdate() override {}
    void Perform(EMonitorCommands) override {}
    QString Comments;
};

// Both singletons are reset around each test, so every test starts from empty project settings and
// a message sink that only it has hooked.
class MacroWiring : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TSetting::InstanceRelease();
        TMsgClass::CreateSingleton();
    }
    void TearDown() override
    {
        TMsgClass::ReleaseSingleton();
        TSetting::InstanceRelease();
        MainWindowTest::TearDown();
    }
    // The main window with its start-up project opened.
    std::unique_ptr<TfrmMain> CreateStarted()
    {
        auto frm = Create();
        QCoreApplication::processEvents();
        // In place of the application log's writer, which the window hooked.
        TMsgClass* sink = TMsgClass::GetSingleton();
        // The trace level lets the "Start macro" lines through to the handler, which collects them
        // in Traces in the order the macros start.
        sink->SetLevel(eTrace);
        sink->SetOnNewMsg([this](const void*, TMsgId, const QString& aText) { Traces << aText; });
        return frm;
    }
    QStringList Traces;
};

} // namespace

TEST_F(MacroWiring, PortEventMacrosRunInOrderAroundOpeningThePortFromTheMenu)
{
    auto frm = CreateStarted();
    auto dlg = std::make_unique<TfrmMacroDlg>(frm.get(), *frm);
    auto wiring = std::make_unique<TMacroController>(*frm, *dlg);
    // Before a project loads, the Macros menu holds only the list actions, with "-" marking
    // separators.
    EXPECT_EQ(EntryNames(frm->Actions().mnuMacros->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acMacroListImport acMacroListExport - acMacroListClear -"));

    const QString out = fDir.File(QStringLiteral("out.txt"));
    TSetting& setting = TSetting::Instance();
    // A UDP socket on a free listening port can be opened without any device on the machine.
    setting.SetInterfaceType(QStringLiteral("UDP Socket"));
    setting.SetUdpListeningPort(FreeUdpPort());
    // BeforeOpen writes a comment to the monitors. AfterOpen runs a shell that writes "ok" to the
    // file named by the OUT define, which arg() sets to the out.txt path. The User macro adds a
    // third menu entry.
    setting.SetMacroDefinition(QStringLiteral("#Define OUT %1\r\n"
                                              "Macro.Create(PortEvent_BeforeOpen)\r\n"
                                              "Macro.Attribute.Mode = CloseIfDone\r\n"
                                              "Macro.Statement.Monitor.Comment(\"note\"; \"opening\")\r\n"
                                              "Macro.Create(PortEvent_AfterOpen)\r\n"
                                              "Macro.Attribute.Mode = CloseIfDone\r\n"
                                              "Macro.Statement.Run(\"echo\"; 5; \"/bin/sh\"; -c \"echo ok > OUT\")\r\n"
                                              "Macro.Create(User)\r\n")
                                   .arg(out));
    const QString project = fDir.File(QStringLiteral("p.zpf"));
    // Saving the settings and opening them again as a project loads the macro list the way a real
    // project does, so the menu then lists all three macros.
    ASSERT_TRUE(setting.Save(project));
    ASSERT_TRUE(frm->Project().OpenProject(project));
    EXPECT_EQ(EntryNames(frm->Actions().mnuMacros->actions()).join(QLatin1Char(' ')),
              QStringLiteral("acMacroListImport acMacroListExport - acMacroListClear - PortEvent_BeforeOpen "
                             "PortEvent_AfterOpen User"));
    // The port instructions use the list's defines.
    EXPECT_EQ(frm->Partners().Macros->ReplaceDefines(QStringLiteral("OUT")), out);

    TCommentMonitor text, ansi, hex;
    frm->Distribution().SetMonitors(&text, &ansi, &hex);
    // A hanging dialog is closed, and the test fails on the file below.
    QTimer watchdog;
    watchdog.callOnTimeout([&] { dlg->done(QDialog::Rejected); });
    watchdog.start(10000);

    // The traces show that BeforeOpen starts before AfterOpen and that no other macro runs; the
    // comment and the file prove that each one also did its work.
    EXPECT_TRUE(frm->PerformMenuFunction(QStringLiteral("Port"), QStringLiteral("Open/Close")));
    EXPECT_EQ(Traces, (QStringList{"Start macro \"PortEvent_BeforeOpen\" (Perform by name: PortEvent_BeforeOpen)",
                                   "Start macro \"PortEvent_AfterOpen\" (Perform by name: PortEvent_AfterOpen)"}));
    EXPECT_EQ(text.Comments, QStringLiteral("opening"));
    ASSERT_NE(frm->PortLifecycle().Port(), nullptr);
    EXPECT_EQ(frm->PortLifecycle().Port()->Status(), 1);
    // "ok\n" in the file shows that Run started the shell and that OUT was replaced by the path.
    EXPECT_EQ(fDir.Read(QStringLiteral("out.txt")), QByteArray("ok\n"));
    EXPECT_TRUE(fDialogs.MessageTexts().isEmpty()) << fDialogs.MessageTexts().join('\n').toStdString();

    // The recording monitors are locals declared after frm, so they are destroyed before it; the
    // distribution must drop them first.
    frm->PortLifecycle().OpenAndConnectPort(false);
    frm->Distribution().SetMonitors(nullptr, nullptr, nullptr);
    // Destroying the controller must leave both macro partners unjoined.
    wiring.reset();
    EXPECT_FALSE(frm->Partners().Macros.Joined());
    EXPECT_FALSE(frm->Partners().MacroMenu.Joined());
}

TEST_F(MacroWiring, MacrosRunByRemoteKeyAndMenuFunction)
{
    auto frm = CreateStarted();
    TfrmMacroDlg dlg(frm.get(), *frm);
    TMacroController wiring(*frm, dlg);
    // RemoteKeyId 0x10 is key 16, so Perform(16) finds the macro and Perform(17) finds none. The
    // caption "Keyed macro" names its menu entry.
    TSetting::Instance().SetMacroDefinition(QStringLiteral("Macro.Create(Keyed)\r\n"
                                                           "Macro.Attribute.Caption = \"Keyed macro\"\r\n"
                                                           "Macro.Attribute.RemoteKeyId = 0x10\r\n"
                                                           "Macro.Attribute.Mode = CloseIfDone\r\n"));
    // No project is opened here, so the menu is loaded by hand from the definition just set.
    frm->Partners().MacroMenu->LoadSettings(frm->Actions().mnuMacros, frm->Actions().ToolBar1);
    EXPECT_TRUE(frm->Partners().Macros->Perform(16));
    EXPECT_FALSE(frm->Partners().Macros->Perform(17));
    // A macro's menu entry is found by its caption.
    EXPECT_TRUE(frm->PerformMenuFunction(QStringLiteral("macros"), QStringLiteral("Keyed macro")));
    // Both traces give the caption. The key start shows the key number, and the menu start shows
    // the macro's name.
    EXPECT_EQ(Traces, (QStringList{"Start macro \"Keyed macro\" (Perform by key: 16)",
                                   "Start macro \"Keyed macro\" (Action: Keyed)"}));
}
