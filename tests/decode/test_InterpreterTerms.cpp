// The interpreter's term objects and the stream routines they format with.
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "decode/InterpreterTerms.h"
#include "decode/StreamUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each byte's assigned ANSI text as the byte assignment gives it without
// an initialization file: the character of that code.
struct TCharTexts : IByteAssignmentTexts {
    // Each byte's text is the one-character string of its code; the int is narrowed to quint8
    // first, so values outside 0..255 wrap onto a byte.
    const QString& GetAnsi(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetTxText(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetRxText(int i) override { return ByteCharText(quint8(i)); }
};

// Returns one function-local static, so every Feed call and every test hands the same texts object
// to the terms, and the references its methods return stay valid for the whole run.
TCharTexts& CharTexts()
{
    static TCharTexts texts;
    return texts;
}

// Feeds aBytes, as the interpreter does with the byte assignment's texts;
// the 1-based index of the byte that completed the term, or 0 when none did.
int Feed(TInterpreterTerm& aTerm, const QByteArray& aBytes)
{
    // Only variable terms take byte texts; any other term is fed its raw bytes as they are.
    if (auto* variable = dynamic_cast<TITermVariable*>(&aTerm))
        variable->SetByteTexts(CharTexts());
    // Add returns true on the byte that completes the term, and the loop stops there: bytes after
    // it are never fed, so Feed(sz, "AB\0C") returns 3 and leaves 'C' unread.
    for (qsizetype i = 0; i < aBytes.size(); ++i) {
        if (aTerm.Add(quint8(aBytes.at(i))))
            return int(i + 1);
    }
    // Reached when every byte was fed without completing the term, and also for an empty input.
    return 0;
}

// Releases the TIniFileIo instance after each test, so settings a test writes into it, such as the
// colour table below, do not reach later tests.
struct AnsiAssignment : ::testing::Test {
    void TearDown() override { TIniFileIo::InstanceRelease(); }
};

} // namespace

TEST_F(AnsiAssignment, StreamRoutines)
{
    TCharTexts& texts = CharTexts();
    TMemoryStream crlf(QByteArray("\r\n"));
    EXPECT_EQ(AssignedAnsiText(crlf, texts), QStringLiteral("\r\n"));
    // Reading the assigned text moves the stream to its end: two bytes, position 2.
    EXPECT_EQ(crlf.Position(), 2);

    TMemoryStream five(QByteArray::fromHex("0102030405"));
    // Two-byte items from five bytes: 01 02 and 03 04 are written and the lone trailing 05 makes
    // no item.
    EXPECT_EQ(FormatStreamValues(five, etfHex, 2, QStringLiteral(";"), texts), QStringLiteral("0102;0304"));
    // All five bytes come out again although the call before already read from this stream, so
    // each call formats the stream from its beginning.
    EXPECT_EQ(FormatStreamValues(five, etfUnsigned, 1, QStringLiteral(","), texts), QStringLiteral("1,2,3,4,5"));
    // No six-byte item fits in five bytes, so the result is empty rather than a short item.
    EXPECT_EQ(FormatStreamValues(five, etfText, 6, QStringLiteral(","), texts), QString());
    // An item of no bytes would never move on: the whole stream is one item.
    EXPECT_EQ(FormatStreamValues(five, etfHex, 0, QStringLiteral(","), texts), QStringLiteral("01 02 03 04 05"));

    TMemoryStream word(QByteArray::fromHex("FFFE"));
    // FF then FE combine first byte high into 0xFFFE: -2 as a signed 16-bit value, 65534 unsigned,
    // FFFE in hex.
    EXPECT_EQ(FormatStreamValue(word, etfSigned, texts), QStringLiteral("-2"));
    EXPECT_EQ(FormatStreamValue(word, etfUnsigned, texts), QStringLiteral("65534"));
    EXPECT_EQ(FormatStreamValue(word, etfHex, texts), QStringLiteral("FFFE"));
    TMemoryStream ab(QByteArray("AB"));
    EXPECT_EQ(FormatStreamValue(ab, etfText, texts), QStringLiteral("AB"));

    // The Null texts give '?' for each byte, one per byte of "AB".
    EXPECT_EQ(FormatStreamValue(ab, etfText, IByteAssignmentTexts::Null()), QStringLiteral("??"));
}

TEST(StreamUtils, StreamToInteger)
{
    struct Case {
        QByteArray hex;
        EByteOrder order;
        int value;
    } const cases[] = {
        {"7F", eboLittleEndian, 0x7F},
        {"0102", eboLittleEndian, 0x0102},
        {"0102", eboBigEndian, 0x0201},
        {"00000100", eboLittleEndian, 256},
        {"FFFFFFFF", eboLittleEndian, -1},
    };
    // Each case gets a fresh stream; the hex text is printed with a failure to name the case.
    for (const Case& c : cases) {
        TMemoryStream stream(QByteArray::fromHex(c.hex));
        // With eboLittleEndian the first byte is the high one here (01 02 gives 0x0102, 00000100
        // gives 256), eboBigEndian gives 0x0201, and four FF bytes give -1.
        EXPECT_EQ(StreamToInteger(stream, c.order), c.value) << c.hex.constData();
    }
    // Streams of 0, 3 and 5 bytes must each throw EMsg whose MsgNo is "070100:" followed by the
    // byte count.
    for (const int size : {0, 3, 5}) {
        TMemoryStream stream(QByteArray(size, '\1'));
        try {
            StreamToInteger(stream, eboLittleEndian);
            ADD_FAILURE() << "no fault for " << size << " bytes";
        } catch (const EMsg& e) {
            EXPECT_EQ(e.MsgNo(), QStringLiteral("070100:%1").arg(size));
        }
    }
}

TEST_F(AnsiAssignment, ValueTerms)
{
    struct Case {
        const char* term;
        int count;
        const char* separator;
        QByteArray hex;
        int completesAt;
        const char* text;
    } const cases[] = {
        {"%2d", 1, ",", "8000", 2, "-32768"},
        {"%2u", 1, ",", "8000", 2, "32768"},
        {"%x", 3, ",", "010203", 3, "01,02,03"},
        {"%3x", 1, ",", "010203", 3, "01 02 03"},
        {"%2u", 2, ";", "00010002", 4, "1;2"},
        {"%d", 1, ",", "FF", 1, "-1"},
        // A byte count of 0 takes one byte, whatever the count.
        {"%0x", 1, ",", "AB", 1, "AB"},
        {"%;x", 3, ",", "AB", 1, "AB"},
        {"%0u", 0, ",", "AB", 1, "171"},
    };
    for (const Case& c : cases) {
        const QString term = QString::fromLatin1(c.term);
        std::unique_ptr<TITVarValue> value;
        // The term's last letter picks the class: 'd' signed, 'u' unsigned, anything else the
        // hexadecimal base class.
        if (term.endsWith('d'))
            value = std::make_unique<TITVarValDez>(term, c.count, QString::fromLatin1(c.separator));
        else if (term.endsWith('u'))
            value = std::make_unique<TITVarValNum>(term, c.count, QString::fromLatin1(c.separator));
        else
            value = std::make_unique<TITVarValue>(term, c.count, QString::fromLatin1(c.separator));
        // "%2d" over 80 00 completes on byte 2 and reads -32768; "%x" with count 3 reads three
        // one-byte values joined by ","; "%3x" reads one three-byte value shown as spaced bytes.
        EXPECT_EQ(Feed(*value, QByteArray::fromHex(c.hex)), c.completesAt) << c.term;
        EXPECT_EQ(value->AsString(), QString::fromLatin1(c.text)) << c.term;

        // The value monitor's copy reads the same.
        TITVarValue copy(QStringLiteral("%x"), 1, QString());
        copy.Assign(*value);
        EXPECT_EQ(copy.AsDec(), value->AsDec()) << c.term;
        EXPECT_EQ(copy.AsHex(), value->AsHex()) << c.term;
    }
    TITVarValue ab(QStringLiteral("%2x"), 1, QString());
    Feed(ab, "AB");
    EXPECT_EQ(ab.AsChar(), QStringLiteral("AB"));
    // 0x41 0x42 read first byte high give 0x4142, which is 16706.
    EXPECT_EQ(ab.AsNum(), QStringLiteral("16706"));
}

TEST_F(AnsiAssignment, StringAndCountTerms)
{
    TITVarStrSz sz;
    // The NUL at byte 3 completes the zero-terminated string; the NUL is not part of the text and
    // 'C' is never fed.
    EXPECT_EQ(Feed(sz, QByteArray("AB\0C", 4)), 3);
    EXPECT_EQ(sz.AsString(), QStringLiteral("AB"));

    TITVarStrArray counted(QStringLiteral("%a"));
    // The first two bytes 00 03 are the length, so three text bytes follow and the term completes
    // on byte 5, leaving 'W'.
    EXPECT_EQ(Feed(counted, QByteArray("\0\3XYZW", 6)), 5);
    EXPECT_EQ(counted.AsString(), QStringLiteral("XYZ"));
    TITVarStrArray empty(QStringLiteral("%a"));
    // A length of 0 completes the term on the second length byte with an empty text.
    EXPECT_EQ(Feed(empty, QByteArray("\0\0", 2)), 2);
    EXPECT_EQ(empty.AsString(), QString());
    TITVarStrArray three(QStringLiteral("%3a"));
    // With the length in the term there is no length prefix: "%3a" completes on the third byte.
    EXPECT_EQ(Feed(three, "ABCD"), 3);
    TITVarStrArray copy(QStringLiteral("%a"));
    copy.Assign(three);
    EXPECT_EQ(copy.AsString(), QStringLiteral("ABC"));

    struct Case {
        const char* term;
        QByteArray hex;
        int completesAt;
        int count;
        const char* separator;
    } const cases[] = {
        {"%n", "05", 1, 5, ","},
        {"%2n", "0102", 2, 258, ""},
        {"%4;n", "00000003", 4, 3, ";"},
        {"%2 - n", "0003", 2, 3, " - "},
        {"%;n", "07", 1, 7, ""},
    };
    for (const Case& c : cases) {
        // The digits give the count's byte width ("%2n" over 01 02 gives 258), and the expected
        // separators come from the table, e.g. " - " for "%2 - n".
        TITVarInitArray init(QString::fromLatin1(c.term));
        EXPECT_EQ(Feed(init, QByteArray::fromHex(c.hex)), c.completesAt) << c.term;
        EXPECT_EQ(init.AsInteger(), c.count) << c.term;
        EXPECT_EQ(init.Separator(), QString::fromLatin1(c.separator)) << c.term;
    }
    TITVarInitArray three_bytes(QStringLiteral("%3n"));
    EXPECT_EQ(Feed(three_bytes, "ABC"), 3);
    // A three-byte count completes but cannot become an integer, like the three-byte stream
    // StreamToInteger refuses.
    EXPECT_THROW(three_bytes.AsInteger(), EMsg);
}

TEST_F(AnsiAssignment, FormatMacroMonitorAndDiagramTerms)
{
    TIniFileIo& ini = TIniFileIo::Instance();
    // Entries 1 and 3 of the colour table are set so the format bytes below have known colours to
    // report.
    ini.FTermFormatColors[1] = clRed;
    ini.FTermFormatColors[3] = clNavy;

    TITermFormat underlinedOnNavy;
    // A format term completes on its single byte; 0x93 is expected to give underline on navy with
    // white text, and 0x61 bold italic red on no background.
    EXPECT_TRUE(underlinedOnNavy.Add(0x93));
    EXPECT_EQ(underlinedOnNavy.Style(), TFontStyles(fsUnderline));
    EXPECT_EQ(underlinedOnNavy.BgColor(), clNavy);
    EXPECT_EQ(underlinedOnNavy.Color(), clWhite);
    TITermFormat boldItalicRed;
    boldItalicRed.Add(0x61);
    EXPECT_EQ(boldItalicRed.Style(), fsBold | fsItalic);
    EXPECT_EQ(boldItalicRed.Color(), clRed);
    EXPECT_EQ(boldItalicRed.BgColor(), clNone);

    // Records the key id handed to Perform(int) and reports success, so the test can see which
    // macro a term would start.
    struct TStarted : IMacros {
        int Started = -1;
        bool Perform(const QString&) override { return false; }
        bool Perform(int iKeyId) override
        {
            Started = iKeyId;
            return true;
        }
        QString ReplaceDefines(const QString& sLine) const override { return sLine; }
    } perform;
    // The two characters after '%' are read as a hex byte: "1A" gives 26, while "G1" is no hex
    // pair and gives -1.
    EXPECT_EQ(TermHexByte(QStringLiteral("%1Ae")), 26);
    EXPECT_EQ(TermHexByte(QStringLiteral("%G1e")), -1);
    TITermMacro macro;
    // The macro term completes on one byte and keeps it as its key id, 0x1A = 26, which Perform
    // passes on.
    EXPECT_TRUE(macro.Add(0x1A));
    EXPECT_TRUE(TITermMacro::Perform(macro.KeyId(), perform));
    EXPECT_EQ(perform.Started, 26);
    // The Null macros start nothing, so Perform reports false.
    EXPECT_FALSE(TITermMacro::Perform(3, IMacros::Null()));

    TITermMonitorCmd options;
    EXPECT_TRUE(options.Add(0x02));
    // The options byte 0x02 sets only that flag; IsSet tests the given bits, so 0x01 is not set.
    EXPECT_FALSE(options.IsSet(0x01));
    EXPECT_TRUE(options.IsSet(0x02));

    TITermDiagram diagram(QStringLiteral("%g"));
    // "%g" completes after the two bytes 01 2C and is expected to report channel 1 with value
    // 0x012C = 300.
    EXPECT_EQ(Feed(diagram, QByteArray::fromHex("012C")), 2);
    EXPECT_EQ(diagram.Channel(), 1);
    EXPECT_EQ(diagram.Value(), 300);
    EXPECT_EQ(diagram.AsString(), QStringLiteral("CH1:012C"));
    // A channel digit in the term fixes the channel before any byte arrives.
    EXPECT_EQ(TITermDiagram(QStringLiteral("%3g")).Channel(), 3);

    TITermDiagramChannel line(QStringLiteral("%h"));
    // "%h" reads channel 02, attribute 03, mask 0F, then text up to the NUL: "A", for five bytes
    // in all.
    EXPECT_EQ(Feed(line, QByteArray::fromHex("02030F4100")), 5);
    EXPECT_EQ(line.AsString(), QStringLiteral("CH2:A03,M0F,A"));
    // With the channel in the term, the first byte is the attribute.
    TITermDiagramChannel fixed(QStringLiteral("%5h"));
    // With the channel fixed at 5, the bytes are attribute 00, mask FF and the NUL ending an empty
    // text.
    EXPECT_EQ(Feed(fixed, QByteArray::fromHex("00FF00")), 3);
    EXPECT_EQ(fixed.Channel(), 5);
    EXPECT_EQ(fixed.Attribute(), 0);
    EXPECT_EQ(fixed.Mask(), 0xFF);
    EXPECT_EQ(fixed.AsString(), QStringLiteral("CH5:A00,MFF"));
}
