// The FTDI port kind on the stand-in driver library: resolving the
// selection, the opening errors, the instructions and what the dialog shows.
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "ports/formPortFtdi.h"
#include "support/D2xxStandInScope.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test starts from fresh settings and three devices, the third with an empty serial. The
// stored selection is by serial number "AB", and the scripted dialogs record the message boxes the
// form raises.
class FtdiPortForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSetting::InstanceRelease();
        StandInAddDevice(5, 0x04036001, 21, "FT1ABCDE", 8, "USB Serial Converter A");
        StandInAddDevice(6, 0x04036010, 0x22, "FT2ABXYZ", 8, "USB Serial Converter B");
        StandInAddDevice(0, 0x04036001, 0x23, "", 0, "Blank");
        Store(1, "", "AB", "");
    }
    void TearDown() override { TSetting::InstanceRelease(); }

    // aType picks the selection kind; the cases below show -1 as none, 1 as serial number, 2 as
    // description and 4 as port id. Line settings and the open and close instructions are the same
    // in every test.
    static void Store(int aType, const QString& aPortId, const QString& aSerial, const QString& aDesc)
    {
        TSetting& s = TSetting::Instance();
        s.SetFtdiPortSelectionType(aType);
        s.SetFtdiUsbPortId(aPortId);
        s.SetFtdiDeviceSerialNr(aSerial);
        s.SetFtdiDeviceDesc(aDesc);
        s.SetFtdiBaudrate(QStringLiteral("115200"));
        s.SetFtdiDataBits(1);
        s.SetFtdiOnOpening(QStringLiteral("SetDTR, SetRTS"));
        s.SetFtdiOnClosing(QStringLiteral("ClrRTS, ClrDTR"));
    }

    // The EMsg that opening raises; none: id 0.
    static EMsg OpenError(TfrmPortFtdi& aForm)
    {
        // Returns EMsg(0, 0) when nothing was raised, so a case expecting an error sees id 0
        // instead.
        try {
            aForm.OpenAndConnect(true);
        } catch (const EMsg& e) {
            return e;
        }
        return EMsg(0, 0);
    }

    // Opens and waits until the event thread has registered, so that the
    // call log stays in order; the log then has that line taken out.
    static std::string OpenRegistered(TfrmPortFtdi& aForm)
    {
        aForm.OpenAndConnect(true);
        // Polls the log every 10 ms for about a second, since the event thread writes its
        // registration line on its own schedule.
        const std::string registered = "FT_SetEventNotification 3\n";
        std::string log;
        for (int i = 0; i < 100 && (log = TD2xxStandInScope::CallLog()).find(registered) == std::string::npos; ++i)
            QTest::qWait(10);
        EXPECT_NE(log.find(registered), std::string::npos);
        // Taking the line out lets callers compare the rest of the log exactly, wherever the
        // thread's line landed.
        if (log.find(registered) != std::string::npos)
            log.erase(log.find(registered), registered.size());
        return log;
    }

    TD2xxStandInScope fScope;
    TScriptedDialogs Dialogs;
};

} // namespace

