// The TCP server kind with real clients on 127.0.0.1.
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "ports/formPortTcpServer.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixture for the TCP server form. Releasing the settings singleton before and after each test
// keeps the port one test stores from reaching the next. Dialogs records the boxes the form
// raises, and the tests inspect its Boxes.
class TcpServerPort : public ::testing::Test {
protected:
    void SetUp() override { TSetting::InstanceRelease(); }
    void TearDown() override { TSetting::InstanceRelease(); }

    // Stores a free port in the settings. LoadSettings must run before OpenAndConnect so the form
    // listens on that port. The port is returned so the test's clients can connect to it.
    quint16 Open(TfrmPortTcpS& aForm)
    {
        const quint16 port = FreeTcpPort();
        TSetting::Instance().SetTcpSsPort(port);
        aForm.LoadSettings();
        aForm.OpenAndConnect(true);
        return port;
    }

    TScriptedDialogs Dialogs;
};

// A send with no client connected must throw EMsg with this text and id. If nothing is thrown,
// ADD_FAILURE marks the test failed. Any other exception type escapes to the test.
void ExpectRefused(TfrmPort& aForm)
{
    try {
        aForm.Send("x");
        ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Text(), "No client connected!");
        EXPECT_EQ(e.Id().Value, 0xC10100u);
    }
}

TEST_F(TcpServerPort, ServesTwoClients)
{
    TfrmPortTcpS form;
    TPortRecorder events(form);
    const quint16 port = Open(form);
    const QString prefix = "TCP Server: " + QString::number(port) + "=";
    // Status 0 here is listening with no client: the description ends in "=0", and a send is
    // refused.
    EXPECT_EQ(form.Status(), 0);
    EXPECT_EQ(events.Statuses, (QStringList{"0", "0"}));
    EXPECT_EQ(events.LastDescription(), prefix + "0");
    ExpectRefused(form);

    TTcpPeerClient first(port);
    TTcpPeerClient second(port);
    // Accepting happens in the event loop, so the test polls the form's count until both clients
    // are in.
    ASSERT_TRUE(WaitFor([&] { return form.OpenConnections() == 2; }));
    EXPECT_EQ(form.Status(), 1);
    EXPECT_EQ(events.LastDescription(), prefix + "2");
    // The client side is waited for as well, so both sockets are up before the broadcast.
    ASSERT_TRUE(first.WaitConnected() && second.WaitConnected());

    // A send reaches every client and is recorded once.
    form.Send("all");
    // The sent item is recorded at once, before any client reads it: one record for the two
    // clients.
    EXPECT_EQ(TakeItems(form), Items(pitSent, "all"));
    EXPECT_EQ(events.Grades, QList<EDataGrade>{edgTxData});
    ASSERT_TRUE(WaitFor([&] { return first.Received == "all" && second.Received == "all"; }));

    // What any client sends is received, not told apart.
    first.Send("1");
    // Each item is two bytes, the data byte and its type (as in 41104210). So one received byte
    // makes the buffer size 2, and the second client's byte makes it 4. Waiting for each in turn
    // fixes the order "12".
    ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() == 2; }));
    second.Send("2");
    ASSERT_TRUE(WaitFor([&] { return form.ReceiveBufferSize() == 4; }));
    EXPECT_EQ(TakeItems(form), Items(pitReceived, "12"));
    EXPECT_EQ(events.Grades.last(), edgRxData);

    // Status stays 1 while any connection remains and falls to 0 only when the last one closes.
    first.Close();
    ASSERT_TRUE(WaitFor([&] { return form.OpenConnections() == 1; }));
    EXPECT_EQ(form.Status(), 1);
    EXPECT_EQ(events.LastDescription(), prefix + "1");
    second.Close();
    ASSERT_TRUE(WaitFor([&] { return form.OpenConnections() == 0; }));
    EXPECT_EQ(form.Status(), 0);
    EXPECT_EQ(events.LastDescription(), prefix + "0");
    ExpectRefused(form);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

TEST_F(TcpServerPort, ClosingDropsEveryClientAtOnce)
{
    TfrmPortTcpS form;
    TPortRecorder events(form);
    const quint16 port = Open(form);
    TTcpPeerClient first(port);
    TTcpPeerClient second(port);
    ASSERT_TRUE(WaitFor([&] { return form.OpenConnections() == 2; }));

    // Cleared so that only what the close reports is checked.
    events.Statuses.clear();
    form.OpenAndConnect(false);
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(form.OpenConnections(), 0);
    EXPECT_EQ(events.Statuses, QStringList{"-1"});
    EXPECT_TRUE(first.WaitDisconnected() && second.WaitDisconnected());
    // The 20 ms wait gives late disconnect notices a chance to arrive; none may add a status.
    QTest::qWait(20);
    EXPECT_EQ(events.Statuses, QStringList{"-1"});  // no client events afterwards

    // The same socket object listens again; the count starts afresh.
    TTcpServerSocket* socket = form.SSocket();
    form.OpenAndConnect(true);
    EXPECT_EQ(form.SSocket(), socket);
    EXPECT_EQ(form.Status(), 0);
    TTcpPeerClient third(port);
    ASSERT_TRUE(WaitFor([&] { return form.OpenConnections() == 1; }));
}

