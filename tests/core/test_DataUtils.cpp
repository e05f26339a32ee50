/*
 * Tests the hex, number, stream and byte conversion helpers, together with TMemoryStream. Most
 * cases sit in tables that run in loops. Conversions that can raise go through RaisedBy, which
 * turns the raised Exception into its message so that the exact text can be compared. StreamOf
 * builds streams from byte arrays, and each stream is positioned before a call because the helpers
 * read or write around the current position.
 */
#include "core/DataUtils.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// The message of the Exception that f raises, or "<none>".
QString RaisedBy(const std::function<void()>& f)
{
    // Only an Exception, or a type caught as one, becomes text. Any other throw leaves the test.
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<none>");
}

// Builds a string from raw UTF-16 code units, so cases can name characters such as 0 or 0x20AC
// directly.
QString Codes(std::initializer_list<char16_t> aCodes)
{
    QString s;
    for (char16_t c : aCodes)
        s.append(QChar(c));
    return s;
}

TMemoryStream StreamOf(const QByteArray& aBytes)
{
    return TMemoryStream(aBytes);
}

} // namespace

TEST(DataUtils, HexStrToStr)
{
    struct Case {
        QString hex;
        QString result;  // when error is empty
        QString error;
    };
    // Blanks separate pairs but are optional, and they are set aside before the checks, so "4 1"
    // reads as 41. An odd count of the remaining characters reports the length ("4G5", "41\t42").
    // An even count with a bad character reports that character ("4G", "41\t\t42").
    const Case cases[] = {
        {"41 42", "AB", {}},
        {"4142", "AB", {}},
        {" 0a FF ", Codes({10, 255}), {}},
        {"4 1", "A", {}},
        {"", "", {}},
        {"   ", "", {}},
        {"00", Codes({0}), {}},
        {"414", {}, "Invalid hex stream length!"},
        {"4G", {}, "Invalid \"G\" letter in hex stream found."},
        {"4G5", {}, "Invalid hex stream length!"},
        {"41\t42", {}, "Invalid hex stream length!"},
        {"41\t\t42", {}, "Invalid \"\t\" letter in hex stream found."},
        {QString::fromUtf8("4\u20AC"), {}, QString::fromUtf8("Invalid \"\u20AC\" letter in hex stream found.")},
        // A character above 0xFF whose low byte is a hex digit is still bad.
        {Codes({0x34, 0x0131}), {}, Codes({0x0131}).prepend("Invalid \"").append("\" letter in hex stream found.")},
    };
    for (const Case& c : cases) {
        // With true a bad input raises; with false the same input yields an empty string.
        if (c.error.isEmpty()) {
            EXPECT_EQ(HexStrToStr(c.hex, true), c.result) << c.hex.toStdString();
            EXPECT_EQ(HexStrToStr(c.hex, false), c.result) << c.hex.toStdString();
        } else {
            EXPECT_EQ(RaisedBy([&] { HexStrToStr(c.hex, true); }), c.error) << c.hex.toStdString();
            EXPECT_EQ(HexStrToStr(c.hex, false), QString()) << c.hex.toStdString();
        }
    }
}

TEST(DataUtils, HexDigitValue)
{
    // Only ASCII 0-9, A-F and a-f have values. The neighbours of each range give -1, and so do
    // characters whose low byte alone would be a digit or letter, such as 0x0141.
    const std::pair<char16_t, int> cases[] = {
        {u'0', 0}, {u'9', 9}, {u'A', 10}, {u'F', 15}, {u'a', 10}, {u'f', 15},
        {u'G', -1}, {u'g', -1}, {u' ', -1}, {u'/', -1}, {u':', -1}, {u'@', -1}, {u'`', -1},
        {0, -1}, {0xFF, -1},
        // Never by the low byte alone, nor other scripts' digits.
        {0x0141, -1}, {0x0130, -1}, {0xFF10, -1}, {0x0663, -1},
    };
    for (const auto& [c, value] : cases)
        EXPECT_EQ(HexDigitValue(QChar(c)), value) << int(c);
}

