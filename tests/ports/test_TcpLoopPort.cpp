// The TCP loop kind between a real remote server and real local clients
// on 127.0.0.1.
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "ports/formPortTcpLoop.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class TcpLoopPort : public ::testing::Test {
protected:
    void SetUp() override { TSetting::InstanceRelease(); }
    void TearDown() override { TSetting::InstanceRelease(); }

    // Opens aForm between a fresh local port and the remote server and
    // waits until the remote connection stands.
    void Open(TfrmPortTcpLoop& aForm)
    {
        TSetting& s = TSetting::Instance();
        LocalPort = FreeTcpPort();
        s.SetTcpLoopServerPort(LocalPort);
        s.SetTcpLoopClientPort(Remote.Port());
        s.SetTcpLoopClientAddr("127.0.0.1");
        aForm.LoadSettings();
        aForm.OpenAndConnect(true);
        EXPECT_EQ(aForm.ServerStatus(), 0);
        EXPECT_EQ(aForm.Status(), 0);
        ASSERT_TRUE(WaitFor([&] { return aForm.ClientStatus() == 1; }));
        ASSERT_TRUE(Remote.WaitForClients(1));
    }

    TScriptedDialogs Dialogs;
    TTcpPeerServer Remote;
    quint16 LocalPort = 0;
};

TEST_F(TcpLoopPort, RelaysBothWays)
{
    TfrmPortTcpLoop form;
    TPortRecorder events(form);
    Open(form);
    // The remote connection alone does not open the loop.
    EXPECT_EQ(form.Status(), 0);

    TTcpPeerClient a(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    EXPECT_EQ(form.ServerStatus(), 1);

    // Local client to remote server: recorded as sent, with the Rx signal.
    events.Grades.clear();
    a.Send("AB");
    ASSERT_TRUE(WaitFor([&] { return Remote.Received == "AB"; }));
    EXPECT_EQ(TakeItems(form), QByteArray::fromHex("41104210"));
    EXPECT_EQ(events.Grades, QList<EDataGrade>{edgRxData});

    // Remote server to local clients: recorded as received, with the Tx signal.
    events.Grades.clear();
    Remote.SendToAll("CD");
    ASSERT_TRUE(WaitFor([&] { return a.Received == "CD"; }));
    EXPECT_EQ(TakeItems(form), QByteArray::fromHex("43014401"));
    EXPECT_EQ(events.Grades, QList<EDataGrade>{edgTxData});

    // With two local clients the remote reaches both, a client only the remote.
    TTcpPeerClient b(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.OpenServerConnections() == 2; }));
    EXPECT_EQ(events.LastDescription(),
              QString("TCP Server %1=2; Client 127.0.0.1:%2").arg(LocalPort).arg(Remote.Port()));
    // Opened again while open: the clients, their count and the remote
    // connection stay.
    form.OpenAndConnect(true);
    EXPECT_EQ(form.OpenServerConnections(), 2);
    EXPECT_EQ(form.Status(), 1);
    EXPECT_EQ(Remote.Clients.size(), 1);
    Remote.SendToAll("E");
    ASSERT_TRUE(WaitFor([&] { return a.Received == "CDE" && b.Received == "E"; }));
    b.Send("G");
    ASSERT_TRUE(WaitFor([&] { return Remote.Received == "ABG"; }));
    QTest::qWait(20);
    EXPECT_EQ(a.Received, "CDE");
    EXPECT_EQ(TakeItems(form), Items(pitReceived, "E") + Items(pitSent, "G"));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

TEST_F(TcpLoopPort, MissingSideDropsTheBytes)
{
    TfrmPortTcpLoop form;
    Open(form);

    // The remote server talks while no local client is there.
    Remote.SendToAll("lost");
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"No client connected!\r\nID: C30300:0"});
    EXPECT_EQ(form.ReceiveBufferSize(), 0);

    // The remote server goes: a local client's bytes cannot be forwarded.
    TTcpPeerClient a(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    Remote.DisconnectAll();
    ASSERT_TRUE(WaitFor([&] { return form.ClientStatus() == -1; }));
    EXPECT_EQ(form.Status(), -1);
    Dialogs.Clear();
    a.Send("x");
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"No server connected!\r\nID: C30200:0"});
    EXPECT_EQ(form.ReceiveBufferSize(), 0);
    EXPECT_TRUE(a.Connected());
}

