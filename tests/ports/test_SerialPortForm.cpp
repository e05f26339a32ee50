// The serial port form: its description, reading the port number and the
// lists, the project keys, OK and Cancel, the dialog's width, errors at the
// fetch, and the port on a pseudo-terminal (the error texts, reopening).
// Traffic, hang-up and reopening on a pty are the port contract suite's.
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "ports/formPortSerial.h"
#include "support/DroppedNotes.h"
#include "support/FakeSerialDevice.h"
#include "support/Pty.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <utility>

namespace {

QByteArray Items(const QByteArray& aBytes, EPortItemTag aTag)
{
    QByteArray items;
    PortDataItems::AppendBytes(items, aTag, aBytes);
    return items;
}

} // namespace

class SerialPortForm : public testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        // The fakes all stand for COM1: no close an earlier test left to
        // its own thread may still hold it.
        ASSERT_TRUE(ProcessEventsUntil([] { return !TSerial::Closing(TSerial::DevicePath(1)); }));
        Device = new TFakeSerialDevice;
        Form = std::make_unique<TfrmPortSerial>(nullptr, std::unique_ptr<ISerialDevice>(Device));
        Form->FOnStatusBarUpdate = [this](const QString& S) { Descriptions.append(S); };
        Form->FOnStatusChanged = [this](QObject*) { StatusEvents.append(Form->Status()); };
        Form->FOnDataGrade = [this](QObject*, EDataGrade aGrade) { Grades.append(aGrade); };
    }
    void TearDown() override
    {
        Form.reset();
        TSetting::InstanceRelease();
    }

    // The project's serial keys: port, then the seven list indexes.
    static void StoreSettings(int aPort, int aBaud, int aData, int aParity, int aStop, int aPolarity,
                              int aDirection, int aFlow)
    {
        TSetting& s = TSetting::Instance();
        s.SetComPort(aPort);
        s.SetComBaudrate(aBaud);
        s.SetComDataBits(aData);
        s.SetComParity(aParity);
        s.SetComStopBits(aStop);
        s.SetComPolarity(aPolarity);
        s.SetComDirection(aDirection);
        s.SetComFlowMode(aFlow);
        s.SetModified(false);
    }

    TFakeSerialDevice* Device = nullptr;
    std::unique_ptr<TfrmPortSerial> Form;
    QStringList Descriptions;
    QList<int> StatusEvents;
    QList<EDataGrade> Grades;
};