TEST_F(FtdiPortForm, ResolvesThenOpensWithItsInstructionsAndClosesWithThem)
{
    TfrmPortFtdi form;
    QStringList statuses;
    form.FOnStatusBarUpdate = [&](const QString& s) { statuses << s; };
    form.LoadSettings();
    // A part of a serial number names the first device that holds it.
    EXPECT_EQ(form.tbSerialNr->text(), "FT1ABCDE");
    // PortName joins the resolved device's port id with the stored selection text, here "0015:AB".
    EXPECT_EQ(form.PortName(), "0015:AB");
    EXPECT_EQ(form.ListBoxDevices->currentRow(), 0);
    ASSERT_EQ(form.ListBoxDevices->count(), 3);
    // Devices are listed with their port id after "USB"; the blank third device is shown as not
    // available.
    EXPECT_EQ(form.ListBoxDevices->item(1)->text(), "Device 2: USB0022");
    EXPECT_EQ(form.ListBoxDevices->item(2)->text(), "Device 3: Not available");

    StandInClearLog();
    // The open instructions SetDTR and SetRTS run after the opening sequence in their stored
    // order, and closing runs ClrRTS and ClrDTR before FT_Close.
    const std::string log = OpenRegistered(form);
    EXPECT_EQ(form.Status(), psOpen);
    EXPECT_EQ(log, "FT_OpenEx 1\nFT_ResetDevice\nFT_SetBaudRate 115200\nFT_SetDataCharacteristics 8 0 0\n"
                   "FT_SetFlowControl 0 17 19\nFT_SetDtr\nFT_SetRts\n");
    StandInClearLog();
    form.OpenAndConnect(false);
    EXPECT_EQ(form.Status(), psClosed);
    EXPECT_EQ(TD2xxStandInScope::CallLog(), "FT_ClrRts\nFT_ClrDtr\nFT_Close\n");
    EXPECT_EQ(Dialogs.Boxes.size(), 0);
}

TEST_F(FtdiPortForm, OpeningErrors)
{
    struct Case {
        int Type;
        const char* PortId;
        const char* Serial;
        const char* Desc;
        const char* FailAt;
        quint32 Id;
        const char* Text;
    };
    // Problems found before opening (no selection, a malformed port id, no match for serial or
    // description, no device at the port) each have their own message. A step failing after
    // FT_OpenEx names the USB port and the setting involved. Serial "FT1" works here because the
    // form resolves the partial serial to the whole one before opening.
    const Case cases[] = {
        {-1, "", "", "", nullptr, 0xD10322, "No FTDI Device selected!"},
        {4, "00XX", "", "", nullptr, 0xD1031F, "FTDI Device not found with port id \"00XX\"!"},
        {1, "", "NOPE", "", nullptr, 0xD10320, "FTDI Device not found with serial number \"NOPE\"!"},
        {2, "", "", "nothing", nullptr, 0xD10321, "FTDI Device not found with description \"nothing\"!"},
        {4, "0099", "", "", nullptr, 0xD1030F, "No FTDI device found at USB0099!"},
        {1, "", "FT1", "", "FT_ResetDevice", 0xD1030E, "FTDI device reset failed at USB0015!"},
        {1, "", "FT1", "", "FT_SetBaudRate", 0xD1030D, "Invalid baudrate \"115200\" for FTDI device at USB0015!"},
        {1, "", "FT1", "", "FT_SetDataCharacteristics", 0xD1030C,
         "Invalid data bit mode \"8\" for FTDI device at USB0015!"},
        {1, "", "FT1", "", "FT_SetFlowControl", 0xD1030B, "Invalid flow mode \"None\" for FTDI device at USB0015!"},
    };
    for (const Case& c : cases) {
        Store(c.Type, c.PortId, c.Serial, c.Desc);
        TfrmPortFtdi form;
        form.LoadSettings();
        if (c.FailAt)
            StandInFail(c.FailAt, 4);
        StandInClearLog();
        const EMsg e = OpenError(form);
        EXPECT_EQ(e.Id().Value, c.Id) << c.Text;
        EXPECT_EQ(e.Text(), QString::fromLatin1(c.Text));
        EXPECT_EQ(form.Status(), psClosed);
        EXPECT_FALSE(form.Device().IsOpen());
        if (c.Id == 0xD1031F)  // no library call to open
            EXPECT_EQ(TD2xxStandInScope::CallLog().find("FT_OpenEx"), std::string::npos);
        if (c.FailAt) {
            // For failed library steps, the library's code 4 is carried in the message's value.
            EXPECT_EQ(e.Value(), 4);
            StandInFail(c.FailAt, 0);
        }
    }
}

