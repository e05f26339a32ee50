// The keypad list's plain rules and the remote keypad's code translation.
#include "commands/CmdListKeys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace CmdList;

// Slot 0 and slots 3 to 11 show a digit (slot 3 is "[1]", slot 11 is "[9]"), slot 1 shows the
// doubled zero and slot 2 the point. The padding differs from caption to caption, so the strings
// are compared exactly, spaces included.
TEST(CmdListKeys, KeyCaptionsAndKeypadKeys)
{
    EXPECT_EQ(KeyCaption(0), "  [0]  ");
    EXPECT_EQ(KeyCaption(1), "[00]  ");
    EXPECT_EQ(KeyCaption(2), "   [.]  ");
    EXPECT_EQ(KeyCaption(3), "  [1]  ");
    EXPECT_EQ(KeyCaption(11), "  [9]  ");

    // Each pair is a key code and its expected slot. 0x60 gives slot 0, 0x61 slot 3 and 0x69 slot
    // 11, and both 0x6C and 0x6E give slot 2. The neighbouring codes 0x6A, 0x6D and 0x5F, and the
    // plain 0x30, give -1.
    const std::vector<std::pair<int, int>> keys = {
        {0x60, 0}, {0x61, 3}, {0x69, 11}, {0x6C, 2}, {0x6E, 2}, {0x6A, -1}, {0x6D, -1}, {0x30, -1}, {0x5F, -1}};
    // std::hex prints a failing key in the same hex form as the table.
    for (const auto& [vk, slot] : keys)
        EXPECT_EQ(SlotOfVirtualKey(vk), slot) << std::hex << vk;
}

TEST(CmdListKeys, ListTextLines)
{
    // ListLine pads the slot number to two digits and appends the text unchanged. An empty text
    // still gives the bare "11:".
    EXPECT_EQ(ListLine(3, "\"a\"; \"1\"; Text; \"\";"), "03:\"a\"; \"1\"; Text; \"\";");
    EXPECT_EQ(ListLine(11, ""), "11:");

    // "00:" is an empty slot, "12:" and "x1:" name no slot, short lines carry nothing.
    const auto lines = ParseListText("00:\r\n11:\"k\"; \"1\"; Text; \"\";\r\n12:x\r\n1:ab\r\nx1:\"k\"\r\n"
                                     "05\r\n\r\n02:y");
    // Only two of the eight CRLF-separated pieces survive, in input order. The final "02:y" counts
    // even though no line break follows it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Slot, 11);
    EXPECT_EQ(lines[0].Line, "11:\"k\"; \"1\"; Text; \"\";");
    EXPECT_EQ(lines[1].Slot, 2);
    EXPECT_EQ(lines[1].Line, "02:y");
}

TEST(CmdListKeys, RemoteCodes)
{
    using T = TRemoteTarget;
    // Each tuple is a raw code, the expected kind and the expected index. Codes 49 to 57 give rows
    // 0 to 8, 48 gives row 9, and 58 and 59 give rows 10 and 11. Code 208 is slot 0, 209 to 217
    // are slots 3 to 11, and 218 and 219 are slots 1 and 2. The neighbours 47, 60, 202 and 220
    // give rtNone with index -1.
    const std::vector<std::tuple<int, T::EKind, int>> cases = {
        {48, T::rtRow, 9},      {49, T::rtRow, 0},      {57, T::rtRow, 8},      {58, T::rtRow, 10},
        {59, T::rtRow, 11},     {200, T::rtHideList, -1}, {201, T::rtShowList, -1}, {208, T::rtSlot, 0},
        {209, T::rtSlot, 3},    {217, T::rtSlot, 11},   {218, T::rtSlot, 1},    {219, T::rtSlot, 2},
        {47, T::rtNone, -1},    {60, T::rtNone, -1},    {202, T::rtNone, -1},   {220, T::rtNone, -1}};
    for (const auto& [code, kind, index] : cases) {
        const T t = RemoteTarget(code);
        EXPECT_EQ(t.Kind, kind) << code;
        EXPECT_EQ(t.Index, index) << code;
    }
}

