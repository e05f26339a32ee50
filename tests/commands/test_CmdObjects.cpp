// Command objects: definitions written and read, the bytes of the four
// formats, frame commands and file commands.
#include "commands/CmdObjects.h"
#include "core/DataUtils.h"
#include "core/EscTaggedString.h"
#include "core/Format.h"
#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "core/Settings.h"
#include "decode/DataFrame.h"
#include "decode/FrameMonitorFrames.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the message of whatever the call throws, or the marker "(nothing raised)", which tests
// compare against to require success. EMsg is caught before Exception so that its id can be copied
// into aId when given.
QString Raised(const std::function<void()>& aCall, quint32* aId = nullptr)
{
    try {
        aCall();
    } catch (const EMsg& e) {
        if (aId)
            *aId = e.Id().Value;
        return e.Message();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

// The format is set before SetCmd because SetCmd checks the text against the current format, as
// the Hex test below shows. A rejected text throws out of Cmd itself.
std::unique_ptr<TCmdStream> Cmd(const QString& aName, const QString& aCmd, ECmdStream aFormat,
                                const QString& aComment = QString(), ICmdOwner* aOwner = nullptr)
{
    auto cmd = std::make_unique<TCmdStream>(aOwner);
    cmd->SetName(aName);
    cmd->SetFormat(aFormat);
    cmd->SetCmd(aCmd);
    cmd->SetComment(aComment);
    return cmd;
}

} // namespace

TEST(CmdStream, DefinitionsRoundTripAllFourTextsAndFormats)
{
    struct Case {
        QString name, cmd, comment;
        ECmdStream format;
        QString definition;
    };
    // Label, command and comment are quoted, and every field ends with ";". A quote becomes \22, a
    // ";" becomes \3B, and CR LF in a comment becomes \0D\0A, while the format stands as a bare
    // word. A tag already typed into a command, such as \0D, is written as it stands.
    const Case cases[] = {
        {"Reset", "AT\\0D", "", csTxt, R"("Reset"; "AT\0D"; Text; "";)"},
        {"q\"uo;te", "41 42;\"", "a \"b\"; c", csHex, R"("q\22uo\3Bte"; "41 42\3B\22"; Hex; "a \22b\22\3B c";)"},
        {"frm", "A(01)B(02)", "line 1\r\nline 2", csFrame, R"#("frm"; "A(01)B(02)"; Frame; "line 1\0D\0Aline 2";)#"},
        {"", "data.bin", "", csFile, R"(""; "data.bin"; File; "";)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition.toStdString());
        const auto cmd = Cmd(c.name, c.cmd, c.format, c.comment);
        EXPECT_EQ(cmd->GetDefinition(), c.definition);
        // Read back with no owner; CmdStream is compared to show that the parsed command yields
        // the same stream text as the built one.
        const auto back = TCmdStream::CreateObj(nullptr, c.definition);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Name(), c.name);
        EXPECT_EQ(back->Cmd(), c.cmd);
        EXPECT_EQ(back->Format(), c.format);
        EXPECT_EQ(back->Comment(), c.comment);
        EXPECT_EQ(back->CmdStream(), cmd->CmdStream());
    }
}

// Label, command text of every format and comment come back from the
// definition whatever backslashes, ";", double quotes, typed tags and line
// breaks they hold, the definition stays one line, and a Text command sends
// the same bytes.
TEST(CmdStream, EveryTextComesBackInEveryFieldAndFormat)
{
    // The texts cover backslash runs before tag-like digits in both letter cases, ";", quotes, a
    // lone CR or LF, a tab, and a NUL. The five-character constructor keeps that embedded zero.
    const QString texts[] = {
        R"(\\3B)", R"(\\22)", R"(\\\\3b\\22\\0D\\0a)", R"(;"\\;\\"3B22)", "\\\\\r\n", R"(\\\3B\22)",
        "two\n}", "A\rB", "a\r\nb", R"(a\"b)", R"(dir\;x)", R"(\;)", "\\\r\n", R"(\0D\0A)", R"(\5C\5c)",
        QString::fromLatin1("nul\0x", 5), "tab\there ",
    };
    for (const QString& text : texts) {
        for (const ECmdStream format : {csTxt, csHex, csFrame, csFile}) {
            SCOPED_TRACE(text.toStdString() + " as " + TCmdStream::FormatWord(format).toStdString());
            auto cmd = std::make_unique<TCmdStream>(nullptr);
            cmd->SetName(text);
            cmd->SetFormat(format);
            // When SetCmd refuses the text for this format, the whole format is skipped, label and
            // comment included.
            try {
                cmd->SetCmd(text);  // not every text is a valid Text or Hex command
            } catch (const Exception&) {
                continue;
            }
            cmd->SetComment(text);
            const QString definition = cmd->GetDefinition();
            // A raw CR or LF would split the definition, which must stay one line of a list text.
            EXPECT_FALSE(definition.contains('\r') || definition.contains('\n')) << definition.toStdString();
            const auto back = TCmdStream::CreateObj(nullptr, definition);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->Name(), text);
            EXPECT_EQ(back->Cmd(), text);
            EXPECT_EQ(back->Format(), format);
            EXPECT_EQ(back->Comment(), text);
            // Bytes are compared for Text only. Frame needs an owner with frames, and File would
            // read a file named by the text.
            if (format == csTxt) {
                EXPECT_EQ(back->Stream(), cmd->Stream());
            }
        }
        // A group label uses the same field escaping, so every text is checked there too.
        TCmdGroup group(nullptr);
        group.SetName(text);
        EXPECT_EQ(TCmdGroup::CreateObj(nullptr, group.GetDefinition())->Name(), text);
    }
}

