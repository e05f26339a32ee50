// Cell drawing: where a cell's text starts for each alignment, that nothing
// is drawn outside the cell, and a picture centred in it.
#include "widgets/KivGridUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Every alignment puts the text origin 2 pixels below the cell top (20 + 2 = 22). Left starts at
// 10 + 2 = 12. For a text width w of 18, centred gives 10 + (50 - 18) / 2 = 26 and right gives 60
// - 18 - 3 = 39.
TEST(KivGridUtils, TextStartsTwoPixelsInCentredOrThreeFromTheRight)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("123");
    const int w = metrics.horizontalAdvance(text);
    const QRect cell(10, 20, 50, 18);
    const struct {
        Qt::Alignment Alignment;
        int X;
    } cases[] = {
        {Qt::AlignLeft, 12},
        {Qt::AlignHCenter, 10 + (50 - w) / 2},
        {Qt::AlignRight, 60 - w - 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivGridUtils::CellTextOrigin(metrics, cell, text, c.Alignment), QPoint(c.X, 22)) << c.X;
}

TEST(KivGridUtils, TextIsClippedToItsCellAndPicturesAreCentred)
{
    QImage image(100, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        const QRect cell(10, 5, 20, 18);
        // Twelve W's are far wider than the 20-pixel cell. The scan below only looks at x < 55, so
        // the picture at 60 and the fill at 80 stay outside it.
        KivGridUtils::DrawCellTextAligned(painter, cell, QStringLiteral("WWWWWWWWWWWW"), 1);
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        // A 4x4 picture centred in the 10x10 rect at (60, 0) is offset by 3 on each axis. It
        // covers 63..66, so 62 and 67 must stay white.
        KivGridUtils::DrawCellImage(painter, QRect(60, 0, 10, 10), picture);
        KivGridUtils::FillSelectedCell(painter, QRect(80, 0, 5, 5), false, Qt::blue);
    }
    bool bInside = false;
    // Every non-white pixel left of x = 55 must lie inside the cell. bInside proves that some text
    // was drawn at all.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 55; ++x) {
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            ASSERT_TRUE(QRect(10, 5, 20, 18).contains(x, y)) << x << "," << y;
            bInside = true;
        }
    }
    EXPECT_TRUE(bInside);
    EXPECT_EQ(image.pixel(63, 3), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(66, 6), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(62, 2), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(67, 7), qRgb(255, 255, 255));
    // FillSelectedCell with false must leave this pixel inside its rect white.
    EXPECT_EQ(image.pixel(82, 2), qRgb(255, 255, 255));
}

} // namespace
