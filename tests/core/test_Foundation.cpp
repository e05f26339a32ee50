/*
 * Tests the shared text foundations: Format with its directives and argument checks, how MsgValue
 * cuts long values in messages, integer parsing and trimming, the Windows-1252 codec with the text
 * file reader and writer, and the path helpers. File tests work inside a TTempDir. The path test
 * redirects the application directory through TAppDirOverride.
 */
#include "core/AnsiCodec.h"
#include "core/AppPaths.h"
#include "core/CommaSeparatedValue.h"
#include "core/DataUtils.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/TextRules.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <functional>
#include <utility>

TEST(Format, Directives)
{
    struct Case {
        const char* fmt;
        FmtArgs args;
        const char* expected;
    };
    // Hex output is upper case, and a negative integer prints as its 32-bit two's complement under
    // %x and %u. %f defaults to two decimals, %e prints fifteen significant digits with a
    // three-digit exponent, and %n adds thousands separators. "%1:s" picks an argument by index,
    // and "*" takes the width from the next argument.
    const Case cases[] = {
        {"%.6x:%d", {0x0A0100, 0}, "0A0100:0"},
        {"%.6x:%d", {0x310200, -1}, "310200:-1"},
        {"%s\r\nID: %.6x:%d", {"Text", 0xC10100, 0}, "Text\r\nID: C10100:0"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%.2x", {5}, "05"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {-7}, "-007"},
        {"%.2s", {"abc"}, "ab"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%*d", {4, 7}, "   7"},
        {"100%%", {}, "100%"},
        {"%f", {1.5}, "1.50"},
        {"%.3f", {2.0}, "2.000"},
        {"%g", {0.1}, "0.1"},
        {"%g", {1e20}, "1E20"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%n", {1234567.891}, "1,234,567.89"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
    // %p prints the pointer as eight hex digits.
    EXPECT_EQ(Format(QStringLiteral("%p"), {reinterpret_cast<const void*>(0xAB)}), QStringLiteral("000000AB"));
    // The overload that takes a locale uses that locale's decimal separator.
    EXPECT_EQ(Format(QLocale(QLocale::German), QStringLiteral("%.1f"), {1.5}), QStringLiteral("1,5"));
}

TEST(Format, MismatchRaises)
{
    // A wrong argument type, too few arguments, an unknown directive, a trailing percent sign and
    // an integer given for %f all raise EConvertError.
    EXPECT_THROW(Format(QStringLiteral("%d"), {"x"}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%s"), {1}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%d %d"), {1}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%y"), {1}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("abc%"), {}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%f"), {1}), EConvertError);
}

TEST(Format, StarArgumentsStayInsideTheList)
{
    // A "*" index below zero, or a width or precision past the bound that a
    // written number has, raises instead of reading or allocating wildly.
    const std::pair<const char*, FmtArgs> bad[] = {
        {"%*:d", {-3}},
        {"%*:d", {qint64(1) << 32}},
        {"%*:*d", {-1, 5}},
        {"%*d", {200000, 1}},
        {"%.*d", {qint64(1) << 33, 1}},
        {"%-*s", {-200000, "a"}},
        {"%*:d", {1}},
    };
    for (const auto& [fmt, args] : bad)
        EXPECT_THROW(Format(QString::fromLatin1(fmt), args), EConvertError) << fmt;
    // %*: takes index 1 from the first argument and so prints 7; %0:d then prints argument 0.
    EXPECT_EQ(Format(QStringLiteral("%*:d|%0:d"), {1, 7}), QStringLiteral("7|1"));
    // A width of 100000 is still accepted, while the refused cases use 200000.
    EXPECT_EQ(Format(QStringLiteral("%*d"), {100000, 1}).size(), 100000);
}

// A huge bad value in a message is cut to its first 200 characters and
// "…", so that its box stays readable; a short one stays whole.
TEST(Format, LongValuesAreCutInMessages)
{
    EXPECT_EQ(MsgValue("abc"), "abc");
    EXPECT_EQ(MsgValue(QString(200, 'a')), QString(200, 'a'));
    EXPECT_EQ(MsgValue(QString(201, 'a')), QString(200, 'a') + QChar(0x2026));
    // A character outside the BMP is not split at the cut.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The 199 a's leave one place, which is too few for the surrogate pair, so the cut comes
    // before it.
    EXPECT_EQ(MsgValue(QString(199, 'a') + pair + "b"), QString(199, 'a') + QChar(0x2026));

    // Each raiser puts the 100000-character text into a message, and the message must hold the cut
    // form and stay under 300 characters.
    const QString huge(100000, 'a');
    const std::pair<const char*, std::function<void()>> raisers[] = {
        {"integer", [&] { StrToInt(huge); }},
        {"format", [&] { Format(huge + "%y", {1}); }},
        {"float",
         [&] {
             TCommaSeparatedValue csv;
             // The separator is appended so that the huge text counts as a field.
             csv.SetStringLine(huge + csv.Separator());
             csv.GetFloat(0);
         }},
        {"byte text", [&] { StrToBytes(huge + QChar(0x100)); }},
    };
    for (const auto& [what, raise] : raisers) {
        try {
            raise();
            ADD_FAILURE() << what << ": no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString(200, 'a') + QChar(0x2026))) << what;
            EXPECT_LT(e.Message().size(), 300) << what;
        }
    }
}

TEST(TextRules, IntegerReader)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Hex takes $, x, X, 0x or 0X after an optional sign. Eight hex digits wrap into a negative
    // int, as $FF000005 does, but nine are refused. Leading blanks are skipped, but a leading tab
    // or a trailing blank is not. Decimal values beyond the int range fail.
    const Case cases[] = {
        {"12", true, 12}, {"  -12", true, -12}, {"+7", true, 7}, {"$FF", true, 255},
        {"x10", true, 16}, {"X1f", true, 31}, {"0x80", true, 128}, {"0X80", true, 128},
        {"$FF000005", true, int(0xFF000005u)}, {"-$10", true, -16}, {"2147483647", true, 2147483647},
        {"-2147483648", true, int(-2147483647 - 1)}, {"2147483648", false, 0}, {"$123456789", false, 0},
        {"", false, 0}, {"  ", false, 0}, {"12 ", false, 0}, {"red", false, 0}, {"$", false, 0},
        {"0x", false, 0}, {"1.5", false, 0}, {"\t5", false, 0}, {"$000000FF", true, 255},
    };
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // StrToIntDef returns the default for bad text, and StrToInt raises with the text quoted.
    EXPECT_EQ(StrToIntDef(QStringLiteral("Dummy"), 9), 9);
    try {
        StrToInt(QStringLiteral("abc"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(TextRules, TrimRemovesControlCharacters)
{
    // Control characters are trimmed like blanks, but a no-break space is kept.
    EXPECT_EQ(Trim(QStringLiteral("\x01\t a b\r\n ")), QStringLiteral("a b"));
    EXPECT_EQ(Trim(QString(QChar(0xA0)) + QStringLiteral(" x")), QString(QChar(0xA0)) + QStringLiteral(" x"));
    EXPECT_EQ(TrimLeft(QStringLiteral("  x ")), QStringLiteral("x "));
    EXPECT_EQ(TrimRight(QStringLiteral("  x ")), QStringLiteral("  x"));
}

TEST(AnsiCodec, Windows1252BothWays)
{
    // A character that cannot be mapped becomes "?". 0x81, which Windows-1252 leaves undefined,
    // maps to the same byte in both directions, so all 256 bytes survive the round trip.
    EXPECT_EQ(StringToAnsi(QString(QChar(0x20AC))), QByteArray("\x80"));
    EXPECT_EQ(AnsiToString(QByteArray("\x80\x9F\xFF")), QString(QChar(0x20AC)) + QChar(0x0178) + QChar(0xFF));
    EXPECT_EQ(StringToAnsi(QString(QChar(0x4E2D))), QByteArray("?"));
    EXPECT_EQ(StringToAnsi(QString(QChar(0x81))), QByteArray("\x81"));
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(StringToAnsi(AnsiToString(all)), all);
}

TEST(AnsiCodec, TextFilesRoundTripAndDetectBom)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("a.txt"));
    // Every line, the last included, is ended with CRLF and written in Windows-1252 when all of it
    // fits.
    WriteTextFileLines(file, {QStringLiteral("x\u20AC"), QString(), QStringLiteral("y")});
    EXPECT_EQ(dir.Read(QStringLiteral("a.txt")), QByteArray("x\x80\r\n\r\ny\r\n"));
    EXPECT_EQ(ReadTextFileLines(file), (QStringList{QStringLiteral("x\u20AC"), QString(), QStringLiteral("y")}));

    // The UTF-8 mark switches the reader to UTF-8, and a lone CR or a lone LF also ends a line.
    dir.Write(QStringLiteral("u8.txt"), "\xEF\xBB\xBF" "a\xE2\x82\xAC\rb\nc");
    EXPECT_EQ(ReadTextFileLines(dir.File(QStringLiteral("u8.txt"))),
              (QStringList{QStringLiteral("a\u20AC"), QStringLiteral("b"), QStringLiteral("c")}));
    // The FF FE mark selects UTF-16 little endian.
    dir.Write(QStringLiteral("u16.txt"), QByteArray("\xFF\xFE" "a\0b\0", 6));
    EXPECT_EQ(ReadTextFile(dir.File(QStringLiteral("u16.txt"))), QStringLiteral("ab"));
    // Reading a missing file or writing into a missing directory raises EFileError.
    EXPECT_THROW(ReadTextFile(dir.File(QStringLiteral("missing"))), EFileError);
    EXPECT_THROW(WriteTextFileLines(dir.File(QStringLiteral("no/such/dir/x")), {}), EFileError);
}

// Lines that Windows-1252 carries are written in it, byte for byte as
// before; any other text goes into UTF-8 with its mark and comes back whole.
TEST(AnsiCodec, TextFilesKeepEveryCharacter)
{
    struct Case {
        QStringList lines;
        QByteArray bytes;
    };
    const QString omega = QString::fromUtf8("\u03A9-Ventil \u2713");
    // The first case fits Windows-1252, NUL and 0x81 included, so no mark is written. Omega, the
    // check mark, the line separator and the emoji force UTF-8 for the whole file. A mark-like
    // sequence after the first character stays in Windows-1252.
    const Case cases[] = {
        {{QStringLiteral("caf\u00E9 \u20AC\u0081\u00FF"), QString(), QStringLiteral("\t") + QChar(0)},
         QByteArray("caf\xE9 \x80\x81\xFF\r\n\r\n\t\0\r\n", 16)},
        {{QStringLiteral("L="), omega}, "\xEF\xBB\xBFL=\r\n\xCE\xA9-Ventil \xE2\x9C\x93\r\n"},
        {{QString::fromUtf8("a\u00A0\u2028b\U0001F600")}, "\xEF\xBB\xBF" "a\xC2\xA0\xE2\x80\xA8" "b\xF0\x9F\x98\x80\r\n"},
        // First characters whose Windows-1252 bytes would read as a mark.
        {{QString::fromUtf8("\u00EF\u00BB\u00BFx")}, "\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx\r\n"},
        {{QString::fromUtf8("\u00FF\u00FE")}, "\xEF\xBB\xBF\xC3\xBF\xC3\xBE\r\n"},
        {{QString::fromUtf8("\u00FE\u00FF")}, "\xEF\xBB\xBF\xC3\xBE\xC3\xBF\r\n"},
        {{QString::fromUtf8("x\u00EF\u00BB\u00BF")}, "x\xEF\xBB\xBF\r\n"},
    };
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("t.txt"));
    // The same file is rewritten for each case, so each write replaces the previous content.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(QLatin1Char('|')).toStdString());
        WriteTextFileLines(file, c.lines);
        EXPECT_EQ(dir.Read(QStringLiteral("t.txt")), c.bytes);
        EXPECT_EQ(ReadTextFileLines(file), c.lines);
    }
}

TEST(AppPaths, ChangeFileExtAndOverride)
{
    // Only a dot in the last path part starts an extension, not a dot in a directory name. The new
    // ending is appended as given, even without a dot.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/trovik"), QStringLiteral(".ini")), QStringLiteral("/a/trovik.ini"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/trovik"), QStringLiteral("G.chm")), QStringLiteral("/a/trovikG.chm"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/x.zpf"), QStringLiteral(".bak")), QStringLiteral("/a.b/x.bak"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/x"), QStringLiteral(".ini")), QStringLiteral("/a.b/x.ini"));
    TTempDir dir;
    // While the override lives, AppDir and ExeName come from the temporary directory.
    TAppDirOverride o(dir.Path());
    EXPECT_EQ(AppPaths::AppDir(), dir.Path());
    EXPECT_EQ(AppPaths::ExeName(), dir.Path() + QStringLiteral("/trovik"));
}
