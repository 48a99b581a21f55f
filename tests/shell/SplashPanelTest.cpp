/*
 * Tests the scrolling credits view and the splash panel controller that hosts it. Each
 * rolling-view test points the share path at a temporary folder only while the view is built,
 * which is where the view reads its credits. It then checks the image size, the starting position
 * and the one-pixel step per roll. The controller test shows, shows again, shows for a time
 * interval and hides the shared panel, checking its height, its flags and its single rolling timer
 * after each call.
 */
#include "shell/SplashPanel.h"
#include "platform/foundation/Resources.h"
#include "shell/SplashPanelController.h"
#include "shell/VQRollingView.h"

#include "support/WaitFor.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Twelve paragraphs make the text taller than the 100-pixel view, which the check on textHeight
// below relies on.
TEST(VQRollingView, TheImageIsTheTextPlusTheViewAndTheCycleIsItsHeight) {
    QTemporaryDir share;
    QFile credits(share.filePath(QStringLiteral("Credits.html")));
    ASSERT_TRUE(credits.open(QIODevice::WriteOnly));
    QByteArray html;
    for (int line = 0; line < 12; ++line)
        html += "<p>Credit line " + QByteArray::number(line) + "</p>";
    credits.write(html);
    credits.close();
    // The path is cleared straight after construction, so the credits must be read in the
    // constructor; clearing it keeps later tests on the default path.
    Resources::setSharePathForTesting(share.path());
    VQRollingView view(QSize(200, 100));
    Resources::setSharePathForTesting(QString());

    EXPECT_TRUE(view.displayText().contains(QStringLiteral("Credit line 11")));
    // The full image is the text plus one view height: a text height of 240 gives full = 340 and a
    // 200 by 340 image.
    const int full = static_cast<int>(view.textHeight() + 100);
    EXPECT_GT(view.textHeight(), 100);
    EXPECT_EQ(view.fullTextRect(), QRectF(0, 0, 200, full));
    EXPECT_EQ(view.fullTextImage().size(), QSize(200, full));
    // Starts wholly below the view.
    EXPECT_EQ(view.displayRect().y(), -full);

    view.roll();
    const QRectF afterOne = view.displayRect();
    EXPECT_EQ(afterOne.y(), -full + 1);
    // Starting at -full + 1, another full rolls bring the rect back to exactly the same place, so
    // one cycle is full ticks long and y never passes 0.
    for (int tick = 0; tick < full; ++tick) {
        view.roll();
        EXPECT_LE(view.displayRect().y(), 0);
    }
    EXPECT_EQ(view.displayRect(), afterOne);
    view.reset();
    EXPECT_EQ(view.displayRect().y(), -full);
}

// An empty share folder has no credits file, so the view falls back to its own built-in text.
TEST(VQRollingView, WithoutTheResourceTheFallbackTextScrolls) {
    QTemporaryDir empty;
    Resources::setSharePathForTesting(empty.path());
    VQRollingView view(QSize(200, 100));
    Resources::setSharePathForTesting(QString());
    EXPECT_TRUE(view.displayText().contains(QStringLiteral("VQRollingView")));
    EXPECT_TRUE(view.displayText().contains(QStringLiteral("ready for action!")));
    EXPECT_GT(view.textHeight(), 0);
    const double start = view.displayRect().y();
    view.roll();
    EXPECT_EQ(view.displayRect().y(), start + 1);
}

TEST(SplashPanelController, ShowingTwiceGrowsThePanelOnceAndRunsOneTimer) {
    // The controller is shared across tests, so it is hidden first to start from a known state.
    SplashPanelController* controller = SplashPanelController::sharedInstance();
    controller->hidePanel();
    SplashPanel* panel = controller->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(panel->windowFlags() & Qt::WindowStaysOnTopHint);

    controller->showPanel();
    EXPECT_TRUE(panel->isVisible());
    const int height = panel->height();
    QTimer* timer = controller->rollingTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // The timer fires every 50 ms, so the credits move 20 pixels a second.
    EXPECT_EQ(timer->interval(), 50);
    EXPECT_EQ(controller->accessoryView()->width(), panel->width());

    // Matches the reset position from the first test: minus the full text rect height.
    const double start = -controller->creditsView()->fullTextRect().height();
    // The credits roll on the timer's ticks.
    EXPECT_EVENTUALLY(controller->creditsView()->displayRect().y() > start);

    // A second show must not grow the panel again or start another timer; it only restarts the
    // credits from the bottom.
    controller->showPanel();
    EXPECT_EQ(panel->height(), height);
    EXPECT_EQ(controller->rollingTimer(), timer);
    EXPECT_EQ(controller->findChildren<QTimer*>().size(), 1);
    // The credits start again from the bottom.
    EXPECT_EQ(controller->creditsView()->displayRect().y(), start);

    // The picture alone: the credits area goes, once.
    controller->showPanelForTimeInterval(0.05);
    // The timed show drops the credits area from the panel, and the panel then hides itself, which
    // waitFor awaits.
    EXPECT_EQ(panel->height(), height - SplashPanelController::kCreditsHeight);
    EXPECT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    // A plain show afterwards puts the credits area back and restores the full height.
    controller->showPanel();
    EXPECT_EQ(panel->height(), height);

    controller->hidePanel();
    EXPECT_FALSE(panel->isVisible());
    // Hiding drops the timer, so rollingTimer returns null.
    EXPECT_EQ(controller->rollingTimer(), nullptr);
}

} // namespace
