// The views fed by the data distribution from a port: the byte assignment
// window and the three monitors.
#include "shell/DataDistribution.h"
#include "support/FakePort.h"
#include "views/ByteAssignmentFixture.h"
#include "views/MonitorFixture.h"
#include "widgets/KivAction.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST_F(ByteAssignment, ABadEscapeTagIsReportedOnceAndShownRaw)
{
    // Both tags on byte 66 are unknown, so creating the window reports them together in one error
    // box, one line per tag joined by CRLF.
    WriteIni("[ANSI Assignment]\r\n66=\\4 x\r\n[Text Tx Assignment]\r\n66=\\Q1\r\n");
    TfrmByteAssignment& frm = Create();
    ASSERT_EQ(fDialogs.Boxes.size(), 1);
    EXPECT_EQ(fDialogs.Boxes[0].Text, cUnknownTag.arg(QStringLiteral("\\4 x")) + QStringLiteral("\r\n") +
                                          cUnknownTag.arg(QStringLiteral("\\Q1")));
    EXPECT_EQ(fDialogs.Boxes[0].Type, mtError);
    // The box list is cleared so that later checks see only new boxes.
    fDialogs.Clear();

    // Every pass that holds the byte shows the raw text and raises nothing.
    TFakePort port;
    port.SetStatus(1);
    TDataDistribution dist;
    dist.SetPort(&port.Transport());
    dist.SetByteAssignment(&frm);
    // "BBB" is byte 66 three times; across three passes the bad tags are never reported again.
    for (int pass = 0; pass < 3; ++pass) {
        port.Receive(QByteArray("BBB"));
        QByteArray items;
        ASSERT_TRUE(dist.Pass(items));
    }
    EXPECT_EQ(frm.GetAnsi(66), QStringLiteral("\\4 x"));
    EXPECT_EQ(frm.GetTxText(66), QStringLiteral("\\Q1"));
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());

    // A project text: when it is loaded; an edit: once it is entered.
    QStringList lines(257);
    lines[0] = QStringLiteral("RxText");
    lines[1] = QStringLiteral("\\L[open");
    TSetting::Instance().SetByteAssigments(lines.join(QStringLiteral("\r\n")));
    // Loading reports the bad tag once and keeps the raw text for byte 0.
    frm.LoadSettings();
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{cUnknownTag.arg(QStringLiteral("\\L[open"))});
    EXPECT_EQ(frm.GetRxText(0), QStringLiteral("\\L[open"));
    fDialogs.Clear();

    // The edit on row 7 of the project column is stored as raw text in both the Rx text and the
    // cell; its report waits for the event loop.
    EXPECT_TRUE(frm.Model->setData(frm.Model->index(7, bacProject), QStringLiteral("x\\zz")));
    EXPECT_TRUE(fDialogs.Boxes.isEmpty());   // not inside the editor's commit
    QCoreApplication::processEvents();
    EXPECT_EQ(fDialogs.MessageTexts(), QStringList{cUnknownTag.arg(QStringLiteral("\\zz"))});
    EXPECT_EQ(frm.GetRxText(7), QStringLiteral("x\\zz"));
    EXPECT_EQ(frm.GetCellText(bacProject, 7), QStringLiteral("x\\zz"));
}

