#include "platform/foundation/Job.h"
#include "platform/foundation/OrderedParallel.h"
#include "support/OddFiles.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// Work given as a function, so that each test says what its job does.
class FunctionJob : public Job {
public:
    explicit FunctionJob(std::function<void(FunctionJob&)> work)
        : Job(QStringLiteral("Work")), _work(std::move(work)) {}
    ~FunctionJob() override {
        cancel();
        wait();
    }
    using Job::askOwner;
    using Job::reportProgress;

protected:
    void run() override { _work(*this); }

private:
    std::function<void(FunctionJob&)> _work;
};

// A gate the work waits at until the test opens it.
struct Gate {
    void open() {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    bool waitOpen(const Job& job) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return opened || job.isCancelled(); });
        return opened;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

} // namespace

TEST(Job, ProgressAndTheEndArriveOnTheOwnersThreadInOrder) {
    std::atomic<Qt::HANDLE> workThread = nullptr;
    FunctionJob job([&](FunctionJob& self) {
        workThread = QThread::currentThreadId();
        for (int i = 1; i <= 3; ++i)
            self.reportProgress(i, 3, QStringLiteral("step %1").arg(i));
    });
    QList<int> steps;
    QStringList messages;
    bool finishedOnOwner = false;
    int progressAfterEnd = 0;
    bool ended = false;
    QObject::connect(&job, &Job::progressed, [&](int done, int total, const QString& message) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        EXPECT_EQ(total, 3);
        steps.append(done);
        messages.append(message);
        progressAfterEnd += ended;
    });
    QObject::connect(&job, &Job::finished, [&] {
        finishedOnOwner = QThread::currentThread() == qApp->thread();
        ended = true;
    });
    EXPECT_FALSE(job.isRunning());
    job.start();
    EXPECT_TRUE(job.isRunning());
    ASSERT_EVENTUALLY(ended);
    EXPECT_NE(workThread.load(), QThread::currentThreadId());
    EXPECT_TRUE(finishedOnOwner);
    EXPECT_FALSE(job.isRunning());
    EXPECT_TRUE(job.hasEnded());
    // Coalesced: however many arrived, the last came.
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.last(), 3);
    EXPECT_EQ(messages.last(), QStringLiteral("step 3"));
    EXPECT_EQ(progressAfterEnd, 0);
}

TEST(Job, ProgressReportedWhileTheOwnerIsBusyArrivesOnceAsTheLatest) {
    constexpr int kSteps = 1000;
    FunctionJob job([&](FunctionJob& self) {
        for (int i = 1; i <= kSteps; ++i)
            self.reportProgress(i, kSteps, QStringLiteral("item %1").arg(i));
    });
    QList<int> steps;
    QString message;
    QObject::connect(&job, &Job::progressed, [&](int done, int, const QString& text) {
        steps.append(done);
        message = text;
    });
    job.start();
    // The owner turns no event loop until the work is done.
    ASSERT_TRUE(job.wait(20000));
    ASSERT_EVENTUALLY(!job.isRunning());
    EXPECT_EQ(steps, QList<int>{kSteps});
    EXPECT_EQ(message, QStringLiteral("item %1").arg(kSteps));
}

