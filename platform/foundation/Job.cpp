#include "platform/foundation/Job.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How far below its owner the work runs. A scheduler that shares the cores
// fairly between sessions shares a session's part between its threads by what
// they ask: threads of the work as eager as the owner's leave the owner's
// thread so small a part that another program keeps its core from it for a
// tenth of a second. Below the owner they still have every core nobody else
// wants, and the threads they start inherit their place.
constexpr int kWorkNiceness = 10;

void runBelowTheOwner() {
    const pid_t thread = gettid();
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id_t(thread));
    if (errno == 0)
        setpriority(PRIO_PROCESS, id_t(thread), std::min(now + kWorkNiceness, 19));
}

// A job's threads each take blocks of a few megabytes (files read whole,
// encoded pages) on allocator arenas of their own. The allocator's threshold
// for mapping a block on its own rises to the largest block freed, after which
// such blocks stay in the arenas when freed: eight threads kept a hundred
// megabytes there beyond their pictures. Blocks from this size on are always
// mapped on their own, so that they go back to the system when freed.
constexpr int kOwnMappingBytes = 1 << 20;

void mapLargeBlocksOnTheirOwn() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
#endif
}

// What the work's threads let go of and the arenas still hold goes back to
// the system once the work has ended.
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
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
    mapLargeBlocksOnTheirOwn();
    _thread = std::thread([this] {
        runBelowTheOwner();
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