// Lines without the mark: a line break in a label or command text was
// written as the six characters "\0D\0A" and comes back as those, a typed
// tag reads as its character, also right after backslashes (\\22 as \").
TEST(CmdStream, StoredDefinitionsReadAsBefore)
{
    // Label and command keep \0D\0A as six characters, but the command still sends CR LF, because
    // tags are turned into bytes when the Text stream is prepared. The comment reads as CR LF.
    // Writing again reproduces the stored line exactly.
    const auto back = TCmdStream::CreateObj(nullptr, R"("a\0D\0Ab"; "x\0D\0Ay"; Text; "c\0D\0Ad";)");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name(), "a\\0D\\0Ab");
    EXPECT_EQ(back->Cmd(), "x\\0D\\0Ay");
    EXPECT_EQ(back->Comment(), "c\r\nd");
    EXPECT_EQ(back->Stream(), QByteArray("x\r\ny"));
    EXPECT_EQ(back->GetDefinition(), R"("a\0D\0Ab"; "x\0D\0Ay"; Text; "c\0D\0Ad";)");

    // A tag after a backslash keeps that backslash: \\22 gives backslash and quote, and \\0D gives
    // backslash and CR. A lower-case tag such as \3b or \0a reads the same as an upper-case one.
    const auto typed = TCmdStream::CreateObj(nullptr, R"("\\22\22"; "\\3B\3b"; Frame; "\\0D\0a";)");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->Name(), R"(\"")");
    EXPECT_EQ(typed->Cmd(), R"(\;;)");
    EXPECT_EQ(typed->Comment(), "\\\r\n");
}

