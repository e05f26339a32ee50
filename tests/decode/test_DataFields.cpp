/*
 * Tests the data frame fields that a TFrameRig builds from definition lines: the byte display
 * routines, format kinds and captions, and the byte, stream, length and checksum fields. Most
 * tests build a rig and assert Defined, then fill the values with DataStreamPreset. They then read
 * and write through captions with DataFieldGet and DataFieldSet, or feed hex bytes and compare the
 * Rows and Messages the rig collects. TStringLengthPrefixed is also checked alone, loaded from
 * bytes and from bracketed text.
 */
#include "test_DataFrameFixture.h"

#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "decode/StringLengthPrefixed.h"

#include <gtest/gtest.h>

namespace {

// Returns the text DataFieldGet leaves behind. The test fails when no field answers to aCaption,
// but the text is still returned.
QString Get(TDataFrame& aFrame, const QString& aCaption)
{
    QString text;
    EXPECT_TRUE(aFrame.DataFieldGet(aCaption, text)) << aCaption.toStdString();
    return text;
}

// Returns the id of the EMsg that aCall raises, or 0 when it returns normally; other exception
// types pass through.
quint32 RaisedId(const std::function<void()>& aCall)
{
    try {
        aCall();
    } catch (const EMsg& e) {
        return e.Id().Value;
    }
    return 0;
}

} // namespace

TEST(DataFields, DisplayRoutines)
{
    // Bytes below 0x20 are shown as a backslash and two hex digits. With true, IntToByteStr writes
    // low byte first: 0x12345678 in 4 bytes gives 78 56 34 12, and 2 bytes keep only 56 78.
    EXPECT_EQ(ByteToDisplayStr(0x0D), "\\0D");
    EXPECT_EQ(ByteToDisplayStr(0x00), "\\00");
    EXPECT_EQ(ByteToDisplayStr(0x41), "A");
    EXPECT_EQ(ByteToDisplayStr(0xE9), QString(QChar(0xE9)));
    EXPECT_EQ(StrToDisplayStr(QString("a\x1F") + QChar(0x20AC)), QString("a\\1F") + QChar(0x20AC));
    EXPECT_EQ(StrToHexStr(IntToByteStr(0x12345678, 4, true)), "78 56 34 12");
    EXPECT_EQ(StrToHexStr(IntToByteStr(0x12345678, 4, false)), "12 34 56 78");
    EXPECT_EQ(StrToHexStr(IntToByteStr(0x12345678, 2, false)), "56 78");
    EXPECT_EQ(StrToHexStr(IntToByteStr(-1, 1, true)), "FF");
}

TEST(DataFields, FormatKindsAndCaptions)
{
    // Format kinds are matched in any case, and "Bin" yields key h like Hex. A quoted caption may
    // hold a comma, and "100%" stays as written.
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Static(S, 1)", "Format(A, hex)", "Format(B, HEX)",
                   "Format(C, Bin)", "Format(D, dle)", "Format(E, DBE)", "Format(F, str)",
                   "Format(G, strings[1blp])", "Format(\"Start, dec\" , DBE)", "Format(100%, Hex)"});
    ASSERT_TRUE(rig.Defined);
    QString keys;
    QStringList captions;
    for (const TFormat& f : rig.Field("S")->Formats()) {
        keys += f.Key();
        captions << f.Caption();
    }
    EXPECT_EQ(keys, "hhhlbspbh");
    EXPECT_EQ(captions, QStringList({"A", "B", "C", "D", "E", "F", "G", "Start, dec", "100%"}));
    // The lookup is case-sensitive: "a" finds nothing although "A" exists, and the answer is '?'.
    EXPECT_EQ(rig.Field("S")->FormatKey("a"), QLatin1Char('?'));
    EXPECT_EQ(rig.Field("S")->TaggedCaption(),
              "vlF=A\tvlF=B\tvlF=C\tvlF=D\tvlF=E\tvlF=F\tvlF=G\tvlF=Start, dec\tvlF=100%");
}

