#pragma once

#include <cstdio>

// How the calling thread has spent its life so far, by the scheduler's own
// account: the time it ran, and the time it was ready to run and waited for a
// core. What a stretch of wall time leaves over after both, the thread slept,
// waited on something, or was not run for reasons the kernel cannot see (a
// virtual machine's processor that its host does not run counts as neither).
struct ThreadTime {
    double ranNs = 0;
    double waitedNs = 0;

    // Read on the thread it is about.
    static ThreadTime now() {
        ThreadTime time;
        if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(file, "%lf %lf", &time.ranNs, &time.waitedNs) != 2)
                time = ThreadTime();
            std::fclose(file);
        }
        return time;
    }
};

// The longest of a thread's gaps between two wakes, and how the thread spent it.
struct LongestGap {
    double ms = 0;
    double ranMs = 0;
    double waitedMs = 0;

    void note(double gapMs, const ThreadTime& from, const ThreadTime& to) {
        if (gapMs <= ms)
            return;
        ms = gapMs;
        ranMs = (to.ranNs - from.ranNs) / 1e6;
        waitedMs = (to.waitedNs - from.waitedNs) / 1e6;
    }
};
