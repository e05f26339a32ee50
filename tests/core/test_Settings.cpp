/*
 * Checks TSetting, the singleton that holds one project and reads and writes it as a text file.
 * The file has a version header line, then key=value lines and multi-line blocks (a key line,
 * lines prefixed with ">", and a line holding only \x03), all ending in CR LF. Load parses a file,
 * or gives defaults scaled to the given pixels per inch when the file is missing; old versions
 * raise a confirmation that the tests answer through scripted dialogs. Unreadable files throw and
 * leave the loaded project untouched. Save writes the keys in a fixed order, as Windows-1252 or,
 * when a character does not fit, as UTF-8 with a byte order mark, and clears the modified flag;
 * SetUp and TearDown release the instance so each test starts fresh.
 */
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QLocale>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The default project at 96 pixels per inch, byte for byte.
const char kGoldenDefault[] =
    "**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****\r\n"
    "WindowPlacement\r\n"
    "\x03\r\n"
    "MainDockCfg=\r\n"
    "CmdShowCmdSendList=0\r\n"
    "CmdSendCmdShortCut=0\r\n"
    "CmdEditorHeight=22\r\n"
    "CmdEditorNameWidth=100\r\n"
    "\r\n"
    "CmdDefinition\r\n"
    "\x03\r\n"
    "CmdLabelInTree=1\r\n"
    "CmdCmdInTree=1\r\n"
    "CmdListItems\r\n"
    "\x03\r\n"
    "CmdDcsVisible=0\r\n"
    "CmdDcsFileName=C:\\...\\DataChunkSourceFileName.dat\r\n"
    "CmdDcsLabel=@DataChunk\r\n"
    "CmdDcsByteCount=10\r\n"
    "CmdRemoteControl=\r\n"
    "MonitorProperties\r\n"
    "\x03\r\n"
    "ValMonFixLines\r\n"
    "\x03\r\n"
    "FrameMonHeight=0\r\n"
    "FrameMonCfg\r\n"
    "\x03\r\n"
    "FrameMonCW=\r\n"
    "FrameMonBufferHeight=0\r\n"
    "FrameMonTxBufferHeight=0\r\n"
    "FrameMonDetailHeight=0\r\n"
    "DiaHTpd=0.1\r\n"
    "DiaHPos=0\r\n"
    "DiaSampleInt=0.1\r\n"
    "DiaSampleLineOn=0\r\n"
    "DiaSampleNrOn=-1\r\n"
    "DDWidthLineOn=-1\r\n"
    "DDWidth=50\r\n"
    "DDHeightLineOn=-1\r\n"
    "DDHeight=50\r\n"
    "\r\n"
    "MacroDefinition\r\n"
    "\x03\r\n"
    "ByteAssignments\r\n"
    "\x03\r\n"
    "ByteAssignmentRxTx=0\r\n"
    "InterfaceType=\r\n"
    "ComPort=0\r\n"
    "ComBaudrate=6\r\n"
    "ComDataBits=1\r\n"
    "ComParity=0\r\n"
    "ComStopBits=0\r\n"
    "ComPolarity=0\r\n"
    "ComDirection=0\r\n"
    "ComFlowMode=0\r\n"
    "FtdiPortSelType=4\r\n"
    "FtdiUsbPortId=\r\n"
    "FtdiDeviceSerialNr=\r\n"
    "FtdiDeviceDesc=\r\n"
    "FtdiBaudrate=115200\r\n"
    "FtdiDataBits=1\r\n"
    "FtdiParity=0\r\n"
    "FtdiStopBits=0\r\n"
    "FtdiFlowMode=0\r\n"
    "FtdiOnOpening=SetDTR, SetRTS\r\n"
    "FtdiOnClosing=ClrRTS, ClrDTR\r\n"
    "UdpTAddr=127.0.0.1\r\n"
    "UdpTPort=100\r\n"
    "UdpLPort=101\r\n"
    "UdpSInfo=0\r\n"
    "UdpTagTx=\r\n"
    "UdpTagRx=\r\n"
    "TcpCsAddr=\r\n"
    "TcpCsPort=100\r\n"
    "TcpSsAddrIdx=0\r\n"
    "TcpSsPort=100\r\n"
    "TcpLSsPort=100\r\n"
    "TcpLCsPort=100\r\n"
    "TcpLCsAddress=\r\n";

// The current version's header line with its line break; Project puts it in front of a body, and
// every saved file must start with it.
const QByteArray kV310 = "**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****\r\n";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { TSetting::InstanceRelease(); }
    void TearDown() override { TSetting::InstanceRelease(); }

    // Returns the current singleton; after InstanceRelease the next call creates a new one with
    // defaults.
    TSetting& S() { return TSetting::Instance(); }
    // A current-version file with the given body.
    QString Project(const QByteArray& aBody, const QString& aName = QStringLiteral("p.zpf"))
    {
        // Writes the file into the test's temporary directory and returns its full path.
        return fDir.Write(aName, kV310 + aBody);
    }
    // A loaded project that differs from the defaults, to see that failures
    // leave it alone.
    QString LoadKnownProject()
    {
        const QString f = Project("ComPort=7\r\nCmdDefinition\r\n>tree\r\n\x03\r\n", QStringLiteral("known.zpf"));
        EXPECT_TRUE(S().Load(f, 96));
        // An edit after the load sets the modified flag, which a failed load must leave set.
        S().SetUdpTagAfterTx(QStringLiteral("edited"));
        return f;
    }
    void ExpectKnownProjectIntact(const QString& aFile)
    {
        EXPECT_EQ(S().ComPort(), 7);
        EXPECT_EQ(S().CmdDefinition(), QStringLiteral("tree\r\n"));
        EXPECT_EQ(S().UdpTagAfterTx(), QStringLiteral("edited"));
        EXPECT_EQ(S().FileName(), aFile);
        EXPECT_TRUE(S().Modified());
        // FileLines holds the raw lines of the loaded file, header first, so this shows the lines
        // were not replaced by the failed load.
        EXPECT_EQ(S().FileLines().value(1), QStringLiteral("ComPort=7"));
    }

    TTempDir fDir;
};

