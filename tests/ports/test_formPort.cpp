// The port form base: data items, the Received contract, port instructions,
// the dialog's buttons and the table of port kinds.
#include "core/MsgExceptions.h"
#include "ports/PortKinds.h"
#include "support/FakePort.h"
#include "support/ScriptedDialogs.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* aHex)
{
    return QByteArray::fromHex(aHex);
}

// The rows show the layout: each data byte is followed by one tag byte, 01 for received and 10 for
// sent, so sent "41420A" becomes 41 10 42 10 0A 10, and empty data adds nothing.
TEST(PortItems, EachByteBecomesDataThenTag)
{
    const QString comment = QStringLiteral("[1.2.3.4:5]");  // eleven characters
    struct Row {
        EPortItemTag Tag;
        QByteArray Data;
        QByteArray Expected;
    } rows[] = {
        {pitReceived, Hex("41420A"), Hex("410142010A01")},
        {pitSent, Hex("41420A"), Hex("411042100A10")},
        {pitReceived, Hex("00FF"), Hex("0001FF01")},
        {pitSent, QByteArray(), QByteArray()},
    };
    for (const Row& row : rows) {
        TFakePort port;
        port.AddBytesToBuffer(row.Tag, row.Data);
        EXPECT_EQ(port.Buffer().toHex(), row.Expected.toHex());
    }

    TFakePort port;
    port.AddBytesToBuffer(pitReceived, Hex("01"));
    // Text goes in one byte per character, each followed by the comment tag B1, so these eleven
    // characters add 22 bytes after the two of the received item.
    port.AddTextToBuffer(pitComment, comment);
    const QByteArray& buffer = port.Buffer();
    ASSERT_EQ(buffer.size(), 2 + 22);
    EXPECT_EQ(buffer.left(2), Hex("0101"));  // appended in order, oldest first
    for (int i = 0; i < comment.size(); ++i) {
        // The character codes here are all below 256, so comparing one stored byte with the whole
        // code is exact.
        EXPECT_EQ(quint8(buffer[2 + 2 * i]), comment[i].unicode());
        EXPECT_EQ(quint8(buffer[3 + 2 * i]), 0xB1);
    }
}

TEST(PortReceived, EmptyLeavesCallerAloneElseReplacesAndEmpties)
{
    // Received hands over the whole receive buffer at once: on an empty buffer it returns false
    // and leaves the caller's array untouched, otherwise it overwrites the array and empties the
    // buffer.
    TFakePort port;
    QByteArray data = "keep";
    EXPECT_FALSE(port.Received(data));
    EXPECT_EQ(data, "keep");

    // Two data bytes, each with its received tag, make the four bytes counted next.
    port.Receive("AB");
    EXPECT_EQ(port.ReceiveBufferSize(), 4);
    EXPECT_TRUE(port.Received(data));
    EXPECT_EQ(data, Hex("41014201"));  // replaced, not appended
    EXPECT_EQ(port.ReceiveBufferSize(), 0);

    port.Receive("C");
    EXPECT_TRUE(port.Received(data));
    EXPECT_EQ(data, Hex("4301"));  // nothing left over from the first hand-over
    EXPECT_FALSE(port.Received(data));
    EXPECT_EQ(data, Hex("4301"));
}