TEST_F(SerialPortForm, DialogControlsAndDefaults)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Serial Port Setting"));
    EXPECT_EQ(TfrmPortSerial::InterfaceType(), QStringLiteral("RS232"));
    QString name, version;
    TfrmPortSerial::Info(name, version);
    EXPECT_EQ(name, QStringLiteral("Serial RS232"));
    EXPECT_EQ(version, QStringLiteral("V3.10.12"));

    EXPECT_EQ(Form->tbPortNr->text(), QStringLiteral("1"));
    EXPECT_EQ(Form->tbPortNr->toolTip(), QStringLiteral("Serial port numbers are valid  in range 1..255"));
    EXPECT_EQ(Form->findChild<QComboBox*>("cboBitPerSec")->count(), 15);
    EXPECT_EQ(Form->cboBitPerSec->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(Form->cboFlowMode->itemText(2), QStringLiteral("FDX RTR/CTS"));
    EXPECT_EQ(Form->lbDevice->text(), QStringLiteral("/dev/ttyS0"));
    Form->tbPortNr->setText("33");
    EXPECT_EQ(Form->lbDevice->text(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(Form->Status(), -1);

    // Digits only.
    QString text = "12a";
    int pos = 0;
    EXPECT_EQ(Form->tbPortNr->validator()->validate(text, pos), QValidator::Invalid);
}

TEST_F(SerialPortForm, DescriptionNamesPortAndLine)
{
    struct TCase {
        int Baud, Data, Parity, Stop, Polarity, Direction, Flow;
        const char* Text;
    };
    const TCase cases[] = {
        {6, 1, 0, 0, 0, 0, 0, "COM1 9600,8N1,DDN"},
        {8, 0, 2, 1, 1, 0, 4, "COM1 19200,7E2,IDX"},
        {14, 1, 3, 0, 0, 1, 1, "COM1 256000,8M1,DIH"},
        {0, 1, 4, 0, 1, 1, 2, "COM1 110,8S1,IIF"},
        {6, 1, 1, 0, 0, 0, 3, "COM1 9600,8O1,DDD"},
    };
    for (const TCase& c : cases) {
        Form->cboBitPerSec->setCurrentIndex(c.Baud);
        Form->cboDataBits->setCurrentIndex(c.Data);
        Form->cboParity->setCurrentIndex(c.Parity);
        Form->cboStopBit->setCurrentIndex(c.Stop);
        Form->cboPolarity->setCurrentIndex(c.Polarity);
        Form->cboDirection->setCurrentIndex(c.Direction);
        Form->cboFlowMode->setCurrentIndex(c.Flow);
        Form->UpdateStatusBar(QStringLiteral("ignored"));
        EXPECT_EQ(Descriptions.last(), QString::fromLatin1(c.Text));
    }
    // A list without selection gives no letter.
    Form->cboParity->setCurrentIndex(-1);
    Form->UpdateStatusBar(QString());
    EXPECT_EQ(Descriptions.last(), QStringLiteral("COM1 9600,81,DDD"));
}

TEST_F(SerialPortForm, PortNumberMustBeAnIntegerInRange)
{
    struct TCase {
        const char* Text;
        const char* Message;
        quint32 Id;
    };
    const TCase cases[] = {
        {"", "Invalid port number \"\"!\r\nID: A1010A:0", 0xA1010A},
        {"0", "Port number \"0\" out of range (1..255)!\r\nID: A10114:0", 0xA10114},
        {"256", "Port number \"256\" out of range (1..255)!\r\nID: A10114:0", 0xA10114},
    };
    Form->Transport().Settings().Port = 5;
    for (const TCase& c : cases) {
        Form->tbPortNr->setText(QString::fromLatin1(c.Text));
        try {
            Form->GetPortNumber();
            ADD_FAILURE() << c.Text;
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, c.Id);
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
    // Not an integer: the edit shows the port in effect again.
    Form->tbPortNr->setText("");
    EXPECT_THROW(Form->GetPortNumber(), EMsg);
    EXPECT_EQ(Form->tbPortNr->text(), QStringLiteral("5"));
    Form->tbPortNr->setText("255");
    EXPECT_EQ(Form->GetPortNumber(), 255);
}

TEST_F(SerialPortForm, ListIndexesOutsideTheirListsRaise)
{
    const std::pair<QComboBox*, quint32> cases[] = {
        {Form->cboDataBits, 0xA10214},
        {Form->cboParity, 0xA10215},
        {Form->cboStopBit, 0xA10216},
        {Form->cboFlowMode, 0xA10217},
    };
    for (const auto& [list, id] : cases) {
        const int old = list->currentIndex();
        list->setCurrentIndex(9);  // no such entry: no selection
        try {
            Form->ApplySettings();
            ADD_FAILURE() << id;
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, id);
            EXPECT_EQ(e.Value(), -1);
        }
        list->setCurrentIndex(old);
    }
    Form->cboBitPerSec->setCurrentIndex(-1);
    EXPECT_THROW(Form->ApplySettings(), EConvertError);
    Form->cboBitPerSec->setCurrentIndex(6);

    // Polarity and direction without selection mean "Inverted".
    Form->cboPolarity->setCurrentIndex(-1);
    Form->ApplySettings();
    EXPECT_TRUE(Form->Transport().Settings().Polarity);
    EXPECT_FALSE(Form->Transport().Settings().Direction);
}

TEST_F(SerialPortForm, LoadingTakesTheProjectKeys)
{
    StoreSettings(0, 8, 0, 2, 1, 1, 0, 4);
    Form->LoadSettings();
    EXPECT_EQ(TSetting::Instance().ComPort(), 1);
    EXPECT_TRUE(TSetting::Instance().Modified());  // port 0 became 1
    EXPECT_EQ(Descriptions.last(), QStringLiteral("COM1 19200,7E2,IDX"));
    const TSerialSettings& t = Form->Transport().Settings();
    EXPECT_EQ(t.Baudrate, 19200);
    EXPECT_EQ(t.DataBits, d7bit);
    EXPECT_EQ(t.Parity, paEven);
    EXPECT_EQ(t.StopBits, st2bit);
    EXPECT_TRUE(t.Polarity);
    EXPECT_FALSE(t.Direction);
    EXPECT_EQ(t.FlowMode, fcXON_XOF);
    EXPECT_EQ(Form->Status(), -1);  // loading never opens

    StoreSettings(12, 6, 1, 0, 0, 0, 0, 0);
    Form->LoadSettings();
    EXPECT_FALSE(TSetting::Instance().Modified());
    EXPECT_EQ(Descriptions.last(), QStringLiteral("COM12 9600,8N1,DDN"));
}

TEST_F(SerialPortForm, OkStoresAppliesAndOpens)
{
    TScriptedDialogs dialogs;
    StoreSettings(1, 6, 1, 0, 0, 0, 0, 0);
    Form->tbPortNr->setText("4");
    Form->cboBitPerSec->setCurrentIndex(12);
    Form->cboPolarity->setCurrentIndex(1);
    Form->btOk->click();
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    const TSetting& s = TSetting::Instance();
    EXPECT_EQ(s.ComPort(), 4);
    EXPECT_EQ(s.ComBaudrate(), 12);
    EXPECT_EQ(s.ComPolarity(), 1);
    EXPECT_EQ(Descriptions.last(), QStringLiteral("COM4 115200,8N1,IDN"));
    EXPECT_EQ(Form->Status(), 1);
    EXPECT_EQ(StatusEvents, QList<int> {1});
    EXPECT_EQ(Device->Opened().last(), QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(Device->Configured().last().Baudrate, 115200);
    EXPECT_TRUE(dialogs.Boxes.isEmpty());

    // Cancel after OK shows the settings in effect, "Inverted" included.
    Form->tbPortNr->setText("9");
    Form->cboBitPerSec->setCurrentIndex(0);
    Form->cboPolarity->setCurrentIndex(0);
    Form->cboFlowMode->setCurrentIndex(3);
    Form->btCancel->click();
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_EQ(Form->tbPortNr->text(), QStringLiteral("4"));
    EXPECT_EQ(Form->cboBitPerSec->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(Form->cboPolarity->currentText(), QStringLiteral("Inverted"));
    EXPECT_EQ(Form->cboFlowMode->currentIndex(), 0);
    EXPECT_EQ(Descriptions.last(), QStringLiteral("COM4 115200,8N1,IDN"));  // not refreshed
}

TEST_F(SerialPortForm, OpeningUsesTheAppliedSettingsNotWhatIsTyped)
{
    Form->tbPortNr->setText("4");
    Form->cboBitPerSec->setCurrentIndex(12);
    Form->OpenAndConnect(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Device->Opened().isEmpty(); }));
    EXPECT_EQ(Device->Opened().last(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Device->Configured().last().Baudrate, 9600);
}

TEST_F(SerialPortForm, OkWithABadPortNumberShowsTheErrorAndStillCloses)
{
    TScriptedDialogs dialogs;
    Form->tbPortNr->setText("300");
    Form->btOk->click();
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList {"Port number \"300\" out of range (1..255)!\r\nID: A10114:0"});
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->Status(), -1);
    EXPECT_TRUE(Device->Opened().isEmpty());
}

TEST_F(SerialPortForm, ShowingTheDialogClosesThePort)
{
    Form->OpenAndConnect(true);
    ASSERT_TRUE(Form->Thread()->PortOpen());
    Form->show();
    EXPECT_EQ(Form->Status(), -1);
    EXPECT_FALSE(Form->Thread()->PortOpen());
    Form->hide();
}

TEST_F(SerialPortForm, SendOpensAClosedPortAndQueues)
{
    Form->Send("abc");
    EXPECT_EQ(Form->Status(), 1);
    EXPECT_EQ(StatusEvents, QList<int> {1});
    QByteArray items;
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->ReceiveBufferSize() == 6; }));
    EXPECT_TRUE(Form->Received(items));
    EXPECT_EQ(items, Items("abc", pitSent));
    EXPECT_EQ(Device->Written(), QByteArray("abc"));
    EXPECT_EQ(Grades, QList<EDataGrade> {edgTxData});
    EXPECT_FALSE(Form->Received(items));
    EXPECT_EQ(items, Items("abc", pitSent));  // left alone

    // Opening again drops what was queued before.
    Form->OpenAndConnect(false);
    Form->Thread()->AppendToSendQueue("stale");
    Form->OpenAndConnect(true);
    EXPECT_TRUE(Form->Thread()->SendQueue().isEmpty());
}