TEST(Job, ACancelReachesTheWorkAndWaitReturnsOnceItHasEnded) {
    Gate started;
    FunctionJob job([&](FunctionJob& self) {
        started.open();
        while (!self.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    job.start();
    ASSERT_TRUE(started.waitOpen(job));
    EXPECT_FALSE(job.wait(50));
    EXPECT_FALSE(job.hasEnded());
    job.cancel();
    EXPECT_TRUE(job.cancelFlag()->load());
    EXPECT_TRUE(job.wait(10000));
    EXPECT_TRUE(job.hasEnded());
    // The end is still told, later, from the event loop.
    bool ended = false;
    QObject::connect(&job, &Job::finished, [&] { ended = true; });
    EXPECT_FALSE(ended);
    EXPECT_EVENTUALLY(ended);
}

// Blocks of a few megabytes that the work takes and frees page after page (a
// page encoded, its metadata rewritten) serve its next pages without fresh
// memory, whose first touch is a fault every page of memory; once the work
// has ended, no more than a page's blocks stay.
TEST(Job, LargeBlocksTheWorkFreesServeItsNextPagesAndGoWhenItEnds) {
    constexpr size_t kBlock = size_t(3) << 20;
    constexpr int kPages = 8;
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return qint64(usage.ru_minflt);
    };
    const auto touch = [](void* block) {
        std::memset(block, 1, kBlock);
        return static_cast<volatile char*>(block)[kBlock / 2];
    };
    std::vector<qint64> pageFaults;
    const qint64 before = OddFiles::statusBytes("VmRSS:");
    FunctionJob job([&](FunctionJob&) {
        for (int page = 0; page < kPages; ++page) {
            const qint64 from = faults();
            void* encoded = std::malloc(kBlock);
            void* rewritten = std::malloc(kBlock);
            touch(encoded);
            touch(rewritten);
            std::free(encoded);
            std::free(rewritten);
            pageFaults.push_back(faults() - from);
        }
    });
    job.start();
    ASSERT_TRUE(job.wait(20000));
    const qint64 afterEnd = OddFiles::statusBytes("VmRSS:");
    ASSERT_EQ(pageFaults.size(), size_t(kPages));
    const qint64 blockPages = qint64(kBlock) / 4096;
    EXPECT_GT(pageFaults[0], blockPages);
    for (int page = 2; page < kPages; ++page)
        EXPECT_LT(pageFaults[size_t(page)], blockPages / 10) << "page " << page;
    EXPECT_LT(afterEnd - before, qint64(kBlock) * 2 + (qint64(1) << 20))
        << "before " << before << ", after the end " << afterEnd;
}

TEST(Job, AJobThatGoesWhileItRunsStopsItsWorkFirst) {
    std::atomic<bool> workReturned = false;
    Gate started;
    auto job = std::make_unique<FunctionJob>([&](FunctionJob& self) {
        started.open();
        while (!self.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        workReturned = true;
    });
    bool told = false;
    QObject::connect(job.get(), &Job::finished, [&] { told = true; });
    job->start();
    ASSERT_TRUE(started.waitOpen(*job));
    job.reset();
    EXPECT_TRUE(workReturned);
    drainEvents();
    EXPECT_FALSE(told);
}

TEST(Job, TheWorkWaitsForTheOwnersAnswerGivenLater) {
    std::optional<QString> answer;
    FunctionJob job([&](FunctionJob& self) {
        answer = self.askOwner<QString>([](std::function<void(QString)> reply) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            // As a sheet would: the answer comes from a later pass of the loop.
            QTimer::singleShot(20, qApp, [reply] { reply(QStringLiteral("renamed.jpg")); });
        });
    });
    bool ended = false;
    QObject::connect(&job, &Job::finished, [&] { ended = true; });
    job.start();
    ASSERT_EVENTUALLY(ended);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QStringLiteral("renamed.jpg"));
}

TEST(Job, ACancelEndsAWaitForAnAnswerThatNeverComes) {
    std::function<void(int)> keptReply;
    std::optional<int> answer = 7;
    Gate asked;
    auto job = std::make_unique<FunctionJob>([&](FunctionJob& self) {
        answer = self.askOwner<int>([&](std::function<void(int)> reply) {
            keptReply = std::move(reply);
            asked.open();
        });
    });
    job->start();
    ASSERT_EVENTUALLY(asked.opened);
    job->cancel();
    ASSERT_TRUE(job->wait(10000));
    EXPECT_FALSE(answer);
    // An answer given after the job has gone goes nowhere.
    job.reset();
    keptReply(1);
}

TEST(Job, AQuestionOfACancelledJobIsNotAsked) {
    Gate cancelled;
    int asked = 0;
    FunctionJob job([&](FunctionJob& self) {
        cancelled.waitOpen(self);
        self.askOwner<int>([&](std::function<void(int)> reply) {
            ++asked;
            reply(1);
        });
    });
    job.start();
    job.cancel();
    cancelled.open();
    ASSERT_TRUE(job.wait(10000));
    drainEvents();
    EXPECT_EQ(asked, 0);
}

// Qt splits a large picture's conversion over its global pool, unless it is
// asked from a thread of that pool: the work's would queue ahead of the main
// thread's own painting. The pool grows for the work's threads, so the main
// thread keeps as many as before.
TEST(Job, TheWorkAndItsItemsRunOnThreadsOfQtsPoolGrownForThem) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int before = pool.maxThreadCount();
    constexpr int kItems = 3;
    std::atomic<int> onPool = 0;
    std::atomic<int> batch = 0;
    int grownTo = 0;
    std::atomic<int> arrived = 0;
    std::atomic<bool> counted = false;
    FunctionJob job([&](FunctionJob& self) {
        onPool += pool.contains(QThread::currentThread());
        batch += sched_getscheduler(0) == SCHED_BATCH;
        self.setThreadCount(kItems);
        orderedParallel<int>(
            kItems, kItems, std::atomic<bool>(false),
            [&](int i) {
                onPool += pool.contains(QThread::currentThread());
                batch += sched_getscheduler(0) == SCHED_BATCH;
                // Every item under way at once, so that all their threads count.
                ++arrived;
                while (arrived < kItems)
                    std::this_thread::yield();
                // None ends, giving its thread back, before the count is read.
                if (i == 0) {
                    grownTo = pool.maxThreadCount();
                    counted = true;
                }
                while (!counted)
                    std::this_thread::yield();
                return i;
            },
            [](int, int) { return true; });
    });
    job.start();
    ASSERT_TRUE(job.wait(20000));
    EXPECT_EQ(onPool, 1 + kItems);
    EXPECT_EQ(batch, 1 + kItems);
    EXPECT_EQ(grownTo, before + 1 + kItems);
    EXPECT_TRUE(waitFor([&] { return pool.maxThreadCount() == before; }));
    // The pool's threads go back to ordinary work once the job's is done.
    std::atomic<int> ordinary = 0;
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&] { ordinary += sched_getscheduler(0) == SCHED_OTHER; });
    pool.waitForDone();
    EXPECT_EQ(ordinary, before);
    drainEvents();
}