// Sets the default locale for a scope.
class TLocaleScope {
public:
    // fOld is initialised before this body runs, so it holds the previous default locale, which
    // the destructor puts back.
    explicit TLocaleScope(const QLocale& aLocale) { QLocale::setDefault(aLocale); }
    ~TLocaleScope() { QLocale::setDefault(fOld); }

private:
    QLocale fOld;
};

} // namespace

TEST_F(SettingsTest, MissingFileGivesDefaultsScaledToTheScreen)
{
    // Saving gives the project a name, and Modify then sets the flag, so the failed load below has
    // both a name and a flag to deal with.
    S().SetComPort(3);
    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("old.zpf"))));
    S().Modify();

    // The file does not exist: Load returns false, keeps the old name, empties the lines, clears
    // the flag and resets the values to defaults, with pixel sizes scaled by 144 / 96 (22 becomes
    // 33, 100 becomes 150).
    EXPECT_FALSE(S().Load(fDir.File(QStringLiteral("none.zpf")), 144));
    EXPECT_FALSE(S().Modified());
    EXPECT_EQ(S().FileName(), fDir.File(QStringLiteral("old.zpf")));  // the name stays
    EXPECT_TRUE(S().FileLines().isEmpty());
    EXPECT_EQ(S().CmdEditorHeight(), 33);
    EXPECT_EQ(S().CmdEditorNameWidth(), 150);
    EXPECT_EQ(S().ComPort(), 0);
    EXPECT_EQ(S().ComBaudrate(), 6);
    EXPECT_EQ(S().CmdDataChunkSourceLabel(), QStringLiteral("@DataChunk"));
    EXPECT_FLOAT_EQ(S().DiaHTimePerDiv(), 0.1f);
    EXPECT_TRUE(S().DiaSampleNrOn());
    // Channel getters give their own defaults for any channel.
    EXPECT_EQ(S().GetChannelName(5), QString());
    EXPECT_EQ(S().GetChannelTrigger(5), -1);
    EXPECT_EQ(S().GetChannelOffset(5), 0);
    EXPECT_FLOAT_EQ(S().GetChannelFactor(5), 1000.0f);
    EXPECT_TRUE(S().GetChannelOn(5));
    EXPECT_FALSE(S().GetChannelInverted(5));
    EXPECT_TRUE(S().GetChannelLineOn(5));
    EXPECT_TRUE(S().GetChannelDotsOn(5));
    EXPECT_TRUE(S().GetChannelValuesOn(5));
    EXPECT_EQ(S().GetCmdEditor(1), QString());

    // An empty name is handled like a missing file, here at 96 so the sizes come out unscaled.
    EXPECT_FALSE(S().Load(QString(), 96));
    EXPECT_EQ(S().CmdEditorHeight(), 22);
}

TEST_F(SettingsTest, GoldenDefaultProject)
{
    // An empty name gives the defaults at 96 pixels per inch, which is what the golden bytes hold.
    S().Load(QString(), 96);
    const QString a = fDir.File(QStringLiteral("a.zpf"));
    ASSERT_TRUE(S().Save(a));
    EXPECT_EQ(fDir.Read(QStringLiteral("a.zpf")), QByteArray(kGoldenDefault));
    EXPECT_EQ(S().FileName(), a);
    EXPECT_FALSE(S().Modified());
    // Saving again, and saving what was loaded back, gives the same bytes.
    ASSERT_TRUE(S().Save(QString()));
    EXPECT_EQ(fDir.Read(QStringLiteral("a.zpf")), QByteArray(kGoldenDefault));
    TSetting::InstanceRelease();
    EXPECT_TRUE(S().Load(a, 144));  // a stored size wins over the scaled default
    EXPECT_EQ(S().CmdEditorHeight(), 22);
    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("b.zpf"))));
    EXPECT_EQ(fDir.Read(QStringLiteral("b.zpf")), QByteArray(kGoldenDefault));
}