// A remote server that streams while no local client is there raises one
// box, not one per read; the rest is dropped and counted in the description.
TEST_F(TcpLoopPort, NoClientIsOneBoxUntilAClientConnects)
{
    TfrmPortTcpLoop form;
    TPortRecorder events(form);
    Open(form);
    const auto description = [&](int aClients) {
        return QString("TCP Server %1=%2; Client 127.0.0.1:%3").arg(LocalPort).arg(aClients).arg(Remote.Port());
    };
    const QString noClient = "No client connected!\r\nID: C30300:0";

    // Many reads, each on its own: one box for all of them.
    const auto stream = [&](qint64 aDroppedBefore) {
        for (int i = 0; i < 40; ++i) {
            Remote.SendToAll(QByteArray(25, 'x'));
            QTest::qWait(2);
        }
        return WaitFor([&] { return form.Transport().DroppedWithoutClient() == aDroppedBefore + 1000; });
    };
    ASSERT_TRUE(stream(0));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{noClient});
    EXPECT_EQ(form.ReceiveBufferSize(), 0);
    EXPECT_EQ(events.LastDescription(), description(0) + "; 1000 bytes dropped without client");

    // A local client gets what comes while it is there, and nothing before.
    TTcpPeerClient a(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    Remote.SendToAll("hi");
    ASSERT_TRUE(WaitFor([&] { return a.Received == "hi"; }));
    EXPECT_EQ(TakeItems(form), Items(pitReceived, "hi"));
    EXPECT_EQ(events.LastDescription(), description(1) + "; 1000 bytes dropped without client");

    // It goes: the next absence is one box again.
    a.Close();
    ASSERT_TRUE(WaitFor([&] { return form.ServerStatus() == 0; }));
    Dialogs.Clear();
    ASSERT_TRUE(stream(1000));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{noClient});
    EXPECT_EQ(form.ReceiveBufferSize(), 0);

    // Closing ends the count; the first read after opening again is a box.
    form.OpenAndConnect(false);
    EXPECT_EQ(form.Transport().DroppedWithoutClient(), 0);
    Open(form);
    Dialogs.Clear();
    Remote.SendToAll("z");
    ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{noClient});
    EXPECT_EQ(events.LastDescription(), description(0) + "; 1 byte dropped without client");
}

// The mirror case: a local client that streams while the remote connection
// does not stand raises one box until the remote server connects again.
TEST_F(TcpLoopPort, NoServerIsOneBoxUntilTheServerConnectsAgain)
{
    TfrmPortTcpLoop form;
    TPortRecorder events(form);
    Open(form);
    TTcpPeerClient a(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    const QString noServer = "No server connected!\r\nID: C30200:0";
    const QString description = QString("TCP Server %1=1; Client 127.0.0.1:%2").arg(LocalPort).arg(Remote.Port());

    const auto remoteGoes = [&] {
        Remote.DisconnectAll();
        return WaitFor([&] { return form.ClientStatus() == -1; });
    };
    const auto stream = [&](qint64 aDroppedBefore) {
        for (int i = 0; i < 40; ++i) {
            a.Send(QByteArray(25, 'x'));
            QTest::qWait(2);
        }
        return WaitFor([&] { return form.Transport().DroppedWithoutServer() == aDroppedBefore + 1000; });
    };
    ASSERT_TRUE(remoteGoes());
    ASSERT_TRUE(stream(0));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{noServer});
    EXPECT_EQ(form.ReceiveBufferSize(), 0);
    EXPECT_EQ(events.LastDescription(), description + "; 1000 bytes dropped without server");
    EXPECT_TRUE(a.Connected());

    // Connecting again keeps the local client; its bytes go through again.
    const QByteArray before = Remote.Received;
    form.OpenAndConnect(true);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    a.Send("hi");
    ASSERT_TRUE(WaitFor([&] { return Remote.Received == before + "hi"; }));
    EXPECT_EQ(TakeItems(form), Items(pitSent, "hi"));

    // The remote server goes again: one box again, the count goes on.
    ASSERT_TRUE(remoteGoes());
    Dialogs.Clear();
    ASSERT_TRUE(stream(1000));
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{noServer});
    EXPECT_EQ(events.LastDescription(), description + "; 2000 bytes dropped without server");

    // Closing ends the count.
    form.OpenAndConnect(false);
    EXPECT_EQ(form.Transport().DroppedWithoutServer(), 0);
}

