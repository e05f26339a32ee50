/*
 * Places and paints text and pictures inside one grid cell's rectangle, for grids that draw their
 * own cells. CellTextOrigin computes where the text's top left corner goes. DrawCellTextAlign
 * turns that corner into a baseline and draws the text clipped to the cell. DrawCellText and
 * DrawCellTextAligned only choose the alignment and pass it on.
 */
#include "widgets/KivGridUtils.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

namespace KivGridUtils {

QPoint CellTextOrigin(const QFontMetrics& aMetrics, const QRect& aRect, const QString& aText,
                      Qt::Alignment aAlignment)
{
    // Right is the first pixel past the cell, as the cell's width counts.
    const int right = aRect.left() + aRect.width();
    // Left is the default: an alignment with neither AlignHCenter nor AlignRight set stays here,
    // and centre wins when both are set. For a cell with left 10 and width 50 and a text 20 pixels
    // wide, centred x = 10 + (50 - 20) / 2 = 25, and right-justified x = 60 - 20 - 3 = 37.
    int x = aRect.left() + 2;
    if (aAlignment & Qt::AlignHCenter)
        x = aRect.left() + (aRect.width() - aMetrics.horizontalAdvance(aText)) / 2;
    else if (aAlignment & Qt::AlignRight)
        x = right - aMetrics.horizontalAdvance(aText) - 3;
    return QPoint(x, aRect.top() + 2);
}

void DrawCellTextAlign(QPainter& aPainter, const QRect& aRect, const QString& aText, Qt::Alignment aAlignment)
{
    if (aText.isEmpty())
        return;
    const QFontMetrics metrics = aPainter.fontMetrics();
    const QPoint origin = CellTextOrigin(metrics, aRect, aText, aAlignment);
    aPainter.save();
    // IntersectClip keeps any clip the caller already set, so text wider than the cell is cut at
    // the cell's edge; save and restore take the clip off again afterwards.
    aPainter.setClipRect(aRect, Qt::IntersectClip);
    // drawText at a point takes the baseline, so the font's ascent is added to the corner's top.
    aPainter.drawText(QPoint(origin.x(), origin.y() + metrics.ascent()), aText);
    aPainter.restore();
}

void DrawCellText(QPainter& aPainter, const QRect& aRect, const QString& aText)
{
    DrawCellTextAlign(aPainter, aRect, aText, Qt::AlignLeft);
}

void DrawCellTextAligned(QPainter& aPainter, const QRect& aRect, const QString& aText, int aAlignment)
{
    static const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // An index outside 0 to 2 falls back to left alignment.
    DrawCellTextAlign(aPainter, aRect, aText, alignments[aAlignment >= 0 && aAlignment <= 2 ? aAlignment : 0]);
}

void DrawCellImage(QPainter& aPainter, const QRect& aRect, const QPixmap& aPicture)
{
    // The device-independent size centres a high-DPI pixmap by its logical size, not by its pixel
    // count.
    const QSize size = aPicture.deviceIndependentSize().toSize();
    aPainter.drawPixmap(aRect.left() + (aRect.width() - size.width()) / 2,
                        aRect.top() + (aRect.height() - size.height()) / 2, aPicture);
}

void FillSelectedCell(QPainter& aPainter, const QRect& aRect, bool bSelected, const QColor& aColor)
{
    if (bSelected)
        aPainter.fillRect(aRect, aColor);
}

} // namespace KivGridUtils