TEST(DataUtils, HexTextOut)
{
    EXPECT_EQ(StrToHexStr(""), "");
    EXPECT_EQ(StrToHexStr(Codes({0})), "00");
    // Each code is written in upper-case hex with at least two digits, and groups are separated by
    // blanks. Codes above 0xFF take three or four digits, so 0x100 gives 100.
    EXPECT_EQ(StrToHexStr("AB"), "41 42");
    EXPECT_EQ(StrToHexStr(Codes({0x20AC, 0x100, 0xFF, 0x0FFF, 0x1000})), "20AC 100 FF FFF 1000");

    TMemoryStream ms = StreamOf(QByteArray("\x00\x7F\x80", 3));
    // All three bytes are read, and the position is left after them.
    EXPECT_EQ(StreamToHexStr(ms), "00 7F 80");
    EXPECT_EQ(ms.Position(), 3);
    TMemoryStream empty;
    EXPECT_EQ(StreamToHexStr(empty), "");

    // Only hex digits are kept, so the x of 0x, the minus sign, G, the blank and the euro sign are
    // dropped.
    EXPECT_EQ(FilterHexChars(QString::fromUtf8("0x1f-G aB\u20AC9")), "01faB9");

    // The appenders write after what is there.
    QString out = "x";
    // AppendHexPair adds two digits with no blank. AppendHexGroups adds blank-separated pairs, and
    // with no bytes it adds nothing.
    AppendHexPair(out, 0x0A);
    AppendHexGroups(out, reinterpret_cast<const uchar*>("\x00\xFF\x7F"), 3);
    AppendHexGroups(out, nullptr, 0);
    out += '|';
    // INT64_MIN is included because its magnitude does not fit in a positive qint64.
    for (const qint64 v : {qint64(0), qint64(7), qint64(255), qint64(-1), qint64(1234567890123), qint64(INT64_MIN)})
        AppendDecimal(out, v), out += ' ';
    EXPECT_EQ(out, "x0A00 FF 7F|0 7 255 -1 1234567890123 -9223372036854775808 ");

    // Every byte survives the round trip, in upper case.
    QString all;
    // Code units 0 to 255 give 256 two-digit groups and 255 blanks, which is 767 characters. Both
    // the upper-case and the lower-case form parse back to the same text.
    for (int i = 0; i < 256; ++i)
        all.append(QChar(i));
    const QString hex = StrToHexStr(all);
    EXPECT_EQ(hex.size(), 256 * 3 - 1);
    EXPECT_EQ(hex.right(5), "FE FF");
    EXPECT_EQ(HexStrToStr(hex, true), all);
    EXPECT_EQ(HexStrToStr(hex.toLower(), true), all);
}