TEST_F(SettingsTest, FullProjectRoundTrips)
{
    // The body is the default file without its header, so each edit below replaces a known line.
    QByteArray body = QByteArray(kGoldenDefault).mid(kV310.size());
    const std::pair<QByteArray, QByteArray> edits[] = {
        {"WindowPlacement\r\n", "WindowPlacement\r\n>Desktop=0; 0, 0, 1920, 1080\r\n>frmMain=2; 10, 20, 810, 620\r\n"},
        {"MainDockCfg=\r\n", "MainDockCfg=00000800\r\n"},
        {"CmdEditorNameWidth=100\r\n\r\n", "CmdEditorNameWidth=100\r\n\r\nCmdEditor1=Hello;0;x\r\nCmdEditor2=\r\n"},
        {"CmdDefinition\r\n", "CmdDefinition\r\n>G;Group\r\n>\r\n> C;Cmd=1\r\n"},
        {"MonitorProperties\r\n", "MonitorProperties\r\n>Text MonitoracShowEcho=1\r\n"},
        {"DiaHTpd=0.1\r\n", "DiaHTpd=0.25\r\n"},
        {"DDHeight=50\r\n\r\n", "DDHeight=50\r\n\r\nCh_Name0=U1\r\nCh_Trigger0=-1\r\nCh_Offset0=3\r\nCh_Factor0=2.5\r\n"
                                "Ch_On0=-1\r\nCh_Inv0=0\r\nCh_Line0=-1\r\nCh_Dots0=0\r\nCh_Value0=-1\r\n"},
        {"ByteAssignmentRxTx=0\r\n", "ByteAssignmentRxTx=-1\r\n"},
        {"FrameMonHeight=0\r\n", "FrameMonHeight=123\r\n"},
        {"UdpTagRx=\r\n", "UdpTagRx=\xBB\xE9\r\n"},
    };
    for (const auto& [from, to] : edits) {
        // Each from-line must occur, so a change in the default layout fails here instead of
        // silently leaving an edit unapplied.
        ASSERT_TRUE(body.contains(from)) << from.constData();
        body.replace(from, to);
    }
    const QString f = Project(body);
    ASSERT_TRUE(S().Load(f, 96));
    // The file's bytes are read as Windows-1252, so 0xBB and 0xE9 become the two characters.
    EXPECT_EQ(S().UdpTagAfterRx(), QString::fromUtf8("\u00BB\u00E9"));
    EXPECT_TRUE(S().ByteAssignmentRxTx());
    // Each block line loses its ">", and every line, the empty one too, ends with CR LF.
    EXPECT_EQ(S().CmdDefinition(), QStringLiteral("G;Group\r\n\r\n C;Cmd=1\r\n"));

    // The windows rebuild their groups before a save.
    S().SetCmdEditorValues(QString());
    // Setting each editor row back after clearing the group rebuilds the same text; as group
    // setters, they leave the modified flag alone.
    S().SetCmdEditor(1, S().GetCmdEditor(1));
    S().SetCmdEditor(2, S().GetCmdEditor(2));
    // The channel group is rebuilt the same way, with one setter per channel field.
    S().SetDiaLineValues(QString());
    S().SetChannelName(0, S().GetChannelName(0));
    S().SetChannelTrigger(0, S().GetChannelTrigger(0));
    S().SetChannelOffset(0, S().GetChannelOffset(0));
    S().SetChannelFactor(0, S().GetChannelFactor(0));
    S().SetChannelOn(0, S().GetChannelOn(0));
    S().SetChannelInverted(0, S().GetChannelInverted(0));
    S().SetChannelLineOn(0, S().GetChannelLineOn(0));
    S().SetChannelDotsOn(0, S().GetChannelDotsOn(0));
    S().SetChannelValuesOn(0, S().GetChannelValuesOn(0));
    EXPECT_FALSE(S().Modified());

    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("copy.zpf"))));
    // The copy must match the edited input byte for byte, blocks, groups and key order included.
    EXPECT_EQ(fDir.Read(QStringLiteral("copy.zpf")), kV310 + body);
}

