#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

// The longest the main thread's event loop went without turning, while it
// runs: a timer ticking every `intervalMs` notes the longest gap between its
// ticks. Made and read on the main thread.
class MainThreadGaps {
public:
    explicit MainThreadGaps(int intervalMs) {
        _ticks.setInterval(intervalMs);
        QObject::connect(&_ticks, &QTimer::timeout, [this] {
            _longestMs = std::max(_longestMs, _sinceLast.nsecsElapsed() / 1e6);
            _sinceLast.restart();
        });
    }

    // Counts from now; `alreadyMs` is a stall measured before, which counts too.
    void start(double alreadyMs = 0) {
        _longestMs = alreadyMs;
        _sinceLast.start();
        _ticks.start();
    }
    void stop() { _ticks.stop(); }
    double longestMs() const { return _longestMs; }

private:
    QTimer _ticks;
    QElapsedTimer _sinceLast;
    double _longestMs = 0;
};
