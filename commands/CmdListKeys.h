#pragma once
// The keypad command list's plain rules: slot captions, the list text the
// project keeps, keypad keys, remote key codes and the remote keypad's own
// code translation. No widgets here; the commander and the remote control
// apply what these decide.
#include "commands/CmdObjects.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace CmdList {

constexpr int cSlots = 12;

inline bool IsCmdListIndex(int i) { return i >= 0 && i < cSlots; }

// "  [0]  ", "[00]  ", "   [.]  ", then "  [1]  " to "  [9]  ".
QString KeyCaption(int iSlot);

// The slot of a keypad key's Windows virtual key code, -1 for other keys.
int SlotOfVirtualKey(int wKey);

// One slot's line of the list text, without the line end.
QString ListLine(int iSlot, const QString& sDefinition);

struct TListLine {
    int Slot;
    QString Line; // the whole line; the reader ignores what precedes the first quote
};
// The lines of a list text that name a slot and hold more than the
// number; shorter lines and lines with another number are left out.
std::vector<TListLine> ParseListText(const QString& sText);

using TSlotCmds = std::array<std::unique_ptr<TCmdStream>, cSlots>;
// The list text the project keeps: one line per slot, CR LF after each.
QString ListText(const TSlotCmds& aCmds);
// The commands of a list text by slot, made for aOwner; a later line of a
// slot replaces an earlier one. A line whose definition gives no command or
// fails is left out and described in rErrors ("CmdListItems n: ...").
TSlotCmds ReadListText(ICmdOwner* aOwner, const QString& sText, QStringList& rErrors);

// What a remote key code asks of the commander.
struct TRemoteTarget {
    enum EKind { rtNone, rtRow, rtSlot, rtShowList, rtHideList } Kind = rtNone;
    int Index = -1; // row 0..11 or slot 0..11
};
TRemoteTarget RemoteTarget(int iKeyId);

// Where a drag dropped on the list comes from.
enum EDropSource { dsList, dsTree, dsEditorRow, dsOther };
struct TDropDecision {
    enum EAction { daNothing, daMove, daCopyTreeCommand, daCopyDragCopy } Action = daNothing;
    bool Modified = false;
};
// iTarget: the slot under the pointer (-1 none); iSelected: the list's
// selected slot (-1 none); bTreeCommand: the tree's selected node is a
// command; bDragCopy: a drag copy exists.
TDropDecision DecideDrop(EDropSource aSource, int iTarget, int iSelected, bool bTreeCommand, bool bDragCopy);

} // namespace CmdList

// The remote keypad's codes: it reports its NumLock state through its keys
// and sends some keys as other codes; a doubled 48 or 208 is its own key.
class TRemoteKeyTranslator {
public:
    // Translates the code at rIndex of aRaw (consuming a doubled key's
    // second byte) and moves rIndex past what it used.
    int Next(const QByteArray& aRaw, int& rIndex);
    bool NumLock() const { return fbNumLock; }

private:
    bool fbNumLock = false;
};

// The wait before reading so that both bytes of a doubled key arrive
// together, in milliseconds, kept within 0..1000 (the stored value is
// signed: a negative one must not become a wait of days).
unsigned ClampDoubleKeyDelay(qint64 nValue);