TEST(DataFields, ByteFieldRendersAndTakesValues)
{
    // The field is one byte long, so it keeps only 0D of the two Value bytes.
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Static(Start, 1)", "Value=0D 41", "Format(Start, Hex)",
                   "Format(Start dec, DBE)", "Format(Start le, DLE)", "Format(Start str, Str)",
                   "Format(Start p, Strings[1BLP])"},
                  QLatin1Char('<'));
    ASSERT_TRUE(rig.Defined);
    TDataFrame& f = rig.Frame;
    f.DataStreamPreset();
    EXPECT_EQ(Get(f, "Start"), "0D");
    EXPECT_EQ(Get(f, "Start dec"), "13");
    EXPECT_EQ(Get(f, "Start le"), "13");
    EXPECT_EQ(Get(f, "Start str"), "\\0D");
    QString text = "x";
    // A failed lookup also empties the text, here from "x" to "".
    EXPECT_FALSE(f.DataFieldGet("start", text));
    EXPECT_EQ(text, "");
    // Reading the one-byte field through Strings[1BLP] raises 0x340800 instead of returning false.
    EXPECT_EQ(RaisedId([&] { f.DataFieldGet("Start p", text); }), 0x340800u);

    struct Case {
        const char* caption;
        const char* text;
        bool accepted;
        const char* hex;
    };
    // The rows run in order against one frame, so each expected hex is what earlier rows left. A
    // rejected value keeps the old byte, for example 1FF, 256, -1 or an empty string. Accepted
    // lower-case "7f" reads back as 7F, and decimal 200 is stored as C8.
    const Case cases[] = {
        {"Start", "41", true, "41"},       {"Start", "1FF", false, "41"},  {"Start", "zz", false, "41"},
        {"Start", "7f", true, "7F"},       {"Start dec", "200", true, "C8"}, {"Start le", "256", false, "C8"},
        {"Start dec", "-1", false, "C8"},  {"Start str", "A", true, "41"}, {"Start str", "", false, "41"},
        {"Start p", "[A]", false, "41"},   {"Nothing", "1", false, "41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " = " + c.text);
        EXPECT_EQ(f.DataFieldSet(c.caption, c.text), c.accepted);
        EXPECT_EQ(Get(f, "Start"), c.hex);
    }
}

TEST(DataFields, RequirementSetsAndClearsTheResetFlag)
{
    // Every rig starts with Requirement=Mandatory, so the case line decides: a bare "Requirement"
    // clears the flag as Optional does.
    const char* lines[] = {"Requirement=Mandatory", "Requirement = mandatory", "Requirement=Optional", "Requirement"};
    const bool flags[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Static(S, 1)", "Requirement=Mandatory", lines[i]});
        ASSERT_TRUE(rig.Defined);
        EXPECT_EQ(rig.Field("S")->ResetOnError(), flags[i]) << lines[i];
    }
}

TEST(DataFields, StaticByteInEachFrameState)
{
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Preamble(P, 1)", "Value=FF", "FrameField.Static(S%d, 1)",
                   "Value=02", "Format(S, Hex)", "FrameField.Data(D, 1)"});
    ASSERT_TRUE(rig.Defined);
    TDataFrame& f = rig.Frame;
    // No frame started: wrong bytes are swallowed silently.
    EXPECT_FALSE(f.Add(0x00));
    // After 00 and 01 are swallowed, FieldIdx is 2, still at the static field, so 02 matches it
    // and loading begins.
    EXPECT_FALSE(f.Add(0x01));
    EXPECT_EQ(f.FieldIdx(), 2);
    EXPECT_FALSE(f.Add(0x02));
    EXPECT_EQ(f.State(), fsLoading);
    EXPECT_TRUE(rig.Messages.isEmpty());
    // Clear starts the next part from an empty frame.
    f.Clear();
    // After the preamble a wrong byte resets, and is offered again from the first field.
    EXPECT_FALSE(f.Add(0xFF));
    EXPECT_FALSE(f.Add(0x01));
    EXPECT_EQ(rig.Messages, QStringList({"Reset after invalid \"S%d\"!"}));
    EXPECT_EQ(f.State(), fsNone);
    EXPECT_EQ(f.FieldIdx(), 2);
    // Offered again, the byte found the static field prepared anew.
    EXPECT_EQ(rig.Field("S%d")->State(), evsNone);
}

