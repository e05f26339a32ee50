/*
 * Holds each channel's line attributes in a vector whose size is fixed at construction. Every
 * indexed accessor goes through Line, whose range check raises EMsg.
 */
#include "decode/DataLines.h"

#include "core/MsgExceptions.h"

#include <cmath>

void TLineAttribute::SetFactor(float aValue)
{
    // NaN fails every comparison, so it is tested first. For example, 250000 gives 100000 and 0.5
    // gives 1.
    if (std::isnan(aValue) || aValue > 100000.0f)
        Factor = 100000.0f;
    else if (aValue < 1.0f)
        Factor = 1.0f;
    else
        Factor = aValue;
}

// A negative count gives an empty list instead of a huge size_t.
TLineList::TLineList(int iCount) : fLines(size_t(qMax(0, iCount))) {}

TLineAttribute& TLineList::Line(int iIndex)
{
    if (iIndex < 0 || iIndex >= Count())
        throw EMsg(0x430100, iIndex, Count());
    return fLines[size_t(iIndex)];
}

const TLineAttribute& TLineList::Line(int iIndex) const { return const_cast<TLineList*>(this)->Line(iIndex); }

int TLineList::Triggered(quint8 byTrigger) const
{
    // When triggers are duplicated, the lowest index wins.
    for (int i = 0; i < Count(); ++i)
        if (fLines[size_t(i)].Trigger == byTrigger)
            return i;
    return -1;
}

void TLineList::SetAllLineAttributes(ELineAttribute eLA, bool bOn)
{
    if (fLines.empty())
        return;
    // A member pointer lets one loop serve all five flags.
    bool TLineAttribute::*field = nullptr;
    switch (eLA) {
    case elpVisible: field = &TLineAttribute::Visible; break;
    case elpInverted: field = &TLineAttribute::Inverted; break;
    case elpShowLine: field = &TLineAttribute::ShowLine; break;
    case elpShowDots: field = &TLineAttribute::ShowDots; break;
    case elpShowValues: field = &TLineAttribute::ShowValues; break;
    default: throw EMsg(0x430200, 0, Count());
    }
    for (TLineAttribute& line : fLines)
        line.*field = bOn;
}
