// The TCP client kind against real servers on 127.0.0.1.
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "ports/formPortTcpClient.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Settings are released before and after each test, so the address and port come only from what
// the test itself stores.
class TcpClientPort : public ::testing::Test {
protected:
    void SetUp() override { TSetting::InstanceRelease(); }
    void TearDown() override { TSetting::InstanceRelease(); }

    // The form reads the address and port only through LoadSettings, so they are stored in the
    // settings first.
    void Load(TfrmPortTcpC& aForm, quint16 aPort)
    {
        TSetting::Instance().SetTcpCsAddress("127.0.0.1");
        TSetting::Instance().SetTcpCsPort(aPort);
        aForm.LoadSettings();
    }

    // Captures message boxes instead of showing them; each test checks that Boxes is empty or
    // holds the expected texts.
    TScriptedDialogs Dialogs;
};

TEST_F(TcpClientPort, ConnectsExchangesAndCloses)
{
    TTcpPeerServer server;
    TfrmPortTcpC form;
    TPortRecorder events(form);
    Load(form, server.Port());
    EXPECT_EQ(events.Descriptions, QStringList{"TCP Client 127.0.0.1:" + QString::number(server.Port())});

    form.OpenAndConnect(true);
    // 0 is the status while the connection is being made, 1 once it stands and -1 once closed.
    EXPECT_EQ(form.Status(), 0);
    // Not yet connected: refused, nothing recorded.
    try {
        // Send before the connection stands throws an EMsg with id 0xC20100 and records nothing.
        form.Send("early");
        ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Text(), "Before send, connect a server.");
        EXPECT_EQ(e.Id().Value, 0xC20100u);
    }
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    EXPECT_EQ(events.Statuses, (QStringList{"0", "0", "1"}));
    ASSERT_TRUE(server.WaitForClients(1));

    // The server's bytes become received items.
    server.SendToAll(QByteArray("\x00\xFFhi", 4));
    // Four bytes fill eight bytes of buffer, since each byte is kept as an item holding its tag
    // and the byte.
    ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() == 8; }));
    EXPECT_EQ(TakeItems(form), Items(pitReceived, QByteArray("\x00\xFFhi", 4)));
    EXPECT_EQ(events.Grades, QList<EDataGrade>{edgRxData});

    form.Send("ok");
    // Sent bytes are recorded as pitSent items as soon as Send returns, before the server has read
    // them.
    EXPECT_EQ(TakeItems(form), Items(pitSent, "ok"));
    EXPECT_EQ(events.Grades.last(), edgTxData);
    ASSERT_TRUE(WaitFor([&] { return server.Received == "ok"; }));

    // Closing: the disconnect event, then the base's status event.
    events.Statuses.clear();
    form.OpenAndConnect(false);
    EXPECT_EQ(events.Statuses, (QStringList{"-1", "-1"}));
    EXPECT_TRUE(WaitFor([&] { return server.Clients.first()->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// OpenAndConnect uses the settings LoadSettings read, not the edit fields: a different typed
// address and an empty port field still reach the loopback server.
TEST_F(TcpClientPort, OpeningUsesTheConfirmedSettingsNotWhatIsTyped)
{
    TTcpPeerServer server;
    TfrmPortTcpC form;
    Load(form, server.Port());
    form.tbAddress->setText("10.255.255.1");
    form.tbPort->clear();
    form.OpenAndConnect(true);
    EXPECT_TRUE(server.WaitForClients(1));
    EXPECT_TRUE(WaitFor([&] { return form.Status() == 1; }));
}

TEST_F(TcpClientPort, OpeningWithoutANumberStopsBeforeConnecting)
{
    TfrmPortTcpC form;
    TPortRecorder events(form);
    Load(form, 100);
    // Clearing the transport's stored port makes the number conversion throw EConvertError before
    // anything opens. The status stays -1 and no status event is sent.
    form.Transport().Settings.Port.clear();
    EXPECT_THROW(form.OpenAndConnect(true), EConvertError);
    EXPECT_EQ(form.Status(), -1);
    EXPECT_TRUE(events.Statuses.isEmpty());
}

// A failed connection or an error on it closes the port with one box that
// names what went wrong, its code and the server.
TEST_F(TcpClientPort, ErrorBoxSaysWhatItsCodeAndTheServer)
{
    // A free port has no listener, so connecting to it is refused.
    const quint16 closed = FreeTcpPort();
    TTcpPeerServer server;
    const QString serverPort = QString::number(server.Port());
    const struct {
        const char* Name;
        QString Address;
        quint16 Port;
        bool ServerResets;  // else the connection never stands
        QString Box;
    } cases[] = {
        {"refused", "127.0.0.1", closed, false,
         "Connection refused (10061) connecting to 127.0.0.1:" + QString::number(closed)},
        // A name that no lookup can resolve, so no name server is asked.
        {"host not found", "no such host", 100, false, "Host not found (11001) connecting to no such host:100"},
        {"reset", "127.0.0.1", server.Port(), true,
         "Connection reset by peer (10054) on the connection to 127.0.0.1:" + serverPort},
    };
    // Each case gets a new form and cleared dialogs, so only that case's box is counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Clear();
        TfrmPortTcpC form;
        TPortRecorder events(form);
        TSetting::Instance().SetTcpCsAddress(c.Address);
        TSetting::Instance().SetTcpCsPort(c.Port);
        form.LoadSettings();
        form.OpenAndConnect(true);
        if (c.ServerResets) {
            ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
            ASSERT_TRUE(server.WaitForClients(1));
            // Resetting the server's accepted socket gives an error on a connection that had
            // already stood, not on connecting.
            ResetConnection(server.Clients.takeLast());
        }
        ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
        // The short wait lets a second box appear if one were shown, so the check for exactly one
        // box is meaningful.
        QTest::qWait(20);
        EXPECT_EQ(Dialogs.MessageTexts(), QStringList{c.Box});
        EXPECT_EQ(Dialogs.Boxes.first().Type, mtError);
        EXPECT_EQ(form.Status(), -1);
        EXPECT_EQ(events.Statuses.last(), "-1");
    }
}

// Without LoadSettings the form already has its title and a mode list with only "Asynchron".
TEST_F(TcpClientPort, DialogDefaultsOkAndCancel)
{
    TfrmPortTcpC form;
    TPortRecorder events(form);
    EXPECT_EQ(form.windowTitle(), "TCP Client Socket Setting");
    EXPECT_EQ(form.ComboBox1->currentText(), "Asynchron");
    EXPECT_EQ(form.ComboBox1->count(), 1);

    // No stored address: the machine's first local address.
    TSetting::Instance().SetTcpCsPort(2000);
    form.LoadSettings();
    EXPECT_FALSE(form.tbAddress->text().isEmpty());
    EXPECT_EQ(form.tbPort->text(), "2000");

    form.open();
    // Cancel puts back the stored settings, which hold no address, so the filled-in local address
    // is cleared and the description shows only ":2000".
    form.btCancel->click();
    EXPECT_EQ(form.tbAddress->text(), "");
    EXPECT_EQ(events.LastDescription(), "TCP Client :2000");

    form.open();
    form.tbAddress->setText("192.168.1.10");
    form.tbPort->setText("100");
    // OK stores the typed address and port and updates the description, but opens nothing: the
    // status stays -1 and there is no socket.
    form.btOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(TSetting::Instance().TcpCsAddress(), "192.168.1.10");
    EXPECT_EQ(TSetting::Instance().TcpCsPort(), 100);
    EXPECT_EQ(events.LastDescription(), "TCP Client 192.168.1.10:100");
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(form.CSocket(), nullptr);
}

} // namespace