TEST_F(SettingsTest, Headers)
{
    struct Case {
        const char* header;
        int answer;          // for the question, -1 when none is asked
        const char* question;
        bool result;
        bool keepsName;
        bool modified;
    };
    // V3.10 and V3.05 load without a question and unmodified; older versions ask whether to keep
    // the file name and mark the project modified. Answering No gives no name and makes Load
    // return false, though the values are still read; a V2 file names its version as "2.".
    const Case cases[] = {
        {"**** DO NOT CHANGE [Trovik File Generator V3.10] DO NOT CHANGE ****", -1, nullptr, true, true, false},
        {"**** DO NOT CHANGE [Trovik File Generator V3.05] DO NOT CHANGE ****", -1, nullptr, true, true, false},
        {"**** DO NOT CHANGE [Trovik File Generator V3.01] DO NOT CHANGE ****", mrYes,
         "This is an old Trovik Project File version 3.01\r\nUse this file name for the converted projekt?", true, true, true},
        {"**** DO NOT CHANGE [Trovik File Generator V3.00] DO NOT CHANGE ****", mrNo,
         "This is an old Trovik Project File version 3.00\r\nUse this file name for the converted projekt?", false, false, true},
        {"**** DO NOT CHANGE [Trovik File Generator V2.00] DO NOT CHANGE ****", mrNo,
         "This is an old Trovik Project File version 2.\r\nUse this file name for the converted projekt?", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        TSetting::InstanceRelease();
        // The scripted dialogs give the prepared answer to the one message box and record what was
        // shown.
        TScriptedDialogs dialogs;
        if (c.answer >= 0)
            dialogs.AnswerMessage(c.answer);
        const QString f = fDir.Write(QStringLiteral("h.zpf"), QByteArray(c.header) + "\r\nComPort=5\r\n");
        EXPECT_EQ(S().Load(f, 96), c.result);
        EXPECT_EQ(S().FileName(), c.keepsName ? f : QString());
        EXPECT_EQ(S().Modified(), c.modified);
        EXPECT_EQ(S().ComPort(), 5);
        EXPECT_EQ(S().UdpListeningPort(), 101);  // lacking keys take their defaults
        ASSERT_EQ(dialogs.Boxes.size(), c.question ? 1 : 0);
        if (c.question) {
            EXPECT_EQ(dialogs.Boxes[0].Text, QString::fromLatin1(c.question));
            EXPECT_EQ(dialogs.Boxes[0].Type, mtConfirmation);
            EXPECT_EQ(dialogs.Boxes[0].Buttons, mbYes | mbNo);
        }
    }
}

// Files that cannot be read raise and leave the project in memory as it was.
TEST_F(SettingsTest, BrokenFilesLeaveTheProjectAlone)
{
    const QString known = LoadKnownProject();
    struct Case {
        const char* name;
        QByteArray content;
        quint32 msgId;  // 0: a conversion error
    };
    // The first three raise EMsg with id 0x030100: an unknown header, the header in other letter
    // case, and no header at all. A bad Boolean value raises EConvertError instead.
    const Case cases[] = {
        {"unknown header", "**** DO NOT CHANGE [Trovik File Generator V9.99] DO NOT CHANGE ****\r\nComPort=1\r\n", 0x030100},
        {"header in other case", "**** do not change [Trovik File Generator V3.10] DO NOT CHANGE ****\r\n", 0x030100},
        {"empty file", "", 0x030100},
        {"bad Boolean", kV310 + "ComPort=1\r\nCmdDcsVisible=x\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = fDir.Write(QStringLiteral("bad.zpf"), c.content);
        try {
            // Load must throw; its return value is never reached.
            S().Load(f, 96);
            ADD_FAILURE() << "no exception";
        } catch (const EMsg& e) {
            EXPECT_EQ(e.Id().Value, c.msgId);
            EXPECT_EQ(e.Text(), QStringLiteral("Unkown file format in file: \r\n") + f);
        } catch (const EConvertError& e) {
            EXPECT_EQ(c.msgId, 0u);
            EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid boolean value"));
        }
        // After every failure the earlier project, its edit, name, flag and raw lines must be as
        // before.
        ExpectKnownProjectIntact(known);
    }
}

TEST_F(SettingsTest, Readers)
{
    using Get = std::function<QString(const TSetting&)>;
    const Get dcsLabel = [](const TSetting& s) { return s.CmdDataChunkSourceLabel(); };
    const Get labelInTree = [](const TSetting& s) { return QString::number(s.CmdLabelInTree()); };
    const Get byteCount = [](const TSetting& s) { return QString::number(s.CmdDataChunkSourceByteCount()); };
    const Get dcsVisible = [](const TSetting& s) { return QString::number(s.CmdDataChunkSourceVisible()); };
    const Get timePerDiv = [](const TSetting& s) { return QString::number(s.DiaHTimePerDiv()); };
    struct Case {
        QByteArray lines;
        Get get;
        const char* expected;
    };
    // A bad CmdLabelInTree falls back to its default, while a bad CmdDcsVisible throws (as in the
    // broken files test). A non-zero number or any letter case of true reads as true, and an empty
    // value reads as false. Integers take $ and 0x hex prefixes and a leading blank. Floats read a
    // long decimal back as the nearest float and fall back to the default for words or a comma.
    const Case cases[] = {
        {"CmdDcsLabel=\r\n", dcsLabel, "@DataChunk"},       // empty gives the default
        {"CmdDcsLabel=L=1 \r\n", dcsLabel, "L=1 "},         // everything after the first "="
        {"cmddcslabel=low\r\n", dcsLabel, "low"},           // keys ignore letter case
        {"CmdDcsLabel=a\r\nCmdDcsLabel=b\r\n", dcsLabel, "a"},
        {"DiaHPos=\r\n", [](const TSetting& s) { return s.DiaHPosition(); }, "0"},
        {"CmdLabelInTree=x\r\n", labelInTree, "1"},
        {"CmdLabelInTree=0\r\n", labelInTree, "0"},
        {"CmdDcsByteCount=$10\r\n", byteCount, "16"},
        {"CmdDcsByteCount=0x20\r\n", byteCount, "32"},
        {"CmdDcsByteCount= -3\r\n", byteCount, "-3"},
        {"CmdDcsByteCount=\r\n", byteCount, "10"},
        {"CmdDcsVisible=5\r\n", dcsVisible, "1"},
        {"CmdDcsVisible=tRUE\r\n", dcsVisible, "1"},
        {"CmdDcsVisible=False\r\n", dcsVisible, "0"},
        {"CmdDcsVisible=\r\n", dcsVisible, "0"},
        {"DiaHTpd=0.100000001490116\r\n", timePerDiv, "0.1"},
        {"DiaHTpd=2.5E-3\r\n", timePerDiv, "0.0025"},
        {"DiaHTpd=abc\r\n", timePerDiv, "0.1"},
        {"DiaHTpd=1,5\r\n", timePerDiv, "0.1"},
        {"Ch_On3=0\r\nCh_Factor3=12.5\r\n",
         [](const TSetting& s) { return QString::number(s.GetChannelOn(3)) + QLatin1Char(' ') + QString::number(s.GetChannelFactor(3)); },
         "0 12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.constData());
        // Each load replaces the project, so every case sees only its own lines and the defaults.
        ASSERT_TRUE(S().Load(Project(c.lines), 96));
        EXPECT_EQ(c.get(S()), QString::fromLatin1(c.expected));
    }
}

TEST_F(SettingsTest, TwoItemsAreReadRightAfterTheDockLayout)
{
    // Both Booleans are bad; the one read first names the error.
    const QString f = Project("CmdShowCmdSendList=first\r\nByteAssignmentRxTx=early\r\n");
    try {
        S().Load(f, 96);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // ByteAssignmentRxTx comes after CmdShowCmdSendList in the saved layout, yet its error is
        // the one reported, so it is read first.
        EXPECT_EQ(e.Message(), QStringLiteral("'early' is not a valid boolean value"));
    }
}

TEST_F(SettingsTest, Blocks)
{
    // Text is split at CR LF or a lone LF, each line gets ">", and the end line follows; a
    // trailing break adds no empty line, and empty text gives only the key and end lines.
    EXPECT_EQ(TSetting::FormatMultiLine(QStringLiteral("K"), QStringLiteral("a\r\n\nb")),
              QStringList({"K", ">a", ">", ">b", "\x03"}));
    EXPECT_EQ(TSetting::FormatMultiLine(QStringLiteral("K"), QStringLiteral("a\r\n")), QStringList({"K", ">a", "\x03"}));
    EXPECT_EQ(TSetting::FormatMultiLine(QStringLiteral("K"), QString()), QStringList({"K", "\x03"}));

    // Lines without ">" still count; an end line before the key is ignored.
    const QStringList lines = {"\x03", "K", ">a", "b", ">", "\x03", "K2", ">z", "\x03"};
    // Reading starts at the exact key line and takes each line up to the end line, dropping a
    // leading ">" and ending each with CR LF, so ">" alone becomes an empty line.
    EXPECT_EQ(TSetting::ReadMultiLine(lines, QStringLiteral("K")), QStringLiteral("a\r\nb\r\n\r\n"));
    EXPECT_EQ(TSetting::ReadMultiLine(lines, QStringLiteral("k")), QString());  // letter case counts
    EXPECT_EQ(TSetting::ReadMultiLine(lines, QStringLiteral("Missing")), QString());
    // Without its end line a block reads to the last line, other key lines
    // included; lines that begin with its own key are skipped wherever they come.
    const QStringList open = {"L", ">z", "\x03", "K", ">a", "L", "K1", "b=1"};
    // The open K block skips K1, which begins with K, but keeps L and b=1 as they are.
    EXPECT_EQ(TSetting::ReadMultiLine(open, QStringLiteral("K")), QStringLiteral("a\r\nL\r\nb=1\r\n"));
    EXPECT_EQ(TSetting::ReadMultiLine(open, QStringLiteral("L")), QStringLiteral("z\r\n"));

    S().Load(QString(), 96);
    S().SetMacroDefinition(QStringLiteral("a\r\n\r\nb"));
    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("b.zpf"))));
    // The macro is written in block form, one ">" line per line of text, the empty one included.
    EXPECT_TRUE(fDir.Read(QStringLiteral("b.zpf")).contains("\r\nMacroDefinition\r\n>a\r\n>\r\n>b\r\n\x03\r\n"));
    TSetting::InstanceRelease();
    ASSERT_TRUE(S().Load(fDir.File(QStringLiteral("b.zpf")), 96));
    // Read back, the text gains a final CR LF it did not have when it was set.
    EXPECT_EQ(S().MacroDefinition(), QStringLiteral("a\r\n\r\nb\r\n"));
}

