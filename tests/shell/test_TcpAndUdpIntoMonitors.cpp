// The network port kinds end to end: real peers on 127.0.0.1, the port
// kind, the running data distribution and the three monitors.
#include "core/IniFileIo.h"
#include "core/Settings.h"
#include "ports/formPortTcpClient.h"
#include "ports/formPortTcpLoop.h"
#include "ports/formPortUdp.h"
#include "shell/DataDistribution.h"
#include "support/NetPeers.h"
#include "support/ScriptedDialogs.h"
#include "views/RichEditEx.h"
#include "views/formMonitor.h"

#include <QMainWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test builds three monitors docked in a host window at indexes 0, 1 and 2 (text, ANSI, hex),
// hands them to one data distribution and starts a distributor thread on it. Shown and WaitShown
// address the monitors by these indexes.
class NetKindsIntoMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings and ini singletons are released before and after each test, so values set
        // by one test never reach the next.
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
        fHost = std::make_unique<QMainWindow>();
        const char* titles[3] = {"Text Monitor", "ANSI Monitor", "Hex Monitor"};
        for (int i = 0; i < 3; ++i) {
            auto* monitor = new TfrmMonitor(fHost.get());
            monitor->SetTitle(QString::fromLatin1(titles[i]));
            monitor->SetRxColor(clBlue);
            monitor->SetTxColor(clRed);
            // Only index 2 shows hex, which is why hex expectations such as "<48 69 01 >" are
            // always checked on monitor 2.
            monitor->SetHexMode(i == 2);
            fHost->addDockWidget(Qt::RightDockWidgetArea, monitor);
            monitor->show();
            Monitors[i] = monitor;
        }
        fHost->resize(800, 600);
        fHost->show();
        // SetMonitors takes the monitors in index order, so index 0 is the text monitor, 1 the
        // ANSI monitor and 2 the hex monitor.
        Distribution.SetMonitors(Monitors[0], Monitors[1], Monitors[2]);
        Distributor.SetWaitTime(10);
    }

    void TearDown() override
    {
        // The distributor is stopped first, then the port is detached, and only then are the
        // monitors destroyed with the host. The distributor is therefore no longer running when
        // the port and monitors it was given go away.
        Distributor.Terminate();
        Distribution.SetPort(nullptr);
        fHost.reset();
        TSetting::InstanceRelease();
        TIniFileIo::InstanceRelease();
    }

    // Connects the port's transport to the distribution and starts the distributor. Every test
    // calls this before OpenAndConnect.
    void Run(TfrmPort& aPort)
    {
        Distribution.SetPort(&aPort.Transport());
        Distributor.Start();
    }

    // A monitor's text with the received bytes in "<...>" and the sent
    // bytes in "[...]"; comments and line breaks as they stand.
    QString Shown(int aMonitor) const
    {
        // open holds the mark that is still unclosed. Example: a blue run "Hi\x01" followed by a
        // red run "ok" gives "<Hi\x01" first, then the colour change closes it and opens "[", so
        // the result is "<Hi\x01>[ok]".
        QString result;
        QChar open;
        auto close = [&] {
            if (open == u'<')
                result += u'>';
            else if (open == u'[')
                result += u']';
            open = QChar();
        };
        const TRichEditEx* edit = Monitors[aMonitor]->RichEdit;
        for (const auto& f : edit->TextRuns(0, edit->CharacterCount() - 1)) {
            const QColor color = f.Format.Color;
            const QChar mark = color == TColorToQColor(clBlue) ? u'<' : color == TColorToQColor(clRed) ? u'[' : QChar();
            const QStringList lines = f.Text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) {
                    // A line break always closes the open mark before the '\n', so no mark spans
                    // two lines. Blue "xy\n" followed by blue "z\n" gives "<xy>\n<z>\n".
                    close();
                    result += u'\n';
                }
                // Empty pieces come from a leading, trailing or doubled '\n'. They add nothing and
                // do not reopen a mark.
                if (lines[i].isEmpty())
                    continue;
                // Only a change of colour closes and reopens a mark, so neighbouring runs of the
                // same colour merge inside one pair of brackets.
                if (mark != open) {
                    close();
                    if (!mark.isNull())
                        result += mark;
                    open = mark;
                }
                result += lines[i];
            }
        }
        // Closes any mark still open at the end of the text.
        close();
        return result;
    }

    bool WaitShown(int aMonitor, const QString& aText)
    {
        // True once the monitor's marked text equals aText exactly, as WaitFor reports; partial
        // matches do not count.
        return WaitFor([&] { return Shown(aMonitor) == aText; });
    }

    TScriptedDialogs Dialogs;
    TfrmMonitor* Monitors[3] = {};
    TDataDistribution Distribution;
    // Distribution is declared before Distributor, so it is constructed first and is already alive
    // when the distributor is built on it.
    TThreadDataDistributor Distributor{Distribution};

