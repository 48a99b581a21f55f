/*
 * Runs one piece of work on a reserved thread of Qt's global pool. The constructor raises the
 * pool's limit by one and reserves a thread for the work, which runs under the starter's
 * scheduling policy. Afterwards the limit drops by one again, and a shared Done record is marked
 * and signalled. join waits on that record and then drops it, so the destructor and move
 * assignment both wait for the work before letting go.
 */
#include "platform/foundation/PoolThread.h"

#include <QThreadPool>
#include <condition_variable>
#include <mutex>
#include <sched.h>

struct PoolThread::Done {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
};

namespace {

// The pool's count is read and set again: two changes at once would lose one.
std::mutex gCountLock;

void growPool(QThreadPool& pool, int by) {
    std::lock_guard lock(gCountLock);
    pool.setMaxThreadCount(pool.maxThreadCount() + by);
    if (by > 0)
        pool.reserveThread();
}

void schedule(int policy) {
    sched_param parameters{};
    (void)sched_setscheduler(0, policy, &parameters);
}

} // namespace

PoolThread::PoolThread(std::function<void()> work) : _done(std::make_shared<Done>()) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int policy = sched_getscheduler(0);
    growPool(*pool, 1);
    // The task holds its own reference to Done, so the flag and wake-up stay valid even after this
    // object has been moved from.
    pool->startOnReservedThread([pool, policy, done = _done, work = std::move(work)] {
        // A thread the pool made for a batch thread was born a batch one.
        if (policy >= 0 && policy != sched_getscheduler(0))
            schedule(policy);
        work();
        if (sched_getscheduler(0) != SCHED_OTHER)
            schedule(SCHED_OTHER);
        growPool(*pool, -1);
        {
            std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->wake.notify_all();
    });
}

PoolThread::~PoolThread() {
    join();
}

PoolThread& PoolThread::operator=(PoolThread&& other) noexcept {
    join();
    _done = std::move(other._done);
    return *this;
}

void PoolThread::join() {
    if (!_done)
        return;
    std::unique_lock lock(_done->mutex);
    _done->wake.wait(lock, [this] { return _done->done; });
    lock.unlock();
    _done.reset();
}
