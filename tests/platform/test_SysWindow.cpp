/*
 * Checks ForceForegroundWindow's return codes: 0 for no widget, 1 when the widget's window is
 * already active, and 2 when another window must be brought forward.
 */
#include "platform/SysWindow.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(SysWindow, ForceForegroundWindow)
{
    EXPECT_EQ(ForceForegroundWindow(nullptr), 0);
    QWidget front;
    QWidget back;
    back.show();
    front.show();
    QApplication::setActiveWindow(&front);
    ASSERT_TRUE(front.isActiveWindow());
    QWidget child(&front);
    EXPECT_EQ(ForceForegroundWindow(&child), 1);  // a control stands for its window
    EXPECT_EQ(ForceForegroundWindow(&back), 2);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&back));
    EXPECT_EQ(ForceForegroundWindow(&back), 1);
}
