#pragma once
// The attributes of the diagram's channel lines, in channel order. Only
// data: the window keeps each channel's position label itself.
#include "core/ColorUtils.h"

#include <QString>
#include <vector>

enum ELineAttribute { elpVisible, elpInverted, elpInterpolation, elpShowLine, elpShowDots, elpShowValues };

struct TLineAttribute {
    QString Name;
    TColor Color = 0;
    // The zero line in pixels above the bottom of the drawing.
    qint32 Offset = 0;
    // The value per division: 1 to 100000 once set.
    float Factor = 0.0f;
    bool Visible = false;
    bool Inverted = false;
    bool ShowValues = true;
    bool ShowLine = true;
    bool ShowDots = true;
    // The byte announcing this channel's value; 255 none.
    qint32 Trigger = 255;

    // Above 100000 and not a number give 100000, below 1 gives 1.
    void SetFactor(float aValue);
};

class TLineList {
public:
    explicit TLineList(int iCount = 10);

    int Count() const { return int(fLines.size()); }
    // The attribute itself; a bad index raises EMsg 0x430100 plus the
    // index, value the count, as the indexed properties do.
    TLineAttribute& Line(int iIndex);
    const TLineAttribute& Line(int iIndex) const;

    QString GetName(int i) const { return Line(i).Name; }
    void SetName(int i, const QString& aValue) { Line(i).Name = aValue; }
    int GetOffset(int i) const { return Line(i).Offset; }
    void SetOffset(int i, int aValue) { Line(i).Offset = aValue; }
    float GetFactor(int i) const { return Line(i).Factor; }
    void SetFactor(int i, float aValue) { Line(i).SetFactor(aValue); }
    TColor GetColor(int i) const { return Line(i).Color; }
    void SetColor(int i, TColor aValue) { Line(i).Color = aValue; }
    int GetTrigger(int i) const { return Line(i).Trigger; }
    void SetTrigger(int i, int aValue) { Line(i).Trigger = aValue; }

    // The first line with that trigger id, -1 none.
    int Triggered(quint8 byTrigger) const;
    // One switch on every line; elpInterpolation raises EMsg 0x430200
    // (value the count) when there are lines, before any changes.
    void SetAllLineAttributes(ELineAttribute eLA, bool bOn);

private:
    std::vector<TLineAttribute> fLines;
};
