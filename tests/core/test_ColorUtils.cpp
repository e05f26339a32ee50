/*
 * Checks that TColor values convert to QColor and back, and that TryStrToColor reads colour text;
 * each check runs over a table of cases in a loop.
 */
#include "core/ColorUtils.h"

#include <gtest/gtest.h>

TEST(ColorUtils, RgbRoundTrip)
{
    const struct {
        TColor color;
        QColor qcolor;
    } cases[] = {
        {clBlack, QColor(0, 0, 0)},        {clRed, QColor(255, 0, 0)},    {clBlue, QColor(0, 0, 255)},
        {clNavy, QColor(0, 0, 128)},       {clOlive, QColor(128, 128, 0)}, {clFuchsia, QColor(255, 0, 255)},
        {0x0000FE, QColor(254, 0, 0)},     {0x123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const auto& c : cases) {
        // A TColor keeps red in its low byte and blue in its third byte, so 0x123456 gives red
        // 0x56, green 0x34 and blue 0x12. std::hex prints a failing value in hex.
        EXPECT_EQ(TColorToQColor(c.color), c.qcolor) << std::hex << c.color;
        EXPECT_EQ(QColorToTColor(c.qcolor), c.color) << std::hex << c.color;
    }
}

TEST(ColorUtils, ColourText)
{
    // Plain decimal and the $, 0x and x hex prefixes are read. A colour name, empty text and a
    // trailing blank are refused.
    const struct {
        const char* text;
        bool ok;
        TColor color;
    } cases[] = {
        {"255", true, clRed},        {"$FF0000", true, clBlue},  {"0xFF000005", true, clWindow},
        {"x808080", true, clGray},   {"clRed", false, 0},        {"", false, 0},
        {"12 ", false, 0},
    };
    for (const auto& c : cases) {
        TColor color = 0;
        EXPECT_EQ(TryStrToColor(QString::fromUtf8(c.text), color), c.ok) << c.text;
        // The cases give no colour for a failed parse, so only a successful one is compared.
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}
