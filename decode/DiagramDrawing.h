#pragma once
// The diagram's picture as a list of what is drawn, in drawing order:
// background, division grid, one vertical line per raster with its number
// and flag, then per channel (the last first, so channel 0 ends on top) its
// zero line, connecting line, value texts and dots. A thin painter turns
// the list into pixels; tests read the list.
//
// Every coordinate is worked out in 64 bits or floating point and clamped
// to a range a painter can draw before it becomes an int.
#include "core/ColorUtils.h"
#include "decode/DiagramBuffers.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class TLineList;

// number × factor ÷ divisor.
struct TScaleValue {
    float Number = 1;
    int Factor = 1;
    int Divisor = 1;
    double Value() const { return double(Number) * Factor / Divisor; }
};

struct TDiagramView {
    int Width = 0;
    int Height = 0;
    TScaleValue TimePerDiv;
    TScaleValue SampleInterval;
    int DivWidth = 50;
    int DivHeight = 50;
    // Rasters back from the newest: 0 or below.
    qint64 Position = 0;
    bool ShowSampleLines = false;
    bool ShowSampleNr = true;
    bool DivWidthLines = true;
    bool DivHeightLines = true;
    int DivWidthLinePos = 50;
    TColor BgColor = clWindow;
    TColor TriggerColor = clBlack;
    TColor ManualMarkColor = clYellow;
    TColor AutoMarkColor = clFuchsia;
    TColor DivGridColor = clSilver;
    // The paint box font: its pixel height and its size in points.
    int FontHeight = 11;
    int FontPointSize = 8;
    std::function<int(const QString&)> TextWidth;
};

enum class EDrawKind : quint8 { Line, Polyline, Dot, Text, RotatedText, Message };

struct TDrawItem {
    EDrawKind Kind = EDrawKind::Line;
    TColor Color = 0;
    // Pen width of lines (1 or 3) and dots (5).
    int Width = 1;
    bool Dotted = false;
    // A line's ends; a text's or dot's place in P1. A text's top left corner
    // (a rotated text runs upward from it, its top to the left).
    QPoint P1;
    QPoint P2;
    // A polyline's points in TDiagramPicture::Points.
    int First = 0;
    int Count = 0;
    QString Text;
};

struct TDiagramPicture {
    int Width = 0;
    int Height = 0;
    TColor Background = clWindow;
    std::vector<TDrawItem> Items;
    std::vector<QPoint> Points;
    // Pixels per raster and the rasters fully in sight (n).
    qint64 RasterWidth = 0;
    int RasterCount = 0;
    // The position scroll bar's range minimum (its maximum is 0) and page.
    int ScrollMin = 0;
    int PageStep = 0;
};

// Pixels per raster: pixels per division × sample interval ÷ time per
// division, truncated, and at most 2^24.
qint64 DiagramRasterWidth(const TScaleValue& aTimePerDiv, const TScaleValue& aSampleInterval, int aDivWidth);
// y of aValue for a channel: H − (value × sign × division height ÷ factor + offset).
int DiagramValueY(int aHeight, qint32 aValue, bool bInverted, int aDivHeight, float aFactor, qint32 aOffset);

// Builds the picture into aPicture, whose storage is reused; aScratch holds
// one channel's values while it is drawn.
void BuildDiagram(const TDiagramView& aView, const TDataBuffer& aData, const TLineList& aLines,
                  std::vector<TValue>& aScratch, TDiagramPicture& aPicture);