// A block whose end line is missing holds the rest of the file; the project
// opens with everything else read, and saving it writes the end line.
TEST_F(SettingsTest, ABlockWithoutItsEndLineTakesTheRestOfTheFile)
{
    // FrameMonCfg and MacroDefinition lack their end lines, so each runs to the end of the file,
    // with MacroDefinition's block lying inside FrameMonCfg's.
    const QString f = Project("ComBaudrate=4\r\n"
                              "CmdDefinition\r\n>tree\r\n\x03\r\n"
                              "FrameMonCfg\r\n>f1\r\n>f2\r\n"
                              "FrameMonCW=10,20\r\n"
                              "MacroDefinition\r\n>m\r\n"
                              "ComPort=3\r\n");
    ASSERT_TRUE(S().Load(f, 96));
    EXPECT_EQ(S().FileName(), f);
    EXPECT_FALSE(S().Modified());
    EXPECT_EQ(S().ComBaudrate(), 4);
    EXPECT_EQ(S().CmdDefinition(), QStringLiteral("tree\r\n"));
    const QString rest = QStringLiteral("f1\r\nf2\r\nFrameMonCW=10,20\r\nMacroDefinition\r\nm\r\nComPort=3\r\n");
    EXPECT_EQ(S().FrameMonConfig(), rest);
    // The later lines still count as what they are.
    EXPECT_EQ(S().FrameMonColWidths(), QStringLiteral("10,20"));
    EXPECT_EQ(S().MacroDefinition(), QStringLiteral("m\r\nComPort=3\r\n"));
    EXPECT_EQ(S().ComPort(), 3);

    // The save writes the end lines, and the reload must still give the same texts and the same
    // ComPort.
    ASSERT_TRUE(S().Save(QString()));
    TSetting::InstanceRelease();
    ASSERT_TRUE(S().Load(f, 96));
    EXPECT_EQ(S().FrameMonConfig(), rest);
    EXPECT_EQ(S().MacroDefinition(), QStringLiteral("m\r\nComPort=3\r\n"));
    EXPECT_EQ(S().ComPort(), 3);
}

