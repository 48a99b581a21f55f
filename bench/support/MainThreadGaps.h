#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// The longest the main thread's event loop went without turning, while it
// runs: a timer ticking every `intervalMs` notes the longest gap between its
// ticks, and how the main thread spent it: running, or ready to run and
// waiting for a core (the scheduler's own account of the thread); the rest it
// slept or waited on something. Made and read on the main thread.
class MainThreadGaps {
public:
    explicit MainThreadGaps(int intervalMs) {
        _ticks.setInterval(intervalMs);
        QObject::connect(&_ticks, &QTimer::timeout, [this] {
            const double gap = _sinceLast.nsecsElapsed() / 1e6;
            _sinceLast.restart();
            const Account now = account();
            if (gap > _longestMs) {
                _longestMs = gap;
                _ranMs = (now.ranNs - _last.ranNs) / 1e6;
                _waitedMs = (now.waitedNs - _last.waitedNs) / 1e6;
            }
            _last = now;
        });
    }

    // Counts from now; `alreadyMs` is a stall measured before, which counts too.
    void start(double alreadyMs = 0) {
        _longestMs = alreadyMs;
        _ranMs = 0;
        _waitedMs = 0;
        _last = account();
        _sinceLast.start();
        _ticks.start();
    }
    void stop() { _ticks.stop(); }
    double longestMs() const { return _longestMs; }
    // Of the longest gap: the time the main thread ran, and the time it was
    // ready but waited for a core.
    double ranMs() const { return _ranMs; }
    double waitedMs() const { return _waitedMs; }

private:
    struct Account {
        double ranNs = 0;
        double waitedNs = 0;
    };
    // Read on the thread it is about.
    static Account account() {
        Account now;
        if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(file, "%lf %lf", &now.ranNs, &now.waitedNs) != 2)
                now = Account();
            std::fclose(file);
        }
        return now;
    }

    QTimer _ticks;
    QElapsedTimer _sinceLast;
    Account _last;
    double _longestMs = 0;
    double _ranMs = 0;
    double _waitedMs = 0;
};