// In the first stream, 02 'a' 'b' 00 01 'c', the empty string is not shown. The cut stream
// promises 3 bytes but holds 2, and nothing is displayed.
TEST(DataFields, StringLengthPrefixed)
{
    TStringLengthPrefixed s;
    TMemoryStream ms(QByteArray::fromHex("026162000163"));
    s.Load(ms);
    EXPECT_EQ(s.ReadDisplayStr(), "[ab][c]");
    TMemoryStream cut(QByteArray::fromHex("036162"));
    s.Load(cut);
    EXPECT_EQ(s.ReadDisplayStr(), "");
    // Text outside brackets ("x") and the empty [] produce no bytes.
    s.Load(QStringLiteral("[ab]x[c][]"));
    EXPECT_EQ(StrToHexStr(s.ReadStrStream()), "02 61 62 01 63");
    // Quotes inside a bracket protect the ']' between them.
    s.Load(QStringLiteral("[a\"]\"][b]"));
    EXPECT_EQ(s.Strings(), QStringList({"a\"]\"", "b"}));
    // A string still open at the end is dropped.
    s.Load(QStringLiteral("[a][\"b]"));
    EXPECT_EQ(s.Strings(), QStringList({"a"}));
    try {
        // 256 characters exceed the one-byte length prefix, and Load raises with the length in its
        // message.
        s.Load(QString(256, QLatin1Char('x')).prepend('[').append(']'));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "String length 256 > 255!");
    }
}

TEST(DataFields, StreamFieldFormatsAndValues)
{
    // For W = 12 34, big-endian reads 0x1234 = 4660 and little-endian 0x3412 = 13330. As a string,
    // 0x12 shows as \12 and 0x34 as '4'. B = FF reads as -1 through DBE. V has length 0.
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Data(W, 2)", "Value=12 34", "Format(W, Hex)",
                   "Format(W be, DBE)", "Format(W le, DLE)", "Format(W s, Str)", "Format(W p, Strings[1BLP])",
                   "FrameField.Data(B, 1)", "Value=FF", "Format(B be, DBE)", "FrameField.Data(V, 0)",
                   "Format(V, Hex)", "Format(V p, Strings[1BLP])", "Format(V s, Str)", "Format(V be, DBE)"},
                  QLatin1Char('<'));
    ASSERT_TRUE(rig.Defined);
    TDataFrame& f = rig.Frame;
    f.DataStreamPreset();
    EXPECT_EQ(Get(f, "W"), "12 34");
    EXPECT_EQ(Get(f, "W be"), "4660");
    EXPECT_EQ(Get(f, "W le"), "13330");
    EXPECT_EQ(Get(f, "W s"), "\\124");
    EXPECT_EQ(Get(f, "B be"), "-1");
    EXPECT_EQ(Get(f, "V"), "");

    struct Case {
        const char* caption;
        const char* text;
        bool accepted;
        const char* field;
        const char* hex;
    };
    // 70000 is 0x11170; in two bytes it keeps 11 70. Three bytes, or the non-hex "0G", are
    // rejected for the two-byte W. "[a]" through Strings fills W with 01 61.
    const Case cases[] = {
        {"W le", "4660", true, "W", "34 12"},
        {"W be", "4660", true, "W", "12 34"},
        {"W be", "70000", true, "W", "11 70"},
        {"W be", "x", false, "W", "11 70"},
        {"W", "01 02 03", false, "W", "11 70"},
        {"W", "0G", false, "W", "11 70"},
        {"W s", "ab", true, "W", "61 62"},
        {"W p", "[a]", true, "W", "01 61"},
        // An empty variable field takes any length; then only that length.
        {"V", "", true, "V", ""},
        {"V p", "[ab][\x0D]", true, "V", "02 61 62 01 0D"},
        {"V s", "abc", false, "V", "02 61 62 01 0D"},
        {"V be", "1", false, "V", "02 61 62 01 0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " = " + c.text);
        EXPECT_EQ(f.DataFieldSet(c.caption, c.text), c.accepted);
        EXPECT_EQ(Get(f, c.field), c.hex);
    }
    // The five bytes of V read back in each format: the control byte 0D appears escaped as \0D.
    EXPECT_EQ(Get(f, "V p"), "[ab][\\0D]");
    EXPECT_EQ(Get(f, "V s"), "\\02ab\\01\\0D");
    EXPECT_EQ(Get(f, "V be"), "02 61 62 01 0D");
    EXPECT_EQ(f.DataLength(), 5);
}

