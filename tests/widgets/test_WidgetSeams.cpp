#include "platform/ScreenInfo.h"
#include "widgets/ImageList.h"
#include "widgets/KivStatusBar.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WidgetSeams, ImageListsHoldEveryIndexTheWindowsUse)
{
    const TImageList& images = ImageList1();
    ASSERT_EQ(images.Count(), 77);
    for (int i = 0; i < images.Count(); ++i) {
        const QPixmap pm = images.Pixmap(i);
        EXPECT_EQ(pm.size(), QSize(16, 16)) << i;
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        bool painted = false;
        for (int y = 0; y < img.height() && !painted; ++y)
            for (int x = 0; x < img.width() && !painted; ++x)
                painted = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << "image " << i;
    }
    EXPECT_TRUE(images.Icon(-1).isNull());
    EXPECT_TRUE(images.Icon(77).isNull());
    ASSERT_EQ(IconList().Count(), 2);
    EXPECT_FALSE(IconList().Icon(cIconTx).isNull());
    EXPECT_FALSE(IconList().Icon(cIconRx).isNull());
    EXPECT_FALSE(ProgramIcon().isNull());
    // Idle and lit lights differ, so the user can tell them apart.
    EXPECT_NE(images.Pixmap(cImgRxIdle).toImage(), images.Pixmap(cImgRxLit).toImage());
    EXPECT_NE(images.Pixmap(cImgPortOpen).toImage(), images.Pixmap(cImgPortClosed).toImage());
}

TEST(WidgetSeams, StatusBarPanelsLieSideBySideAndAnIconHidesTheOwnerDrawing)
{
    TKivStatusBar bar;
    bar.resize(400, 22);
    bar.SetPanelCount(3);
    bar.Panels(0).Width = 100;
    bar.Panels(1).Width = 30;
    bar.Panels(1).Style = psOwnerDraw;
    bar.Panels(2).Width = 20;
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
    EXPECT_TRUE(drawn.isEmpty());

    int resized = 0;
    bar.OnResize = [&] { ++resized; };
    bar.show();
    bar.resize(500, 22);
    EXPECT_GE(resized, 1);
}