TEST_F(SettingsTest, SettersMarkModifiedOnlyOnChange)
{
    S().Load(QString(), 96);
    struct Case {
        const char* name;
        std::function<void(TSetting&)> set;
        bool changes;
    };
    // Ints, floats and Booleans compare by value, and strings by exact text, so a change in letter
    // case counts. Setting a group row, or an empty value for a property not yet set, leaves the
    // flag alone.
    const Case cases[] = {
        {"same int", [](TSetting& s) { s.SetComBaudrate(6); }, false},
        {"other int", [](TSetting& s) { s.SetComBaudrate(7); }, true},
        {"same string", [](TSetting& s) { s.SetFtdiBaudrate(QStringLiteral("115200")); }, false},
        {"string in other case", [](TSetting& s) { s.SetFtdiOnOpening(QStringLiteral("setdtr, setrts")); }, true},
        {"same float", [](TSetting& s) { s.SetDiaSampleInterval(0.1f); }, false},
        {"other float", [](TSetting& s) { s.SetDiaSampleInterval(0.2f); }, true},
        {"same Boolean", [](TSetting& s) { s.SetDiaSampleNrOn(true); }, false},
        {"group text", [](TSetting& s) { s.SetCmdEditor(1, QStringLiteral("x")); }, false},
        {"same monitor property", [](TSetting& s) { s.SetMonitorProperties(QStringLiteral("m"), QString()); }, false},
        {"new monitor property", [](TSetting& s) { s.SetMonitorProperties(QStringLiteral("m"), QStringLiteral("1")); }, true},
        {"Modify", [](TSetting&) { TSetting::Modify(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S().SetModified(false);
        c.set(S());
        EXPECT_EQ(S().Modified(), c.changes);
    }
    // Monitor property names are looked up without regard to letter case; an unknown name gives an
    // empty string.
    EXPECT_EQ(S().GetMonitorProperties(QStringLiteral("M")), QStringLiteral("1"));
    EXPECT_EQ(S().GetMonitorProperties(QStringLiteral("other")), QString());
}

TEST_F(SettingsTest, WindowPositions)
{
    S().Load(QString(), 96);
    TWindowRect r{10, 20, 810, 620};
    S().SetWindowPosition(QStringLiteral("frmMain"), wsMaximized, r);
    EXPECT_TRUE(S().Modified());
    S().SetModified(false);
    // The name matches the earlier one without regard to case, so the same state and rectangle are
    // no change.
    S().SetWindowPosition(QStringLiteral("FRMMAIN"), wsMaximized, r);
    EXPECT_FALSE(S().Modified());

    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("w.zpf"))));
    // Each window is saved in WindowPlacement as name=state; and the four rectangle values, with
    // maximized written as 2.
    EXPECT_TRUE(fDir.Read(QStringLiteral("w.zpf")).contains("WindowPlacement\r\n>frmMain=2; 10, 20, 810, 620\r\n\x03\r\n"));
    TSetting::InstanceRelease();
    S().Load(fDir.File(QStringLiteral("w.zpf")), 96);
    TWindowState state = wsNormal;
    TWindowRect back;
    ASSERT_TRUE(S().GetWindowPosition(QStringLiteral("frmmain"), state, back));
    EXPECT_EQ(state, wsMaximized);
    EXPECT_EQ(back, r);

    struct Case {
        const char* text;
        bool ok;
        TWindowRect rect;
    };
    // Blanks around numbers and separators and a $ hex number are accepted; a state out of range,
    // a missing ";", or a count of values other than four makes the read fail.
    const Case cases[] = {
        {" 1 ;-5,6 ,  7,8 ", true, {-5, 6, 7, 8}},
        {"0; $10, 2, 3, 4", true, {16, 2, 3, 4}},
        {"x; 1, 2, 3, 4", false, {}},
        {"1; 1, 2, 3", false, {}},
        {"1; 1, 2, 3, 4, 5", false, {}},
        {"1 1, 2, 3, 4", false, {}},
        {"3; 1, 2, 3, 4", false, {}},   // no such window state
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(S().Load(Project(QByteArray("WindowPlacement\r\n>W=") + c.text + "\r\n\x03\r\n"), 96));
        TWindowRect got;
        EXPECT_EQ(S().GetWindowPosition(QStringLiteral("W"), state, got), c.ok);
        if (c.ok) {
            EXPECT_EQ(got, c.rect);
        }
    }
    EXPECT_FALSE(S().GetWindowPosition(QStringLiteral("absent"), state, back));
    // Clearing removes every stored window, so even the one just read is gone.
    S().ClearWindowPositions();
    EXPECT_FALSE(S().GetWindowPosition(QStringLiteral("W"), state, back));
}