TEST_F(TcpLoopPort, ClosingAndReopeningStartsTheCountAfresh)
{
    TfrmPortTcpLoop form;
    TPortRecorder events(form);
    Open(form);
    TTcpPeerClient a(LocalPort);
    TTcpPeerClient b(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.OpenServerConnections() == 2; }));

    form.OpenAndConnect(false);
    EXPECT_EQ(form.Status(), -1);
    EXPECT_EQ(form.OpenServerConnections(), 0);
    EXPECT_TRUE(a.WaitDisconnected() && b.WaitDisconnected());

    form.OpenAndConnect(true);
    EXPECT_EQ(events.LastDescription(),
              QString("TCP Server %1=0; Client 127.0.0.1:%2").arg(LocalPort).arg(Remote.Port()));
    ASSERT_TRUE(WaitFor([&] { return form.ClientStatus() == 1; }));
    TTcpPeerClient c(LocalPort);
    ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
    EXPECT_EQ(form.OpenServerConnections(), 1);
}

// An error box of the loop names the side it comes from.
TEST_F(TcpLoopPort, ErrorBoxesNameTheSide)
{
    TSetting& s = TSetting::Instance();
    {
        // No remote server listens.
        const quint16 closed = FreeTcpPort();
        TfrmPortTcpLoop form;
        s.SetTcpLoopServerPort(FreeTcpPort());
        s.SetTcpLoopClientPort(closed);
        s.SetTcpLoopClientAddr("127.0.0.1");
        form.LoadSettings();
        form.OpenAndConnect(true);
        ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
        QTest::qWait(20);
        EXPECT_EQ(Dialogs.MessageTexts(),
                  QStringList{"Connection refused (10061) connecting to 127.0.0.1:" + QString::number(closed) +
                              " (remote side)"});
        EXPECT_EQ(form.Status(), -1);
        EXPECT_EQ(form.ServerStatus(), -1);
    }
    {
        // A local client resets its connection.
        Dialogs.Clear();
        TfrmPortTcpLoop form;
        Open(form);
        TTcpPeerClient local(LocalPort);
        ASSERT_TRUE(WaitFor([&] { return form.Status() == 1; }));
        const QString client = "127.0.0.1:" + QString::number(local.Socket->localPort());
        ResetConnection(local.Socket);
        ASSERT_TRUE(WaitFor([&] { return !Dialogs.Boxes.isEmpty(); }));
        QTest::qWait(20);
        EXPECT_EQ(Dialogs.MessageTexts(),
                  QStringList{"Connection reset by peer (10054) on the connection from " + client + " (local side)"});
        EXPECT_EQ(form.Status(), -1);
        EXPECT_EQ(form.ClientStatus(), -1);
    }
    {
        // The local port is taken: the server side's listen error.
        Dialogs.Clear();
        TTcpPeerServer holder;
        TfrmPortTcpLoop form;
        s.SetTcpLoopServerPort(holder.Port());
        s.SetTcpLoopClientPort(Remote.Port());
        form.LoadSettings();
        form.OpenAndConnect(true);
        EXPECT_EQ(Dialogs.MessageTexts(), QStringList{"TCP Server: cannot listen on port " +
                                                      QString::number(holder.Port()) +
                                                      " (The bound address is already in use (10048))."});
        EXPECT_EQ(form.Status(), -1);
    }
}

TEST_F(TcpLoopPort, DialogDefaultsOkAndCancel)
{
    TfrmPortTcpLoop form;
    TPortRecorder events(form);
    EXPECT_EQ(form.windowTitle(), "TCP Loop");
    EXPECT_EQ(form.tbClientAddress->text(), "127.0.0.1");
    EXPECT_EQ(form.tbServerPort->text(), "100");
    EXPECT_EQ(form.cboClientType->currentText(), "Asynchron");

    TSetting& s = TSetting::Instance();
    s.SetTcpLoopServerPort(200);
    s.SetTcpLoopClientPort(300);
    form.LoadSettings();
    EXPECT_FALSE(form.tbClientAddress->text().isEmpty());  // the first local address
    EXPECT_EQ(form.lbServerAddresses->item(form.lbServerAddresses->count() - 1)->text(), "127.0.0.1");
    EXPECT_EQ(events.LastDescription(), "TCP Server 200=0; Client " + form.tbClientAddress->text() + ":300");

    form.open();
    form.btCancel->click();
    EXPECT_EQ(form.tbClientAddress->text(), "");

    form.open();
    form.tbServerPort->setText("201");
    form.tbClientPort->setText("301");
    form.tbClientAddress->setText("10.0.0.1");
    form.btOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(s.TcpLoopServerPort(), 201);
    EXPECT_EQ(s.TcpLoopClientPort(), 301);
    EXPECT_EQ(s.TcpLoopClientAddr(), "10.0.0.1");
    EXPECT_EQ(events.LastDescription(), "TCP Server 201=0; Client 10.0.0.1:301");
    EXPECT_EQ(form.Status(), -1);
}

} // namespace
