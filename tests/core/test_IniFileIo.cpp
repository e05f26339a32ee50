/*
 * Tests two layers of settings. TKivIniFile reads a profile file into sections and keys, with
 * case-insensitive lookup and typed readers. The TIniFileIo singleton's Load fills fixed fields
 * from a settings file or keeps built-in defaults. The fixture releases the singleton before and
 * after each test, and LoadText writes content to a temporary file before loading it. A last test
 * checks that the shipped file matches the built-in defaults field by field.
 */
#include "core/IniFileIo.h"

#include "core/Exceptions.h"
#include "core/MsgExceptions.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>

namespace {

QByteArray Crlf(const char* aText)
{
    // The cases are written with \n, and each newline gets a CR so the files use CRLF.
    return QByteArray(aText).replace("\n", "\r\n");
}

// Every field of the object as "name=value", so two objects compare field by field.
QStringList Fields(const TIniFileIo& io)
{
    // Colours are printed in upper-case hex after 0x, so zero is "0x0".
    const auto hex = [](TColor c) { return QStringLiteral("0x") + QString::number(quint32(c), 16).toUpper(); };
    QStringList l{
        QStringLiteral("FiHintHidePause=") + QString::number(io.FiHintHidePause),
        QStringLiteral("FbLogOn=") + QString::number(io.FbLogOn),
        QStringLiteral("FbLogWindowVisible=") + QString::number(io.FbLogWindowVisible),
        QStringLiteral("FnRcDoubleKeyDelay=") + QString::number(io.FnRcDoubleKeyDelay),
        QStringLiteral("FnByteInterpreterTimeout=") + QString::number(io.FnByteInterpreterTimeout),
        QStringLiteral("FsByteInterpreterSound=") + io.FsByteInterpreterSound,
        QStringLiteral("FsLabelCmdDelimiter=") + io.FsLabelCmdDelimiter,
        QStringLiteral("FsSeqenceNodeTextFmt=") + io.FsSeqenceNodeTextFmt,
        QStringLiteral("FAnsiRxColor=") + hex(io.FAnsiRxColor),
        QStringLiteral("FAnsiTxColor=") + hex(io.FAnsiTxColor),
        QStringLiteral("FTxtRxColor=") + hex(io.FTxtRxColor),
        QStringLiteral("FTxtRxSubColor=") + hex(io.FTxtRxSubColor),
        QStringLiteral("FTxtTxColor=") + hex(io.FTxtTxColor),
        QStringLiteral("FTxtTxSubColor=") + hex(io.FTxtTxSubColor),
        QStringLiteral("FHexRxColor=") + hex(io.FHexRxColor),
        QStringLiteral("FHexTxColor=") + hex(io.FHexTxColor),
        QStringLiteral("FCommentColor=") + hex(io.FCommentColor),
        QStringLiteral("FsPortOpenedText=") + io.FsPortOpenedText,
        QStringLiteral("FsPortClosedText=") + io.FsPortClosedText,
        QStringLiteral("FsStopText=") + io.FsStopText,
        QStringLiteral("FsGoWBText=") + io.FsGoWBText,
        QStringLiteral("FsGoWoBText=") + io.FsGoWoBText,
        QStringLiteral("FMonBackgroundRunColor=") + hex(io.FMonBackgroundRunColor),
        QStringLiteral("FMonBackgroundStopColor=") + hex(io.FMonBackgroundStopColor),
    };
    // All sixteen terminal format colours are listed, indexed 0 to 15.
    for (int i = 0; i < 16; ++i)
        l << QStringLiteral("FTermFormatColors[") + QString::number(i) + QStringLiteral("]=") + hex(io.FTermFormatColors[i]);
    return l;
}

class IniFileIoTest : public ::testing::Test {
protected:
    void SetUp() override { TIniFileIo::InstanceRelease(); }
    void TearDown() override { TIniFileIo::InstanceRelease(); }

    // Loads aContent through a fresh instance.
    TIniFileIo& LoadText(const QByteArray& aContent)
    {
        // Instance gives an object with zeroed fields only after InstanceRelease, which SetUp and
        // the FieldRules loop call.
        TIniFileIo& io = TIniFileIo::Instance();
        // The path that Write returns is what Load reads.
        io.Load(fDir.Write(QStringLiteral("trovik.ini"), aContent));
        return io;
    }

    TTempDir fDir;
};

} // namespace