// The earlier version wrote a typed backslash pair before 3B or 22 without
// the mark and read it back as a pair. Such a command text, which today's
// reading turns into a tag that cannot be prepared, is read as it was
// written and sends what it sent; written again, it comes back. A marked
// field, and a text that neither reading prepares, keep their error.
TEST(CmdStream, EarlierUnmarkedTextsReadAsTheyWereWritten)
{
    struct Case {
        const char* definition;
        const char* cmd;
        QByteArray stream;
        const char* error;
    };
    // Each case gives the definition, then either the command text and bytes it must read as or
    // the exact error. In the first case the field reads as ESC\\3B, and the Text stream turns the
    // doubled backslash into one, sending ESC\3B.
    const Case cases[] = {
        {R"("a"; "ESC\\3B"; Text; "";)", R"(ESC\\3B)", R"(ESC\3B)", ""},
        {R"("b"; "say \\22hi"; Text; "";)", R"(say \\22hi)", R"(say \22hi)", ""},
        {R"(Send("c"; "\22\\22\\\3B"; Text; "";))", R"("\\22\\;)", R"("\22\;)", ""},
        {R"("d"; \"\5Cq"; Text; "";)", "", "", R"(Unknown tag in string "\q"!)"},
        {R"("e"; "\\3B\q"; Text; "";)", "", "", R"(Unknown tag in string "\;\q"!)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // A non-empty error marks a case that must throw exactly that message instead of making a
        // command.
        if (*c.error) {
            EXPECT_EQ(Raised([&] { TCmdStream::CreateObj(nullptr, c.definition); }), c.error);
            continue;
        }
        std::unique_ptr<TCmdStream> cmd;
        ASSERT_EQ(Raised([&] { cmd = TCmdStream::CreateObj(nullptr, c.definition); }), "(nothing raised)");
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->Cmd(), c.cmd);
        EXPECT_EQ(cmd->Stream(), c.stream);
        // Writing the read command and reading it again must give the same text and bytes, so
        // saving it again keeps what it sends.
        const auto back = TCmdStream::CreateObj(nullptr, cmd->GetDefinition());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Cmd(), c.cmd);
        EXPECT_EQ(back->Stream(), c.stream);
    }
}

