// What every network port kind shares: its place in the kind table, its
// start state, the Received contract and the port instructions it lacks.
#include "core/Settings.h"
#include "ports/PortKinds.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortTcpServer.h"
#include "ports/formPortUdp.h"
#include "support/ScriptedDialogs.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(NetworkPortKinds, CreatedThroughTheTableWithTheBaseContract)
{
    // Each kind registers its factory in the kind table before CreatePortForm can build it. The
    // factory is removed again at the end of each pass with SetPortFormFactory(row.Kind, nullptr).
    TfrmPortUdp::Register();
    TfrmPortTcpC::Register();
    TfrmPortTcpS::Register();
    TfrmPortTcpLoop::Register();
    const struct {
        EPortKind Kind;
        const char* ObjectName;
    } rows[] = {
        {epkUdp, "frmPortUdp"},
        {epkTcpClient, "frmPortTcpC"},
        {epkTcpServer, "frmPortTcpS"},
        {epkTcpLoop, "frmPortTcpLoop"},
    };
    // The settings instance is released before the loop and again after it, so LoadSettings works
    // on settings that no earlier test has changed.
    TSetting::InstanceRelease();
    QWidget owner;
    for (const auto& row : rows) {
        // A new TScriptedDialogs for each kind, so MessageTexts holds only the boxes from this
        // pass.
        TScriptedDialogs dialogs;
        std::unique_ptr<TfrmPort> port(CreatePortForm(row.Kind, &owner));
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->parent(), &owner);
        EXPECT_EQ(port->objectName(), row.ObjectName);
        EXPECT_EQ(port->metaObject()->className(), PortKindInfo(row.Kind).ClassName);
        // -1 is the status of a port that is not open. It must still be -1 after
        // OpenAndConnect(false).
        EXPECT_EQ(port->Status(), -1);
        port->LoadSettings();

        QByteArray data = "keep";
        // With nothing received, Received returns false and leaves its argument as it was, which
        // the "keep" check confirms.
        EXPECT_FALSE(port->Received(data));
        EXPECT_EQ(data, "keep");
        EXPECT_EQ(port->ReceiveBufferSize(), 0);

        // The comma-separated list gives one "unknown" box per instruction, in the order given,
        // and the call returns false.
        EXPECT_FALSE(port->InstructDevice("SetDTR, SetRTS", true));
        EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Port instruction \"SetDTR\" is unknown!",
                                                       "Port instruction \"SetRTS\" is unknown!"}));
        port->OpenAndConnect(false);
        EXPECT_EQ(port->Status(), -1);
        SetPortFormFactory(row.Kind, nullptr);
    }
    TSetting::InstanceRelease();
}

} // namespace
