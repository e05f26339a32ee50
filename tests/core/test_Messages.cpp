/*
 * Tests the message exception EMsg, the byte layout of TMsgId, level conversions and the routing
 * of reports. With a singleton TMsgClass sink, reports go to its OnNewMsg callback, or are stored
 * when an OnMsgNotice callback is set. Without a sink, reports become dialog boxes, which
 * TScriptedDialogs records. Reports made on a worker thread arrive on the GUI thread only once
 * events are processed. The MsgSink fixture creates the singleton in SetUp and releases it in
 * TearDown, so the MsgNoSink tests can assert that no sink is left over.
 */
#include "core/MsgClasses.h"
#include "core/MsgExceptions.h"
#include "core/MsgUtils.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

// In the numeric form the second argument is added to the id and the third is the value:
// EMsg(0x420200, 3, 7) gives id 0x420203 and value 7. The message prints the id in uppercase hex,
// at least six digits, then a colon and the value. When there is text, it comes first, followed by
// "\r\nID: ".
TEST(EMsg, ConstructorsSetIdTextAndMessage)
{
    struct Case {
        EMsg e;
        quint32 id;
        int value;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {EMsg(0x0A0100, 0), 0x0A0100, 0, "", "0A0100:0"},
        {EMsg(0x310200, -1), 0x310200, -1, "", "310200:-1"},
        {EMsg(0x420200, 3, 7), 0x420203, 7, "", "420203:7"},
        {EMsg("Oops", 0xC10100, 0), 0xC10100, 0, "Oops", "Oops\r\nID: C10100:0"},
        {EMsg("Oops", 0xC10100, 300, -5), 0xC101FF, -5, "Oops", "Oops\r\nID: C101FF:-5"},
        {EMsg("Bad %s at %d", {"x", 4}, 0x120100, 2, 9), 0x120102, 9, "Bad x at 4", "Bad x at 4\r\nID: 120102:9"},
        {EMsg("Bad %.2x", {10}, 0x120100, 1), 0x120100, 1, "Bad 0A", "Bad 0A\r\nID: 120100:1"},
        // A braced list is always format arguments, never an id.
        {EMsg("x %d", {5}, 0x120100, 0), 0x120100, 0, "x 5", "x 5\r\nID: 120100:0"},
        {EMsg("y", {}, 0x120100, 0), 0x120100, 0, "y", "y\r\nID: 120100:0"},
        {EMsg(0x120000, 2, 3), 0x120002, 3, "", "120002:3"},
        {EMsg(0x12345678, 0), 0x12345678, 0, "", "12345678:0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.e.Id().Value, c.id) << c.message;
        EXPECT_EQ(c.e.Value(), c.value) << c.message;
        EXPECT_EQ(c.e.Text(), QString::fromUtf8(c.text)) << c.message;
        EXPECT_EQ(c.e.Message(), QString::fromUtf8(c.message));
        // what() must give the same text as Message(), so code that catches only std-style
        // exceptions sees the same report.
        EXPECT_STREQ(c.e.what(), c.message);
    }
    EXPECT_EQ(EMsg("Oops", 0xC10100, 4).MsgNo(), QStringLiteral("C10100:4"));
}

// The parameter is clamped to 0..255 before it is added: 256 and 300 both give FF, and -1 gives 0.
TEST(EMsg, ParameterRule)
{
    const struct {
        int param;
        quint32 id;
    } cases[] = {{3, 0x420203}, {0, 0x420200}, {255, 0x4202FF}, {256, 0x4202FF}, {300, 0x4202FF}, {-1, 0x420200}};
    for (const auto& c : cases)
        EXPECT_EQ(EMsg(0x420200, c.param, 0).Id().Value, c.id) << c.param;
    // Added to the whole id, so a non-zero detail byte carries over.
    EXPECT_EQ(EMsg(0x4202FF, 1, 0).Id().Value, 0x420300u);
}

// EMsg is caught through the Exception base. The format is checked at construction, so a string
// passed for %d throws EConvertError right away.
TEST(EMsg, IsAnExceptionAndFormatMismatchRaises)
{
    try {
        throw EMsg("Text", 0x030100, 1);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Text\r\nID: 030100:1"));
    }
    EXPECT_THROW(EMsg("%d", {"no number"}, 0x030100, 0), EConvertError);
}

TEST(MsgId, ByteAccessors)
{
    // From the low byte up, the bytes are Param, MethodeNo, UnitNo and TypeNo: 0x05A1B2C3 splits
    // into C3, B2, A1 and 05.
    TMsgId id(0x05A1B2C3);
    EXPECT_EQ(id.Param(), 0xC3);
    EXPECT_EQ(id.MethodeNo(), 0xB2);
    EXPECT_EQ(id.UnitNo(), 0xA1);
    EXPECT_EQ(id.TypeNo(), 0x05);
    // Each setter replaces only its own byte. eFatal puts 07 in the top byte and keeps the A1B2 in
    // the middle.
    id.SetTypeNo(eFatal);
    id.SetParam(0x01);
    EXPECT_EQ(id.Value, 0x07A1B201u);
    id.SetUnitNo(0);
    id.SetMethodeNo(0xFF);
    EXPECT_EQ(id.Value, 0x0700FF01u);
}

TEST(MsgBase, LevelConversions)
{
    const struct {
        int number;
        TMsgTypeId level;
    } numbers[] = {{0, eFatal}, {1, eError}, {2, eWarning}, {5, eTrace}, {6, eDebug}, {7, eNone}, {9, eNone}, {-1, eNone}};
    for (const auto& c : numbers)
        EXPECT_EQ(TMsgBase::IntToMsgTypeId(c.number), c.level) << c.number;

    const struct {
        const char* text;
        TMsgTypeId level;
    } texts[] = {{"warning", eWarning}, {"WARNING", eWarning}, {"Warn", eHint}, {"Fatal", eFatal},
                 {"error", eError},     {"hInt", eHint},       {"Info", eInfo}, {"trace", eTrace},
                 {"Debug", eDebug},     {"", eHint},           {" Info", eHint}};
    // Text is matched case-insensitively against the whole level name. A partial word, an empty
    // string or leading space falls back to the default passed in, here eHint.
    for (const auto& c : texts)
        EXPECT_EQ(TMsgBase::TextToMsgTypeId(QString::fromUtf8(c.text), eHint), c.level) << c.text;
}

namespace {

// Holds one call to OnNewMsg, so tests can check the sender, id and text in order.
struct TDelivered {
    const void* Sender;
    TMsgId Id;
    QString Text;
};

class MsgSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSink = TMsgClass::CreateSingleton();
        // The callback also checks that delivery happens on the application's main thread, which
        // covers the tests with worker threads.
        fSink->SetOnNewMsg([this](const void* aSender, TMsgId aId, const QString& aText) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            Delivered.push_back({aSender, aId, aText});
        });
    }
    void TearDown() override { TMsgClass::ReleaseSingleton(); }

    TMsgClass* fSink = nullptr;
    std::vector<TDelivered> Delivered;
    TScriptedDialogs Dialogs; // no box may appear while a sink exists
};

} // namespace

