/*
 * Maps the keypad command list's twelve slots to their keys, their stored text and the remote
 * codes, with no widgets involved. Slots run 0..11: slots 0, 1 and 2 are captioned [0], [00] and
 * [.], and 3..11 are captioned [1]..[9]. SlotOfVirtualKey, RemoteTarget and the translated remote
 * codes all land on that same numbering. ListText writes one line per slot that ParseListText and
 * ReadListText read back into commands, and TRemoteKeyTranslator carries a NumLock state from one
 * call of Next to the next.
 */
#include "commands/CmdListKeys.h"

#include "core/Exceptions.h"
#include "core/MsgExceptions.h"

#include <algorithm>

namespace CmdList {

QString KeyCaption(int iSlot)
{
    switch (iSlot) {
    case 0: return QStringLiteral("  [0]  ");
    case 1: return QStringLiteral("[00]  ");
    case 2: return QStringLiteral("   [.]  ");
    // Slots 3..11 show 1..9, so slot 5 gives "  [3]  ".
    default: return QStringLiteral("  [%1]  ").arg(iSlot - 2);
    }
}

int SlotOfVirtualKey(int wKey)
{
    if (wKey == 0x60)
        return 0;
    // 0x61..0x69 go to slots 3..11, so 0x61 lands on slot 3, captioned [1].
    if (wKey >= 0x61 && wKey <= 0x69)
        return wKey - 0x61 + 3;
    if (wKey == 0x6C || wKey == 0x6E)
        return 2;
    return -1;
}

QString ListLine(int iSlot, const QString& sDefinition)
{
    // Two-digit slot, then a colon: slot 3 with definition X gives 03:X.
    return QStringLiteral("%1:").arg(iSlot, 2, 10, QLatin1Char('0')) + sDefinition;
}

std::vector<TListLine> ParseListText(const QString& sText)
{
    std::vector<TListLine> lines;
    const QStringList all = sText.split(QLatin1Char('\n'));
    for (QString line : all) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        bool bNumber = false;
        const int iSlot = line.left(2).toInt(&bNumber, 10);
        const bool bDigits = line.size() >= 2 && line[0].isDigit() && line[1].isDigit();
        // A line needs two leading digits naming slot 0..11 and something after the third
        // character: 5:... and 12:... are dropped, and so is the bare 03: that ListText writes for
        // an empty slot.
        if (line.size() > 3 && bNumber && bDigits && IsCmdListIndex(iSlot)) {
            lines.push_back({iSlot, line});
        }
    }
    return lines;
}

QString ListText(const TSlotCmds& aCmds)
{
    QString text;
    for (int i = 0; i < cSlots; ++i)
        text += ListLine(i, aCmds[i] ? aCmds[i]->GetDefinition() : QString()) + QStringLiteral("\r\n");
    return text;
}

TSlotCmds ReadListText(ICmdOwner* aOwner, const QString& sText, QStringList& rErrors)
{
    TSlotCmds cmds;
    for (const TListLine& line : ParseListText(sText)) {
        try {
            auto cmd = TCmdStream::CreateObj(aOwner, line.Line);
            if (!cmd)
                throw EMsg(0x110600, line.Slot);
            cmds[line.Slot] = std::move(cmd);
        } catch (const Exception& e) {
            // The slot stays empty and the error is kept with its slot number, so one bad line
            // does not stop the others.
            rErrors << QStringLiteral("CmdListItems %1: ").arg(line.Slot) + e.Message();
        }
    }
    return cmds;
}

TRemoteTarget RemoteTarget(int iKeyId)
{
    using T = TRemoteTarget;
    if (iKeyId == 48)
        return {T::rtRow, 9};
    // Key ids 49..57 address rows 0..8, 48 row 9, and 58 and 59 rows 10 and 11; 209..217 address
    // slots 3..11.
    if (iKeyId >= 49 && iKeyId <= 57)
        return {T::rtRow, iKeyId - 49};
    if (iKeyId == 58)
        return {T::rtRow, 10};
    if (iKeyId == 59)
        return {T::rtRow, 11};
    if (iKeyId == 200)
        return {T::rtHideList, -1};
    if (iKeyId == 201)
        return {T::rtShowList, -1};
    if (iKeyId == 208)
        return {T::rtSlot, 0};
    if (iKeyId >= 209 && iKeyId <= 217)
        return {T::rtSlot, iKeyId - 209 + 3};
    if (iKeyId == 218)
        return {T::rtSlot, 1};
    if (iKeyId == 219)
        return {T::rtSlot, 2};
    return {};
}

TDropDecision DecideDrop(EDropSource aSource, int iTarget, int iSelected, bool bTreeCommand, bool bDragCopy)
{
    using D = TDropDecision;
    if (!IsCmdListIndex(iTarget))
        return {};
    switch (aSource) {
    case dsList:
        // A list item dropped on itself, or with no valid selection, changes nothing.
        if (IsCmdListIndex(iSelected) && iSelected != iTarget)
            return {D::daMove, true};
        return {};
    case dsTree:
        return bTreeCommand ? D{D::daCopyTreeCommand, true} : D{};
    case dsEditorRow:
        return bDragCopy ? D{D::daCopyDragCopy, true} : D{};
    default:
        return {};
    }
}

} // namespace CmdList

int TRemoteKeyTranslator::Next(const QByteArray& aRaw, int& rIndex)
{
    const int raw = static_cast<unsigned char>(aRaw.at(rIndex++));
    int code = raw;
    // Byte 53 is tested before the 48..57 range, so it alone leaves NumLock as it was and takes
    // its meaning from it: with NumLock on it stays 53 (row 4), with it off it becomes 213 (slot
    // 7).
    if (raw == 200) {
        fbNumLock = true;
    } else if (raw == 201 || (raw >= 208 && raw <= 217)) {
        fbNumLock = false;
    } else if (raw == 222) {
        fbNumLock = false;
        code = 219;
    } else if (raw == 46) {
        fbNumLock = true;
        code = 59;
    } else if (raw == 53) {
        code = fbNumLock ? 53 : 213;
    } else if (raw >= 48 && raw <= 57) {
        fbNumLock = true;
    }
    // The doubling test compares the next raw byte with the translated code; bytes 208, 208 become
    // one code 218, which RemoteTarget sends to slot 1.
    const bool bDoubled = rIndex < aRaw.size() && static_cast<unsigned char>(aRaw.at(rIndex)) == code;
    if (code == 48 && bDoubled) {
        ++rIndex;
        code = 58;
    } else if (code == 208 && bDoubled) {
        ++rIndex;
        code = 218;
    }
    return code;
}

unsigned ClampDoubleKeyDelay(qint64 nValue)
{
    // -5 gives 0 and 5000 gives 1000.
    return static_cast<unsigned>(std::clamp<qint64>(nValue, 0, 1000));
}