TEST(KivIniFile, ProfileSemantics)
{
    const QString longText(3000, QLatin1Char('x'));
    // The content covers a comment, a key before any section, keys that differ only in case,
    // quoted values, a line without "=", a section name with blanks, the same section again in
    // capitals, values longer than 2047 characters, and Windows-1252 bytes.
    QByteArray content = Crlf(
        "; a comment line\n"
        "Orphan=before any section\n"
        "[General]\n"
        "Plain=  value with blanks  \n"
        "CaseKey=first\n"
        "casekey=second\n"
        "Quoted=\" keep blanks \"\n"
        "Single=' single '\n"
        "Mismatch=\"abc'\n"
        "OneQuote=\"\n"
        "Inner=a \"b\" c\n"
        "Separators=a;b,c ; d\n"
        "Backslash=\\0D\\0A\\n\\\n"
        "Empty=\n"
        "  Indented Key  =  v  \n"
        "NoEquals\n"
        "[ Spaced ]\n"
        "Key=spaced\n"
        "[GENERAL]\n"
        "Later=from the repeated section\n"
        "Plain=ignored\n"
        "[Long]\n");
    content += "Text=" + longText.toLatin1() + "\r\n";
    content += "QuotedText=\"" + longText.toLatin1() + "\"\r\n";
    content += "[Ansi]\r\nEuro=\x80\xE4\r\n";

    TTempDir dir;
    const TKivIniFile ini(dir.Write(QStringLiteral("t.ini"), content));
    // ErrorText stays empty when the file was read.
    EXPECT_TRUE(ini.ErrorText().isEmpty());

    struct Case {
        const char* section;
        const char* key;
        QString expected;
    };
    const QString def = QStringLiteral("<default>");
    // Values are trimmed unless one matching pair of quotes wraps them; that pair is removed,
    // while a lone or mismatched quote stays. Lookups ignore case, and the first of two keys that
    // differ only in case wins. Backslash sequences stay literal, and values are cut to 2047
    // characters, quoted or not.
    const Case cases[] = {
        {"General", "Plain", QStringLiteral("value with blanks")},
        {"general", "PLAIN", QStringLiteral("value with blanks")},
        {"General", "CaseKey", QStringLiteral("first")},
        {"General", "Quoted", QStringLiteral(" keep blanks ")},
        {"General", "Single", QStringLiteral(" single ")},
        {"General", "Mismatch", QStringLiteral("\"abc'")},
        {"General", "OneQuote", QStringLiteral("\"")},
        {"General", "Inner", QStringLiteral("a \"b\" c")},
        {"General", "Separators", QStringLiteral("a;b,c ; d")},
        {"General", "Backslash", QStringLiteral("\\0D\\0A\\n\\")},
        {"General", "Empty", QString()},
        {"General", "Indented Key", QStringLiteral("v")},
        {"General", "NoEquals", def},
        {"General", "Missing", def},
        {"General", "Orphan", def},
        {"Spaced", "key", QStringLiteral("spaced")},
        {"General", "Later", def},  // only the first section of a name is read
        {"Nowhere", "Plain", def},
        {"Long", "Text", longText.left(2047)},
        {"Long", "QuotedText", longText.left(2047)},
        {"Ansi", "Euro", QStringLiteral("\u20AC\u00E4")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QLatin1String(c.section), QLatin1String(c.key), def), c.expected)
            << c.section << "/" << c.key;

    // A key with an empty value exists, but a line without "=" is no key.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("GENERAL"), QStringLiteral("empty")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("General"), QStringLiteral("NoEquals")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("spaced")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Nowhere")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("spaced")), QStringList{QStringLiteral("Key")});
    const QStringList general = ini.ReadSection(QStringLiteral("General"));
    // ReadSection lists keys in file order, keeps only the first spelling of a duplicate, and
    // trims indented names.
    EXPECT_EQ(general.first(), QStringLiteral("Plain"));
    EXPECT_EQ(general.last(), QStringLiteral("Indented Key"));
    EXPECT_EQ(general.count(QStringLiteral("Plain")), 1);
    // ReadSectionValues gives name=value pairs with the value already unquoted.
    EXPECT_TRUE(ini.ReadSectionValues(QStringLiteral("General")).contains(QStringLiteral("Quoted= keep blanks ")));
}

