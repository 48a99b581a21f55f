#pragma once

#include "platform/foundation/OrderedParallel.h"
#include "platform/foundation/PlatformExport.h"
#include "platform/foundation/PoolThread.h"
#include "platform/imaging/RecycledPixels.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Long work off the main thread: printing pages to disk, exporting photos,
// printing. A job is made with everything it reads (a snapshot of the
// document's pages, photos and settings), so that nothing the user or a
// script does meanwhile changes what it works on; start() runs run() on a
// thread of its own. The owner hears of progress and of the end by queued
// signals on the thread the job was made on (the main thread), which never
// waits for the work and never runs its event loop from inside it. Progress
// is coalesced: however fast the work reports, the owner hears the latest once
// per turn of its event loop. The work runs as batch work at the owner's
// priority: the owner's thread takes a core from it as soon as it wakes, and
// no ordinary process keeps the cores from it.
//
// cancel() asks the work to stop: run() looks at isCancelled() between its
// steps and hands cancelFlag() to what can stop in the middle of one (a
// download), so it ends within a step; its items stop waiting for room, and
// their decodes stop between rows (RecycledPixels::Budget::cancelled()). What
// it finished stays. A job that goes
// while it runs cancels and waits first; an owner that must end it at once (a
// document that closes) does the same with cancel() and wait().
class LUMISK_PLATFORM_EXPORT Job : public QObject {
    Q_OBJECT

public:
    explicit Job(QString title, QObject* parent = nullptr);
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // What the user knows the work as ("Print to Disk"); errors about a
    // running job name it.
    const QString& title() const { return _title; }

    // Runs run() on a thread of its own (a PoolThread); a job starts once.
    void start();
    // Safe from any thread.
    void cancel();
    bool isCancelled() const { return _cancelled->load(); }
    // Set by cancel(); for work that can stop part way.
    std::shared_ptr<const std::atomic<bool>> cancelFlag() const { return _cancelled; }
    // From start() until finished() has been delivered.
    bool isRunning() const { return _running; }
    // Whether run() has returned.
    bool hasEnded() const { return _ended; }
    // Blocks the calling thread until run() has returned, for at most the
    // time given (negative: no limit); whether it has. finished() still comes
    // later, from the event loop.
    bool wait(int milliseconds = -1);
    // Waits until run() has returned and delivers finished() now rather than
    // from the event loop: for an owner that stops the job and must be ready
    // for more before it goes on. From the owner's thread.
    void finishNow();

    // A function every job of the process passes on its own thread before its
    // first step (an empty one removes it); answers the one it replaces. For
    // tests, which hold a job there, and set it while no job starts.
    using StartGate = std::function<void(Job&)>;
    static StartGate setStartGate(StartGate gate);

    // How many threads the job's items may take at once; 0, the default, is
    // one per core.
    void setThreadCount(int threads) { _threadCount = threads; }
    int threadCount() const;
    // The bytes the large pictures of the items under way may take at once,
    // all threads together (see RecycledPixels::Budget); 0, the default, is a
    // quarter of the memory.
    void setPixelBudget(qsizetype bytes) { _pixelBudget = bytes; }
    // After run(): the most items that were under way at once, and the most
    // bytes their pictures took at once.
    int mostItemsAtOnce() const { return _mostItemsAtOnce; }
    qsizetype peakPixelBytes() const { return _peakPixelBytes; }

Q_SIGNALS:
    // `done` of `total` items; the message says what is being done.
    void progressed(int done, int total, const QString& message);
    // run() has returned; the result is the subclass's to tell.
    void finished();

protected:
    // The work, on the job's thread.
    virtual void run() = 0;
    // From the work: delivered as progressed() on the owner's thread.
    void reportProgress(int done, int total, const QString& message);

    // What one item's pictures are thought to take until an item has ended
    // (0: nothing holds the first items back).
    void setItemPixelsGuess(qsizetype bytes) { _itemPixelsGuess = bytes; }
    // From run(): makes items 0 .. count - 1 on the job's threads and hands
    // them to `take` in order (orderedParallel), each started when the pixel
    // budget admits it. An item admitted after a cancel is not made: it is
    // a default one, which take never sees.
    template <class Item, class Make, class Take>
    void runItems(int count, const Make& make, const Take& take) {
        RecycledPixels::Budget budget(_pixelBudget, _itemPixelsGuess, _cancelled);
        setWaitingItems(&budget);
        orderedParallel<Item>(
            count, threadCount(), *_cancelled,
            [&](int index) {
                const RecycledPixels::Budget::Item admitted(budget, index);
                return isCancelled() ? Item() : make(index);
            },
            take);
        setWaitingItems(nullptr);
        _mostItemsAtOnce = budget.mostItemsAtOnce();
        _peakPixelBytes = budget.peakBytes();
    }

    // From the work: `ask` runs on the owner's thread and hands its answer to
    // the function it is given, at once or later (when a sheet ends); the work
    // waits for it. Nothing when the job is cancelled first: a document that
    // closes never waits for a question nobody will answer.
    template <class T> std::optional<T> askOwner(std::function<void(std::function<void(T)>)> ask) {
        struct Answer {
            std::optional<T> value;
        };
        auto answer = std::make_shared<Answer>();
        // The answer may come after the job has gone: it holds the gate, not the job.
        postToOwner([gate = _gate, cancelled = _cancelled, ask = std::move(ask), answer] {
            // A job stopped meanwhile asks nobody.
            if (*cancelled)
                return;
            ask([gate, answer](T value) {
                {
                    std::lock_guard lock(gate->mutex);
                    answer->value = std::move(value);
                }
                gate->wake.notify_all();
            });
        });
        std::unique_lock lock(_gate->mutex);
        _gate->wake.wait(lock, [&] { return answer->value.has_value() || isCancelled(); });
        return isCancelled() ? std::nullopt : std::move(answer->value);
    }

private:
    void postToOwner(std::function<void()> call);
    void deliverProgress();
    // The budget whose waiting items a cancel wakes.
    void setWaitingItems(RecycledPixels::Budget* budget);

    const QString _title;
    const std::shared_ptr<std::atomic<bool>> _cancelled = std::make_shared<std::atomic<bool>>();
    std::atomic<bool> _ended{false};
    bool _running = false;
    int _threadCount = 0;
    qsizetype _pixelBudget = 0;
    qsizetype _itemPixelsGuess = 0;
    int _mostItemsAtOnce = 0;
    qsizetype _peakPixelBytes = 0;
    std::mutex _waitingItemsLock;
    RecycledPixels::Budget* _waitingItems = nullptr;
    PoolThread _thread;
    // The latest progress the owner has not heard yet, and whether a delivery
    // of it is on its way.
    struct Progress {
        int done = 0;
        int total = 0;
        QString message;
    };
    std::mutex _progressLock;
    Progress _progress;
    bool _progressPosted = false;
    // What the work waits on: its end, a cancel, an answer of the owner.
    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
    };
    const std::shared_ptr<Gate> _gate = std::make_shared<Gate>();
};
