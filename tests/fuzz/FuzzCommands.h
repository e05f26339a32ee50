#pragma once
// What the command targets share: commands and trees made from the input's
// texts, and comparisons of every field, for round trips through the
// definition, the script, the keypad list, the clipboard and drags.
#include "FuzzSupport.h"

#include "commands/CmdObjects.h"
#include "commands/CmdTree.h"
#include "core/Exceptions.h"

#include <QStringList>

#include <memory>

// The input's pieces between NUL bytes, each any text (FuzzAnyText).
inline QStringList FuzzPieces(const QByteArray& aInput)
{
    QStringList pieces;
    for (const QByteArray& piece : aInput.split('\0'))
        pieces << FuzzAnyText(piece);
    return pieces;
}

// A command with these texts: in aFormat when its text prepares there
// (a Text command's tags must be known, a Hex command's digits even), else
// as a File command, which takes any text.
inline std::unique_ptr<TCmdStream> FuzzCommand(const QString& aName, const QString& aCmd, const QString& aComment,
                                               int aFormat)
{
    auto cmd = std::make_unique<TCmdStream>(nullptr);
    cmd->SetName(aName);
    cmd->SetComment(aComment);
    try {
        cmd->SetProperties(aName, aCmd, aFormat & 3);
    } catch (const Exception&) {
        cmd->SetProperties(aName, aCmd, csFile);
    }
    return cmd;
}

// The command of a piece: its first character picks the format, the rest
// is label, command text and comment, split at the first two U+0001. A
// character beyond 0xFFFF is taken whole: half of one is no text a user
// can put in.
inline std::unique_ptr<TCmdStream> FuzzCommandOf(const QString& aPiece)
{
    const int format = aPiece.isEmpty() ? 0 : aPiece[0].unicode();
    const qsizetype first = aPiece.size() > 1 && aPiece[0].isHighSurrogate() && aPiece[1].isLowSurrogate() ? 2 : 1;
    const QStringList texts = aPiece.mid(first).split(QChar(1));
    const auto text = [&](int i) { return i < texts.size() ? texts[i] : QString(); };
    // What stands after a second U+0001 stays in the comment.
    return FuzzCommand(text(0), text(1), QStringList(texts.mid(2)).join(QChar(1)), format);
}

inline bool FuzzSameCommand(const TCmdStream* aBack, const TCmdStream& aWant)
{
    return aBack && aBack->Name() == aWant.Name() && aBack->Cmd() == aWant.Cmd() &&
           aBack->Comment() == aWant.Comment() && aBack->Format() == aWant.Format() &&
           aBack->CmdStream() == aWant.CmdStream();
}

inline bool FuzzSameGroup(const TCmdGroup* aBack, const TCmdGroup& aWant)
{
    return aBack && aBack->Name() == aWant.Name() && aBack->SequenceSenderOn() == aWant.SequenceSenderOn() &&
           aBack->Interval() == aWant.Interval() && aBack->Pause() == aWant.Pause() &&
           aBack->MaxCycles() == aWant.MaxCycles();
}

// The same nodes in the same places, every field of every object equal.
inline bool FuzzSameTree(const TCmdTree& aBack, const TCmdTree& aWant)
{
    const std::vector<TCmdNode*> back = aBack.Nodes();
    const std::vector<TCmdNode*> want = aWant.Nodes();
    if (back.size() != want.size())
        return false;
    for (size_t i = 0; i < want.size(); ++i) {
        if (back[i]->Level() != want[i]->Level() || back[i]->Count() != want[i]->Count())
            return false;
        if (const TCmdGroup* group = want[i]->Group()) {
            if (!FuzzSameGroup(back[i]->Group(), *group))
                return false;
        } else if (!FuzzSameCommand(back[i]->Cmd(), *want[i]->Cmd())) {
            return false;
        }
    }
    return true;
}