TEST_F(SerialPortForm, AFullSendQueueIsSaidOnceUntilItHasRunEmpty)
{
    // The port is closed: nothing leaves the queue.
    const auto send = [this](const QByteArray& aBytes) -> std::string {
        try {
            Form->Transport().Send(aBytes);
            return "taken";
        } catch (const EAbort&) {
            return "refused";
        } catch (const EMsg& e) {
            return e.Message().toStdString();
        }
    };
    const std::string full = "Send queue full!\r\nID: A10301:0";
    const QString description = QStringLiteral("COM1 9600,8N1,DDN");
    const auto shown = [this] { return Descriptions.value(Descriptions.size() - 1); };
    const QByteArray mib(1 << 20, 'x');
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(send(mib), "taken");
    EXPECT_EQ(send("y"), full);
    EXPECT_EQ(shown(), description + "; 1 byte refused, send queue full");
    EXPECT_EQ(send("yy"), "refused");
    EXPECT_EQ(send("y"), "refused");
    // The silent refusals are counted too.
    EXPECT_EQ(shown(), description + "; 4 bytes refused, send queue full");

    // Worked off: a new episode; an empty queue takes a text of any size.
    // The count goes on until the port opens.
    Form->Thread()->ClearSendQueue();
    EXPECT_EQ(send(mib.repeated(17)), "taken");
    EXPECT_EQ(send("y"), full);
    EXPECT_EQ(send("y"), "refused");
    EXPECT_EQ(shown(), description + "; 6 bytes refused, send queue full");
    Form->OpenAndConnect(true);
    EXPECT_EQ(shown(), description);
}
TEST_F(SerialPortForm, FailedOpeningIsReportedAtTheNextFetch)
{
    TScriptedDialogs dialogs;
    Device->SetOpenResult(cSerialErrNotFound);
    Form->tbPortNr->setText("9");
    Form->ApplySettings();
    Form->Send("x");
    EXPECT_EQ(Form->Status(), 1);  // before the opening is proven
    QByteArray items("keep");
    EXPECT_FALSE(Form->Received(items));
    EXPECT_EQ(items, QByteArray("keep"));
    EXPECT_EQ(dialogs.MessageTexts(),
              QStringList {"Error in serial port 9!\r\n(Windows system error code 2) (/dev/ttyS8: No such file or "
                           "directory)"});
    EXPECT_EQ(dialogs.Boxes.first().Type, mtError);
    EXPECT_EQ(Form->Status(), -1);
    EXPECT_EQ(StatusEvents, (QList<int> {1, -1}));
    EXPECT_FALSE(Form->Received(items));
    EXPECT_EQ(dialogs.Boxes.size(), 1);  // the text was cleared
}