TEST(KivIniFile, ByteOrderMarkAndEmptySection)
{
    TTempDir dir;
    // After the UTF-8 mark, bytes are read as UTF-8 rather than Windows-1252.
    const TKivIniFile utf8(dir.Write(QStringLiteral("u.ini"), "\xEF\xBB\xBF[A]\r\nK=\xE2\x82\xAC\xC3\xA4\r\n[Empty]\r\n"));
    EXPECT_EQ(utf8.ReadString(QStringLiteral("a"), QStringLiteral("k"), QString()), QStringLiteral("\u20AC\u00E4"));
    // A section without keys counts as absent.
    EXPECT_FALSE(utf8.SectionExists(QStringLiteral("Empty")));

    // A missing file is no error: ErrorText stays empty and every read returns its default.
    const TKivIniFile missing(dir.File(QStringLiteral("none.ini")));
    EXPECT_TRUE(missing.ErrorText().isEmpty());
    EXPECT_EQ(missing.ReadString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));

    // A directory in place of the file cannot be read: defaults, and a reason.
    QDir(dir.Path()).mkdir(QStringLiteral("dir.ini"));
    const TKivIniFile unreadable(dir.File(QStringLiteral("dir.ini")));
    EXPECT_FALSE(unreadable.ErrorText().isEmpty());
}

TEST(KivIniFile, IntegersBooleansAndHex)
{
    TTempDir dir;
    const TKivIniFile ini(dir.Write(QStringLiteral("t.ini"), Crlf(
        "[N]\n"
        "Dollar=$FF\nZeroX=0x80\nUpperX=0X1f\nX=x10\nNeg=-5\nQuotedNum=\"42\"\n"
        "Red=red\nEmpty=\nTooBig=4294967296\nFloat=1.5\nSystem=$FF000005\n"
        "Two=2\nZero=0\n"
        "Hex=41 42\nOdd=414\nBad=4G\n")));
    struct Case {
        const char* key;
        int expected;
    };
    // ReadInteger takes the same hex prefixes as TryStrToInt and strips quotes. It returns the
    // default for empty, non-numeric, out-of-range and decimal-point text.
    const Case cases[] = {
        {"Dollar", 255}, {"ZeroX", 128}, {"UpperX", 31}, {"X", 16}, {"Neg", -5}, {"QuotedNum", 42},
        {"Red", -1}, {"Empty", -1}, {"TooBig", -1}, {"Float", -1}, {"Missing", -1},
        {"System", int(0xFF000005)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QLatin1String(c.key), -1), c.expected) << c.key;

    // Any nonzero integer reads as true and 0 as false; text that is no integer returns the
    // default.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("Two"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("Zero"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("Red"), true));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("Red"), false));

    // Blank-separated hex pairs are decoded, and a default given as hex is decoded too, in either
    // case.
    EXPECT_EQ(ini.ReadHexString(QStringLiteral("N"), QStringLiteral("Hex"), QString()), QStringLiteral("AB"));
    EXPECT_EQ(ini.ReadHexString(QStringLiteral("N"), QStringLiteral("Missing"), QStringLiteral("0D 0a")),
              QStringLiteral("\r\n"));
    // An odd digit count raises with the length, and a bad digit raises EConvertError.
    try {
        ini.ReadHexString(QStringLiteral("N"), QStringLiteral("Odd"), QString());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid string length 3"));
    }
    EXPECT_THROW(ini.ReadHexString(QStringLiteral("N"), QStringLiteral("Bad"), QString()), EConvertError);
}

