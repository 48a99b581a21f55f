#include "platform/foundation/Job.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <mutex>
#include <sched.h>
#include <utility>

namespace {

// The work runs at its owner's priority, as a batch: the scheduler lets a
// thread of the user's interaction that wakes take a core from it at once,
// and over time gives it the share of any ordinary process. Ten below its
// owner, any ordinary program of its session or scheduling group kept the
// cores from it. Measured beside 8 busy loops, print to disk on one core of a
// machine loaded by other work besides took 5 to 16 x its processor time on
// the clock ten below its owner, 2.7 to 3.4 x at its owner's priority, and its
// floor, the same work at that priority in the bench's own thread, 2.9 to
// 5.5 x. The threads it starts inherit its policy.
void runAsBatchWork() {
    sched_param parameters{};
    (void)sched_setscheduler(0, SCHED_BATCH, &parameters);
}

// What the work's threads let go of and the arenas still hold goes back to
// the system once the work has ended. While it runs, the allocator keeps the
// blocks of a few megabytes the work frees (pages encoded, their metadata
// rewritten) for the next page, as it does by itself: on first touch, fresh
// memory costs a fault every 4 KiB, which on a virtual machine came to 70 x
// what memory used again costs (48 MB: 245 ms against 3.4 ms).
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

Job::StartGate& startGate() {
    static Job::StartGate installed;
    return installed;
}

} // namespace

Job::Job(QString title, QObject* parent) : QObject(parent), _title(std::move(title)) {}

Job::~Job() {
    cancel();
    if (_thread.joinable())
        _thread.join();
}

void Job::start() {
    if (_thread.joinable() || _ended)
        return;
    _running = true;
    _thread = PoolThread([this] {
        runAsBatchWork();
        if (const StartGate& gate = startGate())
            gate(*this);
        run();
        returnFreedMemory();
        {
            std::lock_guard lock(_gate->mutex);
            _ended = true;
        }
        _gate->wake.notify_all();
        // Dropped, with the job, when the job goes first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Delivered already by finishNow.
                if (!_running)
                    return;
                _running = false;
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    });
}

void Job::cancel() {
    {
        std::lock_guard lock(_gate->mutex);
        _cancelled->store(true);
    }
    _gate->wake.notify_all();
    std::lock_guard lock(_waitingItemsLock);
    if (_waitingItems)
        _waitingItems->wake();
}

void Job::setWaitingItems(RecycledPixels::Budget* budget) {
    std::lock_guard lock(_waitingItemsLock);
    _waitingItems = budget;
}

bool Job::wait(int milliseconds) {
    if (!_thread.joinable())
        return true;
    std::unique_lock lock(_gate->mutex);
    const auto ended = [this] { return _ended.load(); };
    if (milliseconds < 0)
        _gate->wake.wait(lock, ended);
    else
        _gate->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), ended);
    return _ended;
}

void Job::finishNow() {
    wait();
    if (!_running)
        return;
    _running = false;
    Q_EMIT finished();
}

Job::StartGate Job::setStartGate(StartGate gate) {
    return std::exchange(startGate(), std::move(gate));
}

int Job::threadCount() const {
    return _threadCount > 0 ? _threadCount : std::max(1, QThread::idealThreadCount());
}

void Job::reportProgress(int done, int total, const QString& message) {
    QString replaced = message;
    bool post = false;
    {
        std::lock_guard lock(_progressLock);
        _progress.done = done;
        _progress.total = total;
        _progress.message.swap(replaced);
        post = !_progressPosted;
        _progressPosted = true;
    }
    // `replaced`, the text the owner never saw, is let go here, on the
    // work's thread.
    if (post)
        QMetaObject::invokeMethod(this, &Job::deliverProgress, Qt::QueuedConnection);
}

void Job::deliverProgress() {
    Progress latest;
    {
        std::lock_guard lock(_progressLock);
        latest.done = _progress.done;
        latest.total = _progress.total;
        // A copy of the owner's own: the work's text is let go on the work's
        // thread. Freeing memory another thread took waits on that thread's
        // allocator, which a busy thread of the work may hold for long.
        latest.message = QString(_progress.message.constData(), _progress.message.size());
        _progressPosted = false;
    }
    Q_EMIT progressed(latest.done, latest.total, latest.message);
}

void Job::postToOwner(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}