TEST_F(SerialPortForm, ItemsBeforeAnErrorGoOutFirstThenTheErrorWhateverFollows)
{
    TScriptedDialogs dialogs;
    Form->OpenAndConnect(true);
    Device->PushInput("a");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->ReceiveBufferSize() == 2; }));
    // An error that leaves the port open: the line goes on delivering.
    Device->FailNextRead(cSerialErrGenFailure);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->Transport().ErrorMsg().isEmpty(); }));
    Device->PushInput("b");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->ReceiveBufferSize() == 4; }));
    QByteArray items;
    EXPECT_TRUE(Form->Received(items));
    EXPECT_EQ(items, Items("ab", pitReceived));
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
    EXPECT_EQ(Form->Status(), 1);

    Device->PushInput("c");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->ReceiveBufferSize() == 2; }));
    EXPECT_FALSE(Form->Received(items));
    EXPECT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(Form->Status(), -1);
    EXPECT_EQ(StatusEvents, (QList<int> {1, -1}));
}

// The distribution fetches in slices: everything there when the error was
// seen goes out first, however many slices it takes, then the error.
TEST_F(SerialPortForm, ItemsBeforeAnErrorGoOutInSlicesBeforeTheError)
{
    TSerialTransport& transport = Form->Transport();
    Form->OpenAndConnect(true);
    Device->PushInput("abc");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 6; }));
    Device->FailNextRead(cSerialErrGenFailure);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !transport.ErrorMsg().isEmpty(); }));
    QByteArray items;
    for (const char* expected : {"a", "b"}) {
        ASSERT_TRUE(transport.Received(items, 2));
        EXPECT_EQ(items, Items(expected, pitReceived));
        EXPECT_EQ(transport.ReceiveError(), QString());
        Device->PushInput("x");   // comes after the error: waits behind it
        ASSERT_TRUE(ProcessEventsUntil([&] { return Device->EmptyReads() > 2; }));
    }
    ASSERT_TRUE(transport.Received(items, 2));
    EXPECT_EQ(items, Items("c", pitReceived));
    EXPECT_FALSE(transport.Received(items, 2));
    EXPECT_EQ(transport.ReceiveError(), transport.ErrorMsg());
}

