#include "platform/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

// A frame is moved as little as needed to lie within the area; one larger
// than the area keeps its top-left corner, and so its title bar, in it.
TEST(WindowPlacement, AFrameComesWhollyIntoTheArea) {
    const QRect area(0, 0, 1280, 1024);
    const struct {
        QRect frame;
        QPoint placed;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100}},  {{-20, -25, 400, 300}, {0, 0}},
        {{1000, 900, 400, 300}, {880, 724}}, {{1, 1020, 411, 175}, {1, 849}},
        {{50, -20, 1300, 1100}, {0, 0}},     {{880, 724, 400, 300}, {880, 724}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x() << "," << c.frame.y());
        const QRect placed = WindowPlacement::withinArea(c.frame, area);
        EXPECT_EQ(placed.topLeft(), c.placed);
        EXPECT_EQ(placed.size(), c.frame.size());
    }
    const QRect offset(200, 100, 800, 600);
    EXPECT_EQ(WindowPlacement::withinArea({900, 50, 200, 100}, offset).topLeft(), QPoint(800, 100));
}

// Where nothing frames windows, a window's frame is the window, and a window
// placed by its frame is kept on the screen.
TEST(WindowPlacement, WithoutFramesTheWindowIsItsFrame) {
    QWidget window;
    window.resize(300, 200);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    WindowPlacement::moveFrameTo(window, area.topLeft() + QPoint(40, 30));
    EXPECT_EQ(window.geometry(), QRect(area.topLeft() + QPoint(40, 30), QSize(300, 200)));
    EXPECT_EQ(WindowPlacement::frameGeometry(window), window.geometry());

    WindowPlacement::moveFrameTo(window, area.bottomRight());
    EXPECT_EQ(window.geometry().bottomRight(), area.bottomRight());

    WindowPlacement::setGeometryOnScreen(window,
                                         QRect(area.topLeft() - QPoint(50, 50), QSize(320, 240)));
    EXPECT_EQ(window.geometry(), QRect(area.topLeft(), QSize(320, 240)));
    // Kept on a larger screen, it comes back as large as this one.
    WindowPlacement::setGeometryOnScreen(window,
                                         QRect(area.topLeft(), area.size() + QSize(200, 100)));
    EXPECT_EQ(window.geometry(), area);
}
