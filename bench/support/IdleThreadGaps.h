#pragma once

#include "support/ThreadTime.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// What the machine alone does to a thread: one of the bench's own that waits
// on nothing, only sleeps `intervalMs` at a time, notes the longest it went
// without waking, and how it spent that gap (ThreadTime). A main thread's
// stall no longer than this one's is the machine's, not the program's.
class IdleThreadGaps {
public:
    explicit IdleThreadGaps(int intervalMs) : _interval(intervalMs) {}
    ~IdleThreadGaps() { stop(); }
    IdleThreadGaps(const IdleThreadGaps&) = delete;
    IdleThreadGaps& operator=(const IdleThreadGaps&) = delete;

    void start() {
        stop();
        _stopping = false;
        _longest = LongestGap();
        _thread = std::thread([this] {
            using Clock = std::chrono::steady_clock;
            Clock::time_point last = Clock::now();
            ThreadTime lastTime = ThreadTime::now();
            while (!_stopping) {
                std::this_thread::sleep_for(_interval);
                const Clock::time_point now = Clock::now();
                const ThreadTime nowTime = ThreadTime::now();
                {
                    std::lock_guard lock(_lock);
                    _longest.note(std::chrono::duration<double, std::milli>(now - last).count(),
                                  lastTime, nowTime);
                }
                last = now;
                lastTime = nowTime;
            }
        });
    }
    void stop() {
        _stopping = true;
        if (_thread.joinable())
            _thread.join();
    }
    LongestGap longest() const {
        std::lock_guard lock(_lock);
        return _longest;
    }

private:
    const std::chrono::milliseconds _interval;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _lock;
    LongestGap _longest;
};