// The transport's own fetch, as the distribution makes it, shows nothing:
// it holds the error, and what follows it, until the error has been shown.
TEST_F(SerialPortForm, TransportHoldsTheErrorUntilItHasBeenShown)
{
    TScriptedDialogs dialogs;
    TSerialTransport& transport = Form->Transport();
    Form->OpenAndConnect(true);
    Device->PushInput("a");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 2; }));
    Device->FailNextRead(cSerialErrGenFailure);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !transport.ErrorMsg().isEmpty(); }));
    const QString error = transport.ErrorMsg();
    QByteArray items;
    EXPECT_TRUE(transport.Received(items));
    EXPECT_EQ(items, Items("a", pitReceived));
    EXPECT_EQ(transport.ReceiveError(), QString());

    Device->PushInput("b");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 2; }));
    for (int fetch = 0; fetch < 2; ++fetch) {
        EXPECT_FALSE(transport.Received(items));
        EXPECT_EQ(transport.ReceiveError(), error);
    }
    EXPECT_EQ(items, Items("a", pitReceived));
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
    EXPECT_EQ(Form->Status(), psOpen);
    EXPECT_EQ(StatusEvents, QList<int> {1});

    transport.ReceiveErrorShown();
    EXPECT_EQ(Form->Status(), psClosed);
    EXPECT_EQ(StatusEvents, (QList<int> {1, -1}));
    EXPECT_EQ(transport.ReceiveError(), QString());
    EXPECT_TRUE(transport.Received(items));
    EXPECT_EQ(items, Items("b", pitReceived));
    transport.ReceiveErrorShown();  // nothing left to show: no second close
    EXPECT_EQ(StatusEvents, (QList<int> {1, -1}));
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

// A serial line cannot be held back: while the display runs, what the
// distribution has not taken is bounded, and what is cut is noted in order.
TEST_F(SerialPortForm, WhileTheDisplayRunsTheHandOverKeepsToTheBoundAndNotesWhatItDropped)
{
    TSerialTransport& transport = Form->Transport();
    transport.SetPendingLimit(8);
    transport.SetDisplayRunning(true);
    Form->OpenAndConnect(true);
    Device->PushInput("abc");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 6; }));
    // Counted from here: the wait for "abc" may already have seen empty
    // reads, and "de" must have been read and handed over.
    const int emptyReads = Device->EmptyReads();
    Device->PushInput("de");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Device->EmptyReads() > emptyReads + 3; }));
    // A slice leaves the run of drops going on while anything waits (a
    // small bound's margin is all of it), whatever room there is now.
    QByteArray items;
    ASSERT_TRUE(transport.Received(items, 2));
    EXPECT_EQ(items, Items("a", pitReceived));
    transport.SetPendingLimit(1024);
    const int readsBeforeF = Device->EmptyReads();
    Device->PushInput("f");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Device->EmptyReads() > readsBeforeF + 3; }));
    ASSERT_TRUE(transport.Received(items));
    EXPECT_EQ(items, Items("bc", pitReceived));
    // Emptied, a hand-over ends the run with one note, before what comes
    // next.
    QByteArray note;
    PortDataItems::AppendText(note, pitComment, PortDataItems::DroppedNote(3));
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == note.size(); }));
    Device->PushInput("g");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == note.size() + 2; }));
    ASSERT_TRUE(transport.Received(items));
    EXPECT_EQ(items, note + Items("g", pitReceived));

    // Stopped, it takes everything.
    transport.SetDisplayRunning(false);
    transport.SetPendingLimit(2);
    Device->PushInput("ghij");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 8; }));
}