private:
    std::unique_ptr<QMainWindow> fHost;
};

// A TCP client port connected to a local peer server. The server's bytes show as received text and
// hex, and the client's "ok" shows as sent after them.
TEST_F(NetKindsIntoMonitors, TcpClientShowsTheServersBytes)
{
    TTcpPeerServer server;
    TSetting::Instance().SetTcpCsAddress("127.0.0.1");
    TSetting::Instance().SetTcpCsPort(server.Port());
    TfrmPortTcpC port;
    port.LoadSettings();
    Run(port);
    port.OpenAndConnect(true);
    // Status() must reach 1 and the server must register the client before any data is sent, or
    // the first bytes could be lost.
    ASSERT_TRUE(WaitFor([&] { return port.Status() == 1; }));
    ASSERT_TRUE(server.WaitForClients(1));

    server.SendToAll("Hi\x01");
    EXPECT_TRUE(WaitShown(0, "<Hi\x01>")) << Shown(0).toStdString();
    EXPECT_TRUE(WaitShown(2, "<48 69 01 >")) << Shown(2).toStdString();
    port.Send("ok");
    EXPECT_TRUE(WaitShown(1, "<Hi\x01>[ok]")) << Shown(1).toStdString();
    // The monitor showing "[ok]" alone does not prove sending, so the server must also receive the
    // bytes.
    ASSERT_TRUE(WaitFor([&] { return server.Received == "ok"; }));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// The loop port listens on localPort and connects out to the remote server. The test's local
// client joins the listening side, so data crosses the loop in both directions.
TEST_F(NetKindsIntoMonitors, TcpLoopShowsBothDirections)
{
    TTcpPeerServer remote;
    const quint16 localPort = FreeTcpPort();
    TSetting& s = TSetting::Instance();
    s.SetTcpLoopServerPort(localPort);
    s.SetTcpLoopClientPort(remote.Port());
    s.SetTcpLoopClientAddr("127.0.0.1");
    TfrmPortTcpLoop port;
    port.LoadSettings();
    Run(port);
    port.OpenAndConnect(true);
    // Opening the loop first connects to the remote server; only after that does the local client
    // connect to the loop's listening port.
    ASSERT_TRUE(remote.WaitForClients(1));
    TTcpPeerClient local(localPort);
    ASSERT_TRUE(WaitFor([&] { return port.Status() == 1; }));

    // The local client's bytes are the sent side, the remote server's the
    // received side.
    local.Send("AB");
    ASSERT_TRUE(WaitFor([&] { return remote.Received == "AB"; }));
    ASSERT_TRUE(WaitShown(2, "[41 42 ]")) << Shown(2).toStdString();
    remote.SendToAll("CD");
    ASSERT_TRUE(WaitFor([&] { return local.Received == "CD"; }));
    EXPECT_TRUE(WaitShown(2, "[41 42 ]<43 44 >")) << Shown(2).toStdString();
    EXPECT_TRUE(WaitShown(0, "[AB]<CD>")) << Shown(0).toStdString();
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

// With source info 1, a datagram from a peer other than the target is preceded by its uncoloured
// source "{address:port}". The Rx tag adds a line break after each received datagram, and the
// empty Tx tag adds nothing after sent data.
TEST_F(NetKindsIntoMonitors, UdpShowsTheSourceAndSends)
{
    TUdpPeer target;
    TSetting& s = TSetting::Instance();
    s.SetUdpTargetAddress("127.0.0.1");
    s.SetUdpTargetPort(target.Port());
    const quint16 listening = FreeUdpPort();
    s.SetUdpListeningPort(listening);
    s.SetUdpSourceInfo(1);  // if different from target
    s.SetUdpTagAfterTx("");
    s.SetUdpTagAfterRx("\\0D\\0A");
    TfrmPortUdp port;
    port.LoadSettings();
    Run(port);
    port.OpenAndConnect(true);
    // Unlike the TCP kinds, UDP reports status 1 at once, without waiting.
    ASSERT_EQ(port.Status(), 1);

    TUdpPeer other;
    other.SendTo(listening, "xy");
    const QString source = "{127.0.0.1:" + QString::number(other.Port()) + "}";
    ASSERT_TRUE(WaitShown(0, source + "<xy>\n")) << Shown(0).toStdString();
    target.SendTo(listening, "z");
    // The target's own datagram gets no source text, because it comes from the target address.
    ASSERT_TRUE(WaitShown(0, source + "<xy>\n<z>\n")) << Shown(0).toStdString();
    port.Send("out");
    EXPECT_TRUE(WaitShown(0, source + "<xy>\n<z>\n[out]")) << Shown(0).toStdString();
    // The target must have received exactly one datagram, "out", with no Tx tag bytes appended.
    ASSERT_TRUE(WaitFor([&] { return target.Datagrams == QList<QByteArray>{"out"}; }));
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

} // namespace
