#pragma once
// Cell drawing shared by the grids that paint their own cells (the value
// monitor's grids, the diagram's channel grid): text 2 pixels in from the
// cell's top left corner, or centred or right-justified, clipped to the
// cell; a picture centred in the cell; a selected cell filled so that a
// picture on it never looks highlighted.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;
class QPixmap;

namespace KivGridUtils {

// Where the text's top left corner goes: left + 2, centred
// (left + (width - text width) div 2) or right - text width - 3; top + 2.
QPoint CellTextOrigin(const QFontMetrics& aMetrics, const QRect& aRect, const QString& aText,
                      Qt::Alignment aAlignment);
void DrawCellText(QPainter& aPainter, const QRect& aRect, const QString& aText);
void DrawCellTextAlign(QPainter& aPainter, const QRect& aRect, const QString& aText, Qt::Alignment aAlignment);
// The alignment as 0 left, 1 centre, 2 right.
void DrawCellTextAligned(QPainter& aPainter, const QRect& aRect, const QString& aText, int aAlignment);
// The picture's top left corner at left + (width - picture width) div 2,
// top + (height - picture height) div 2.
void DrawCellImage(QPainter& aPainter, const QRect& aRect, const QPixmap& aPicture);
// A selected cell is filled with aColor; the painter's brush stays.
void FillSelectedCell(QPainter& aPainter, const QRect& aRect, bool bSelected, const QColor& aColor);

} // namespace KivGridUtils