TEST_F(FtdiPortForm, AWriteNotTakenWholeRaisesAndRecordsNothing)
{
    TfrmPortFtdi form;
    QList<EDataGrade> grades;
    // Records every grade the form reports, so an empty list proves that a failed send recorded
    // nothing.
    form.FOnDataGrade = [&](QObject*, EDataGrade aGrade) { grades.append(aGrade); };
    form.LoadSettings();
    OpenRegistered(form);
    form.Send("ok");
    // The buffer count is twice the bytes sent (2 bytes give 4, and 5 give 10 below); Received
    // empties it.
    EXPECT_EQ(form.ReceiveBufferSize(), 4);
    QByteArray items;
    EXPECT_TRUE(form.Received(items));
    grades.clear();

    struct Case {
        const char* Refused;  // FT_Write fails with an I/O error
        uint32_t Takes;       // FT_Write takes at most this many bytes
    };
    // Two ways a write falls short: FT_Write failing outright, or taking only 3 of 6 bytes. Both
    // must raise 0xD10500 with value 0, leave the buffer and grades untouched and keep the port
    // open.
    for (const Case c : {Case {"FT_Write", 0}, Case {nullptr, 3}}) {
        if (c.Refused)
            StandInFail(c.Refused, 4);
        StandInShortWrites(c.Takes);
        try {
            form.Send("abcdef");
            ADD_FAILURE() << c.Takes;
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, 0xD10500u);
            EXPECT_EQ(e.Value(), 0);
        }
        EXPECT_EQ(form.ReceiveBufferSize(), 0) << c.Takes;
        EXPECT_TRUE(grades.isEmpty()) << c.Takes;
        EXPECT_EQ(form.Status(), psOpen);
        if (c.Refused)
            StandInFail(c.Refused, 0);
    }
    StandInShortWrites(0);
    char sent[16] = {};
    // StandInTakeSent drains what the device accepted, so the count of 5 holds only bytes actually
    // taken.
    EXPECT_EQ(StandInTakeSent(0, sent, sizeof sent), 5u);  // "ok", then the short write's "abc"
    form.Send("again");
    EXPECT_EQ(form.ReceiveBufferSize(), 10);
}

TEST_F(FtdiPortForm, Instructions)
{
    TfrmPortFtdi form;
    form.LoadSettings();
    // While the port is closed, instructions give irFailed even for a form that, once open, is
    // merely unknown.
    EXPECT_EQ(form.ExecuteInstruction("setdtr"), irFailed);  // closed
    EXPECT_EQ(form.ExecuteInstruction("CBBB[1]"), irFailed);
    OpenRegistered(form);
    StandInClearLog();
    // SetDTR and ClrRTS match without regard to case, but CBBB must be uppercase, and any trailing
    // character makes a name unknown.
    EXPECT_EQ(form.ExecuteInstruction("setdtr"), irDone);
    EXPECT_EQ(form.ExecuteInstruction("ClrRTS"), irDone);
    EXPECT_EQ(form.ExecuteInstruction("SetDTRx"), irUnknown);
    EXPECT_EQ(form.ExecuteInstruction("cbbb[1]"), irUnknown);
    // The argument may be decimal, $-hex or 0x-hex, and only its low byte is used: 0x1F1 also
    // sends F1. Each form produces the same FT_SetBitMode call with 20.
    for (const char* good : {"CBBB[241]", "CBBB[$F1]", "CBBB[0xF1]", "CBBB[0x1F1]"})
        EXPECT_EQ(form.ExecuteInstruction(good), irDone) << good;
    EXPECT_EQ(TD2xxStandInScope::CallLog(), "FT_SetDtr\nFT_ClrRts\n"
                                            "FT_SetBitMode F1 20\nFT_SetBitMode F1 20\nFT_SetBitMode F1 20\n"
                                            "FT_SetBitMode F1 20\n");
    // Malformed arguments raise 0xD10400 quoting the instruction instead of returning irUnknown:
    // hex without a prefix, no brackets, or empty brackets.
    for (const char* bad : {"CBBB[F1]", "CBBB", "CBBB[]"}) {
        try {
            form.ExecuteInstruction(bad);
            ADD_FAILURE() << bad;
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, 0xD10400u);
            EXPECT_EQ(e.Text(), QStringLiteral("Invalid CBUS instruction \"%1\"!").arg(QLatin1String(bad)));
        }
    }
}

