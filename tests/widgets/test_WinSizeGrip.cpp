// The size grip stays in its parent's bottom right corner.
#include "widgets/WinSizeGrip.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

TEST(SizeGrip, SitsInTheCornerAsTheParentResizes)
{
    QWidget window;
    window.resize(200, 100);
    auto* grip = new TSizeGrip(&window);
    EXPECT_EQ(grip->geometry(), QRect(188, 88, 11, 11));
    window.resize(320, 240);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(grip->geometry(), QRect(308, 228, 11, 11));
    EXPECT_EQ(grip->cursor().shape(), Qt::SizeFDiagCursor);
}
