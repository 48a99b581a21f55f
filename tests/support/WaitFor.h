#pragma once
// Waiting for a state that arrives through the event loop. QTest's QTRY_ macros
// report to QTest, which a gtest program never asks, so a check that never holds
// would pass: use these instead.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <functional>
#include <gtest/gtest.h>

// Turns the event loop until the condition holds or the time is up; answers the
// condition.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Objects let go with deleteLater() go only when asked for outside a loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// The test fails, and the function returns, when the condition does not come to
// hold within `ms`.
#define ASSERT_EVENTUALLY_WITHIN(condition, ms)                                                    \
    ASSERT_TRUE(waitFor([&] { return bool(condition); }, ms)) << "never held: " #condition
#define ASSERT_EVENTUALLY(condition) ASSERT_EVENTUALLY_WITHIN(condition, 10000)
#define ASSERT_EQ_EVENTUALLY_WITHIN(actual, expected, ms)                                          \
    do {                                                                                           \
        waitFor([&] { return (actual) == (expected); }, ms);                                       \
        ASSERT_EQ(actual, expected);                                                               \
    } while (false)
#define ASSERT_EQ_EVENTUALLY(actual, expected) ASSERT_EQ_EVENTUALLY_WITHIN(actual, expected, 10000)
