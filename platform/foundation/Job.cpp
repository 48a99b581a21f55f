#include "platform/foundation/Job.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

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
    _thread = std::thread([this] {
        run();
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
    QMetaObject::invokeMethod(
        this, [this, done, total, message] { Q_EMIT progressed(done, total, message); },
        Qt::QueuedConnection);
}

void Job::postToOwner(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}
