#pragma once
// Waiting for state that arrives through the event loop (queued calls, timers,
// notification queues, other threads), with a deadline and no fixed sleep.
//
// QTest's QTRY_ macros report to QTest, which a gtest program never asks: a
// timeout only returns from the test, which then passes. These fail the test.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Long enough for a loaded machine; a wait ends as soon as its state is there.
inline constexpr int kWaitForMs = 10000;

// Turns the event loop until the condition holds or the time is up; answers the
// condition.
inline bool waitFor(const std::function<bool()>& done, int ms = kWaitForMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Objects let go with deleteLater() go only when asked for outside a loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// Runs what the event loop holds now, and what that posts in turn, a few
// passes deep, without waiting for anything more: queued notices are posted
// and undo groups closed.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Each takes an optional time limit in ms after its values.
#define ASSERT_EVENTUALLY(condition, ...)                                                          \
    ASSERT_TRUE(waitFor([&] { return bool(condition); }, ##__VA_ARGS__)) << "waited "              \
                                                                            "for " #condition
#define EXPECT_EVENTUALLY(condition, ...)                                                          \
    EXPECT_TRUE(waitFor([&] { return bool(condition); }, ##__VA_ARGS__)) << "waited "              \
                                                                            "for " #condition
// Shows both values when they never become equal.
#define ASSERT_EQ_EVENTUALLY(actual, expected, ...)                                                \
    do {                                                                                           \
        waitFor([&] { return (actual) == (expected); }, ##__VA_ARGS__);                            \
        ASSERT_EQ(actual, expected);                                                               \
    } while (false)
