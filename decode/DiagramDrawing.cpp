/*
 * Turns the view settings, the data ring and the line attributes into a TDiagramPicture display
 * list. BuildDiagram first derives the raster width; when it is under one pixel, only a message is
 * emitted. Otherwise it adds the grid and one vertical line per raster in sight, styled by that
 * raster's flag. Then, for each visible channel, it copies the values into the scratch vector
 * through TDataBuffer::Line. It appends their points to the shared Points vector and adds
 * polyline, text and dot items that index into it.
 */
#include "decode/DiagramDrawing.h"

#include "decode/DataLines.h"

#include <algorithm>
#include <cmath>

namespace {

// How far outside the drawing area coordinates may lie.
constexpr qint64 cMargin = 100000;

// Coordinates are kept within 100000 pixels beyond either edge.
int ClampX(qint64 aX, int aWidth) { return int(std::clamp<qint64>(aX, -cMargin, aWidth + cMargin)); }
int ClampY(double aY, int aHeight)
{
    // NaN lands on the bottom edge.
    if (std::isnan(aY))
        return aHeight;
    return int(std::clamp<double>(aY, -double(cMargin), double(aHeight) + cMargin));
}

void AddLine(TDiagramPicture& p, QPoint a, QPoint b, TColor aColor, int aWidth = 1, bool bDotted = false)
{
    TDrawItem& item = p.Items.emplace_back();
    item.Kind = EDrawKind::Line;
    item.Color = aColor;
    item.Width = aWidth;
    item.Dotted = bDotted;
    item.P1 = a;
    item.P2 = b;
}

void AddText(TDiagramPicture& p, EDrawKind aKind, QPoint aAt, QString aText, TColor aColor)
{
    TDrawItem& item = p.Items.emplace_back();
    item.Kind = aKind;
    item.Color = aColor;
    item.P1 = aAt;
    item.Text = std::move(aText);
}

} // namespace

qint64 DiagramRasterWidth(const TScaleValue& aTimePerDiv, const TScaleValue& aSampleInterval, int aDivWidth)
{
    const double tpd = aTimePerDiv.Value();
    // This also catches zero and NaN before the division.
    if (!(tpd > 0))
        return 0;
    // Example: a division of 50 px, a sample interval of 0.1 and a time per division of 1 give 5
    // pixels per raster.
    const double w = double(aDivWidth) * aSampleInterval.Value() / tpd;
    // A hair of tolerance keeps 0.1 ÷ 0.1 × 50 at 50 despite float steps.
    return qint64(std::clamp(std::floor(w * (1 + 1e-9)), 0.0, double(1 << 24)));
}

int DiagramValueY(int aHeight, qint32 aValue, bool bInverted, int aDivHeight, float aFactor, qint32 aOffset)
{
    // The product is formed in 64 bits, so a full 32-bit value times the division height cannot
    // overflow.
    const qint64 product = qint64(aValue) * (bInverted ? -1 : 1) * qint64(aDivHeight);
    // Example: value 100, division height 50, factor 10 and offset 20 raise the point by 520
    // pixels. With height 600, y is 80.
    const double raised = std::trunc(double(product) / double(aFactor)) + double(aOffset);
    return ClampY(double(aHeight) - raised, aHeight);
}