TEST_F(SerialPortForm, WhatTheWorkerCollectsInOnePassKeepsToTheBoundToo)
{
    TSerialTransport& transport = Form->Transport();
    transport.SetPendingLimit(1000);
    transport.SetDisplayRunning(true);
    Form->OpenAndConnect(true);
    // Read in one pass, in reads of 64 KiB: the first read goes into the
    // empty collection, the rest would take it far beyond the bound.
    const QByteArray flood(300000, 'f');
    constexpr int firstRead = 64 * 1024;
    Device->PushInput(flood);
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() > 0; }));
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(transport.ReceiveBufferSize(), 2 * firstRead);
    // The note of the rest stands where it was lost: the hand-over after
    // the buffer has emptied writes it. Then what follows.
    QByteArray note;
    PortDataItems::AppendText(note, pitComment, PortDataItems::DroppedNote(flood.size() - firstRead));
    QByteArray items;
    ASSERT_TRUE(transport.Received(items));
    EXPECT_EQ(items, Items(flood.left(firstRead), pitReceived));
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == note.size(); }));
    Device->PushInput("g");
    ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == note.size() + 2; }));
    ASSERT_TRUE(transport.Received(items));
    EXPECT_EQ(items, note + Items("g", pitReceived));
}

// The display falls behind a flood again and again: each overload shows as
// one long run of data ended by one note, and every byte that came is
// either shown or noted.
TEST_F(SerialPortForm, AFloodTheDisplayFallsBehindIsNotedOncePerOverload)
{
    TSerialTransport& transport = Form->Transport();
    // Resumes 1 MiB below the bound.
    transport.SetPendingLimit(2 * 1024 * 1024);
    transport.SetDisplayRunning(true);
    Form->OpenAndConnect(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Thread()->PortOpen(); }));
    TShownItems shown;
    qint64 sent = 0;
    QByteArray items;
    // A pass reads what came, then hands it over.
    const auto handedOver = [&] {
        const int reads = Device->EmptyReads();
        return ProcessEventsUntil([&] { return Device->EmptyReads() > reads + 2; }, 60000);
    };
    const auto fetch = [&](qsizetype aMax) {
        if (transport.Received(items, aMax))
            shown.Add(items);
    };
    // Per step, the display takes half of what came: it fills the bound
    // in 64 steps, and a run of drops needs 32 more to end.
    constexpr int cEpisodes = 3;
    constexpr int cChunk = 32 * 1024;
    for (int episode = 0; episode < cEpisodes; ++episode) {
        for (int step = 0; step < 80; ++step) {
            Device->PushInput(QByteArray(cChunk, char('a' + step % 26)));
            sent += cChunk;
            ASSERT_TRUE(handedOver());
            fetch(cChunk);
        }
        for (int step = 0; step < 12; ++step) {
            ASSERT_TRUE(handedOver());
            fetch(8 * cChunk);
        }
        EXPECT_EQ(transport.ReceiveBufferSize(), 0);
    }
    Form->OpenAndConnect(false);
    fetch(PortDataItems::cAllItems);
    EXPECT_GE(shown.Notes, 1);
    EXPECT_LE(shown.Notes, cEpisodes);
    EXPECT_EQ(shown.AdjacentNotes, 0);
    EXPECT_EQ(shown.Data + shown.Noted, sent);
}

TEST_F(SerialPortForm, WhatWasTakenOrHandedOverBeforeAClosingIsFetchedAfterAQuickReopening)
{
    // Opening again at once, or 60 ms later while events are served.
    for (const int pauseMs : {0, 60}) {
        SCOPED_TRACE(pauseMs);
        TSerialTransport& transport = Form->Transport();
        Form->OpenAndConnect(true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Thread()->PortOpen(); }));
        Form->Send("ab");
        ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 4; }));
        Device->PushInput("12");
        ASSERT_TRUE(ProcessEventsUntil([&] { return transport.ReceiveBufferSize() == 8; }));
        // Read, then waiting for its hand-over: the GUI thread serves no
        // events here.
        const int reads = Device->EmptyReads();
        Device->PushInput("34");
        for (int i = 0; i < 2000 && Device->EmptyReads() == reads; ++i)
            QThread::msleep(1);
        QThread::msleep(30);

        Form->OpenAndConnect(false);
        // All of it before the closing is seen.
        EXPECT_EQ(transport.ReceiveBufferSize(), 12);
        ProcessEventsUntil([] { return false; }, pauseMs);
        Form->OpenAndConnect(true);
        ProcessEventsUntil([] { return false; }, 50);
        QByteArray items;
        ASSERT_TRUE(transport.Received(items));
        EXPECT_EQ(items, Items("ab", pitSent) + Items("12", pitReceived) + Items("34", pitReceived));
        Form->OpenAndConnect(false);
    }
}

