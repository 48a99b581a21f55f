#pragma once

#include "support/ThreadTime.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest the main thread's event loop went without turning, while it
// runs: a timer ticking every `intervalMs` notes the longest gap between its
// ticks, and how the main thread spent it (ThreadTime). Made and read on the
// main thread.
class MainThreadGaps {
public:
    explicit MainThreadGaps(int intervalMs) {
        _ticks.setInterval(intervalMs);
        QObject::connect(&_ticks, &QTimer::timeout, [this] {
            const double gap = _sinceLast.nsecsElapsed() / 1e6;
            _sinceLast.restart();
            const ThreadTime now = ThreadTime::now();
            _longest.note(gap, _last, now);
            _last = now;
        });
    }

    // Counts from now; `alreadyMs` is a stall measured before, which counts too.
    void start(double alreadyMs = 0) {
        _longest = LongestGap{alreadyMs, 0, 0};
        _last = ThreadTime::now();
        _sinceLast.start();
        _ticks.start();
    }
    void stop() { _ticks.stop(); }
    double longestMs() const { return _longest.ms; }
    // Of the longest gap: the time the main thread ran, and the time it was
    // ready but waited for a core.
    double ranMs() const { return _longest.ranMs; }
    double waitedMs() const { return _longest.waitedMs; }

private:
    QTimer _ticks;
    QElapsedTimer _sinceLast;
    ThreadTime _last;
    LongestGap _longest;
};
