// Windows placed by their frames on a desktop with a window manager (Xvfb and
// openbox of the test's own), the frames read back from the X server: where
// nothing frames windows, a window placed by its own area and one placed by
// its frame stand in the same place, and a frame a title bar too high looks
// no different.
#include "platform/ui/WindowPlacement.h"
#include "platform/ui/PaletteController.h"
#include "platform/ui/ToolWindow.h"
#include "support/VirtualDesktop.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// Before the application object: the application runs on this desktop.
VirtualDesktop gDesktop;

uint32_t xid(const QWidget& window) {
    return uint32_t(window.winId());
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

} // namespace

void PrintTo(const QRect& r, std::ostream* os) {
    *os << text(r);
}

void PrintTo(const QPoint& p, std::ostream* os) {
    *os << p.x() << "," << p.y();
}

namespace {

// A palette whose place depends on its frame's size: its frame's bottom-right
// corner 2 points in from the right edge and 10 above the bottom, as the
// Template Manager's.
class CornerPalette : public PaletteController {
public:
    CornerPalette() : PaletteController(QStringLiteral("corner"), QSize(300, 200)) {}

protected:
    QPoint defaultOrigin(const QRect& visible, const QSize& frameSize) const override {
        return {visible.right() + 1 - 2 - frameSize.width(),
                visible.bottom() + 1 - 10 - frameSize.height()};
    }
    bool canShow() const override { return true; }
};

// Calls back as the watched window first shows, before the window manager
// sees it.
class ShowWatch : public QObject {
public:
    ShowWatch(QWidget& window, std::function<void()> shown) : _shown(std::move(shown)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && _shown) {
            std::exchange(_shown, {})();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    std::function<void()> _shown;
};

class FramedWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gDesktop.running())
            GTEST_SKIP() << "SKIPPED: " << gDesktop.failure();
        // The window manager tells the area a moment after it started.
        ASSERT_TRUE(waitFor([this] { return (area = gDesktop.workArea()).isValid(); }));
        // As the application does: windows that fit are left where they are put.
        WindowPlacement::keepWindowsOnScreen();
    }

    QRect area;
};

} // namespace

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