TEST_F(SerialPortForm, DialogKeepsItsWidthWhateverTheDeviceLabelShows)
{
    TTempDir dir;
    const QString longPath = dir.File("a-device-node-of-the-users-own-with-a-long-name");
    TSerialDeviceOption option(7, longPath);
    Form->open();
    const int width = Form->width();
    // No device, a default one, the user's long one: the width stays.
    for (const char* number : {"", "300", "33", "1", "7"}) {
        Form->tbPortNr->setText(QString::fromLatin1(number));
        QCoreApplication::processEvents();
        EXPECT_EQ(Form->width(), width) << number;
    }
    EXPECT_EQ(Form->lbDevice->toolTip(), longPath);
    EXPECT_NE(Form->lbDevice->text(), longPath);
    EXPECT_LE(Form->lbDevice->fontMetrics().horizontalAdvance(Form->lbDevice->text()), Form->lbDevice->width());
    Form->tbPortNr->setText("64");
    EXPECT_EQ(Form->lbDevice->text(), QStringLiteral("/dev/ttyUSB31"));
    Form->hide();
}

TEST_F(SerialPortForm, KindIsRegisteredForPortSelection)
{
    TfrmPortSerial::Register();
    std::unique_ptr<TfrmPort> form(CreatePortForm(epkSerial, nullptr));
    ASSERT_TRUE(form);
    EXPECT_TRUE(qobject_cast<TfrmPortSerial*>(form.get()));
}

class SerialPortFormPty : public testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        ASSERT_TRUE(Pty.Valid());
        // The port is named through a link, as udev names devices, so that
        // "the same device" can come back after a hang-up.
        Link = Dir.File("ttyTest");
        ASSERT_TRUE(QFile::link(Pty.SlavePath(), Link));
        Option = std::make_unique<TSerialDeviceOption>(kCom, Link);
        Form = std::make_unique<TfrmPortSerial>();
        Form->tbPortNr->setText(QString::number(kCom));
        Form->ApplySettings();
        Form->FOnDataGrade = [this](QObject*, EDataGrade aGrade) { Grades.append(aGrade); };
    }
    void TearDown() override
    {
        Form.reset();
        TSetting::InstanceRelease();
    }

    QByteArray Fetch(int aSize)
    {
        QByteArray items;
        ProcessEventsUntil([&] { return Form->ReceiveBufferSize() >= aSize; });
        Form->Received(items);
        return items;
    }

    static constexpr int kCom = 41;
    TTempDir Dir;
    TPty Pty;
    QString Link;
    std::unique_ptr<TSerialDeviceOption> Option;
    std::unique_ptr<TfrmPortSerial> Form;
    QList<EDataGrade> Grades;
};

TEST_F(SerialPortFormPty, ErrorTextsNameTheDeviceAndTheSystemsCause)
{
    TScriptedDialogs dialogs;
    // Another port holds the pty.
    TfrmPortSerial holder;
    holder.tbPortNr->setText(QString::number(kCom));
    holder.ApplySettings();
    holder.OpenAndConnect(true);
    ASSERT_TRUE(holder.Thread()->PortOpen());

    const struct {
        QString Path;
        int Code;
        const char* Cause;
    } cases[] = {
        {Dir.File("ttyMissing"), cSerialErrNotFound, "No such file or directory"},
        {Dir.Write("notATty", "x"), cSerialErrNotFound, "Inappropriate ioctl for device"},
        {Link, cSerialErrAccess, "Device or resource busy"},
    };
    for (const auto& c : cases) {
        Option->Set(c.Path);
        dialogs.Clear();
        Form->OpenAndConnect(true);
        QByteArray items;
        EXPECT_FALSE(Form->Received(items));
        EXPECT_EQ(dialogs.MessageTexts().join('|').toStdString(),
                  QStringLiteral("Error in serial port 41!\r\n(Windows system error code %1) (%2: %3)")
                      .arg(c.Code)
                      .arg(c.Path, QString::fromLatin1(c.Cause))
                      .toStdString());
        EXPECT_EQ(Form->Status(), -1);
    }
}