TEST(CmdStream, HowADefinitionIsRead)
{
    struct Case {
        const char* definition;
        bool made;
        const char* name;
        const char* cmd;
        ECmdStream format;
        const char* comment;
    };
    // A line needs at least the format word with its ";" after it. An unknown or wrongly cased
    // word still makes a command, as csTxt. Spaces around the word and text after the last ";" are
    // ignored. A leading "Send(" or "3: " reads like the bare line.
    const Case cases[] = {
        {R"("n"; "c"; Hex)", false, "", "", csTxt, ""},                 // no ";" after the format word
        {R"("n"; "41"; Hex;)", true, "n", "41", csHex, ""},              // empty comment
        {R"("n"; "c";)", false, "", "", csTxt, ""},                      // two fields
        {"", false, "", "", csTxt, ""},
        {R"("n"; "41"; hex; "x";)", true, "n", "41", csTxt, "x"},        // letter case counts
        {R"("n"; "41"; Bytes; "x";)", true, "n", "41", csTxt, "x"},
        {R"("n"; "41";  Frame ; "x"; junk)", true, "n", "41", csFrame, "x"},
        {R"(Send("n"; "a;b"; Text; "x";))", true, "n", "a;b", csTxt, "x"},  // a script line reads the same
        {R"(3: "n"; "\22\3b"; Text; "";)", true, "n", "\";", csTxt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        const auto cmd = TCmdStream::CreateObj(nullptr, QString::fromUtf8(c.definition));
        // The made flag says whether a null result is expected; fields are compared only when a
        // command came back.
        ASSERT_EQ(bool(cmd), c.made);
        if (!cmd)
            continue;
        EXPECT_EQ(cmd->Name(), QString::fromUtf8(c.name));
        EXPECT_EQ(cmd->Cmd(), QString::fromUtf8(c.cmd));
        EXPECT_EQ(cmd->Format(), c.format);
        EXPECT_EQ(cmd->Comment(), QString::fromUtf8(c.comment));
    }
    // An odd count of hex digits gives no command but the error.
    EXPECT_EQ(Raised([] { TCmdStream::CreateObj(nullptr, R"("n"; "414"; Hex; "";)"); }), "Invalid hex stream length!");
}

TEST(CmdStream, PartsAreUnescapedAndBothFormsSendTheSameBytes)
{
    // This overload takes the parts already split and unescapes each one: \22 becomes a quote, \3B
    // a ";", and \0D\0A CR LF. The typed form therefore sends the same bytes as the plain one.
    const auto typed = TCmdStream::CreateObj(nullptr, "a\\22b", "say \\22hi\\22\\3B", "c\\0D\\0Ad", csTxt);
    EXPECT_EQ(typed->Name(), "a\"b");
    EXPECT_EQ(typed->Cmd(), "say \"hi\";");
    EXPECT_EQ(typed->Comment(), "c\r\nd");
    const auto plain = TCmdStream::CreateObj(nullptr, "", "say \"hi\";", "", csTxt);
    EXPECT_EQ(typed->Stream(), QByteArray("say \"hi\";"));
    EXPECT_EQ(plain->Stream(), typed->Stream());

    quint32 id = 0;
    // The integer format 4 is refused with an EMsg; only its id is checked, read through Raised's
    // out parameter.
    Raised([] { TCmdStream::CreateObj(nullptr, "n", "c", "", 4); }, &id);
    EXPECT_EQ(id, 0x120300u);
}

TEST(CmdStream, BytesOfTextAndHex)
{
    // Traced Hex: spaces, commas, "-" and the "x" are skipped, and digits pair across them.
    // "0x41-0a0" gives the digits 0,4,1,0,a,0, so 04 10 A0. An empty Hex text sends nothing. A
    // Frame command keeps its text as CmdStream, a File command reports an empty one, and the
    // unknown tag \Q throws while the command is built.
    EXPECT_EQ(Cmd("", "AB\\0D", csTxt)->Stream(), QByteArray("AB\r"));
    // Text goes through the ANSI code page: the euro sign is 0x80.
    EXPECT_EQ(Cmd("", QString(QChar(0x20AC)), csTxt)->Stream(), QByteArray("\x80"));
    EXPECT_EQ(Cmd("", "41 42,43", csHex)->Stream(), QByteArray("ABC"));
    EXPECT_EQ(Cmd("", "0x41-0a0", csHex)->Stream(), QByteArray("\x04\x10\xa0", 3));
    EXPECT_EQ(Cmd("", "", csHex)->Stream(), QByteArray());
    EXPECT_EQ(Cmd("", "A(01)", csFrame)->CmdStream(), "A(01)");
    EXPECT_EQ(Cmd("", "anything", csFile)->CmdStream(), "");
    EXPECT_EQ(Raised([] { Cmd("", "\\Q", csTxt); }), "Unknown tag in string \"\\Q\"!");
}

// A failed change leaves label, format, text and bytes as they were.
TEST(CmdStream, AnInvalidHexTextChangesNothing)
{
    // SetProperties throws before changing anything, so name, format, text, bytes and definition
    // all stay as they were.
    auto cmd = Cmd("old", "hello", csTxt);
    EXPECT_EQ(Raised([&] { cmd->SetProperties("new", "414", csHex); }), "Invalid hex stream length!");
    EXPECT_EQ(cmd->Name(), "old");
    EXPECT_EQ(cmd->Format(), csTxt);
    EXPECT_EQ(cmd->Cmd(), "hello");
    EXPECT_EQ(cmd->Stream(), QByteArray("hello"));
    EXPECT_EQ(cmd->GetDefinition(), R"("old"; "hello"; Text; "";)");

    // Changing only the format keeps the old text "hello". The following invalid SetCmd also
    // leaves it in place, and a valid SetProperties then updates name and bytes together.
    cmd->SetFormat(csHex);
    EXPECT_EQ(Raised([&] { cmd->SetCmd("414"); }), "Invalid hex stream length!");
    EXPECT_EQ(cmd->Cmd(), "hello");

    cmd->SetProperties("new", "41 42", csHex);
    EXPECT_EQ(cmd->Name(), "new");
    EXPECT_EQ(cmd->Stream(), QByteArray("AB"));
}

TEST(CmdStream, DataChunksAreTakenFromTheOwnerForTextCommands)
{
    // The owner decides whether a data chunk label is present and replaces "$DC$" with a running
    // count, so each insertion is numbered.
    struct TOwner : ICmdOwner {
        bool Shown = true;
        int Chunks = 0;
        bool CheckForDataChunkLabel(const QString& sCmd) override { return Shown && sCmd.contains("$DC$"); }
        QString InsertDataChunk(const QString& sCmd) override
        {
            return QString(sCmd).replace("$DC$", QString::number(++Chunks));
        }
    } owner;
    auto cmd = TCmdStream::CreateObj(&owner, "", "<$DC$>\\0D", "", csTxt);
    // The stream is prepared at every call, so the second call asks the owner again and gets chunk
    // 2. The tag \0D still becomes CR around the inserted number.
    EXPECT_EQ(cmd->Stream(), QByteArray("<1>\r"));
    EXPECT_EQ(cmd->Stream(), QByteArray("<2>\r"));
    // The label must stand in the text as written, not made of tags.
    auto tagged = TCmdStream::CreateObj(&owner, "", "\\24DC$", "", csTxt);
    EXPECT_EQ(tagged->Stream(), QByteArray("$DC$"));
    // Once the owner reports no label, the text is sent with "$DC$" unreplaced.
    owner.Shown = false;
    EXPECT_EQ(cmd->Stream(), QByteArray("<$DC$>\r"));
}

TEST(CmdGroup, DefinitionDefaultsAndBooleans)
{
    // The cycle count is raised before writing, but the definition holds only on (written as -1),
    // interval, pause and max cycles, so the count reads back as 0.
    TCmdGroup group(nullptr);
    group.SetName("g\"1;");
    group.SetSequenceSenderOn(true);
    group.SetPause(50);
    group.SetInterval(2000);
    group.SetMaxCycles(3);
    group.IncCycleCount();
    EXPECT_EQ(group.GetDefinition(), R"("g\221\3B"; -1; 2000; 50; 3;)");
    const auto back = TCmdGroup::CreateObj(nullptr, group.GetDefinition());
    EXPECT_EQ(back->Name(), "g\"1;");
    EXPECT_TRUE(back->SequenceSenderOn());
    EXPECT_EQ(back->Interval(), 2000u);
    EXPECT_EQ(back->Pause(), 50u);
    EXPECT_EQ(back->MaxCycles(), 3u);
    EXPECT_EQ(back->CycleCount(), 0u);

    struct Case {
        const char* definition;
        bool on;
        quint32 interval, pause, max;
    };
    // A definition cut short, whether missing its fifth ";", stopping after the label, or with an
    // unclosed quote, keeps every default: off, 1000, 500 and 0. The boolean accepts True, a
    // quoted "false", 1, -1 and 0, and a "Group(" wrapper and spaces around the numbers are
    // allowed.
    const Case cases[] = {
        {R"("only")", false, 1000, 500, 0},
        {R"("five"; -1; 1; 2; 3)", false, 1000, 500, 0},  // the fifth ";" is missing
        {R"("t"; True; 1; 2; 3;)", true, 1, 2, 3},
        {R"("t"; "false"; 1; 2; 3;)", false, 1, 2, 3},
        {R"("t"; 1; 1; 2; 3;)", true, 1, 2, 3},
        {R"("t"; -1; 1; 2; 3;)", true, 1, 2, 3},
        {R"(Group("t"; 0;  7 ; 8 ; 9 ;))", false, 7, 8, 9},
        {R"(3:data.bin"; File;)", false, 1000, 500, 0},  // the quote never closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        const auto g = TCmdGroup::CreateObj(nullptr, QString::fromUtf8(c.definition));
        EXPECT_EQ(g->SequenceSenderOn(), c.on);
        EXPECT_EQ(g->Interval(), c.interval);
        EXPECT_EQ(g->Pause(), c.pause);
        EXPECT_EQ(g->MaxCycles(), c.max);
    }
    // A bad boolean or integer throws, naming the offending text, instead of falling back to a
    // default.
    EXPECT_EQ(Raised([] { TCmdGroup::CreateObj(nullptr, R"("t"; maybe; 1; 2; 3;)"); }),
              "'maybe' is not a valid boolean value");
    EXPECT_EQ(Raised([] { TCmdGroup::CreateObj(nullptr, R"("t"; 0; 1s; 2; 3;)"); }), "'1s' is not a valid integer value");
}

// ---- frame commands --------------------------------------------------------

namespace {

// The frame monitor's two frames over one definition of two one-byte fields.
// A commander that lends the frames of a frame monitor; without a receive
// frame it answers as the null frame monitor does.
struct TFramesOwner : ICmdOwner, IFrameMonitorFrames {
    // The frames are borrowed pointers into the fixture. A null CmdFrame makes FrameMonitorFrames
    // return the Null object. A null RxFrame forwards RxCommandFrame to the Null one, whose ids
    // the last frame test checks.
    TDataFrame* CmdFrame = nullptr;
    TDataFrame* RxFrame = nullptr;
    bool CheckForDataChunkLabel(const QString&) override { return false; }
    QString InsertDataChunk(const QString& sCmd) override { return sCmd; }
    IFrameMonitorFrames& FrameMonitorFrames() override { return CmdFrame ? *this : IFrameMonitorFrames::Null(); }
    TDataFrame& CommandFrame() override { return *CmdFrame; }
    TDataFrame& RxCommandFrame() override { return RxFrame ? *RxFrame : IFrameMonitorFrames::Null().RxCommandFrame(); }
};

class FrameCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tx and Rx get the same definition, so a field named in a command exists in both. Only A
        // (preset 00) and B (preset FF) appear in the sent bytes, as "00 FF" for an empty command
        // shows.
        const QStringList definition = {"FrameField.Junk(J, 16)", "FrameField.Static(A, 1)", "Value=00",
                                        "Format(A, Hex)", "FrameField.Static(B, 1)", "Value=FF", "Format(B, Hex)"};
        ASSERT_TRUE(Tx.InitDataFields(definition));
        ASSERT_TRUE(Rx.InitDataFields(definition));
        Owner.CmdFrame = &Tx;
        Owner.RxFrame = &Rx;
    }

    // Builds a Frame command owned by Owner and renders its bytes as spaced upper-case hex, such
    // as "01 02".
    QString Hex(const QString& aCmd)
    {
        return StrToHexStr(BytesToStr(Cmd("", aCmd, csFrame, QString(), &Owner)->Stream()));
    }

    TScriptedDialogs Dialogs;
    TDataFrame Tx{QLatin1Char('<')};
    TDataFrame Rx{QLatin1Char('>')};
    TFramesOwner Owner;
};

} // namespace