// A palette placed by its frame, before any window of the application was
// framed, has its frame where it was placed once the window manager framed
// it: placed before it is shown or after, and while the window manager is
// held up, as on a busy machine, so that it frames the window only after
// the program placed it.
TEST_F(FramedWindows, AFrameIsWhereItWasPlaced) {
    const struct {
        const char* name;
        bool shownFirst;
        bool windowManagerBusy;
        QPoint offset;
    } cases[] = {
        {"placed, then shown", false, false, {100, 10}},
        {"shown, then placed", true, false, {140, 30}},
        {"placed while the window manager is busy", false, true, {180, 50}},
        {"shown and placed while the window manager is busy", true, true, {220, 70}},
        {"at the top edge of the screen", true, true, {260, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget palette(nullptr, Qt::Tool);
        palette.resize(300, 200);
        const QPoint wanted = area.topLeft() + c.offset;
        if (c.windowManagerBusy)
            gDesktop.pauseWindowManager();
        if (c.shownFirst)
            palette.show();
        WindowPlacement::moveFrameTo(palette, wanted);
        palette.show();
        if (c.windowManagerBusy)
            gDesktop.resumeWindowManager();
        ASSERT_TRUE(waitFor([&] { return gDesktop.frame(xid(palette)).isValid(); }));
        EXPECT_TRUE(waitFor([&] { return gDesktop.frame(xid(palette)).topLeft() == wanted; }))
            << "wanted at " << text({wanted, QSize()}) << ", framed at "
            << text(gDesktop.frame(xid(palette)));
        EXPECT_TRUE(area.contains(gDesktop.frame(xid(palette))));
        // The program learns of its frame from the server's events, a moment later.
        EXPECT_TRUE(waitFor([&] {
            return WindowPlacement::frameGeometry(palette) == gDesktop.frame(xid(palette));
        })) << "the program sees "
            << text(WindowPlacement::frameGeometry(palette)) << ", framed at "
            << text(gDesktop.frame(xid(palette)));
    }
}

// The first palette of the application, placed before any window was framed,
// has its frame in its corner once framed: its place is taken again for the
// frame it got. It is in its corner as it first shows: a window manager that
// maps a window with no place of its own puts it somewhere, and on a busy
// machine may keep it there.
TEST_F(FramedWindows, APaletteInACornerHasItsFrameThere) {
    CornerPalette palette;
    QRect frameAsShown;
    ShowWatch watch(*palette.window(), [&] {
        frameAsShown = palette.window()->geometry().marginsAdded(
            WindowPlacement::frameMargins(*palette.window()));
    });
    palette.activate();
    EXPECT_EQ(frameAsShown.bottomRight(), area.bottomRight() - QPoint(2, 10));
    const uint32_t window = xid(*palette.window());
    EXPECT_TRUE(waitFor([&] {
        const QRect frame = gDesktop.frame(window);
        return frame.isValid() && frame.bottomRight() == area.bottomRight() - QPoint(2, 10);
    })) << "framed at "
        << text(gDesktop.frame(window)) << " on " << text(area);
}

// A window not framed yet is taken to get the frame the window manager gave
// the application's other windows, also when it was placed before any was
// framed: a window placed beside it, as a template window beside the tool
// palette, does not overlap it.
TEST_F(FramedWindows, AWindowNotFramedYetHasTheFrameOfTheOthers) {
    QWidget palette(nullptr, Qt::Tool);
    palette.resize(80, 300);
    WindowPlacement::moveFrameTo(palette, area.topLeft() + QPoint(1, 0));

    QWidget document;
    document.resize(400, 300);
    WindowPlacement::moveFrameTo(document, area.topLeft() + QPoint(200, 100));
    document.show();
    ASSERT_TRUE(waitFor([&] {
        return gDesktop.frame(xid(document)).isValid() &&
               WindowPlacement::frameGeometry(document) == gDesktop.frame(xid(document));
    }));
    const QRect documentFrame = gDesktop.frame(xid(document));
    const QMargins frameSides(document.geometry().left() - documentFrame.left(),
                              document.geometry().top() - documentFrame.top(),
                              documentFrame.right() - document.geometry().right(),
                              documentFrame.bottom() - document.geometry().bottom());
    ASSERT_FALSE(frameSides.isNull());
    EXPECT_EQ(WindowPlacement::frameGeometry(palette),
              QRect(area.topLeft() + QPoint(1, 0), palette.size().grownBy(frameSides)));

    QWidget beside;
    beside.resize(400, 300);
    WindowPlacement::moveFrameTo(beside,
                                 {WindowPlacement::frameGeometry(palette).right() + 1, area.top()});
    palette.show();
    beside.show();
    ASSERT_TRUE(waitFor([&] {
        return gDesktop.frame(xid(palette)).isValid() && gDesktop.frame(xid(beside)).isValid();
    }));
    EXPECT_TRUE(waitFor([&] {
        return !gDesktop.frame(xid(palette)).intersects(gDesktop.frame(xid(beside)));
    })) << text(gDesktop.frame(xid(palette)))
        << " and " << text(gDesktop.frame(xid(beside)));
}

// A window larger than the screen, its own or given by the program once
// shown, is made smaller and moved until its frame fits.
TEST_F(FramedWindows, AWindowIsMadeToFitTheScreen) {
    QMainWindow window;
    window.setMinimumSize(200, 150);
    window.setGeometry(QRect(area.topLeft() + QPoint(40, 30), area.size()));
    window.show();
    EXPECT_TRUE(waitFor([&] {
        const QRect frame = gDesktop.frame(xid(window));
        return frame.isValid() && area.contains(frame) && window.height() > area.height() - 60;
    })) << "framed at "
        << text(gDesktop.frame(xid(window))) << " on " << text(area);

    window.resize(area.width() + 100, 300);
    EXPECT_TRUE(waitFor([&] {
        const QRect frame = gDesktop.frame(xid(window));
        return area.contains(frame) && frame.width() == area.width() && window.height() == 300;
    })) << "framed at "
        << text(gDesktop.frame(xid(window))) << " on " << text(area);
}

// A kept geometry partly off the screen, or from a larger screen, comes back
// with its frame wholly on this one: its title bar at the area's top-left
// corner, the window made smaller only where it is larger than the area.
TEST_F(FramedWindows, AKeptGeometryComesBackOnTheScreen) {
    const struct {
        const char* name;
        QRect kept;
        bool larger;
    } cases[] = {
        {"above and left of the screen", {area.topLeft() - QPoint(50, 50), QSize(320, 240)}, false},
        {"from a larger screen", {area.topLeft(), area.size() + QSize(200, 100)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        WindowPlacement::setGeometryOnScreen(window, c.kept);
        window.show();
        EXPECT_TRUE(waitFor([&] {
            const QRect frame = gDesktop.frame(xid(window));
            return frame.isValid() && frame.topLeft() == area.topLeft() &&
                   (c.larger ? frame.size() == area.size() : window.size() == c.kept.size());
        })) << "framed at "
            << text(gDesktop.frame(xid(window))) << " on " << text(area);
    }
}

// A tool window of no other window's, shown while the user works in another
// window, comes in front of it, and that window stays active.
TEST_F(FramedWindows, AToolWindowShownComesInFront) {
    QWidget document;
    document.setGeometry(QRect(area.topLeft() + QPoint(20, 40), QSize(600, 400)));
    document.show();
    document.activateWindow();
    ASSERT_TRUE(waitFor([&] { return document.isActiveWindow(); }));

    QWidget palette(nullptr, Qt::Tool);
    palette.setAttribute(Qt::WA_ShowWithoutActivating);
    palette.setGeometry(QRect(area.topLeft() + QPoint(300, 200), QSize(300, 200)));
    showToolWindow(palette, nullptr);
    EXPECT_TRUE(waitFor([&] { return gDesktop.isAbove(xid(palette), xid(document)); }));
    EXPECT_TRUE(document.isActiveWindow());
}
