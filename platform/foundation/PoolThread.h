#pragma once

#include "platform/foundation/PlatformExport.h"

#include <functional>
#include <memory>

// A thread for long work, taken from Qt's global thread pool, which grows by
// one for it while it runs. Qt splits large image conversions, scalings and
// fills over that pool, from any thread that is not one of its own, and waits
// for the parts: from a thread of ours, the parts of a job's pictures queued
// ahead of those of the window's own painting, which then waited on the main
// thread for as long as the job's were drawn. On a thread of the pool, Qt does
// the work in place, so the pool stays free for the main thread. The work runs
// under the scheduling policy of the thread that started it, as a thread of
// its own would; the pool's thread goes back to ordinary scheduling after it.
class LUMISK_PLATFORM_EXPORT PoolThread {
public:
    PoolThread() = default;
    // Starts `work`, which must not throw.
    explicit PoolThread(std::function<void()> work);
    // Waits for the work, as join() does.
    ~PoolThread();
    PoolThread(PoolThread&&) noexcept = default;
    // Waits for this one's work first.
    PoolThread& operator=(PoolThread&& other) noexcept;
    PoolThread(const PoolThread&) = delete;
    PoolThread& operator=(const PoolThread&) = delete;

    // Whether work was started and not yet joined.
    bool joinable() const { return _done != nullptr; }
    // Blocks until the work has returned.
    void join();

private:
    struct Done;
    std::shared_ptr<Done> _done;
};
