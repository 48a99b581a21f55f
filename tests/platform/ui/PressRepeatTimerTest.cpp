/*
 * Checks that a PressRepeatTimer calls its callback only after its initial delay, then again every
 * period, and that stopping it and starting it again brings back the initial delay.
 */
#include "platform/ui/PressRepeatTimer.h"
#include "support/WaitFor.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(PressRepeatTimerTest, WaitsHalfASecondThenRepeatsTenTimesASecond) {
    int fired = 0;
    PressRepeatTimer timer([&] { ++fired; });
    EXPECT_FALSE(timer.isActive());
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), PressRepeatTimer::kInitialDelayMs);
    // A timer never fires before its time, so a short hold repeats nothing.
    QTest::qWait(300);
    EXPECT_EQ(fired, 0);
    // waitFor polls until the first call; the interval read after it shows that the timer has
    // switched to its repeating period.
    ASSERT_TRUE(waitFor([&] { return fired >= 1; }));
    EXPECT_EQ(timer.interval(), PressRepeatTimer::kPeriodMs);
    ASSERT_TRUE(waitFor([&] { return fired >= 3; }));
}

TEST(PressRepeatTimerTest, StopsAtTheReleaseAndStartsOverAtTheNextPress) {
    int fired = 0;
    PressRepeatTimer timer([&] { ++fired; });
    timer.start();
    ASSERT_TRUE(waitFor([&] { return fired >= 2; }));
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    // Counted at the stop, so that any later call shows the timer still running after the release.
    const int atRelease = fired;
    QTest::qWait(300);
    EXPECT_EQ(fired, atRelease);
    // The next press waits the long delay again.
    timer.start();
    EXPECT_EQ(timer.interval(), PressRepeatTimer::kInitialDelayMs);
    QTest::qWait(300);
    EXPECT_EQ(fired, atRelease);
}

} // namespace
