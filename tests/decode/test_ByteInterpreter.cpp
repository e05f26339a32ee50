// The byte interpreter: the term language through Init and Add, what its
// events carry, the time-out, and the faults it must survive (a term that
// raises, a macro that spins an event loop, counts taken from the data).
#include "core/IniFileIo.h"
#include "core/MsgExceptions.h"
#include "decode/ByteInterpreter.h"
#include "decode/StreamUtils.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString StyleName(TFontStyles aStyle)
{
    QString s;
    if (aStyle & fsBold)
        s += 'B';
    if (aStyle & fsItalic)
        s += 'I';
    if (aStyle & fsUnderline)
        s += 'U';
    if (aStyle & fsStrikeOut)
        s += 'S';
    return s;
}

// Control characters as \NN so that logs stay readable.
QString Show(const QString& aText)
{
    QString out;
    for (QChar c : aText)
        out += c.unicode() < 0x20 ? QStringLiteral("\\%1").arg(c.unicode(), 2, 16, QChar('0')) : QString(c);
    return out;
}

// The interpreter's partners, each call logged: the main window, the macros,
// the byte assignment (every byte its own character), the sounds and a
// clock at a fixed moment.
struct TLoggedPartners : IMainInstructions, IMacros, IByteAssignmentTexts, IInterpreterSounds, IClock {
    QStringList& log;
    std::function<bool(int)>& OnMacro;
    TLoggedPartners(QStringList& aLog, std::function<bool(int)>& aOnMacro) : log(aLog), OnMacro(aOnMacro) {}

    bool PerformInstruction(const QString& s) override
    {
        log << QStringLiteral("instruction ") + s;
        return true;
    }
    bool PerformMenuFunction(const QString&, const QString&) override { return false; }
    bool Perform(const QString&) override { return false; }
    bool Perform(int iKeyId) override
    {
        log << QStringLiteral("macro %1").arg(iKeyId);
        return OnMacro ? OnMacro(iKeyId) : true;
    }
    QString ReplaceDefines(const QString& sLine) const override { return sLine; }
    const QString& GetAnsi(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetTxText(int i) override { return ByteCharText(quint8(i)); }
    const QString& GetRxText(int i) override { return ByteCharText(quint8(i)); }
    void Beep() override { log << QStringLiteral("beep"); }
    void PlaySound(const QString& sFileName) override { log << QStringLiteral("sound ") + sFileName; }
    qint64 NowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    QDateTime LocalDateTime() const override { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 4, 32)); }
};

struct Interpreter : ::testing::Test {
    // The time-out of the interpreters made by Make().
    quint32 Timeout = 0;
    std::unique_ptr<TByteInterpreter> interp;
    // Every event and link call, in order.
    QStringList log;
    // What the value monitor answers for bMonitor.
    bool ValueMonitorFlag = true;
    std::function<bool(int)> OnMacro;
    TLoggedPartners Partners{log, OnMacro};
    TPartner<IMacros> Macros{&Partners};
    TPartner<IByteAssignmentTexts> ByteTexts{&Partners};
    TSeam<IClock>::TScope ClockScope{&Partners};

    void SetUp() override { Make(); }
    void TearDown() override
    {
        interp.reset();
        TIniFileIo::InstanceRelease();
    }

    void Make()
    {
        TIniFileIo::Instance().FnByteInterpreterTimeout = Timeout;
        TInterpreterPartners partners;
        partners.Main = &Partners;
        partners.Macros = &Macros;
        partners.ByteTexts = &ByteTexts;
        partners.Sounds = &Partners;
        interp = std::make_unique<TByteInterpreter>(partners);
        TByteInterpreter& i = *interp;
        i.OnTermCommand = [this](QObject* Sender, ETermCommand aCommand) {
            EXPECT_EQ(Sender, interp.get());
            log << QStringLiteral("cmd %1").arg(int(aCommand));
        };
        i.OnUpdateTextMonitor = [this](const QString& aText, EDataGrade aGrade, TColor aColor, TColor aBgColor,
                                       TFontStyles aStyle, bool bImmediate) {
            QString entry = QStringLiteral("text ") + Show(aText);
            if (aGrade != edgRxData)
                entry += QStringLiteral(" grade=%1").arg(int(aGrade));
            if (aColor != 0)
                entry += QStringLiteral(" color=%1").arg(aColor, 0, 16);
            if (aBgColor != clNone)
                entry += QStringLiteral(" bg=%1").arg(aBgColor, 0, 16);
            entry += QStringLiteral(" ") + StyleName(aStyle);
            if (bImmediate)
                entry += QStringLiteral(" immediate");
            log << entry;
        };
        i.OnUpdateValueMonitor = [this](const QString& sLabel, const TITermVariable* aValue, bool& bMonitor) {
            EXPECT_TRUE(bMonitor);
            log << QStringLiteral("value ") + sLabel + (aValue ? QStringLiteral("=") + aValue->AsString() : QString());
            bMonitor = ValueMonitorFlag;
        };
        i.OnUpdateDiagram = [this](int aChannel, int aValue) {
            log << QStringLiteral("diagram %1 %2").arg(aChannel).arg(aValue);
        };
        i.OnModifyDiagramLine = [this](int aChannel, int aSet, int aMask, const QString& aLabel) {
            log << QStringLiteral("line %1 %2 %3 %4").arg(aChannel).arg(aSet).arg(aMask).arg(aLabel);
        };
    }

