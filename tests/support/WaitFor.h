#pragma once
// Turns the event loop until the condition holds or the time is up; answers the
// condition. For gtest tests, where a failed QTRY_ check is not reported.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