TEST_F(FrameCommands, PairsSetTheNamedFieldsTheRestSendTheirPresets)
{
    // Spaces between pairs and before "(" are skipped. A field that is not named keeps its preset,
    // so "B(7e)" gives 00 7E.
    EXPECT_EQ(Hex("A(01)B(02)"), "01 02");
    EXPECT_EQ(Hex(" A (01)  B(02)"), "01 02");
    // The value is not trimmed: the field decides.
    EXPECT_THROW(Hex("A( 01 )"), EMsg);
    EXPECT_EQ(Hex("B(7e)"), "00 7E");
    EXPECT_EQ(Hex(""), "00 FF");
    // One stray character after the last pair is ignored.
    EXPECT_EQ(Hex("A(01)x"), "01 FF");
    // An escape tag carries a parenthesis inside a value.
    EXPECT_EQ(Raised([&] { Hex("A(\\29)"); }),
              "Invalid command\r\n  \"A(\\29)\"\r\nError: Unknown data field \"A\" or invalid data byte count!\r\n"
              "ID: 130214:0");
    // An empty value sends the field as last received.
    ASSERT_TRUE(Rx.DataFieldSet("A", "5A"));
    EXPECT_EQ(Hex("A()B(02)"), "5A 02");
}

TEST_F(FrameCommands, ErrorsAreWrappedAsInvalidCommands)
{
    struct Case {
        const char* cmd;
        quint32 id;
        const char* error;  // null: no text of its own
    };
    // A bad field gives an error line of its own. A malformed command, with two trailing
    // characters or no closing parenthesis, gives only the id. The box shows the command indented
    // in quotes, then the optional "Error:" line, then the id as six hex digits followed by ":0".
    const Case cases[] = {
        {"C(01)", 0x130214, "Unknown data field \"C\" or invalid data byte count!"},
        {"A(0102)", 0x130214, "Unknown data field \"A\" or invalid data byte count!"},
        {"C()", 0x13020A, "Unknown data field \"C\"!"},
        {"A(01)xy", 0x130100, nullptr},
        {"A(01", 0x130100, nullptr},
        {"A(\\Q)", 0x1302FF, "Failure in data field \"A\" > Unknown tag in string \"\\Q\"! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        quint32 id = 0;
        const QString message = Raised([&] { Hex(QString::fromUtf8(c.cmd)); }, &id);
        EXPECT_EQ(id, c.id);
        QString expected = QStringLiteral("Invalid command\r\n  \"") + QString::fromUtf8(c.cmd) + QLatin1Char('"');
        if (c.error)
            expected += QStringLiteral("\r\nError: ") + QString::fromUtf8(c.error);
        EXPECT_EQ(message, expected + Format(QStringLiteral("\r\nID: %.6x:0"), {c.id}));
    }
    // A huge command keeps its box short: the command and the name in it are cut.
    const QString cut = QString(200, 'C') + QChar(0x2026);
    EXPECT_EQ(Raised([&] { Hex(QString(100000, 'C') + "(01)"); }),
              "Invalid command\r\n  \"" + cut + "\"\r\nError: Unknown data field \"" + cut +
                  "\" or invalid data byte count!\r\nID: 130214:0");
}

TEST_F(FrameCommands, WithoutAFrameMonitorTheFramesRaiseTheirOwnIds)
{
    // Without a receive frame only "A()" fails, since it reads the received value. Without a
    // command frame even "A(01)" fails, with another id.
    Owner.RxFrame = nullptr;
    quint32 id = 0;
    Raised([&] { Hex("A()"); }, &id);
    EXPECT_EQ(id, 0x310300u);
    Owner.CmdFrame = nullptr;
    Raised([&] { Hex("A(01)"); }, &id);
    EXPECT_EQ(id, 0x310200u);
}

// ---- file commands ---------------------------------------------------------

namespace {

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving the settings as p.zpf in the temporary folder is what lets a bare "cmd.bin" be
        // found there. TearDown releases the settings so that the next test starts fresh.
        fDir.Write("cmd.bin", QByteArray("\x00\x01\xFF", 3));
        ASSERT_TRUE(TSetting::Instance().Save(fDir.File("p.zpf")));
    }
    void TearDown() override { TSetting::InstanceRelease(); }

    TTempDir fDir;
    TScriptedDialogs Dialogs;
};

} // namespace

