// Shared routines whose answers come from the GUI: the palette and fonts.
#include "core/ColorUtils.h"
#include "core/PixelSizes.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

// System colours are 0xFF000000 plus an index, and each maps to its current palette role; an
// unknown index gives black, clNone and clDefault give an invalid QColor, and an invalid or
// transparent QColor maps back to clNone.
TEST(ColorUtils, SystemAndSpecialColours)
{
    const QPalette pal = QGuiApplication::palette();
    EXPECT_EQ(clWindow, TColor(0xFF000005u));
    EXPECT_EQ(clInfoBk, TColor(0xFF000018u));
    EXPECT_EQ(TColorToQColor(clWindow), pal.color(QPalette::Base));
    EXPECT_EQ(TColorToQColor(clWindowText), pal.color(QPalette::Text));
    EXPECT_EQ(TColorToQColor(clHighlight), pal.color(QPalette::Highlight));
    EXPECT_EQ(TColorToQColor(clBtnFace), pal.color(QPalette::Button));
    EXPECT_EQ(TColorToQColor(clInfoBk), pal.color(QPalette::ToolTipBase));
    EXPECT_EQ(TColorToQColor(clGrayText), pal.color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(TColorToQColor(TColor(0xFF0000EEu)), QColor(Qt::black)); // no such system colour

    EXPECT_FALSE(TColorToQColor(clNone).isValid());
    EXPECT_FALSE(TColorToQColor(clDefault).isValid());
    EXPECT_EQ(QColorToTColor(QColor()), clNone);
    EXPECT_EQ(QColorToTColor(QColor(Qt::transparent)), clNone);
}

// Width is 0 for empty text and grows with both text length and font size.
TEST(SharedRoutines, GetTextWidth)
{
    QFont small;
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(30);
    EXPECT_EQ(GetTextWidth("", small), 0);
    EXPECT_GT(GetTextWidth("W", small), 0);
    EXPECT_GT(GetTextWidth("WWWW", small), GetTextWidth("W", small));
    EXPECT_GT(GetTextWidth("WWWW", large), GetTextWidth("WWWW", small));
}
