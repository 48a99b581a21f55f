#pragma once
// Waiting for state that arrives through the event loop (queued calls, timers,
// notification queues, other threads, other processes), with no fixed sleep.
//
// A wait has no time limit of its own: on a busy machine anything may take
// long, and the test runner's time-out is the one bound. A wait gives up only
// shortly before it, so that its test fails saying what it waited for; a run
// still going then says where each thread waits (support/TestRun.h).
//
// QTest's QTRY_ macros report to QTest, which a gtest program never asks: a
// timeout only returns from the test, which then passes. These fail the test.
#include "support/TestRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <source_location>

// Turns the event loop until the condition holds, noted as `what` for the run
// to say; answers the condition. With ms, it gives up after that long: for a
// while in which something must not happen, never for what is bound to come.
inline bool waitForNoted(const char* what, std::source_location where,
                         const std::function<bool()>& done, int ms = -1) {
    const RunNote::Waiting noted(what, where);
    const QDeadlineTimer deadline = ms < 0 ? RunNote::waitsEnd() : QDeadlineTimer(ms);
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

inline bool waitFor(const std::function<bool()>& done, int ms = -1,
                    std::source_location where = std::source_location::current()) {
    return waitForNoted("a condition", where, done, ms);
}

// Waits for the process's end as long as waits last; whether it has ended.
inline bool waitForEnd(QProcess& process,
                       std::source_location where = std::source_location::current()) {
    const RunNote::Waiting noted(process.program().toStdString() + " to end", where);
    return process.waitForFinished(RunNote::msUntilWaitsEnd()) ||
           process.state() == QProcess::NotRunning;
}

// Runs what the event loop holds now, and what that posts in turn, a few
// passes deep, without waiting for anything more: queued notices are posted
// and undo groups closed.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Each takes an optional time limit in ms after its values, as waitFor.
#define ASSERT_EVENTUALLY(condition, ...)                                                          \
    ASSERT_TRUE(waitForNoted(                                                                      \
        #condition, std::source_location::current(), [&] { return bool(condition); },              \
        ##__VA_ARGS__))                                                                            \
        << "waited for " #condition
#define EXPECT_EVENTUALLY(condition, ...)                                                          \
    EXPECT_TRUE(waitForNoted(                                                                      \
        #condition, std::source_location::current(), [&] { return bool(condition); },              \
        ##__VA_ARGS__))                                                                            \
        << "waited for " #condition
// Shows both values when they never become equal.
#define ASSERT_EQ_EVENTUALLY(actual, expected, ...)                                                \
    do {                                                                                           \
        waitForNoted(                                                                              \
            #actual " == " #expected, std::source_location::current(),                             \
            [&] { return (actual) == (expected); }, ##__VA_ARGS__);                                \
        ASSERT_EQ(actual, expected);                                                               \
    } while (false)