TEST_F(SettingsTest, EditorRowsAreReadableAfterASave)
{
    S().Load(QString(), 96);
    S().SetCmdEditorValues(QString());
    S().SetCmdEditor(1, QStringLiteral("Label;0;data"));
    S().SetCmdEditor(12, QStringLiteral("last"));
    EXPECT_EQ(S().GetCmdEditor(1), QString());  // not before the save
    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("e.zpf"))));
    // Only after the save do the getters return the rows set since the load.
    EXPECT_EQ(S().GetCmdEditor(1), QStringLiteral("Label;0;data"));
    EXPECT_EQ(S().GetCmdEditor(12), QStringLiteral("last"));
    // Only the rows that were set are written, in number order, after the blank line that follows
    // CmdEditorNameWidth and before CmdDefinition.
    EXPECT_TRUE(fDir.Read(QStringLiteral("e.zpf")).contains("CmdEditorNameWidth=100\r\n\r\nCmdEditor1=Label;0;data\r\nCmdEditor12=last\r\nCmdDefinition\r\n"));
}

TEST_F(SettingsTest, SaveNeedsAName)
{
    S().Load(QString(), 96);
    S().Modify();
    // Without a name Save returns false, and the flag stays set.
    EXPECT_FALSE(S().Save(QString()));
    EXPECT_TRUE(S().Modified());

    // A failed write raises and changes neither the name nor the flag.
    EXPECT_THROW(S().Save(fDir.File(QStringLiteral("no/such/dir/p.zpf"))), EFileError);
    EXPECT_EQ(S().FileName(), QString());
    EXPECT_TRUE(S().Modified());
    EXPECT_EQ(S().FileDir(), QString());

    ASSERT_TRUE(S().Save(fDir.File(QStringLiteral("p.zpf"))));
    // FileDir is the saved file's directory, with a trailing slash.
    EXPECT_EQ(S().FileDir(), fDir.Path() + QLatin1Char('/'));
}

// A line break in a single-line value would make the rest of it a line of
// its own, read back as another key; the save is refused and the file on
// disk stays as it was.
TEST_F(SettingsTest, ALineBreakInASingleLineValueRefusesTheSave)
{
    const QString f = LoadKnownProject();
    const QByteArray before = fDir.Read(QStringLiteral("known.zpf"));
    struct {
        const char* Key;
        std::function<void(TSetting&)> Edit;
    } const cases[] = {
        {"FtdiDeviceDesc", [](TSetting& s) { s.SetFtdiDeviceDesc(QStringLiteral("x\r\nUdpTAddr=10.0.0.9")); }},
        {"UdpTagTx", [](TSetting& s) { s.SetUdpTagAfterTx(QStringLiteral("a\rb")); }},
        {"CmdDcsFileName", [](TSetting& s) { s.SetCmdDataChunkSourceFileName(QStringLiteral("dir/\nname")); }},
        {"MonitorProperties", [](TSetting& s) { s.SetMonitorProperties(QStringLiteral("Text MonitoracShowEcho"), QStringLiteral("-1\n")); }},
    };
    for (const auto& c : cases) {
        // Each case starts from the saved file with one pending edit, so the refused save must
        // also keep the modified flag.
        ASSERT_TRUE(S().Load(f, 96));
        S().SetUdpTagAfterTx(QStringLiteral("edited"));
        c.Edit(S());
        try {
            S().Save(QString());
            ADD_FAILURE() << c.Key << ": saved";
        } catch (const EMsg& e) {
            // The refusal is an EMsg with id 0x030200 whose message names the key.
            EXPECT_EQ(e.Id().Value, 0x030200u) << c.Key;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Key))) << e.Message().toStdString();
        }
        EXPECT_EQ(fDir.Read(QStringLiteral("known.zpf")), before) << c.Key;
        EXPECT_TRUE(S().Modified()) << c.Key;
        EXPECT_EQ(S().FileName(), f) << c.Key;
    }
    // Blanks, quotes, separators and backslashes are kept as they are.
    ASSERT_TRUE(S().Load(f, 96));
    const QString text = QStringLiteral(" a;\"b\"=[c]\\ ");
    S().SetFtdiDeviceDesc(text);
    ASSERT_TRUE(S().Save(QString()));
    TSetting::InstanceRelease();
    ASSERT_TRUE(S().Load(f, 96));
    EXPECT_EQ(S().FtdiDeviceDesc(), text);
}

TEST_F(SettingsTest, ReadsFilesWithAByteOrderMark)
{
    const QString f = fDir.Write(QStringLiteral("bom.zpf"),
                                 "\xEF\xBB\xBF" + kV310 + "UdpTagTx=\xC2\xBB\r\n");
    ASSERT_TRUE(S().Load(f, 96));
    // With the mark the bytes are read as UTF-8, so C2 BB is one character.
    EXPECT_EQ(S().UdpTagAfterTx(), QString::fromUtf8("\u00BB"));
    // Written back without the mark, in Windows-1252.
    ASSERT_TRUE(S().Save(QString()));
    const QByteArray bytes = fDir.Read(QStringLiteral("bom.zpf"));
    EXPECT_TRUE(bytes.startsWith(kV310));
    EXPECT_TRUE(bytes.contains("\r\nUdpTagTx=\xBB\r\n"));
}

