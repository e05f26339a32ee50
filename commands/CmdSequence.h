#pragma once
// The walk of a running sequence over the command tree, without timers or
// widgets: each step selects the next node of the start group's subtree,
// says what is sent there and how long to wait before the following step.
// The window owns the timer and carries the steps out.
#include "commands/CmdTree.h"

#include <QString>

#include <functional>

class TCmdSequence {
public:
    // What one step does.
    struct TStep {
        // The node to select; the start group when the walk came back.
        TCmdNode* Node = nullptr;
        // The command to send now; null for a group.
        TCmdStream* Send = nullptr;
        // The sequence ends with this step; nothing is sent then.
        bool Stop = false;
        // Milliseconds until the next step, 1 to INT_MAX.
        int Interval = 0;
    };

    // Starts at aStart, a group: its cycle count goes back to 0 and its
    // pause and interval hold. bOnce: one cycle only.
    void Start(TCmdTree& aTree, TCmdNode* aStart, bool bOnce);
    void Stop() { fStart = nullptr; }
    bool Running() const { return fStart != nullptr; }
    TCmdNode* StartNode() const { return fStart; }

    // One step from aSelected (the tree's selection). A node outside the
    // start group's subtree (an auto response may have selected one) leads
    // back to the start group. Errors: EMsg 0x110700 for a node that holds
    // neither a command nor a group.
    TStep Step(TCmdNode* aSelected);

    // A pause or interval of 0 runs as 1 ms; one above what a timer takes
    // is cut down to INT_MAX. True when aValue had to be cut down.
    static int TimerInterval(quint32 aValue, bool* bClamped = nullptr);

    // Said once per run when a pause or interval was cut down.
    std::function<void(const QString& aText)> OnReport;

private:
    // The node after aNode in tree order: first child, next sibling, or the
    // next sibling of the nearest ancestor that has one.
    static TCmdNode* Successor(const TCmdNode* aNode);
    int Checked(quint32 aValue);
    // Takes pause and interval from a node's object.
    void SetSequenceInterval(const TCmdNode* aNode);

    TCmdTree* fTree = nullptr;
    TCmdNode* fStart = nullptr;
    bool fbOnce = false;
    bool fbReported = false;
    int fnSequencePause = 1;
    int fiInterval = 1;
};