TEST_F(IniFileIoTest, MissingFileGivesEveryDefault)
{
    TIniFileIo& io = TIniFileIo::Instance();
    // Before Load the file name is empty and the fields are zero.
    EXPECT_TRUE(io.FsIniFileName.isEmpty());
    EXPECT_EQ(io.FiHintHidePause, 0);   // zero until loaded

    const QString path = fDir.File(QStringLiteral("trovik.ini"));
    // Loading a missing file succeeds, records the path and sets every field to its built-in
    // default.
    EXPECT_TRUE(io.Load(path));
    EXPECT_EQ(io.FsIniFileName, path);
    EXPECT_TRUE(io.FsLastError.isEmpty());
    EXPECT_FALSE(io.IniFileExists());

    QStringList expected{
        QStringLiteral("FiHintHidePause=20000"),
        QStringLiteral("FbLogOn=0"),
        QStringLiteral("FbLogWindowVisible=0"),
        QStringLiteral("FnRcDoubleKeyDelay=20"),
        QStringLiteral("FnByteInterpreterTimeout=600"),
        QStringLiteral("FsByteInterpreterSound="),
        QStringLiteral("FsLabelCmdDelimiter= \u00BB  "),
        QStringLiteral("FsSeqenceNodeTextFmt=%s (Loop=%d, Cmd=%d, Max=%d, Count=%d)"),
        QStringLiteral("FAnsiRxColor=0x0"),
        QStringLiteral("FAnsiTxColor=0x808080"),
        QStringLiteral("FTxtRxColor=0x800000"),
        QStringLiteral("FTxtRxSubColor=0xFF0000"),
        QStringLiteral("FTxtTxColor=0x8000"),
        QStringLiteral("FTxtTxSubColor=0x8080"),
        QStringLiteral("FHexRxColor=0xFE"),
        QStringLiteral("FHexTxColor=0x81"),
        QStringLiteral("FCommentColor=0x800080"),
        QStringLiteral("FsPortOpenedText=\n*** OPENED\n"),
        QStringLiteral("FsPortClosedText=\n*** CLOSED\n"),
        QStringLiteral("FsStopText=\n*** STOP\n"),
        QStringLiteral("FsGoWBText=\n*** CONTINUE\n"),
        QStringLiteral("FsGoWoBText=*** CONTINUE without BUFFER\n"),
        QStringLiteral("FMonBackgroundRunColor=0xFF000005"),
        QStringLiteral("FMonBackgroundStopColor=0xFF000018"),
    };
    for (int i = 0; i < 16; ++i)
        expected << QStringLiteral("FTermFormatColors[") + QString::number(i) + QStringLiteral("]=0x0");
    EXPECT_EQ(Fields(io), expected);

    try {
        // Open with no file present raises an EMsg that carries this id and a value of 0.
        io.Open();
        ADD_FAILURE() << "no exception";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.Id().Value, 0x050000u);
        EXPECT_EQ(e.Value(), 0);
    }
}

