#pragma once
// A command tree as one line of labels, "[" and "]" around a group's
// children: "G[a b] c".
#include "commands/CmdTree.h"

inline QString Shape(const TCmdNode* aNode)
{
    QString text;
    for (int i = 0; i < aNode->Count(); ++i) {
        const TCmdNode* child = aNode->Child(i);
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += child->Object()->Name();
        if (child->Group())
            text += QLatin1Char('[') + Shape(child) + QLatin1Char(']');
    }
    return text;
}