TEST_F(FtdiPortForm, DescriptionUsesTheLocaleThousandsSeparator)
{
    const QLocale before;
    // The English (United States) default locale writes 115200 as 115,200; the earlier default is
    // restored at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Store(4, "0015", "", "");
    TfrmPortFtdi form;
    QString shown;
    form.FOnStatusBarUpdate = [&](const QString& s) { shown = s; };
    form.LoadSettings();
    // The status text is the port, then the rate, then data bits, parity letter and stop bits,
    // then a flow letter.
    EXPECT_EQ(shown, "USB0015 115,200,8N1,N");
    form.cboParity->setCurrentIndex(2);
    form.cboFlowMode->setCurrentIndex(3);
    // A rate that is not a number shows as 0; parity index 2 shows as E, and flow index 3 as X.
    form.tbBitsPerSec->setText("fast");
    form.UpdateStatusBar(QString());
    EXPECT_EQ(shown, "USB0015 0,8E1,X");
    QLocale::setDefault(before);
}

TEST_F(FtdiPortForm, DialogListsDevicesAndAClickFillsTheSelection)
{
    Store(-1, "", "", "");
    TfrmPortFtdi form;
    form.LoadSettings();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The form opens on the device list page because no selection is stored.
    EXPECT_EQ(form.pcPages->currentWidget(), form.tsDeviceList);
    QListWidget* list = form.ListBoxDevices;
    const QRect second = list->visualItemRect(list->item(1));
    // A single click fills the info memo, the port id and the description from the second device;
    // the double click below switches to the config page.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(form.MemoDeviceInfo->toPlainText(),
              "USB Port Id = 0x22\nVendor Id = 0x0403\nProduct Id = 0x6010\nDevice Type = FTDI 2232H\n"
              "Serial Nr. = FT2ABXYZ\nDescription:\nUSB Serial Converter B");
    EXPECT_EQ(form.tbUsbPortId->text(), "0022");
    EXPECT_EQ(form.tbDescription->text(), "USB Serial Converter B");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(form.pcPages->currentWidget(), form.tsDeviceConfig);

    // OK stores the selection and opens; the dialog closes.
    QTest::mouseClick(form.rbSelectByDesc, Qt::LeftButton);
    form.tbDescription->setText("Converter");
    // OK stores selection kind 2 with the text and opens. "Converter" matches the first device, so
    // the port name uses 0015.
    QTest::mouseClick(form.btOk, Qt::LeftButton);
    EXPECT_EQ(TSetting::Instance().FtdiPortSelectionType(), 2);
    EXPECT_EQ(TSetting::Instance().FtdiDeviceDesc(), "Converter");
    EXPECT_EQ(form.PortName(), "0015:Converter");
    EXPECT_EQ(form.Status(), psOpen);
    EXPECT_EQ(Dialogs.Boxes.size(), 0);
    form.OpenAndConnect(false);

    // An opening that fails shows its box and keeps the dialog open.
    form.show();
    form.pcPages->setCurrentWidget(form.tsDeviceConfig);
    QTest::mouseClick(form.rbSelectBySerialNr, Qt::LeftButton);
    form.tbSerialNr->setText("ZZZ");
    // A serial that matches nothing shows one message box and leaves the dialog visible, yet the
    // typed serial is stored anyway.
    QTest::mouseClick(form.btOk, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(Dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(Dialogs.MessageTexts().first().startsWith("FTDI Device not found with serial number \"ZZZ\"!"));
    EXPECT_EQ(TSetting::Instance().FtdiDeviceSerialNr(), "ZZZ");
    form.reject();
}