TEST_F(IniFileIoTest, FieldRules)
{
    struct Case {
        const char* content;
        std::function<void(const TIniFileIo&)> check;
    };
    // LogWindowVisible reads true only together with LogOn, so LogOn=0 forces it off although it
    // is set to 1. Section and key names match regardless of case. An empty delimiter stays empty
    // instead of taking the default. Quoted texts keep their blanks, and \n in Monitor texts
    // becomes a newline. Colour text that is not a number, such as red, leaves the default
    // clPurple.
    const Case cases[] = {
        {"[General]\nLogOn=0\nLogWindowVisible=1\n",
         [](const TIniFileIo& io) { EXPECT_FALSE(io.FbLogWindowVisible); }},
        {"[General]\nLogOn=1\nLogWindowVisible=1\nHintDisplayTime=-1\nRemoteDoubleKeyDelay=$20\n",
         [](const TIniFileIo& io) {
             EXPECT_TRUE(io.FbLogOn);
             EXPECT_TRUE(io.FbLogWindowVisible);
             EXPECT_EQ(io.FiHintHidePause, -1);
             // $20 is hex, so the delay is 32.
             EXPECT_EQ(io.FnRcDoubleKeyDelay, 32u);
         }},
        {"[Commander]\nLabelCommandDelimiter=\n",
         [](const TIniFileIo& io) { EXPECT_EQ(io.FsLabelCmdDelimiter, QString()); }},
        {"[commander]\nlabelcommanddelimiter=' - '\nSeqenceNodeTextFormat=%s;%d\n",
         [](const TIniFileIo& io) {
             EXPECT_EQ(io.FsLabelCmdDelimiter, QStringLiteral(" - "));
             EXPECT_EQ(io.FsSeqenceNodeTextFmt, QStringLiteral("%s;%d"));
         }},
        {"[Monitor]\nPortOpenText=\\nOPEN\\n\nStopText=\"  \\n  \"\nPortCloseText=a\\\\nb\n",
         [](const TIniFileIo& io) {
             EXPECT_EQ(io.FsPortOpenedText, QStringLiteral("\nOPEN\n"));
             EXPECT_EQ(io.FsStopText, QStringLiteral("  \n  "));
             // Only the pair backslash-n is known; the backslash before it stays.
             EXPECT_EQ(io.FsPortClosedText, QStringLiteral("a\\\nb"));
         }},
        {"[Monitor]\nCommentColor=$FF\n", [](const TIniFileIo& io) { EXPECT_EQ(io.FCommentColor, clRed); }},
        {"[Monitor]\nCommentColor=0x80\n", [](const TIniFileIo& io) { EXPECT_EQ(io.FCommentColor, 0x000080); }},
        {"[Monitor]\nCommentColor=red\n", [](const TIniFileIo& io) { EXPECT_EQ(io.FCommentColor, clPurple); }},
        {"[Monitor]\nDummy=$123456\nBackgroundStopColor=$FF00000F\n",
         [](const TIniFileIo& io) {
             // Dummy sets all eight Rx and Tx colours at once, while CommentColor keeps its
             // default and the given BackgroundStopColor reads as clBtnFace.
             for (TColor c : {io.FAnsiRxColor, io.FAnsiTxColor, io.FTxtRxColor, io.FTxtRxSubColor, io.FTxtTxColor,
                              io.FTxtTxSubColor, io.FHexRxColor, io.FHexTxColor})
                 EXPECT_EQ(c, 0x123456);
             EXPECT_EQ(io.FCommentColor, clPurple);
             EXPECT_EQ(io.FMonBackgroundStopColor, clBtnFace);
         }},
        {"[Color Assignment]\n15=$0000FF\n00=$FF\n",
         [](const TIniFileIo& io) {
             // Color Assignment keys are decimal indexes, and $0000FF is clRed because red sits in
             // TColor's low byte.
             EXPECT_EQ(io.FTermFormatColors[15], clRed);
             EXPECT_EQ(io.FTermFormatColors[0], 0);   // the key is "0", not "00"
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case starts from a fresh singleton, so values from the previous case cannot carry
        // over.
        TIniFileIo::InstanceRelease();
        c.check(LoadText(Crlf(c.content)));
    }
}

TEST_F(IniFileIoTest, UnreadableFileKeepsDefaultsAndRaises)
{
    // A directory with the file's name makes reading fail, so Load raises EFileError, stores a
    // reason and keeps the defaults.
    QDir(fDir.Path()).mkdir(QStringLiteral("trovik.ini"));
    TIniFileIo& io = TIniFileIo::Instance();
    EXPECT_THROW(io.Load(fDir.File(QStringLiteral("trovik.ini"))), EFileError);
    EXPECT_FALSE(io.FsLastError.isEmpty());
    EXPECT_EQ(io.FnByteInterpreterTimeout, 600u);
    EXPECT_EQ(io.FsPortOpenedText, QStringLiteral("\n*** OPENED\n"));
}

TEST_F(IniFileIoTest, ProgramFileAndOpen)
{
    TAppDirOverride appDir(fDir.Path());
    // ProgramIniFileName is the application directory plus trovik.ini, so under the override both
    // OpenProgramIniFile and Open read the temporary file.
    EXPECT_EQ(TIniFileIo::ProgramIniFileName(), fDir.Path() + QStringLiteral("/trovik.ini"));
    fDir.Write(QStringLiteral("trovik.ini"), Crlf("[Diagram Channel]\nCount=4\n"));
    EXPECT_EQ(OpenProgramIniFile()->ReadInteger(QStringLiteral("Diagram Channel"), QStringLiteral("Count"), 2), 4);

    TIniFileIo& io = TIniFileIo::Instance();
    io.Load(TIniFileIo::ProgramIniFileName());
    EXPECT_TRUE(io.IniFileExists());
    EXPECT_EQ(io.Open()->ReadInteger(QStringLiteral("diagram channel"), QStringLiteral("count"), 2), 4);
}

TEST(IniFileIo, InitialDockingCfgByPpi)
{
    struct Case {
        int dpi;
        int dockWidth, dockHeight, commanderWidth;
    };
    // The listed DPI values fall into four bands that change at 100, 144 and 150, each with a
    // fixed layout; 170 and 288 give no layout.
    const Case cases[] = {
        {96, 832, 495, 211},  {99, 832, 495, 211},   {100, 1040, 620, 289}, {120, 1040, 620, 289},
        {144, 1248, 745, 365}, {149, 1248, 745, 365}, {150, 1456, 869, 400}, {168, 1456, 869, 400},
    };
    for (const Case& c : cases) {
        const auto cfg = TIniFileIo::LoadInitialDockingCfg(c.dpi);
        ASSERT_TRUE(cfg.has_value()) << c.dpi;
        EXPECT_EQ(cfg->DockWidth, c.dockWidth) << c.dpi;
        EXPECT_EQ(cfg->DockHeight, c.dockHeight) << c.dpi;
        EXPECT_EQ(cfg->CommanderWidth, c.commanderWidth) << c.dpi;
    }
    EXPECT_FALSE(TIniFileIo::LoadInitialDockingCfg(170).has_value());
    EXPECT_FALSE(TIniFileIo::LoadInitialDockingCfg(288).has_value());
}

// The shipped file must say exactly what the built-in defaults say.
TEST_F(IniFileIoTest, ShippedFileHoldsTheDefaults)
{
    // The shipped file is found through the environment, so the test is skipped when that variable
    // is unset.
    const QString binDir = qEnvironmentVariable("TROVIK_TEST_BINARY_DIR");
    if (binDir.isEmpty())
        GTEST_SKIP() << "TROVIK_TEST_BINARY_DIR is not set (run through ctest)";
    const QString shipped = binDir + QStringLiteral("/trovik.ini");
    ASSERT_TRUE(QFileInfo(shipped).isFile()) << shipped.toStdString();

    TIniFileIo& builtIn = TIniFileIo::Instance();
    // Loading a file that does not exist gives the built-in defaults to compare against.
    builtIn.Load(fDir.File(QStringLiteral("none.ini")));
    const QStringList defaults = Fields(builtIn);
    // Released so that the next Instance starts from zeroed fields; defaults that had already been
    // loaded would otherwise hide a field the shipped file does not set.
    TIniFileIo::InstanceRelease();

    TIniFileIo& io = TIniFileIo::Instance();
    io.Load(shipped);
    EXPECT_TRUE(io.FsLastError.isEmpty());
    EXPECT_EQ(Fields(io), defaults);

    // Every field comes from the file itself, not from a fallback.
    const TKivIniFile ini(shipped);
    // Key names differ from field names; for example, HintDisplayTime feeds FiHintHidePause.
    for (const char* key : {"HintDisplayTime", "LogOn", "LogWindowVisible", "RemoteDoubleKeyDelay",
                            "ByteInterpreterTimeout", "ByteAssignmentSound"})
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("General"), QLatin1String(key))) << key;
    for (const char* key : {"CommentColor", "PortOpenText", "PortCloseText", "StopText", "ContinueWithBufferText",
                            "ContinueWithoutBufferText", "BackgroundRunColor", "BackgroundStopColor"})
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("Monitor"), QLatin1String(key))) << key;
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Commander"), QStringLiteral("LabelCommandDelimiter")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Commander"), QStringLiteral("SeqenceNodeTextFormat")));
    // Color Assignment holds one key for each of the sixteen terminal format colours.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Color Assignment")).size(), 16);

    // The diagram's own sections.
    struct Case {
        const char* section;
        const char* key;
        int expected;
    };
    // With -12345 as the default, a missing key shows up as a mismatch.
    const Case diagram[] = {
        {"Diagram", "ScanTxAlso", 0},
        {"Diagram", "RingBufferCount", 10000},
        {"Diagram", "BackgroundColor", clWindow},
        {"Diagram", "TriggerColor", clBlack},
        {"Diagram", "ManualMarkColor", clYellow},
        {"Diagram", "AutoMarkColor", clFuchsia},
        {"Diagram", "DivisionGridColor", clSilver},
        {"Diagram Channel", "Count", 2},
        {"Diagram Channel", "DefaultWidth", 100},
        {"Diagram Channel", "LabelWidth", 80},
        {"Diagram Channel", "Color0", clFuchsia},
        {"Diagram Channel", "Color1", clFuchsia},
        {"Diagram Channel", "IdByte0", 255},
        {"Diagram Channel", "IdByte1", 255},
        {"Diagram Channel Position", "MouseWheelStepNormal", 1},
        {"Diagram Channel Position", "MouseWheelStepShift", 10},
    };
    for (const Case& c : diagram)
        EXPECT_EQ(ini.ReadInteger(QLatin1String(c.section), QLatin1String(c.key), -12345), c.expected) << c.key;
    EXPECT_EQ(ini.ReadString(QStringLiteral("Diagram Channel"), QStringLiteral("Name0"), QString()),
              QStringLiteral("CH0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Diagram Channel"), QStringLiteral("Name1"), QString()),
              QStringLiteral("CH1"));
    // The shipped file has no Text Rx Assignment section.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Text Rx Assignment")));
}