TEST(DataFields, LengthFieldValuesAndNumbers)
{
    // W has Min=5 and the unreadable Max=x, which leaves a maximum of 256. N is a three-digit Num
    // with Max=2000.
    TFrameRig rig({"FrameField.Junk(J, 16)", "FrameField.Length(N, 3, Num)", "Max=2000", "Format(N, Hex)",
                   "Format(N s, Str)", "FrameField.Length(W, 2, DLE)", "Min=5", "Max=x", "FixByteCount=3",
                   "Format(W, Hex)"},
                  QLatin1Char('<'));
    ASSERT_TRUE(rig.Defined);
    auto* n = static_cast<TDfLength*>(rig.Field("N"));
    auto* w = static_cast<TDfLength*>(rig.Field("W"));
    EXPECT_EQ(w->Min(), 5);
    EXPECT_EQ(w->Max(), 256);
    // 7 is padded to three digits as "007". 1234 still fits under Max and takes four, while 2001
    // is above Max and is rejected.
    EXPECT_TRUE(n->SetData(7));
    EXPECT_EQ(n->Data(), "007");
    EXPECT_EQ(n->AsHex(), "000007");
    EXPECT_TRUE(n->SetData(1234));
    EXPECT_EQ(n->Data(), "1234");
    EXPECT_EQ(Get(rig.Frame, "N s"), "1234");
    EXPECT_FALSE(n->SetData(2001));
    EXPECT_EQ(RaisedId([&] { n->AsStrings(); }), 0x340800u);
    // The fixed part counts into the value.
    EXPECT_FALSE(w->SetData(1));
    // With FixByteCount=3, SetData(2) stores 2+3 = 5, written low byte first as 05 00. SetData(1)
    // would give 4, below Min=5.
    EXPECT_TRUE(w->SetData(2));
    EXPECT_EQ(StrToHexStr(w->Data()), "05 00");
    EXPECT_EQ(Get(rig.Frame, "W"), "0005");

    // A Num length receiving the characters 0, 1 and 2.
    TFrameRig rx({"FrameField.Junk(J, 16)", "FrameField.Length(N, 3, Num)", "Max=99", "Format(N, DLE)"});
    // The characters '0', '1' and '2' arrive as one row whose DLE value is 12.
    EXPECT_EQ(rx.Feed("30 31 32"), 1);
    EXPECT_EQ(rx.Rows, QStringList({"\tvAl=12"}));
}