void BuildDiagram(const TDiagramView& v, const TDataBuffer& aData, const TLineList& aLines,
                  std::vector<TValue>& aScratch, TDiagramPicture& p)
{
    const int W = v.Width;
    const int H = v.Height;
    p.Items.clear();
    p.Points.clear();
    p.Width = W;
    p.Height = H;
    p.Background = v.BgColor;
    const qint64 w = DiagramRasterWidth(v.TimePerDiv, v.SampleInterval, v.DivWidth);
    p.RasterWidth = w;
    if (w < 1) {
        const QString message = QStringLiteral("Insufficient resolution!");
        p.RasterCount = 0;
        AddText(p, EDrawKind::Message, QPoint((W + int(message.size())) / 2, H / 2), message, clRed);
        return;
    }
    // Example: a width of 400 and a raster width of 7 give 57 rasters.
    const int n = int(W / w);
    p.RasterCount = n;
    const qint64 size = aData.GetBufferSize();
    // Example: a ring of 1000 and n of 57 give -942. The result is capped at 0 and at -2^30.
    p.ScrollMin = int(std::max<qint64>(std::min<qint64>(0, n + 1 - size), -(qint64(1) << 30)));
    p.PageStep = n;

    if (v.DivHeightLines && v.DivHeight > 0)
        for (qint64 y = H; y >= 0; y -= v.DivHeight)
            AddLine(p, QPoint(0, int(y)), QPoint(W, int(y)), v.DivGridColor);
    if (v.DivWidthLines && v.DivWidth > 0)
        for (qint64 j = 0; j == 0 || (j + 1) * v.DivWidth <= W; ++j) {
            const int x = ClampX(qint64(v.DivWidthLinePos) - 1 + j * v.DivWidth, W);
            AddLine(p, QPoint(x, 0), QPoint(x, H), v.DivGridColor);
        }

    // Places raster n at W - w. With W 400, w 7 and n 57, x0 is -6.
    const qint64 x0 = qint64(W) - qint64(n) * w - w;
    const qint64 counter = aData.RasterCounter();
    // first is the counter of raster 0. A positive position counts as 0, as it does in Line.
    const qint64 first = counter + std::min<qint64>(v.Position, 0) - n;
    // Rasters older than the ring holds are not drawn from stale slots.
    const int held = int(std::clamp<qint64>(counter - size + 1 - first, 0, n + 1));
    const auto xAt = [&](int i) { return ClampX(x0 + qint64(i) * w, W); };

    for (int i = 0; i <= n; ++i) {
        const qint64 c = first + i;
        const int x = xAt(i);
        // Counters below 1 give a negative index, so GetRasterFlag returns -1 and the default
        // branch runs.
        const int flag = i >= held ? aData.GetRasterFlag(c - 1) : -1;
        switch (flag) {
        case rfOpenAndConnect: AddLine(p, QPoint(x, 0), QPoint(x, H), v.TriggerColor, 1, true); break;
        case rfContinue: AddLine(p, QPoint(x, 0), QPoint(x, H), v.ManualMarkColor, 1, true); break;
        case rfManualMark: AddLine(p, QPoint(x, 0), QPoint(x, H), v.ManualMarkColor, 3); break;
        case rfAutoMark: AddLine(p, QPoint(x, 0), QPoint(x, H), v.AutoMarkColor, 3); break;
        default:
            if (v.ShowSampleLines)
                AddLine(p, QPoint(x, 0), QPoint(x, H), v.TriggerColor);
        }
        if (v.ShowSampleNr && c > 0) {
            QString text = QString::number(c);
            const int tw = v.TextWidth ? v.TextWidth(text) : 0;
            // A number is drawn only if it fits with 5 pixels to spare, or on every tenth counter.
            if (tw + 5 <= w || c % 10 == 0)
                AddText(p, EDrawKind::Text, QPoint(x - tw / 2, H - 2 - v.FontHeight), std::move(text),
                        v.TriggerColor);
        }
    }

    aScratch.resize(size_t(n) + 1);
    // The last channel is drawn first so channel 0 ends on top.
    for (int ch = aLines.Count() - 1; ch >= 0; --ch) {
        const TLineAttribute& line = aLines.Line(ch);
        // Channels beyond the buffer's line count are skipped.
        if (!line.Visible || ch >= aData.LineCount())
            continue;
        aData.Line(ch, v.Position, aScratch);
        const int zero = ClampY(double(H) - line.Offset, H);
        AddLine(p, QPoint(0, zero), QPoint(W, zero), line.Color, 1, true);
        // An unset factor of 0 would divide by zero, so it is treated as 1.
        const float factor = line.Factor > 0 ? line.Factor : 1.0f;
        const int firstPoint = int(p.Points.size());
        // Invalid entries still get a point, so the polyline runs through them; only the texts and
        // dots skip them.
        for (int i = held; i <= n; ++i)
            p.Points.emplace_back(
                xAt(i), DiagramValueY(H, aScratch[size_t(i)].Value, line.Inverted, v.DivHeight, factor, line.Offset));
        const int count = int(p.Points.size()) - firstPoint;
        if (line.ShowLine && count > 0) {
            TDrawItem& item = p.Items.emplace_back();
            item.Kind = EDrawKind::Polyline;
            item.Color = line.Color;
            item.First = firstPoint;
            item.Count = count;
        }
        if (line.ShowValues) {
            QPoint last(0, 0);
            for (int i = held; i <= n; ++i) {
                if (!aScratch[size_t(i)].Valid)
                    continue;
                // Entry i maps to point firstPoint + i - held because points start at held.
                const QPoint at = p.Points[size_t(firstPoint + i - held)];
                // Skips a value that is closer than 12 px across and 21 px up or down to the last
                // one written. last starts at (0, 0).
                if (qint64(at.x()) - last.x() < 12 && std::abs(qint64(at.y()) - last.y()) < 21)
                    continue;
                AddText(p, EDrawKind::RotatedText, QPoint(at.x() - v.FontPointSize - 3, at.y() - 5),
                        QString::number(aScratch[size_t(i)].Value), line.Color);
                last = at;
            }
        }
        if (line.ShowDots)
            for (int i = held; i <= n; ++i)
                if (aScratch[size_t(i)].Valid) {
                    TDrawItem& item = p.Items.emplace_back();
                    item.Kind = EDrawKind::Dot;
                    item.Color = line.Color;
                    item.Width = 5;
                    item.P1 = p.Points[size_t(firstPoint + i - held)];
                }
    }
}
