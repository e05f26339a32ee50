/*
 * Tests TKivStatusBar: panels are laid out left to right by their widths at the bar's full height.
 * OnDrawPanel is called only for the owner-draw panel, and only while that panel has no icon.
 * OnResize fires when the shown bar changes size.
 */
#include "platform/ScreenInfo.h"
#include "widgets/ImageList.h"
#include "widgets/KivStatusBar.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WidgetSeams, StatusBarPanelsLieSideBySideAndAnIconHidesTheOwnerDrawing)
{
    TKivStatusBar bar;
    bar.resize(400, 22);
    bar.SetPanelCount(3);
    bar.Panels(0).Width = 100;
    bar.Panels(1).Width = 30;
    bar.Panels(1).Style = psOwnerDraw;
    bar.Panels(2).Width = 20;
    // Panel 1 starts after panel 0's 100 pixels; panel 2 starts at 100 + 30 = 130.
    EXPECT_EQ(bar.PanelRect(1), QRect(100, 0, 30, 22));
    EXPECT_EQ(bar.PanelRect(2).left(), 130);

    QList<int> drawn;
    bar.OnDrawPanel = [&](QPainter&, int aPanel, const QRect& aRect) {
        drawn << aPanel;
        EXPECT_EQ(aRect, bar.PanelRect(aPanel));
    };
    QImage canvas(400, 22, QImage::Format_ARGB32);
    bar.render(&canvas);
    EXPECT_EQ(drawn, QList<int>{1});

    drawn.clear();
    bar.SetPanelIcon(1, IconList().Icon(cIconRx));
    bar.render(&canvas);
    // Setting an icon on panel 1 stops the owner-draw callback for it.
    EXPECT_TRUE(drawn.isEmpty());

    int resized = 0;
    bar.OnResize = [&] { ++resized; };
    bar.show();
    bar.resize(500, 22);
    EXPECT_GE(resized, 1);
}