TEST(DataFields, Checksums)
{
    struct Case {
        QStringList lines;
        const char* sent;
    };
    // The data bytes 01 02 03 sum to 6. ByteSum sends FF-6 = F9, and ChecksumFromFF with Addition
    // sends 00+6 = 06. Addition on 1FF gives 0x205, which keeps 05. Offset=1 leaves 02+03, so FF-5
    // = FA. Offset=-3 changes nothing, and AsHexStr sends the characters "F9".
    const Case cases[] = {
        {{"FrameField.Checksum(CS, ByteSum)"}, "F9"},
        {{"FrameField.Checksum(CS, ChecksumFromFF)", "Operator=Addition", "Value=00"}, "06"},
        {{"FrameField.Checksum(CS, ByteSum)", "Operator=addition", "Value=1FF"}, "05"},
        {{"FrameField.Checksum(CS, ByteXOr)", "Value=55", "Operator=Addition"}, "00"},
        {{"FrameField.Checksum(CS, ByteSum)", "Offset=1"}, "FA"},
        {{"FrameField.Checksum(CS, ByteSum)", "Offset=-3"}, "F9"},
        {{"FrameField.Checksum(CS, ByteSumAsHexStr)"}, "46 39"},
        {{"FrameField.Checksum(CS, ChecksumFromFFasStr)", "Value=0"}, "46 41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(" / ").toStdString());
        TFrameRig rig(QStringList({"FrameField.Junk(J, 16)", "FrameField.Data(D, 3)", "Value=010203"}) + c.lines,
                      QLatin1Char('<'));
        ASSERT_TRUE(rig.Defined);
        rig.Frame.DataStreamPreset();
        EXPECT_EQ(StrToHexStr(rig.Frame.DataStream()), QString("01 02 03 ") + c.sent);
    }
}

TEST(DataFields, ChecksumReceivedAndShown)
{
    const QStringList head = {"FrameField.Junk(J, 16)", "FrameField.Static(S, 1)", "Value=01",
                              "FrameField.Data(D, 2)"};
    // Lower-case hex characters are read; a positive end offset adds nothing.
    TFrameRig hex(head + QStringList({"FrameField.Checksum(CS, ByteSumAsHexStr)", "EndOffset=-2", "Format(CS, Hex)"}));
    // 66 39 are the lower-case characters "f9", read as F9 and shown as a valid (v) value.
    EXPECT_EQ(hex.Feed("01 02 03 66 39"), 1);
    EXPECT_EQ(hex.Rows, QStringList({"\t\t\tvAh=F9"}));
    TFrameRig longer(head + QStringList({"FrameField.Checksum(CS, ByteSum)", "Offset=1", "EndOffset=2000000000",
                                         "Format(CS, Hex)"}));
    // With Offset=1 and a huge EndOffset, the sum covers 02 03: FF-5 = FA. The 7D still arrives as
    // a valid one.
    EXPECT_EQ(longer.Feed("01 02 03 7D"), 1);
    EXPECT_EQ(longer.Rows, QStringList({"\t\t\tvAh=7D"}));

    // With Addition and EndOffset=-1, the expected checksum is 00+01+30+03 = 34. The received 12
    // is shown invalid (i) with 34 in brackets in each format. The frame still completes, with a
    // message that the checksum was ignored.
    TFrameRig wrong(head + QStringList({"FrameField.Checksum(CS, ByteSum)", "Rx.Value=00", "Operator=Addition",
                                        "EndOffset=-1", "Format(CS, Hex)", "Format(CS d, DLE)",
                                        "Format(CS s, Str)"}));
    EXPECT_EQ(wrong.Feed("01 30 03 12"), 1);
    EXPECT_EQ(wrong.Rows, QStringList({"\t\t\tiAh=12 [34]\tiAl=18 [52]\tiAs=\\12 [4]"}));
    EXPECT_EQ(wrong.Messages, QStringList({"Invalid \"CS\" ignored!"}));
    // Sending the expected 34 gives valid values: 34 hex, 52 decimal, and '4' as a string.
    EXPECT_EQ(wrong.Feed("01 30 03 34"), 1);
    EXPECT_EQ(wrong.Rows.last(), "\t\t\tvAh=34\tvAl=52\tvAs=4");
}
