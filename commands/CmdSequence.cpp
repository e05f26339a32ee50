/*
 * Walks a start group's subtree one node per Step call and turns group settings into timer
 * periods. Start binds the tree and must come first. Each Step goes on in tree order from the
 * selection and returns to the start group after the subtree, counting one cycle each time, until
 * bOnce or MaxCycles ends the run. A command waits the pause. A group with its sequence switched
 * on sets pause and interval and waits the interval, while any other group keeps the wait of the
 * step before it.
 */
#include "commands/CmdSequence.h"

#include "core/Format.h"
#include "core/MsgExceptions.h"

#include <climits>

int TCmdSequence::TimerInterval(quint32 aValue, bool* bClamped)
{
    // Example: 3000000000 ms is above INT_MAX (2147483647), so it comes back as INT_MAX with the
    // flag set; 0 is not flagged but runs as 1 ms.
    const bool clamped = aValue > quint32(INT_MAX);
    if (bClamped)
        *bClamped = clamped;
    // A 0 ms timer would fire without rest and flood the port.
    if (aValue == 0)
        return 1;
    return clamped ? INT_MAX : int(aValue);
}

int TCmdSequence::Checked(quint32 aValue)
{
    bool clamped = false;
    const int value = TimerInterval(aValue, &clamped);
    // Start resets fbReported, so a run reports one cut value at most, even when several groups
    // hold one.
    if (clamped && !fbReported) {
        fbReported = true;
        if (OnReport)
            OnReport(Format(QStringLiteral("Sequence: a pause or interval of %u ms is more than a timer takes; "
                                           "%d ms are used."),
                            {aValue, INT_MAX}));
    }
    return value;
}

void TCmdSequence::Start(TCmdTree& aTree, TCmdNode* aStart, bool bOnce)
{
    TCmdGroup* group = aStart ? aStart->Group() : nullptr;
    if (!group)
        throw EMsg(0x110700, 0);
    fTree = &aTree;
    fStart = aStart;
    fbOnce = bOnce;
    fbReported = false;
    SetSequenceInterval(aStart);
    group->ClearCycleCount();
    aTree.Refresh(aStart);
}

TCmdNode* TCmdSequence::Successor(const TCmdNode* aNode)
{
    if (aNode->Count() > 0)
        return aNode->Child(0);
    for (const TCmdNode* n = aNode; n; n = n->Parent()) {
        if (TCmdNode* next = n->NextSibling())
            return next;
    }
    return nullptr;
}

void TCmdSequence::SetSequenceInterval(const TCmdNode* aNode)
{
    // Example: a start group with pause 500 and interval 1000 waits 1000 ms after its own step and
    // 500 ms after each command.
    if (aNode->Cmd()) {
        fiInterval = fnSequencePause;
    } else if (const TCmdGroup* group = aNode->Group()) {
        if (group->SequenceSenderOn()) {
            fnSequencePause = Checked(group->Pause());
            fiInterval = Checked(group->Interval());
        }
    } else {
        throw EMsg(0x110700, 0);
    }
}

TCmdSequence::TStep TCmdSequence::Step(TCmdNode* aSelected)
{
    TStep step;
    if (!fStart) {
        step.Stop = true;
        return step;
    }
    // Inside the start group's subtree the walk goes on from the selection;
    // anything outside it, and the end of the subtree, lead back to the start.
    TCmdNode* next = aSelected && fStart->Holds(aSelected) ? Successor(aSelected) : nullptr;
    step.Node = next && fStart->Holds(next) && next != fStart ? next : fStart;

    if (step.Node == fStart) {
        if (fbOnce) {
            step.Stop = true;
            return step;
        }
        TCmdGroup* group = fStart->Group();
        group->IncCycleCount();
        fTree->Refresh(fStart);
        // MaxCycles 0 runs without end; with 3 the run stops on the third return to the start,
        // when the count reaches 3.
        if (group->MaxCycles() != 0 && group->CycleCount() >= group->MaxCycles()) {
            step.Stop = true;
            return step;
        }
    } else {
        step.Send = step.Node->Cmd();
    }
    SetSequenceInterval(step.Node);
    step.Interval = fiInterval;
    return step;
}