TEST(DataUtils, NumbersToText)
{
    struct Case {
        std::function<QString()> call;
        const char* expected;
    };
    // Format 0 reads the value as signed, 1 as unsigned decimal, and 2 as hex zero-padded to the
    // type's full width. For example, 0x80 gives -128, 128 and 80.
    const Case cases[] = {
        {[] { return ByteToStr(0x80, 0); }, "-128"},
        {[] { return ByteToStr(0x80, 1); }, "128"},
        {[] { return ByteToStr(0x80, 2); }, "80"},
        {[] { return ByteToStr(0x0A, 2); }, "0A"},
        {[] { return ByteToStr(0xFF, 0); }, "-1"},
        {[] { return WordToStr(0xFFFF, 0); }, "-1"},
        {[] { return WordToStr(0xFFFF, 1); }, "65535"},
        {[] { return WordToStr(0x00FF, 2); }, "00FF"},
        {[] { return DWordToStr(0xFFFFFFFF, 0); }, "-1"},
        {[] { return DWordToStr(0xFFFFFFFF, 1); }, "4294967295"},
        {[] { return DWordToStr(0xFFFFFFFF, 2); }, "FFFFFFFF"},
        {[] { return DWordToStr(0xFF, 2); }, "000000FF"},
        {[] { return DWordToStr(0x80000000, 0); }, "-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected);

    // Any other format code raises a message that names the type and the code.
    EXPECT_EQ(RaisedBy([] { ByteToStr(1, 4); }), "Byte to string convertion failed! (4)");
    EXPECT_EQ(RaisedBy([] { WordToStr(1, 3); }), "Word to string convertion failed! (3)");
    EXPECT_EQ(RaisedBy([] { DWordToStr(1, 255); }), "DWord to string convertion failed! (255)");

    EXPECT_EQ(SwapByteOrder(0x11223344u), 0x44332211u);
}

TEST(DataUtils, StreamValueToStr)
{
    struct Case {
        QByteArray bytes;
        quint8 format;
        EByteOrder order;
        const char* expected;
    };
    // Format 0 prints one byte as signed, three bytes as hex pairs and four bytes as a signed
    // 32-bit value. Format 1 reads two bytes as a word in the given order, so 01 02 is 258 big
    // endian and 513 little endian. Format 3 returns the bytes as text. The results use every byte
    // although each stream sits at 1, so the value is read from the start.
    const Case cases[] = {
        {QByteArray("\x01\x02", 2), 1, eboBigEndian, "258"},
        {QByteArray("\x01\x02", 2), 1, eboLittleEndian, "513"},
        {QByteArray("\x01\x02\x03", 3), 0, eboBigEndian, "01 02 03"},
        {QByteArray(), 0, eboBigEndian, ""},
        {QByteArray("\xFE", 1), 0, eboBigEndian, "-2"},
        {QByteArray("\x12\x34\x56\x78", 4), 2, eboBigEndian, "12345678"},
        {QByteArray("\x12\x34\x56\x78", 4), 2, eboLittleEndian, "78563412"},
        {QByteArray("\xFF\xFF\xFF\xFE", 4), 0, eboBigEndian, "-2"},
        {QByteArray("\x41\x00\x42", 3), 3, eboBigEndian, "A\0B"},
        {QByteArray("\x01\x02\x03\x04\x05", 5), 7, eboBigEndian, "01 02 03 04 05"},
    };
    for (const Case& c : cases) {
        TMemoryStream ms = StreamOf(c.bytes);
        ms.SetPosition(1);
        // The format 3 text holds a zero byte, so its length of 3 is passed; -1 reads up to the
        // terminator.
        EXPECT_EQ(StreamValueToStr(ms, c.format, c.order), QString::fromLatin1(c.expected, c.format == 3 ? 3 : -1))
            << c.bytes.toHex().toStdString();
    }
    TMemoryStream two = StreamOf(QByteArray("\x01\x02", 2));
    EXPECT_EQ(RaisedBy([&] { StreamValueToStr(two, 4, eboBigEndian); }), "Word to string convertion failed! (4)");
}

TEST(DataUtils, ContrastColor)
{
    // The result flips at a brightness sum of 32768. clGray reaches it and gets black, while
    // 0x7F7F7F stays just below and gets white.
    EXPECT_EQ(ContrastColor(clBlack), clWhite);
    EXPECT_EQ(ContrastColor(clWhite), clBlack);
    EXPECT_EQ(ContrastColor(clLime), clBlack);   // 174 * 255
    EXPECT_EQ(ContrastColor(clBlue), clWhite);   // 21 * 255
    EXPECT_EQ(ContrastColor(clGray), clBlack);   // exactly 32768
    EXPECT_EQ(ContrastColor(0x7F7F7F), clWhite);
    // System colours are judged by their low bytes, not resolved.
    EXPECT_EQ(ContrastColor(clWindow), clWhite);
}

TEST(DataUtils, TextToStream)
{
    // Without append, the stream is replaced by the text: ten bytes become "AB", and the position
    // ends after it whatever it was before.
    TMemoryStream ms = StreamOf(QByteArray(10, 'x'));
    ms.SetPosition(7);
    EXPECT_EQ(StrToStream("AB", ms, false, 0), 2);
    EXPECT_EQ(ms.Data(), QByteArray("AB"));
    EXPECT_EQ(ms.Position(), 2);

    TMemoryStream app = StreamOf(QByteArray("0123456789"));
    app.SetPosition(4);
    // With append, the text overwrites from the current position and grows the stream when it runs
    // past the end. Writing two bytes at position 9 of 10 gives 11 bytes.
    EXPECT_EQ(StrToStream("AB", app, true, 0), 2);
    EXPECT_EQ(app.Data(), QByteArray("0123AB6789"));
    app.SetPosition(9);
    EXPECT_EQ(StrToStream("CD", app, true, 0), 2);
    EXPECT_EQ(app.Data(), QByteArray("0123AB678CD"));

    TMemoryStream bad = StreamOf(QByteArray("zzzzzz"));
    // The euro sign in third place stops the write and gives -3. The stream is sized to the four
    // characters: the first two are written and the rest keep their old bytes.
    EXPECT_EQ(StrToStream(Codes({'a', 'b', 0x20AC, 'c'}), bad, false, 0), -3);
    EXPECT_EQ(bad.Data(), QByteArray("abzz"));

    TMemoryStream masked;
    // The last argument is XORed into each byte, so 0x00 becomes 0x0F and 0xFF becomes 0xF0. Empty
    // text without append then empties the stream.
    EXPECT_EQ(StrToStream(Codes({0x00, 0xFF}), masked, false, 0x0F), 2);
    EXPECT_EQ(masked.Data(), QByteArray("\x0F\xF0", 2));
    EXPECT_EQ(StrToStream("", masked, false, 0), 0);
    EXPECT_EQ(masked.Size(), 0);
}

TEST(DataUtils, StreamToText)
{
    TMemoryStream ms = StreamOf(QByteArray("\x00\xFF" "abc", 5));
    // ReadStreamStr reads up to the count from the current position, returns fewer bytes near the
    // end and nothing past it. StreamToStr reads the whole stream from its start and leaves the
    // position at its end.
    ms.SetPosition(1);
    EXPECT_EQ(ReadStreamStr(ms, 2), Codes({0xFF, 'a'}));
    EXPECT_EQ(ms.Position(), 3);
    EXPECT_EQ(ReadStreamStr(ms, 100), "bc");
    EXPECT_EQ(ms.Position(), 5);
    EXPECT_EQ(ReadStreamStr(ms, 1), "");
    ms.SetPosition(50);
    EXPECT_EQ(ReadStreamStr(ms, 1), "");
    EXPECT_EQ(StreamToStr(ms), Codes({0, 0xFF, 'a', 'b', 'c'}));
    EXPECT_EQ(ms.Position(), 5);
}

TEST(DataUtils, CharsAndBytes)
{
    const QChar euro(0x20AC);
    // With true a character above 0xFF raises; with false only its low byte is kept.
    EXPECT_EQ(CharToByte(QChar('A'), true), 0x41);
    EXPECT_EQ(CharToByte(euro, false), 0xAC);
    EXPECT_EQ(RaisedBy([&] { CharToByte(euro, true); }), QString::fromUtf8("Char \"\u20AC\"=0x20AC does not fit in a byte!"));

    EXPECT_EQ(StrToBytes(Codes({0, 0x7F, 0xFF})), QByteArray("\x00\x7F\xFF", 3));
    const QString text = QString::fromUtf8("ab\u20ACc");
    EXPECT_EQ(RaisedBy([&] { StrToBytes(text); }),
              QString::fromUtf8("Char \"\u20AC\"=0x20AC from \"ab\u20ACc\" does not fit in a byte!"));

    // Each byte maps to the code unit of the same value, so 0x80 stays 0x80 rather than turning
    // into the euro sign.
    EXPECT_EQ(BytesToStr(QByteArray("\x00\x80\xFF", 3)), Codes({0, 0x80, 0xFF}));
    EXPECT_EQ(AnsiByteStrToStr(QByteArray("\x80\x00", 2)), Codes({0x80, 0}));
    EXPECT_EQ(StrToAnsiByteStr("Hello 1;"), "Hello 1;");
    // Windows-1252: the euro sign is 0x80, an unmappable character is "?".
    EXPECT_EQ(StrToAnsiByteStr(QString::fromUtf8("\u20AC\u00E4\u0416")), Codes({0x80, 0xE4, '?'}));
}

TEST(DataUtils, MemoryStream)
{
    // Writing after a position past the end fills the gap with zero bytes. Shrinking the size
    // pulls the position back to the new end.
    TMemoryStream ms;
    ms.SetPosition(3);
    ms.Write("ab", 2);
    EXPECT_EQ(ms.Data(), QByteArray("\0\0\0ab", 5));
    ms.SetSize(2);
    EXPECT_EQ(ms.Position(), 2);
    char buf[4] = {};
    EXPECT_EQ(ms.Read(buf, 4), 0);
    ms.SetPosition(0);
    EXPECT_EQ(ms.Read(buf, 4), 2);
}