    // Feeds the bytes of aHex while the interpreter is active; the number
    // fed.
    int Feed(const QByteArray& aHex)
    {
        const QByteArray bytes = QByteArray::fromHex(aHex);
        int fed = 0;
        for (const char b : bytes) {
            if (!interp->Active())
                break;
            interp->Add(quint8(b));
            ++fed;
        }
        return fed;
    }

    // Runs the event loop until aDone or aMs have passed.
    static void Spin(int aMs, const std::function<bool()>& aDone = {})
    {
        QDeadlineTimer deadline(aMs);
        while (!deadline.hasExpired() && !(aDone && aDone()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

} // namespace

TEST_F(Interpreter, TermStrings)
{
    TIniFileIo::Instance().FTermFormatColors[1] = clRed;
    struct Case {
        const char* terms;  // UTF-8; the section sign stands for itself
        QByteArray data;    // hex
        const char* init;   // Init's result
        bool active;        // after the data
        QStringList events;
    } const cases[] = {
        {"plain", "", "plain", false, {}},
        {"100%%", "", "100%", false, {}},
        {"A%", "", "A", false, {}},
        {"A%2", "", "A", false, {}},
        {"%2d", "FFFE", "", false, {"text -2 U"}},
        {"%2u", "FFFE", "", false, {"text 65534 U"}},
        {"%2x", "FFFE", "", false, {"text FFFE U"}},
        {"%2d", "FF", "", true, {}},
        {"T=%2d\xC2\xB0""C", "007B", "", false, {"text T=123\xC2\xB0""C U"}},
        {"%s", "414200", "", false, {"text AB U"}},
        {"%s", "4142", "", true, {}},
        {"[%a]", "0000", "", false, {"text [] U"}},
        {"%3a", "414243", "", false, {"text ABC U"}},
        {"%g", "012C", "", false, {"diagram 1 300", "text CH1:012C U"}},
        {"%3g", "FFFF", "", false, {"diagram 3 65535", "text CH3:FFFF U"}},
        {"%h", "02030F4100", "", false, {"line 2 3 15 A", "text CH2:A03,M0F,A U"}},
        {"%1Ae", "", "", false, {"macro 26"}},
        {"%e", "1A", "", false, {"macro 26"}},
        {"x%GGe", "", "", false, {"text x U"}},
        {"x%1e", "", "x%1e", false, {}},
        {"%2;n%x", "0003414243", "", false, {"text 41;42;43 U"}},
        {"%n%2u", "02000100FF", "", false, {"text 1,255 U"}},
        {"%t%s%2u", "54656D7000007B", "", false, {"value Temp=123", "text Temp123 U"}},
        {"%t%s", "4B00", "", false, {"value K", "text K U"}},
        {"%zh:%zm", "", "09:05", false, {}},
        {"%zY-%zM-%zD %zs.%zt", "", "2024-03-07 04.032", false, {}},
        {"%zq%z", "", "%zq%z", false, {}},
        {"%cKey1%u", "", "", false, {"value Key1%u", "text Key1%u U"}},
        {"A%_B", "", "B", false, {"text A U", "cmd 1"}},
        {"A%>B%|", "", "", false, {"text A U", "cmd 2", "text B U", "cmd 3"}},
        {"%-A%u", "05", "", false, {}},
        {"%m%u", "0005", "", false, {}},
        {"%m%u", "0105", "", false, {"text 5 U"}},
        {"%f%u", "6105", "", false, {"text 5 color=ff BI"}},
        {"%61f%u", "05", "", false, {"text 5 color=ff BI"}},
        {"%GGf%u", "05", "", false, {"text %GGf5 U"}},
        {"%^%u", "05", "", false, {"text 5 "}},
        {"a%bb", "", "b", false, {"text a U", "beep"}},
        {"a%\xC2\xA7", "", "", false, {"text a U", "instruction ShowOnTop"}},
        // Counts from the data: negative reads as 0, an item size of 0
        // takes one byte whatever the count.
        {"%4n%x", "FFFFFFFFAB", "", false, {"text AB U"}},
        {"%2n%0x", "0003AB", "", false, {"text AB U"}},
        {"%n%0x", "03AB", "", false, {"text AB U"}},
    };
    for (const Case& c : cases) {
        const QString terms = QString::fromUtf8(c.terms);
        SCOPED_TRACE(c.terms);
        Make();
        log.clear();
        EXPECT_EQ(interp->Init(terms), QString::fromUtf8(c.init));
        try {
            Feed(c.data);
        } catch (const EMsg& e) {
            log << QStringLiteral("raised ") + e.MsgNo();
        }
        EXPECT_EQ(interp->Active(), c.active);
        EXPECT_EQ(log, c.events);
    }
}

TEST_F(Interpreter, FormatLastsUntilResetAndAppliesToTheWholeFlush)
{
    TIniFileIo::Instance().FTermFormatColors[2] = clGreen;
    Make();
    // Text before the format term takes the new format too.
    interp->Init(QStringLiteral("A%u%02fB"));
    Feed("05");
    EXPECT_EQ(log, QStringList{"text A5B color=8000 "});
    log.clear();
    // Init leaves the format alone.
    interp->Init(QStringLiteral("%u"));
    Feed("06");
    EXPECT_EQ(log, QStringList{"text 6 color=8000 "});
    interp->Reset();
    EXPECT_EQ(interp->TermColor(), 0);
    EXPECT_EQ(interp->TermBgColor(), clNone);
    EXPECT_EQ(interp->TermStyle(), TFontStyles(fsUnderline));
}

TEST_F(Interpreter, ValueMonitorDecidesAboutTheTextMonitor)
{
    ValueMonitorFlag = false;
    interp->Init(QStringLiteral("%t%s%u"));
    Feed("4E0007");
    EXPECT_EQ(log, QStringList{"value N=7"});
}

TEST_F(Interpreter, SoundPlaysOnlyAnExistingFile)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("ding.wav"));
    TIniFileIo::Instance().FsByteInterpreterSound = file;
    interp->Init(QStringLiteral("%p"));
    EXPECT_TRUE(log.isEmpty());
    dir.Write(QStringLiteral("ding.wav"), "RIFF");
    interp->Init(QStringLiteral("%p"));
    EXPECT_EQ(log, QStringList{"sound " + file});
}

TEST_F(Interpreter, AddWhileIdleRaises)
{
    try {
        interp->Add(0x41);
        ADD_FAILURE() << "no fault";
    } catch (const EMsg& e) {
        EXPECT_EQ(e.MsgNo(), QStringLiteral("060114:0"));
    }
}

// A term that raises when it completes leaves the interpreter idle: the
// fault comes once, and the next byte starts a new interpretation.
TEST_F(Interpreter, TermThatRaisesLeavesTheInterpreterIdle)
{
    struct Case {
        const char* terms;
        QByteArray data;
        const char* msgNo;
    } const cases[] = {
        {"%3n%x", "000001", "070100:3"},
        {"%9n%x", "000000000000000001", "070100:9"},
        {"%t%s%d%d", "41000102", "060200:3"},
        {"%g", "0001", "420200:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terms);
        Make();
        interp->OnUpdateDiagram = [](int, int) { throw EMsg(0x420200, 9); };
        interp->Init(QString::fromLatin1(c.terms));
        const QByteArray bytes = QByteArray::fromHex(c.data);
        for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
            interp->Add(quint8(bytes.at(i)));
        try {
            interp->Add(quint8(bytes.back()));
            ADD_FAILURE() << "no fault";
        } catch (const EMsg& e) {
            EXPECT_EQ(e.MsgNo(), QString::fromLatin1(c.msgNo));
        }
        EXPECT_FALSE(interp->Active());
        log.clear();
        EXPECT_EQ(interp->Init(QStringLiteral("ok")), QStringLiteral("ok"));
    }
}

TEST_F(Interpreter, TimeoutEndsTheInterpretationOnce)
{
    Timeout = 50;
    Make();
    TIniFileIo::Instance().FTermFormatColors[4] = clMaroon;
    interp->Init(QStringLiteral("%04fV=%2d"));
    Feed("12");
    ASSERT_TRUE(interp->TimeoutRunning());
    Spin(5000, [&] { return !log.isEmpty(); });
    EXPECT_EQ(log, QStringList{"text Rx Term Timeout[V=18] grade=3 color=80 S immediate"});
    EXPECT_FALSE(interp->Active());
    EXPECT_FALSE(interp->TimeoutRunning());
    EXPECT_EQ(interp->TermStyle(), TFontStyles(fsUnderline));
    // The next byte starts afresh.
    log.clear();
    interp->Init(QStringLiteral("%u"));
    Feed("03");
    EXPECT_EQ(log, QStringList{"text 3 U"});
    EXPECT_FALSE(interp->TimeoutRunning());
}

TEST_F(Interpreter, TimeoutZeroNeverFires)
{
    interp->Init(QStringLiteral("%2d"));
    EXPECT_FALSE(interp->TimeoutRunning());
    Spin(100);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(interp->Active());
}

TEST_F(Interpreter, LaterBytesAndTermsDoNotRestartTheTimeout)
{
    Timeout = 10000;
    Make();
    interp->Init(QStringLiteral("%u%4u"));
    QThread::msleep(60);
    Feed("0102");
    EXPECT_TRUE(interp->Active());
    EXPECT_GE(interp->TimeoutRemaining(), 0);
    EXPECT_LE(interp->TimeoutRemaining(), 9950);
}

// Nothing else bounds a term while the time-out is 0: a term that reaches
// the cap ends as a time-out does, and a huge count from the data is not
// taken as an allocation.
TEST_F(Interpreter, TermBytesAreCapped)
{
    interp->Init(QStringLiteral("%4n%2u"));
    Feed("7FFFFFFF");
    ASSERT_TRUE(interp->Active());
    const QByteArray zeros(cMaxTermBytes - 1, '\0');
    for (const char b : zeros)
        interp->Add(quint8(b));
    EXPECT_TRUE(log.isEmpty());
    interp->Add(0);
    EXPECT_FALSE(interp->Active());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("text Rx Term Timeout[000000")) << log[0].left(80).toStdString();

    log.clear();
    interp->Init(QStringLiteral("%s"));
    for (qint64 i = 0; i < cMaxTermBytes; ++i)
        interp->Add('A');
    EXPECT_FALSE(interp->Active());
    EXPECT_EQ(log.size(), 1);
}

// A macro runs modally inside the interpreter. In its event loop the
// time-out must not fire and a reset must not free the running term: both
// wait for the interpreter's call to return, and a reset drops the rest.
TEST_F(Interpreter, MacroEventLoopDefersResetAndTimeout)
{
    Timeout = 80;
    Make();
    OnMacro = [&](int) {
        Spin(250);
        log << QStringLiteral("macro done");
        return true;
    };
    interp->Init(QStringLiteral("%e%2u"));
    Feed("1A");
    EXPECT_EQ(log, QStringList({"macro 26", "macro done"}));
    EXPECT_TRUE(interp->Active());
    // The time-out goes on with the time it had left.
    EXPECT_TRUE(interp->TimeoutRunning());
    EXPECT_LE(interp->TimeoutRemaining(), 80);
    Spin(5000, [&] { return !interp->Active(); });
    EXPECT_EQ(log.value(2), QStringLiteral("text Rx Term Timeout[] grade=3 S immediate"));

    // A time-out inside the macro comes when it returns.
    log.clear();
    OnMacro = [&](int) {
        interp->TermTimeout();
        EXPECT_EQ(log.size(), 2);
        return true;
    };
    interp->Init(QStringLiteral("A%1Ae%2u"));
    EXPECT_EQ(log, QStringList({"text A U", "macro 26", "text Rx Term Timeout[] grade=3 S immediate"}));
    EXPECT_FALSE(interp->Active());

    // A reset inside the macro: the rest of the term string is dropped and
    // the format reset when it returns.
    log.clear();
    TFontStyles styleInMacro = fsBold;
    OnMacro = [&](int) {
        interp->Reset();
        styleInMacro = interp->TermStyle();
        return true;
    };
    interp->Init(QStringLiteral("%^%e%2uB"));
    Feed("1A");
    EXPECT_EQ(styleInMacro, TFontStyles());
    EXPECT_EQ(log, QStringList({"macro 26"}));
    EXPECT_FALSE(interp->Active());
    EXPECT_FALSE(interp->TimeoutRunning());
    EXPECT_EQ(interp->TermStyle(), TFontStyles(fsUnderline));
    EXPECT_EQ(interp->Init(QStringLiteral("%1AeC")), QStringLiteral(""));
    EXPECT_EQ(interp->Init(QStringLiteral("ok")), QStringLiteral("ok"));
}