// A character outside Windows-1252 turns the whole project into UTF-8 with
// its mark, and every key comes back.
TEST_F(SettingsTest, KeepsCharactersOutsideWindows1252)
{
    const QString f = fDir.File(QStringLiteral("u.zpf"));
    const QString label = QString::fromUtf8("\u03A9-Ventil \u2713");
    // The block holds a character outside the basic plane, a surrogate pair in QString, to check
    // it survives the UTF-8 round trip.
    const QString block = QString::fromUtf8("FrameField.Data(\u00C4 \U0001F600, 1)\r\n\u00E9\r\n");
    S().SetCmdDataChunkSourceLabel(label);
    S().SetFtdiDeviceDesc(QStringLiteral("caf\u00E9"));
    S().SetFrameMonConfig(block);
    ASSERT_TRUE(S().Save(f));
    const QByteArray bytes = fDir.Read(QStringLiteral("u.zpf"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" + kV310));
    EXPECT_TRUE(bytes.contains("\r\nCmdDcsLabel=\xCE\xA9-Ventil \xE2\x9C\x93\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nFtdiDeviceDesc=caf\xC3\xA9\r\n"));
    TSetting::InstanceRelease();
    ASSERT_TRUE(S().Load(f, 96));
    EXPECT_EQ(S().CmdDataChunkSourceLabel(), label);
    EXPECT_EQ(S().FtdiDeviceDesc(), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(S().FrameMonConfig(), block);
    // Without the character the project is Windows-1252 again.
    S().SetCmdDataChunkSourceLabel(QStringLiteral("plain"));
    S().SetFrameMonConfig(QString());
    ASSERT_TRUE(S().Save(QString()));
    EXPECT_TRUE(fDir.Read(QStringLiteral("u.zpf")).startsWith(kV310));
    EXPECT_TRUE(fDir.Read(QStringLiteral("u.zpf")).contains("\r\nFtdiDeviceDesc=caf\xE9\r\n"));
}

TEST(SettingsFloat, WrittenShortestInTheUsersLocale)
{
    struct Case {
        float value;
        const char* en;
        const char* de;
    };
    // The text is the shortest that reads back as the same float, with the locale's decimal
    // separator and no grouping. For example, 123456789 is held as 123456792, whose shortest form
    // is 123456790, and 16777217 rounds to 16777216. Very small and very large values switch to an
    // E exponent with no plus sign or leading zeros.
    const Case cases[] = {
        {0.1f, "0.1", "0,1"},
        {0.0f, "0", "0"},
        {-2.5f, "-2.5", "-2,5"},
        {1000.0f, "1000", "1000"},
        {1234567.0f, "1234567", "1234567"},
        {123456789.0f, "123456790", "123456790"},
        {16777217.0f, "16777216", "16777216"},
        {0.0001f, "0.0001", "0,0001"},
        {1e-5f, "1E-5", "1E-5"},
        {1.17549435e-38f, "1.1754944E-38", "1,1754944E-38"},
        {1e15f, "1E15", "1E15"},
        {3.4028235e38f, "3.4028235E38", "3,4028235E38"},
        {1.0f / 3.0f, "0.33333334", "0,33333334"},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        // The scope puts the previous default locale back at the end of each pass.
        TLocaleScope scope{QLocale(QString::fromLatin1(locale))};
        for (const Case& c : cases) {
            const QString text = TSetting::FloatToText(c.value);
            EXPECT_EQ(text, QString::fromLatin1(locale[0] == 'e' ? c.en : c.de)) << locale << " " << c.value;
            // Each text must read back, in the same locale, to exactly the same float.
            float back = -1;
            EXPECT_TRUE(TSetting::TextToFloat(text, back)) << text.toStdString();
            EXPECT_EQ(back, c.value) << text.toStdString();
        }
    }
}

TEST(SettingsFloat, Reading)
{
    struct Case {
        const char* locale;
        const char* text;
        bool ok;
        float value;
    };
    // Reading follows the default locale: blanks, a sign, an exponent and a leading point are
    // accepted. Grouping, the other locale's separator, nan, values beyond float range and hex are
    // refused.
    const Case cases[] = {
        {"en_US", "0.100000001490116", true, 0.1f},
        {"en_US", " 2.5 ", true, 2.5f},
        {"en_US", "+3", true, 3.0f},
        {"en_US", "1e+02", true, 100.0f},
        {"en_US", ".5", true, 0.5f},
        {"en_US", "1,5", false, 0},
        {"en_US", "1,000.5", false, 0},
        {"en_US", "abc", false, 0},
        {"en_US", "", false, 0},
        {"en_US", "nan", false, 0},
        {"en_US", "1e39", false, 0},
        {"en_US", "0x10", false, 0},
        {"de_DE", "1,5", true, 1.5f},
        {"de_DE", "1.5", false, 0},
        {"de_DE", "1.000,5", false, 0},
    };
    for (const Case& c : cases) {
        TLocaleScope scope{QLocale(QString::fromLatin1(c.locale))};
        float v = -1;
        EXPECT_EQ(TSetting::TextToFloat(QString::fromLatin1(c.text), v), c.ok) << c.locale << " [" << c.text << "]";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