TEST_F(FileCommands, AreReadAtEverySendAlsoFromTheProjectFolder)
{
    // Rewriting the file changes the very next Stream without rebuilding the command. An absolute
    // path reads the same file, and an empty name sends nothing and shows no box.
    const auto relative = Cmd("", "cmd.bin", csFile);
    EXPECT_EQ(relative->Stream(), QByteArray("\x00\x01\xFF", 3));
    fDir.Write("cmd.bin", "new");
    EXPECT_EQ(relative->Stream(), QByteArray("new"));
    EXPECT_EQ(Cmd("", fDir.File("cmd.bin"), csFile)->Stream(), QByteArray("new"));
    EXPECT_EQ(Cmd("", "", csFile)->Stream(), QByteArray());
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());
}

TEST_F(FileCommands, WhatIsNoReadableRegularFileShowsABoxAndGivesNoBytes)
{
    // A missing file, a FIFO, a folder and a file one byte over cMaxFileSize each give no bytes
    // and exactly one error box with an OK button, holding the reason and the full path. The 2000
    // ms bound fails any read that waits on the FIFO for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fDir.File("fifo")).constData(), 0600), 0);
    {
        QFile big(fDir.File("big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(TCmdStream::cMaxFileSize + 1));
    }
    QDir(fDir.Path()).mkdir("folder");
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"missing.bin", "File not found.\r\n" + fDir.Path() + "/missing.bin"},
        {"fifo", "File is no regular file.\r\n" + fDir.Path() + "/fifo"},
        {"folder", "File is no regular file.\r\n" + fDir.Path() + "/folder"},
        {"big.bin", "File is larger than 67108864 bytes.\r\n" + fDir.Path() + "/big.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs.Clear();
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(Cmd("", QString::fromUtf8(c.name), csFile)->Stream(), QByteArray());
        EXPECT_LT(timer.elapsed(), 2000);
        ASSERT_EQ(Dialogs.Boxes.size(), 1);
        EXPECT_EQ(Dialogs.Boxes[0].Text, c.text);
        EXPECT_EQ(Dialogs.Boxes[0].Type, mtError);
        EXPECT_EQ(Dialogs.Boxes[0].Buttons, int(mbOK));
    }
}