// Commas and whitespace both separate items; quotes group, a doubled quote inside them stands for
// one quote, an unclosed quote runs to the end, a NUL ends the text, and empty items between
// commas are kept while whitespace alone gives none.
TEST(PortInstructions, SplitRule)
{
    struct Row {
        QString Text;
        QStringList Items;
    } rows[] = {
        {"SetDTR, SetRTS", {"SetDTR", "SetRTS"}},
        {"Set DTR", {"Set", "DTR"}},
        {"\"Set DTR\"", {"Set DTR"}},
        {"", {}},
        {" \t\r\n ", {}},
        {"a,,b,", {"a", "", "b", ""}},
        {"a\tb\r\nc", {"a", "b", "c"}},
        {"  \"x, y\" ,z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"a\"b", {"a", "b"}},
        {"\"open", {"open"}},
        {QString("a") + QChar(0) + "b", {"a"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TfrmPort::SplitDelimitedText(row.Text), row.Items) << row.Text.toStdString();
}

TEST(PortInstructions, RunsEveryItemAndReportsOnlyWhenAsked)
{
    struct Row {
        QString Statements;
        bool ShowErrors;
        QStringList Executed;
        bool Result;
        QStringList Boxes;
    } rows[] = {
        {"SetDTR, SetRTS", false, {"SetDTR", "SetRTS"}, true, {}},
        {"Set DTR", true, {"Set", "DTR"}, false,
         {"Port instruction \"Set\" is unknown!", "Port instruction \"DTR\" is unknown!"}},
        {"\"Set DTR\"", false, {"Set DTR"}, false, {}},
        {"   ", true, {}, false, {}},
        {"SetDTR,,SetRTS,", false, {"SetDTR", "SetRTS"}, true, {}},
        {"Fail, SetDTR", true, {"Fail", "SetDTR"}, true, {"Port instruction \"Fail\" failed!"}},
        {"Fail, Unknown", false, {"Fail", "Unknown"}, false, {}},
    };
    for (const Row& row : rows) {
        TScriptedDialogs dialogs;
        TFakePort port;
        // The fake answers 2 for success, 1 for failure and 0 for unknown; names not listed count
        // as unknown. Empty items are skipped, the result is true when at least one item
        // succeeded, and boxes appear only with ShowErrors, each a warning with an OK button.
        port.InstructionResults = {{"SetDTR", 2}, {"SetRTS", 2}, {"Fail", 1}, {"Set DTR", 0}};
        EXPECT_EQ(port.InstructDevice(row.Statements, row.ShowErrors), row.Result) << row.Statements.toStdString();
        EXPECT_EQ(port.Instructions, row.Executed);
        EXPECT_EQ(dialogs.MessageTexts(), row.Boxes);
        for (const TRecordedDialog& box : dialogs.Boxes) {
            EXPECT_EQ(box.Type, mtWarning);
            EXPECT_EQ(box.Buttons, int(mbOK));
        }
    }
}

TEST(PortInstructions, DefinesAreReplacedBeforeRunning)
{
    struct TDefines : IMacros {
        bool Perform(const QString&) override { return false; }
        bool Perform(int) override { return false; }
        // Each item is replaced on its own before it runs; an item replaced by empty text is
        // skipped, so "$NONE" runs nothing and only "$ON" reaches the port as SetDTR.
        QString ReplaceDefines(const QString& aText) const override
        {
            return aText == "$ON" ? QStringLiteral("SetDTR") : aText == "$NONE" ? QString() : aText;
        }
    } defines;
    TPartner<IMacros> macros(&defines);
    TFakePort port;
    port.UseMacros(macros);
    port.InstructionResults = {{"SetDTR", 2}};
    EXPECT_TRUE(port.InstructDevice("$NONE, $ON", true));
    EXPECT_EQ(port.Instructions, QStringList{"SetDTR"});
}

TEST(PortInstructions, ResultOutOfRangeRaises)
{
    TFakePort port;
    // 3 lies outside the three answers handled above, so InstructDevice raises EMsg instead of
    // returning.
    port.InstructionResults = {{"Odd", 3}};
    try {
        port.InstructDevice("Odd", false);
        FAIL() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Message(), "A00100:0");
    }
}

TEST(PortForm, EventsStatusAndButtons)
{
    TFakePort port;
    EXPECT_EQ(port.Status(), -1);
    QStringList events;
    port.FOnStatusBarUpdate = [&](const QString& s) { events << "bar " + s; };
    port.FOnStatusChanged = [&](QObject* sender) {
        EXPECT_EQ(sender, &port);
        events << QString("status %1").arg(port.Status());
    };
    // LoadSettings reports the port's name to the status bar; each OpenAndConnect reports the
    // status it leaves, 1 or 0 from OpenStatus when opening and -1 when closing.
    port.LoadSettings();
    port.OpenAndConnect(true);
    port.OpenStatus = 0;
    port.OpenAndConnect(true);
    port.OpenAndConnect(false);
    EXPECT_EQ(events, (QStringList{"bar FAKE", "status 1", "status 0", "status -1"}));

    auto* ok = port.findChild<QPushButton*>("btOk");
    auto* cancel = port.findChild<QPushButton*>("btCancel");
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), "Ok");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "Cancel");
    // open shows the dialog without blocking, so the click right after decides its result.
    port.open();
    cancel->click();
    EXPECT_EQ(port.result(), QDialog::Rejected);
    port.open();
    ok->click();
    EXPECT_EQ(port.result(), QDialog::Accepted);
}

TEST(PortKinds, TableLookupAndFactories)
{
    const QStringList types = {"RS232", "USB FTDI", "UDP Socket", "TCP Client", "TCP Server", "TCP Loop"};
    ASSERT_EQ(PortKinds().size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The table is ordered by EPortKind value, so an index and a kind name the same entry, and
        // lookup matches the interface text exactly, case included.
        EXPECT_EQ(PortKinds()[i].Kind, EPortKind(i));
        EXPECT_EQ(PortKinds()[i].InterfaceType, types[i]);
        EXPECT_EQ(FindPortKind(types[i]), &PortKinds()[i]);
    }
    EXPECT_EQ(FindPortKind("rs232"), nullptr);
    EXPECT_EQ(FindPortKind(""), nullptr);

    QString name, version;
    TPortKindClass<epkTcpLoop>::Info(name, version);
    EXPECT_EQ(name, "TCP Socket Loop");
    EXPECT_EQ(version, "V3.01.06");
    EXPECT_EQ(TPortKindClass<epkSerial>::InterfaceType(), "RS232");

    // Without a registered factory creation yields null; the slot is cleared at the end so later
    // tests find it empty again.
    EXPECT_EQ(CreatePortForm(epkUdp, nullptr), nullptr);
    SetPortFormFactory(epkUdp, [](QWidget* aOwner) { return new TFakePort(aOwner); });
    QWidget owner;
    TfrmPort* port = CreatePortForm(epkUdp, &owner);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->parent(), &owner);
    SetPortFormFactory(epkUdp, nullptr);
}

} // namespace
