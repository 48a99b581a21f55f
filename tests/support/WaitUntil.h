#pragma once

// Waiting for state that arrives through the event loop (queued calls, timers,
// notification queues, other threads), with a deadline and no fixed sleep.
//
// QtTest's QTRY_ macros report to QtTest, not to GoogleTest: in a gtest body a
// timeout only returns from the test, which then passes. These fail the test.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Long enough for a loaded machine; a wait ends as soon as its state is there.
inline constexpr int kWaitUntilMs = 10000;

// Runs the event loop until condition() holds or ms pass; condition's last answer.
inline bool waitUntil(const std::function<bool()>& condition, int ms = kWaitUntilMs) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

#define ASSERT_EVENTUALLY(condition, ...)                                                          \
    ASSERT_TRUE(waitUntil([&] { return bool(condition); }, ##__VA_ARGS__))                         \
        << "waited for " #condition
#define EXPECT_EVENTUALLY(condition, ...)                                                          \
    EXPECT_TRUE(waitUntil([&] { return bool(condition); }, ##__VA_ARGS__))                         \
        << "waited for " #condition