TEST(OrderedParallel, ItemsMadeSideBySideAreTakenInOrder) {
    // Item 0 is made only once item 3 has been: with one thread at a time this
    // would never end; taken out of order it would show.
    std::mutex mutex;
    std::condition_variable changed;
    std::set<int> made;
    std::set<std::thread::id> makers;
    QList<int> taken;
    const std::atomic<bool> stop = false;
    const std::thread::id caller = std::this_thread::get_id();
    orderedParallel<int>(
        8, 4, stop,
        [&](int i) {
            std::unique_lock lock(mutex);
            makers.insert(std::this_thread::get_id());
            if (i == 0)
                changed.wait(lock, [&] { return made.count(3); });
            made.insert(i);
            changed.notify_all();
            return i * 10;
        },
        [&](int i, int item) {
            EXPECT_EQ(item, i * 10);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            taken.append(i);
            return true;
        });
    EXPECT_EQ(taken, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_GT(makers.size(), 1u);
    EXPECT_TRUE(made.count(3));
}

TEST(OrderedParallel, StoppingStartsNoMoreItemsAndTakesNoMore) {
    const struct {
        const char* what;
        int threads;
        bool byTake;
    } cases[] = {
        {"one thread, stopped by the flag", 1, false},
        {"four threads, stopped by the flag", 4, false},
        {"one thread, stopped by take", 1, true},
        {"four threads, stopped by take", 4, true},
    };
    for (const auto& c : cases) {
        std::atomic<bool> stop = false;
        std::atomic<int> started = 0;
        QList<int> taken;
        orderedParallel<int>(
            1000, c.threads, stop,
            [&](int i) {
                ++started;
                return i;
            },
            [&](int i, int) {
                taken.append(i);
                if (i == 2 && !c.byTake)
                    stop = true;
                return c.byTake ? i < 2 : true;
            });
        EXPECT_EQ(taken, (QList<int>{0, 1, 2})) << c.what;
        // At most the items a thread may make ahead, and those under way.
        EXPECT_LE(started.load(), 3 + 3 * c.threads) << c.what;
    }
}

TEST(OrderedParallel, AtMostTwoItemsAThreadWaitUntaken) {
    std::atomic<int> made = 0;
    int mostAhead = 0;
    const std::atomic<bool> stop = false;
    orderedParallel<int>(
        200, 3, stop,
        [&](int i) {
            ++made;
            return i;
        },
        [&](int i, int) {
            mostAhead = std::max(mostAhead, made.load() - i);
            // Taking is slow: makers must wait for it, not run ahead.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return true;
        });
    EXPECT_EQ(made.load(), 200);
    EXPECT_LE(mostAhead, 2 * 3 + 1);
}