TEST_F(SerialPortFormPty, ANewFormOpensTheDeviceAgainAfterTheOldOneWent)
{
    TScriptedDialogs dialogs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            Form = std::make_unique<TfrmPortSerial>();
            Form->tbPortNr->setText(QString::number(kCom));
        }
        Form->cboDataBits->setCurrentIndex(0);
        Form->cboParity->setCurrentIndex(2);
        Form->ApplySettings();
        Form->OpenAndConnect(true);
        Pty.Write("ab");
        EXPECT_EQ(Fetch(4), Items("ab", pitReceived));
        Form->OpenAndConnect(false);
        Form.reset();
    }
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

TEST_F(SerialPortFormPty, DestroyingTheFormWhileItsWorkerWaitsDoesNotHang)
{
    Form->OpenAndConnect(true);
    Pty.Write(QByteArray(4096, 'x'));
    QThread::msleep(50);  // the worker now waits for its hand-over
    QElapsedTimer timer;
    timer.start();
    Form.reset();
    EXPECT_LT(timer.elapsed(), 2000);
}

namespace {

// Bytes the peer has not read yet.
int Unread(int aFd)
{
    int count = 0;
    ::ioctl(aFd, FIONREAD, &count);
    return count;
}

} // namespace

TEST_F(SerialPortFormPty, OpeningAgainClosingAndReopeningNeverWaitOnAStalledPeer)
{
    TScriptedDialogs dialogs;
    Form->OpenAndConnect(true);
    // The peer never reads: once the line is full, no command is finished
    // any more and the worker waits for room in the middle of one.
    for (int i = 0; i < 4096; ++i)
        Form->Send(QByteArray(1000, char('a' + i % 26)));
    int recorded = -1;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const int now = Form->ReceiveBufferSize();
            ProcessEventsUntil([] { return false; }, 300);
            return now > 0 && std::exchange(recorded, now) == now;
        },
        20000));

    // The settings dialog's OK on the open port, then closing and opening.
    EXPECT_LT(Timed([&] { Form->OpenAndConnect(true); }), 100);
    EXPECT_EQ(Form->Status(), psOpen);
    EXPECT_LT(Timed([&] { Form->OpenAndConnect(false); }), 100);
    EXPECT_LT(Timed([&] { Form->OpenAndConnect(true); }), 100);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Form->Thread()->PortOpen(); }));
    EXPECT_TRUE(dialogs.Boxes.isEmpty());
}

// The display takes nothing while the peer floods the line, then the port
// closes: the close's own fetch ends with the note of every byte dropped
// before it, and the next opening starts without a note of the last.
TEST_F(SerialPortFormPty, AClosesFetchEndsWithTheNoteOfWhatWasDropped)
{
    TSerialTransport& transport = Form->Transport();
    // Smaller than the note: once something waits, nothing more goes in.
    transport.SetPendingLimit(8);
    transport.SetDisplayRunning(true);
    Form->OpenAndConnect(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Thread()->PortOpen(); }));
    const QByteArray flood(300000, 'f');
    Pty.Write(flood);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Pty.AllRead(); }));

    Form->OpenAndConnect(false);
    QByteArray items;
    ASSERT_TRUE(Form->Received(items));
    qsizetype shown = 0;
    while (2 * shown + 1 < items.size() && quint8(items[2 * shown + 1]) == pitReceived)
        ++shown;
    ASSERT_GT(shown, 0);
    QByteArray note;
    PortDataItems::AppendText(note, pitComment, PortDataItems::DroppedNote(flood.size() - shown));
    EXPECT_EQ(items, Items(flood.left(shown), pitReceived) + note);
    EXPECT_FALSE(Form->Received(items));

    transport.SetPendingLimit(1024);
    Form->OpenAndConnect(true);
    Pty.Write("after");
    EXPECT_EQ(Fetch(10), Items("after", pitReceived));
}