TEST_F(ByteAssignment, DistributionShowsTheBytesATermCollectsAndScrollsToItsByte)
{
    // Only byte 128 has a term, "%2u".
    WriteIni("[Text Rx Assignment]\r\n128=%2u\r\n");
    TfrmByteAssignment& frm = Create();
    frm.SetByteBufferOn(true);
    frm.resize(418, 442);
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    QCoreApplication::processEvents();
    // At first the grid shows row 128 at its top.
    EXPECT_EQ(frm.strg->rowAt(0), 127);

    // An interpreter whose term waits for two bytes.
    class TWaiting : public IByteInterpreter {
    public:
        // The interpreter stays active while fiWaiting is above zero: Init sets it to 2, and each
        // Add takes one away.
        bool Active() const override { return fiWaiting > 0; }
        void SetDataGrade(EDataGrade) override {}
        QString Init(const QString& sTerms) override
        {
            Terms << sTerms;
            fiWaiting = 2;
            return QString();
        }
        QString Add(quint8) override
        {
            --fiWaiting;
            return QString();
        }
        QStringList Terms;

    private:
        int fiWaiting = 0;
    } interpreter;

    TFakePort port;
    port.SetStatus(1);
    TDataDistribution dist;
    dist.SetPort(&port.Transport());
    dist.SetByteAssignment(&frm);
    dist.SetByteInterpreter(&interpreter);
    // The grid is scrolled to the top so that any later scroll can only come from the
    // distribution.
    frm.strg->scrollToTop();
    // The spy counts title changes, one for each caption switch.
    QSignalSpy titles(&frm, &QWidget::windowTitleChanged);

    // Byte 0x80 starts its term: Init receives "%2u" once, the caption lists the collected bytes,
    // and the grid scrolls to that byte.
    port.Receive(QByteArray::fromHex("8041"));
    QByteArray items;
    ASSERT_TRUE(dist.Pass(items));
    EXPECT_EQ(interpreter.Terms, QStringList{"%2u"});
    EXPECT_EQ(frm.Caption(), QStringLiteral("Byte Buffer = 80 41"));
    EXPECT_EQ(titles.size(), 1);
    EXPECT_EQ(frm.strg->rowAt(0), 128);   // grid row 129: byte 0x80

    // The term takes its last byte, the next byte starts afresh: one change.
    port.Receive(QByteArray::fromHex("4243"));
    ASSERT_TRUE(dist.Pass(items));
    EXPECT_EQ(frm.Caption(), QStringLiteral("Byte Assignment"));
    EXPECT_EQ(titles.size(), 2);
}

TEST_F(MonitorFixture, DistributionFeedsAllThreeMonitors)
{
    // The fixture's mon joins two new monitors, and only hex shows bytes as hex.
    TfrmMonitor* ansi = NewMonitor(QStringLiteral("ANSI Monitor"));
    TfrmMonitor* hex = NewMonitor(QStringLiteral("Hex Monitor"));
    hex->SetHexMode(true);
    QApplication::processEvents();
    TFakePort port;
    port.SetStatus(1);
    TDataDistribution dist;
    dist.SetPort(&port.Transport());
    dist.SetMonitors(mon, ansi, hex);
    // A pass hands data to the monitors only when fetching from the port gave something.
    auto pass = [&] {
        QByteArray data;
        if (dist.FetchDataFromPort(data))
            dist.Distribute(data);
    };

    // Received, sent and comment data each become their own run in their own colour.
    port.Receive("AB");
    port.Send("C");
    port.Comment(QStringLiteral("!"));
    pass();
    EXPECT_EQ(Runs(mon), (std::vector<TRun>{MakeRun("AB", cRx), MakeRun("C", cTx), MakeRun("!", cComment, true)}));
    EXPECT_EQ(Runs(ansi), Runs(mon));
    // The hex monitor writes each data byte as two hex digits and a space, and leaves the comment
    // as text.
    EXPECT_EQ(Runs(hex), (std::vector<TRun>{MakeRun("41 42 ", cRx), MakeRun("43 ", cTx), MakeRun("!", cComment, true)}));

    // Stop: the state text; the data waits; continuing with the backlog shows it.
    dist.acMonCtrlExecute(mcStop);
    port.Receive("D");
    pass();
    dist.acMonCtrlExecute(mcGoWithBuffer);
    pass();
    pass();
    for (TfrmMonitor* m : {mon, ansi})
        EXPECT_EQ(m->RichEdit->PlainText(), QStringLiteral("ABC!<stop>D<go with buffer>"));
    EXPECT_EQ(hex->RichEdit->PlainText(), QStringLiteral("41 42 43 !<stop>44 <go with buffer>"));
    // Once the data flows again, the Stop action is enabled.
    EXPECT_TRUE(hex->acMonStop->Enabled());
}