TEST_F(TcpServerPort, ClosingInsideABoxOfAClientsReadKeepsThatConnectionUntilTheReadEnds)
{
    TfrmPortTcpS form;
    const quint16 port = Open(form);
    TTcpPeerClient client(port);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    // QPointer becomes null when the connection object is deleted, which shows how long it lived.
    const QPointer<QTcpSocket> connection = form.SSocket()->Connections(0);
    // A box (a macro dialog, say) shown while the client's bytes are being
    // taken; in its event loop the port is closed.
    bool aliveInTheBox = false;
    // The grade callback runs inside the client's read. A nested event loop lasts 60 ms, and the
    // close fires after 10 ms inside it. The connection must still exist when the loop ends.
    form.FOnDataGrade = [&](QObject*, EDataGrade) {
        QEventLoop box;
        QTimer::singleShot(10, [&] { form.OpenAndConnect(false); });
        QTimer::singleShot(60, &box, &QEventLoop::quit);
        box.exec();
        aliveInTheBox = !connection.isNull();
    };
    client.Send("x");
    ASSERT_TRUE(WaitFor([&] { return form.Status() == -1; }));
    // Once the read has returned, the connection is deleted.
    EXPECT_TRUE(WaitFor([&] { return connection.isNull(); }));
    EXPECT_TRUE(aliveInTheBox);
    EXPECT_TRUE(client.WaitDisconnected());
}

TEST_F(TcpServerPort, PortInUseShowsABoxAndStaysClosed)
{
    QTcpServer holder;
    // Port 0 lets the system choose a free port. The form is then pointed at it so its listen
    // fails.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    TfrmPortTcpS form;
    TPortRecorder events(form);
    TSetting::Instance().SetTcpSsPort(holder.serverPort());
    form.LoadSettings();
    form.OpenAndConnect(true);
    EXPECT_EQ(form.Status(), -1);
    // The failed open reports a single -1 status and leaves the port closed.
    EXPECT_EQ(events.Statuses, QStringList{"-1"});
    ASSERT_EQ(Dialogs.Boxes.size(), 1);
    EXPECT_EQ(Dialogs.Boxes.first().Type, mtError);
    EXPECT_TRUE(Dialogs.Boxes.first().Text.startsWith(
        "TCP Server: cannot listen on port " + QString::number(holder.serverPort()) + " ("));
    // Qt's text with the code of an address in use.
    EXPECT_EQ(Dialogs.Boxes.first().Text, "TCP Server: cannot listen on port " + QString::number(holder.serverPort()) +
                                              " (The bound address is already in use (10048)).");
}

TEST_F(TcpServerPort, AClientsResetClosesTheServerWithABoxNamingThatClient)
{
    TfrmPortTcpS form;
    const quint16 port = Open(form);
    TTcpPeerClient other(port);
    TTcpPeerClient resetting(port);
    ASSERT_TRUE(WaitFor([&] { return form.OpenConnections() == 2; }));
    ASSERT_TRUE(resetting.WaitConnected());
    // The box names the client by its address as the server sees it, which is the client socket's
    // local port.
    const QString client = "127.0.0.1:" + QString::number(resetting.Socket->localPort());
    ResetConnection(resetting.Socket);
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    // The short wait lets any second box show up; exactly one is expected.
    QTest::qWait(20);
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"Connection reset by peer (10054) on the connection from " + client});
    EXPECT_EQ(form.Status(), -1);
    // Because the server closes on the reset, the other client is dropped too.
    EXPECT_TRUE(other.WaitDisconnected());
}

TEST_F(TcpServerPort, DialogAddressesOkAndCancel)
{
    TfrmPortTcpS form;
    TPortRecorder events(form);
    EXPECT_EQ(form.windowTitle(), "TCP Server Socket Setting");
    TSetting::Instance().SetTcpSsPort(100);
    form.LoadSettings();
    EXPECT_EQ(form.tbPort->text(), "100");
    EXPECT_EQ(events.LastDescription(), "TCP Server: 100=0");
    // At least two addresses are listed, with the loopback address last.
    ASSERT_GE(form.lbAddresses->count(), 2);
    EXPECT_EQ(form.lbAddresses->item(form.lbAddresses->count() - 1)->text(), "127.0.0.1");
    EXPECT_EQ(form.lbAddresses->focusPolicy(), Qt::ClickFocus);

    form.open();
    form.tbPort->setText("7000");
    form.btOk->click();
    EXPECT_EQ(TSetting::Instance().TcpSsPort(), 7000);
    EXPECT_EQ(events.LastDescription(), "TCP Server: 7000=0");
    EXPECT_EQ(form.Status(), -1);

    // Cancel discards the edit and puts back the stored 7000.
    form.open();
    form.tbPort->setText("1");
    form.btCancel->click();
    EXPECT_EQ(form.tbPort->text(), "7000");

    // An empty port fails on OK: one box, and the dialog stays open until Cancel.
    form.open();
    form.tbPort->clear();
    form.btOk->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Dialogs.Boxes.size(), 1);
    form.btCancel->click();
}

} // namespace