TEST(CmdListKeys, DropDecision)
{
    using D = TDropDecision;
    // A move within the list needs a selected slot other than the target.
    EXPECT_EQ(DecideDrop(dsList, 4, 1, false, false).Action, D::daMove);
    EXPECT_TRUE(DecideDrop(dsList, 4, 1, false, false).Modified);
    EXPECT_EQ(DecideDrop(dsList, 4, 4, false, false).Action, D::daNothing);
    EXPECT_EQ(DecideDrop(dsList, 4, -1, false, false).Action, D::daNothing);
    // The tree gives only commands, an editor row only with a drag copy.
    EXPECT_EQ(DecideDrop(dsTree, 0, -1, true, false).Action, D::daCopyTreeCommand);
    EXPECT_EQ(DecideDrop(dsTree, 0, -1, false, true).Action, D::daNothing);
    EXPECT_EQ(DecideDrop(dsEditorRow, 11, -1, false, true).Action, D::daCopyDragCopy);
    EXPECT_EQ(DecideDrop(dsEditorRow, 11, -1, false, false).Action, D::daNothing);
    // Off the slots nothing happens and nothing is marked.
    const D off = DecideDrop(dsTree, -1, 0, true, true);
    EXPECT_EQ(off.Action, D::daNothing);
    EXPECT_FALSE(off.Modified);
    EXPECT_EQ(DecideDrop(dsOther, 3, 1, true, true).Action, D::daNothing);
}

namespace {
// The loop has no step of its own: Next must move i forward. After 48 48, i has moved by two and
// one code comes out.
std::vector<int> TranslateAll(TRemoteKeyTranslator& t, const QByteArray& raw)
{
    std::vector<int> codes;
    for (int i = 0; i < raw.size();)
        codes.push_back(t.Next(raw, i));
    return codes;
}
// char(c) keeps the values 128 to 255 as single bytes, so codes such as 200 or 222 arrive
// unchanged.
QByteArray Bytes(std::initializer_list<int> codes)
{
    QByteArray a;
    for (int c : codes)
        a.append(char(c));
    return a;
}
} // namespace

TEST(RemoteKeyTranslator, TranslatesByNumLockAndDoubledKeys)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> reads; // the state carries over from read to read
        std::vector<int> codes;
    };
    // Traced: with NumLock off, 53 becomes 213; 200, 46 and a digit such as 49 or 54 turn NumLock
    // on, and 208 and 222 turn it off. The doubled 48 becomes 58 and the doubled 208 becomes 218,
    // while 222 becomes 219 and 46 becomes 59. These are the codes RemoteTarget maps to rows 10
    // and 11 and slots 1 and 2. The pair 53 53 stays two codes.
    const std::vector<Case> cases = {
        {"53 starts with NumLock off", {Bytes({53})}, {213}},
        {"201 then 53", {Bytes({201, 53})}, {201, 213}},
        {"200 turns NumLock on", {Bytes({200, 53})}, {200, 53}},
        {"a digit turns it on, 208 off", {Bytes({49, 53}), Bytes({208, 53})}, {49, 53, 208, 213}},
        {"53 keeps the state", {Bytes({54, 53, 53})}, {54, 53, 53}},
        {"48 48 is one key", {Bytes({48, 48})}, {58}},
        {"48 48 48", {Bytes({48, 48, 48})}, {58, 48}},
        {"48 then 48 in the next read", {Bytes({48}), Bytes({48})}, {48, 48}},
        {"208 208", {Bytes({208, 208})}, {218}},
        {"222 and 46", {Bytes({222, 46})}, {219, 59}},
        {"46 turns NumLock on", {Bytes({46, 53})}, {59, 53}},
        {"222 turns it off", {Bytes({49, 222, 53})}, {49, 219, 213}},
        {"others pass", {Bytes({0, 65, 255})}, {0, 65, 255}},
    };
    for (const Case& c : cases) {
        // One translator serves all reads of a case, so the NumLock state carries over between
        // reads. A doubled key split over two reads is still not joined.
        TRemoteKeyTranslator t;
        std::vector<int> codes;
        for (const QByteArray& read : c.reads)
            for (int code : TranslateAll(t, read))
                codes.push_back(code);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

TEST(RemoteKeyTranslator, DoubleKeyDelayIsClamped)
{
    // Values below 0 clamp to 0 and values above 1000 clamp to 1000. The largest 32-bit unsigned
    // value also ends at 1000 instead of wrapping to something small.
    EXPECT_EQ(ClampDoubleKeyDelay(-1), 0u);
    EXPECT_EQ(ClampDoubleKeyDelay(0), 0u);
    EXPECT_EQ(ClampDoubleKeyDelay(20), 20u);
    EXPECT_EQ(ClampDoubleKeyDelay(1000), 1000u);
    EXPECT_EQ(ClampDoubleKeyDelay(4294967295LL), 1000u);
}