TEST_F(MsgSink, SingletonAndDelivery)
{
    // A second CreateSingleton returns the existing sink and does not make a new one.
    EXPECT_EQ(TMsgClass::CreateSingleton(), fSink);
    EXPECT_EQ(TMsgClass::GetSingleton(), fSink);

    TMsg::Info("started %s", {"now"}, 0x000102);
    TMsg::Error("lost", 0);
    ASSERT_EQ(Delivered.size(), 2u);
    EXPECT_EQ(Delivered[0].Sender, fSink);
    // The level goes into the TypeNo byte: Info is 3, so id 0x000102 arrives as 0x03000102. The
    // sink itself is the sender.
    EXPECT_EQ(Delivered[0].Id.Value, 0x03000102u);
    EXPECT_EQ(Delivered[0].Text, QStringLiteral("started now"));
    EXPECT_EQ(Delivered[1].Id.TypeNo(), eError);

    // An id's own TypeNo byte is replaced by the level.
    fSink->NewMsg(eHint, 0xFF123456, QStringLiteral("h"));
    // eHint is 4, so the FF in the top byte becomes 04.
    EXPECT_EQ(Delivered.back().Id.Value, 0x04123456u);
    EXPECT_TRUE(Dialogs.Boxes.isEmpty());

    TMsgClass::ReleaseSingleton();
    EXPECT_EQ(TMsgClass::GetSingleton(), nullptr);
    // Once the sink is released, the same call falls back to a message box.
    TMsg::Info("after", 0);
    EXPECT_EQ(Dialogs.MessageTexts(), QStringList{QStringLiteral("after")});
}

TEST_F(MsgSink, LevelFiltersIdFormsOnly)
{
    // Info and Hint are below eWarning and are dropped. Warning has TypeNo 5 and is kept, and
    // "%d%%" with 100 formats as "100%".
    fSink->SetLevel(eWarning);
    TMsg::Info("dropped", 0);
    fSink->Hint(QStringLiteral("dropped too"), 0);
    TMsg::Warning("kept", 0);
    fSink->Fatal(QStringLiteral("%d%%"), {100}, 0);
    ASSERT_EQ(Delivered.size(), 2u);
    EXPECT_EQ(Delivered[0].Id.TypeNo(), 5);
    EXPECT_EQ(Delivered[1].Text, QStringLiteral("100%"));

    // The unit, routine and detail forms deliver straight to OnNewMsg.
    TMsg::Debug("bytes", 0x52, 0x03, 0x01);
    ASSERT_EQ(Delivered.size(), 3u);
    // The level filter does not apply here: Debug still arrives, built as 01 52 03 01 from the
    // level, unit, routine and detail.
    EXPECT_EQ(Delivered[2].Id.Value, 0x01520301u);
    EXPECT_EQ(Delivered[2].Sender, fSink);
    int other = 0;
    // An explicit sender is passed through in place of the sink.
    fSink->NewMsg(&other, eInfo, 1, 2, 3, QStringLiteral("s"));
    EXPECT_EQ(Delivered.back().Sender, &other);
}

TEST_F(MsgSink, MsgNoticeStoresInsteadOfDelivering)
{
    int notices = 0;
    fSink->SetOnMsgNotice([&](const void* aSender) {
        EXPECT_EQ(aSender, nullptr);
        ++notices;
    });
    // With OnMsgNotice set, the report is kept in the sink's Id and Text and the notice gets a
    // null sender. Clear resets both.
    TMsg::Warning("stored %d", {1}, 0x0A0B0C);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(Delivered.empty());
    EXPECT_EQ(fSink->Id().Value, 0x050A0B0Cu);
    EXPECT_EQ(fSink->Text(), QStringLiteral("stored 1"));
    fSink->Clear();
    EXPECT_EQ(fSink->Id().Value, 0u);
    EXPECT_TRUE(fSink->Text().isEmpty());
}

TEST(MsgNoSink, BoxesByLevel)
{
    ASSERT_EQ(TMsgClass::GetSingleton(), nullptr);
    TScriptedDialogs dialogs;
    TMsg::Debug("d%d", {0}, 0); // {0} is an argument list, not a null stream
    TMsg::Trace("t %d", {2}, 0);
    TMsg::Info("i", 0);
    TMsg::Hint("h", 1, 2, 3);
    TMsg::Warning("w", 0);
    TMsg::Error("e", 0);
    TMsg::Fatal("f", {}, 0, 0, 0);
    const struct {
        const char* text;
        EMsgDlgType type;
    } expected[] = {{"Debug: d0", mtInformation}, {"Trace: t 2", mtInformation}, {"i", mtInformation},
                    {"h", mtInformation},        {"w", mtWarning},              {"e", mtError},
                    {"f", mtError}};
    ASSERT_EQ(dialogs.Boxes.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(dialogs.Boxes[i].Text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(dialogs.Boxes[i].Type, expected[i].type) << expected[i].text;
        EXPECT_EQ(dialogs.Boxes[i].Buttons, int(mbOK));
    }
}

TEST(MsgNoSink, DebugStreamAndEvent)
{
    TScriptedDialogs dialogs;
    const QByteArray bytes("\x01\xAB", 2);
    const QByteArray empty;
    TMsg::Debug("rx", &bytes, 0);
    TMsg::Debug("rx", &empty, 1, 2, 3);
    TMsg::Debug("rx", nullptr, 0);
    const void* sender = reinterpret_cast<const void*>(0x1234ABCD);
    TMsg::Event(sender, eError, QStringLiteral("ev"), &bytes, 0);
    // A stream is shown as space-separated uppercase hex in quotes. An empty stream gives "", and
    // a null pointer adds nothing. Event puts the sender's address in brackets as eight hex digits
    // and uses a custom box.
    EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Debug: rx \"01 AB\"", "Debug: rx \"\"", "Debug: rx",
                                                   "[1234ABCD] ev \"01 AB\""}));
    EXPECT_EQ(dialogs.Boxes.last().Type, mtCustom);
    EXPECT_EQ(TMsg::StreamToHex(QByteArray("\x00\x7F\xFF", 3)), QStringLiteral("00 7F FF"));
}

TEST(MsgThreads, WorkerReportBecomesBoxOnGuiThread)
{
    TScriptedDialogs dialogs;
    std::thread worker([] { TMsg::Warning("from %s", {"worker"}, 0); });
    worker.join();
    // The report is queued, so the box appears only after processEvents on the main thread.
    EXPECT_TRUE(dialogs.Boxes.isEmpty()); // nothing shown outside the GUI thread
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Boxes.size(), 1);
    EXPECT_EQ(dialogs.Boxes[0].Text, QStringLiteral("from worker"));
    EXPECT_EQ(dialogs.Boxes[0].Type, mtWarning);
}

TEST_F(MsgSink, WorkerReportReachesSinkOnGuiThread)
{
    std::thread worker([] {
        TMsg::Info("one", 0);
        TMsg::Trace("two", 4, 5, 6);
    });
    worker.join();
    EXPECT_TRUE(Delivered.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(Delivered.size(), 2u); // the callback checks the thread
    EXPECT_EQ(Delivered[0].Text, QStringLiteral("one"));
    // Trace is level 2, so unit 4, routine 5 and detail 6 give 0x02040506.
    EXPECT_EQ(Delivered[1].Id.Value, 0x02040506u);
}
