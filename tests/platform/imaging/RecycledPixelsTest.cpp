#include "platform/imaging/RecycledPixels.h"

#include "support/WaitFor.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <list>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each case runs on a thread of its own, whose pool starts empty.
template <typename Body> void onFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

constexpr QSize kLarge(1200, 1000); // 4.8 MB at 32 bits a pixel

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

bool overlap(const QImage& a, const QImage& b) {
    return a.constBits() < b.constBits() + b.sizeInBytes() &&
           b.constBits() < a.constBits() + a.sizeInBytes();
}

// The pictures a case holds, on any of its threads, each added once it has
// been written (a picture written after that would be a copy of its own). A
// picture made on memory that one of them still holds is a failed
// expectation; from then on every picture is kept for ever, so that no memory
// is let go twice, which would crash the program before the failure is told.
class Held {
public:
    // Holds the picture; false when its memory was another's, or was before.
    bool add(const QImage& picture) {
        std::lock_guard lock(_mutex);
        for (const QImage& held : _pictures)
            if (overlap(held, picture)) {
                ADD_FAILURE() << "a picture was made on memory another picture still holds";
                _broken = true;
                break;
            }
        _pictures.push_back(picture);
        if (_broken)
            new std::list<QImage>(std::move(_pictures));
        return !_broken;
    }
    void letGo(const QImage& picture) {
        std::lock_guard lock(_mutex);
        _pictures.remove_if(
            [&](const QImage& held) { return held.constBits() == picture.constBits(); });
    }

private:
    std::mutex _mutex;
    std::list<QImage> _pictures;
    bool _broken = false;
};

} // namespace

TEST(RecycledPixelsTest, MakesPicturesOfTheSizeAndFormatAsked) {
    struct Case {
        QSize size;
        QImage::Format format;
        qsizetype bytesPerLine;
    };
    onFreshThread([] {
        for (const Case& c : {Case{{300, 200}, QImage::Format_RGB32, 1200},
                              Case{{301, 7}, QImage::Format_Grayscale8, 304},
                              Case{{1, 1}, QImage::Format_ARGB32, 4},
                              Case{{3001, 2000}, QImage::Format_RGB888, 9004},
                              Case{{2550, 3300}, QImage::Format_ARGB32_Premultiplied, 10200}}) {
            QImage image = RecycledPixels::make(c.size, c.format);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), c.size);
            EXPECT_EQ(image.format(), c.format);
            EXPECT_EQ(image.bytesPerLine(), c.bytesPerLine);
            // Writable in place, to the last byte.
            const uchar* bits = image.constBits();
            image.fill(Qt::white);
            EXPECT_EQ(image.constBits(), bits);
            EXPECT_EQ(image.pixelColor(c.size.width() - 1, c.size.height() - 1), QColor(Qt::white));
        }
        EXPECT_TRUE(RecycledPixels::make(QSize(0, 10), QImage::Format_RGB32).isNull());
        EXPECT_TRUE(RecycledPixels::make(QSize(10, 10), QImage::Format_Invalid).isNull());
        EXPECT_TRUE(RecycledPixels::make(QSize(1 << 30, 1 << 30), QImage::Format_RGB32).isNull());
    });
}

TEST(RecycledPixelsTest, TheNextPictureOfAboutTheSizeReusesTheMemoryLetGo) {
    onFreshThread([] {
        Held held;
        QImage first = RecycledPixels::make(kLarge, QImage::Format_RGB32);
        const uchar* memory = first.constBits();
        QImage sharer = first;
        first = QImage();
        // Still held.
        EXPECT_EQ(RecycledPixels::keptBytes(), 0);
        sharer = QImage();
        EXPECT_GE(RecycledPixels::keptBytes(), kLarge.width() * kLarge.height() * 4);

        // Much smaller: memory of its own.
        const QImage small = RecycledPixels::make(QSize(600, 500), QImage::Format_RGB32);
        EXPECT_NE(small.constBits(), memory);
        // A little smaller, in another format: the memory let go.
        const QImage again = RecycledPixels::make(QSize(1100, 1000), QImage::Format_ARGB32);
        EXPECT_EQ(again.constBits(), memory);
        EXPECT_EQ(RecycledPixels::keptBytes(), 0);
        // Made meanwhile: memory of its own.
        ASSERT_TRUE(held.add(again));
        ASSERT_TRUE(held.add(RecycledPixels::make(kLarge, QImage::Format_RGB32)));
    });
}

TEST(RecycledPixelsTest, AThreadKeepsABoundedAmount) {
    onFreshThread([] {
        {
            std::vector<QImage> many;
            for (int i = 0; i < RecycledPixels::kMaxKeptBuffers + 3; ++i)
                many.push_back(RecycledPixels::make(kLarge, QImage::Format_RGB32));
        }
        EXPECT_GT(RecycledPixels::keptBytes(), 0);
        EXPECT_LE(RecycledPixels::keptBytes(), RecycledPixels::kMaxKeptBuffers *
                                                   qsizetype(kLarge.width() * kLarge.height() * 4) *
                                                   2);
        {
            const int side = 10100; // over the bound at 32 bits a pixel
            static_assert(qsizetype(side) * side * 4 > RecycledPixels::kMaxKeptBytes);
            const QImage huge = RecycledPixels::make(QSize(side, side), QImage::Format_RGB32);
            ASSERT_FALSE(huge.isNull());
        }
        EXPECT_LE(RecycledPixels::keptBytes(), RecycledPixels::kMaxKeptBytes);
    });
}

TEST(RecycledPixelsTest, ThreadsNeverShareMemoryAndPicturesOutliveTheirThread) {
    constexpr int kThreads = 6;
    Held held;
    std::atomic<int> overwritten{0};
    std::vector<QImage> survivors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &held, &overwritten, &survivors] {
            // Each picture is made while the one before is still held, so
            // that memory handed out twice shows as two pictures on it.
            QImage before;
            for (int round = 0; round < 40; ++round) {
                QImage image = RecycledPixels::make(QSize(600 + t, 600), QImage::Format_RGB32);
                image.fill(QColor(t, round, 0));
                if (!held.add(image))
                    return;
                std::this_thread::yield();
                for (int y = 0; y < image.height(); y += 37)
                    if (image.pixel(round % image.width(), y) != qRgb(t, round, 0))
                        ++overwritten;
                held.letGo(before);
                before = image;
            }
            survivors[size_t(t)] = before;
            held.letGo(before);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overwritten.load(), 0);
    // Their threads have ended; the pictures are whole and go on this one.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(survivors[size_t(t)].pixel(599, 599), qRgb(t, 39, 0));
    survivors.clear();
}

// Items of a job on several threads, each holding two large pictures at once
// (never written: a picture on memory handed out twice must not be written
// before the failure is told).
TEST(RecycledPixelsTest, AJobsItemsStartWithinItsBudgetAndShareOnePool) {
    constexpr int kItems = 12;
    constexpr int kThreads = 4;
    // What one item holds, as the budget measures it.
    qsizetype itemBytes = 0;
    {
        RecycledPixels::Budget measure;
        std::thread([&] {
            const RecycledPixels::Budget::Item item(measure, 0);
            const QImage a = RecycledPixels::make(kLarge, QImage::Format_RGB32);
            const QImage b = RecycledPixels::make(kLarge, QImage::Format_RGB32);
        }).join();
        itemBytes = measure.itemNeed();
        ASSERT_GE(itemBytes, 2 * kLarge.width() * kLarge.height() * 4);
    }

    struct Case {
        qsizetype bytes;
        int atOnce;     // what the budget allows
        bool keepsSome; // whether it has room to keep memory for the next item
    };
    // A budget smaller than one item still gets the items made, one at a time.
    for (const Case& c :
         {Case{itemBytes * 5 / 2, 2, true}, Case{itemBytes, 1, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(c.atOnce);
        RecycledPixels::Budget budget(c.bytes, itemBytes);
        Held held;
        std::mutex mutex;
        std::condition_variable changed;
        int next = 0;
        int underWay = 0;
        bool reachedTheBound = false;
        std::set<const uchar*> memory;
        const auto work = [&] {
            for (;;) {
                int index;
                {
                    std::lock_guard lock(mutex);
                    if (next == kItems)
                        return;
                    index = next++;
                }
                const RecycledPixels::Budget::Item item(budget, index);
                {
                    // The first items wait for each other: as many as the
                    // budget allows are under way together.
                    std::unique_lock lock(mutex);
                    ++underWay;
                    EXPECT_LE(underWay, c.atOnce);
                    reachedTheBound |= underWay == c.atOnce;
                    changed.notify_all();
                    changed.wait(lock, [&] { return reachedTheBound; });
                }
                const QImage a = RecycledPixels::make(kLarge, QImage::Format_RGB32);
                const QImage b = RecycledPixels::make(kLarge, QImage::Format_ARGB32);
                const bool apart = held.add(a) && held.add(b);
                held.letGo(a);
                held.letGo(b);
                std::lock_guard lock(mutex);
                memory.insert(a.constBits());
                memory.insert(b.constBits());
                --underWay;
                if (!apart)
                    return;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(work);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_TRUE(reachedTheBound);
        EXPECT_EQ(budget.mostItemsAtOnce(), c.atOnce);
        EXPECT_EQ(budget.itemNeed(), itemBytes);
        // One pool for all the threads, keeping no more than the items under
        // way at once need: the same memory went round them.
        EXPECT_LE(budget.peakBytes(), std::max(c.bytes, itemBytes));
        if (c.keepsSome) {
            EXPECT_LE(int(memory.size()), 2 * c.atOnce);
        }
    }
}

TEST(RecycledPixelsTest, MemoryLetGoByOneItemServesTheNextOnAnotherThreadUntilTheBudgetGoes) {
    auto budget = std::make_unique<RecycledPixels::Budget>();
    const uchar* memory = nullptr;
    QImage outliving;
    std::thread([&] {
        const RecycledPixels::Budget::Item item(*budget, 0);
        memory = RecycledPixels::make(kLarge, QImage::Format_RGB32).constBits();
        EXPECT_GT(RecycledPixels::keptBytes(), 0);
    }).join();
    std::thread([&] {
        const RecycledPixels::Budget::Item item(*budget, 1);
        outliving = RecycledPixels::make(kLarge, QImage::Format_RGB32);
        EXPECT_EQ(outliving.constBits(), memory);
        EXPECT_EQ(RecycledPixels::keptBytes(), 0);
    }).join();
    onFreshThread([&] {
        // Let go after its budget has gone: its memory is freed, not kept by
        // the thread that lets it go.
        budget.reset();
        outliving = QImage();
        EXPECT_EQ(RecycledPixels::keptBytes(), 0);
    });
}

// An item's room for work whose pictures are of the sizes the last item made
// keeps the memory that item let go for them, as much of it as the room holds
// pictures, and counts it once: counted beside the room, it was let go, and
// each page of a print made its pictures on fresh memory. Room that holds no
// pictures lets it go.
TEST(RecycledPixelsTest, RoomForAnItemsPicturesKeepsTheMemoryLetGoForThem) {
    const qsizetype picture = RecycledPixels::memoryFor(kLarge.width() * kLarge.height() * 4);
    // Two pictures and, beside them, as much again that is no picture (a file's bytes).
    const qsizetype room = 3 * picture;
    const struct {
        const char* name;
        qsizetype pictureBytes;
        int keptPictures;
    } cases[] = {
        {"no pictures in the room", 0, 0},
        {"one picture in the room", picture, 1},
        {"both pictures in the room", 2 * picture, 2},
        {"more than was let go", 3 * picture, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecycledPixels::Budget budget;
        std::set<const uchar*> firstItems;
        for (int index = 0; index < 2; ++index)
            onFreshThread([&] {
                const RecycledPixels::Budget::Item item(budget, index);
                const RecycledPixels::Budget::Reservation reserved(room, c.pictureBytes);
                EXPECT_EQ(RecycledPixels::keptBytes(), index == 0 ? 0 : c.keptPictures * picture);
                const QImage a = RecycledPixels::make(kLarge, QImage::Format_RGB32);
                const QImage b = RecycledPixels::make(kLarge, QImage::Format_RGB32);
                if (index == 0) {
                    firstItems = {a.constBits(), b.constBits()};
                } else {
                    // The memory kept went into the pictures.
                    EXPECT_EQ(RecycledPixels::keptBytes(), 0);
                    const int reused =
                        int(firstItems.count(a.constBits()) + firstItems.count(b.constBits()));
                    EXPECT_GE(reused, c.keptPictures);
                }
            });
        EXPECT_LE(budget.peakBytes(), room);
    }
}

// What an item's work will hold (a decode: its picture, the file's bytes, its
// decoder's buffers) waits for room in the job's budget beside the items under
// way, and the pictures it makes meanwhile come out of it: two decodes that
// each fit the budget alone run one after the other. When every item under
// way waits so, the lowest goes on, so that the job always gets on, and only
// it, where the budget is smaller than one decode. Work within work given
// room (a decode within its page's drawing) takes that room and adds nothing
// to it.
TEST(RecycledPixelsTest, AnItemsWorkWaitsForRoomBesideTheItemsUnderWay) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    struct Case {
        const char* what;
        // Pictures each item holds before it reserves.
        int picturesFirst;
        // What work within the reserved work reserves again.
        qsizetype within;
        // What each item's work reserves.
        qsizetype reserves = 20 * kMiB;
    };
    for (const Case& c : {Case{"reserving first", 0, 0}, Case{"every item holding a picture", 1, 0},
                          Case{"a reservation within the reservation", 0, 16 * kMiB},
                          Case{"a budget smaller than one item's work", 0, 0, 40 * kMiB}}) {
        SCOPED_TRACE(c.what);
        RecycledPixels::Budget budget(30 * kMiB);
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        // What the items did, in order: +i reserved, -i ended.
        std::vector<int> done;
        const auto work = [&](int index) {
            const RecycledPixels::Budget::Item item(budget, index);
            std::vector<QImage> pictures;
            for (int p = 0; p < c.picturesFirst; ++p)
                pictures.push_back(RecycledPixels::make(kLarge, QImage::Format_RGB32));
            {
                // Both items are under way before either reserves.
                std::unique_lock lock(mutex);
                ++holding;
                changed.notify_all();
                changed.wait(lock, [&] { return holding == 2; });
            }
            {
                const RecycledPixels::Budget::Reservation room(c.reserves);
                const RecycledPixels::Budget::Reservation inner(c.within);
                {
                    std::lock_guard lock(mutex);
                    done.push_back(index + 1);
                }
                // Out of the reservation: the budget holds no more for it.
                pictures.push_back(RecycledPixels::make(QSize(2000, 2000), QImage::Format_RGB32));
            }
            {
                std::lock_guard lock(mutex);
                done.push_back(-(index + 1));
            }
            pictures.clear();
        };
        std::thread second(work, 1);
        std::thread first(work, 0);
        first.join();
        second.join();
        // One after the other; the lowest first where both had to wait.
        ASSERT_EQ(done.size(), 4u);
        EXPECT_EQ(done[1], -done[0]);
        EXPECT_EQ(done[3], -done[2]);
        if (c.picturesFirst > 0) {
            EXPECT_EQ(done[0], 1);
        }
        // The reservation counted once: it and the pictures beside it.
        EXPECT_LE(budget.peakBytes(),
                  std::max(30 * kMiB, c.reserves) + c.picturesFirst * 2 * 8 * kMiB);
        EXPECT_GE(budget.itemNeed(), c.reserves);
    }
}

// When every item under way waits for room, the one already holding the most
// goes on, not the lowest: a decode that has read its file and waits for the
// room of its picture would otherwise go on holding its file while another
// reads its own beside it.
TEST(RecycledPixelsTest, WhenEveryItemWaitsForRoomTheOneHoldingTheMostGoesOn) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    RecycledPixels::Budget budget(30 * kMiB);
    std::mutex mutex;
    std::condition_variable changed;
    int underWay = 0;
    bool thirdHoldsRoom = false;
    // The reservations granted, in order: 10 * item + 1 the outer one, + 2 the inner.
    std::vector<int> granted;
    const auto note = [&](int what) {
        std::lock_guard lock(mutex);
        granted.push_back(what);
        if (what == 21)
            thirdHoldsRoom = true;
        changed.notify_all();
    };
    const auto work = [&](int index) {
        const RecycledPixels::Budget::Item item(budget, index);
        {
            std::unique_lock lock(mutex);
            ++underWay;
            changed.notify_all();
            // The highest takes its room first; the others ask once it holds it.
            changed.wait(lock, [&] { return underWay == 3 && (index == 2 || thirdHoldsRoom); });
        }
        const RecycledPixels::Budget::Reservation room(20 * kMiB);
        note(10 * index + 1);
        if (index == 2) {
            // More than the budget has beside what it holds: it waits until
            // the other two wait as well.
            const RecycledPixels::Budget::Reservation more(40 * kMiB);
            note(10 * index + 2);
        }
    };
    std::vector<std::thread> threads;
    for (int index = 0; index < 3; ++index)
        threads.emplace_back(work, index);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(granted.size(), 4u);
    EXPECT_EQ(granted[0], 21);
    EXPECT_EQ(granted[1], 22);
}

// Whether the thread sleeps (a wait on a lock or a condition), as the system
// tells it.
bool sleeps(pid_t thread) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) == "S";
}

// An item waiting for room leaves the job's kept pictures kept, for the items
// under way. It took them aside as it waited and let them go only once it
// went on: for so long they were neither kept nor given back, and the items
// that went on made more beside them.
TEST(RecycledPixelsTest, AnItemWaitingForRoomLeavesTheKeptPicturesKept) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    RecycledPixels::Budget budget(40 * kMiB);
    std::mutex mutex;
    std::condition_variable changed;
    bool secondUnderWay = false;
    bool firstHoldsRoom = false;
    std::atomic<pid_t> waiting{0};
    std::thread second([&] {
        const RecycledPixels::Budget::Item item(budget, 1);
        std::unique_lock lock(mutex);
        secondUnderWay = true;
        changed.notify_all();
        changed.wait(lock, [&] { return firstHoldsRoom; });
        lock.unlock();
        waiting = pid_t(syscall(SYS_gettid));
        // Past what the budget has beside the first item's room.
        const RecycledPixels::Budget::Reservation room(30 * kMiB);
    });
    onFreshThread([&] {
        const RecycledPixels::Budget::Item item(budget, 0);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return secondUnderWay; });
        }
        const RecycledPixels::Budget::Reservation room(20 * kMiB);
        // Made out of the room and let go: kept for the job.
        RecycledPixels::make(kLarge, QImage::Format_RGB32);
        const qsizetype kept = RecycledPixels::keptBytes();
        EXPECT_GE(kept, kLarge.width() * kLarge.height() * 4);
        {
            std::lock_guard lock(mutex);
            firstHoldsRoom = true;
            changed.notify_all();
        }
        while (!(waiting != 0 && sleeps(waiting)))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(RecycledPixels::keptBytes(), kept);
    });
    second.join();
}

// The memory of a large picture a job lets go beyond what it keeps goes back
// to the system at once, even after a larger one was let go: the C library's
// heap would keep it resident for later, beside what the next job's budget
// counts.
TEST(RecycledPixelsTest, MemoryAJobLetsGoGoesBackToTheSystem) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    const auto pictureOfAJob = [](QSize size) {
        RecycledPixels::Budget budget(256 * kMiB);
        const RecycledPixels::Budget::Item item(budget, 0);
        QImage picture = RecycledPixels::make(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture.sizeInBytes();
    };
    onFreshThread([&] {
        EXPECT_EQ(pictureOfAJob(QSize(3000, 2000)), 24'000'000);
        const qint64 before = residentBytes();
        ASSERT_GT(before, 0);
        EXPECT_EQ(pictureOfAJob(QSize(2000, 2000)), 16'000'000);
        EXPECT_LT(residentBytes() - before, 4 * kMiB);
    });
}

// A picture offered is what the next `make` of its size and format on the
// thread answers, once, the same pixels, not a copy: a decoder decodes into
// the page's world it was handed. Other sizes and formats, later asks and
// other threads get pictures of their own.
TEST(RecycledPixelsTest, AnOfferedPictureIsMadeOnceForItsSizeAndFormat) {
    QImage world(kLarge, QImage::Format_RGB32);
    const uchar* const bits = world.constBits();
    const RecycledPixels::Offer offer(std::move(world));
    QImage elsewhere;
    std::thread other([&] { elsewhere = RecycledPixels::make(kLarge, QImage::Format_RGB32); });
    other.join();
    EXPECT_NE(elsewhere.constBits(), bits);
    EXPECT_NE(RecycledPixels::make(kLarge, QImage::Format_ARGB32).constBits(), bits);
    EXPECT_NE(RecycledPixels::make(kLarge / 2, QImage::Format_RGB32).constBits(), bits);
    QImage made = RecycledPixels::make(kLarge, QImage::Format_RGB32);
    EXPECT_EQ(made.constBits(), bits);
    // Its only owner: writing to it writes the offered pixels.
    EXPECT_EQ(made.bits(), bits);
    EXPECT_NE(RecycledPixels::make(kLarge, QImage::Format_RGB32).constBits(), bits);
}

// A cancelled job's items wait no more, neither to start nor for room: each
// goes on at once, while the item it waited on still holds its room, sees
// that its job is cancelled, and reserves nothing. Long decodes look there
// between their rows.
TEST(RecycledPixelsTest, ACancelledJobsItemsStopWaitingToStartAndForRoom) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    struct Case {
        const char* what;
        // What an item is thought to need: the budget's whole, so that one
        // starts at a time, or nothing, so that both start.
        qsizetype guess;
    };
    for (const Case& c : {Case{"waiting to start", 30 * kMiB}, Case{"waiting for room", 0}}) {
        SCOPED_TRACE(c.what);
        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        RecycledPixels::Budget budget(30 * kMiB, c.guess, cancel);
        std::mutex mutex;
        std::condition_variable changed;
        bool firstHoldsRoom = false;
        bool secondDone = false;
        std::atomic<pid_t> second{0};
        bool sawCancel = false;
        bool secondCancelledBefore = true;
        std::thread first([&] {
            const RecycledPixels::Budget::Item item(budget, 0);
            const RecycledPixels::Budget::Reservation room(20 * kMiB);
            std::unique_lock lock(mutex);
            firstHoldsRoom = true;
            changed.notify_all();
            // Holds its room until the second has gone on.
            changed.wait(lock, [&] { return secondDone; });
        });
        std::thread waiter([&] {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return firstHoldsRoom; });
            }
            second = pid_t(syscall(SYS_gettid));
            const RecycledPixels::Budget::Item item(budget, 1);
            secondCancelledBefore = false;
            {
                const RecycledPixels::Budget::Reservation room(20 * kMiB);
                sawCancel = RecycledPixels::Budget::cancelled();
            }
            std::lock_guard lock(mutex);
            secondDone = true;
            changed.notify_all();
        });
        ASSERT_TRUE(waitFor([&] { return second != 0 && sleeps(second); }));
        EXPECT_FALSE(RecycledPixels::Budget::cancelled());
        *cancel = true;
        budget.wake();
        waiter.join();
        first.join();
        EXPECT_FALSE(secondCancelledBefore);
        EXPECT_TRUE(sawCancel);
        // Nothing reserved for the cancelled item.
        EXPECT_LE(budget.peakBytes(), 20 * kMiB);
    }
}

// The work of no job shares one budget for the whole process: a reservation
// on a thread at work on no item waits until it fits beside the others, one
// alone goes on whatever it holds, and the main thread, whose decodes are
// small, waits for none but is counted.
TEST(RecycledPixelsTest, TheWorkOfNoJobSharesOneBudgetForTheProcess) {
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    RecycledPixels::OutsideJobs::setBytes(50 * kMiB);
    RecycledPixels::OutsideJobs::takePeak();
    std::mutex mutex;
    int holding = 0;
    int mostHolding = 0;
    const auto work = [&](qsizetype bytes) {
        const RecycledPixels::Budget::Reservation room(bytes);
        {
            std::lock_guard lock(mutex);
            mostHolding = std::max(mostHolding, ++holding);
        }
        // Within work given room: counted within it, never waiting on itself.
        const RecycledPixels::Budget::Reservation within(bytes / 2);
        std::this_thread::yield();
        std::lock_guard lock(mutex);
        --holding;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back(work, 20 * kMiB);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(mostHolding, 2);
    EXPECT_LE(RecycledPixels::OutsideJobs::takePeak(), 50 * kMiB + 2 * 10 * kMiB);
    // Larger than the budget, alone.
    onFreshThread([&] { work(80 * kMiB); });
    EXPECT_EQ(RecycledPixels::OutsideJobs::takePeak(), 120 * kMiB);
    // The main thread goes on beside a thread that holds the whole budget.
    bool held = false;
    bool mainDone = false;
    std::condition_variable changed;
    std::thread holder([&] {
        const RecycledPixels::Budget::Reservation room(50 * kMiB);
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return mainDone; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    {
        const RecycledPixels::Budget::Reservation room(20 * kMiB);
        std::lock_guard lock(mutex);
        mainDone = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_EQ(RecycledPixels::OutsideJobs::takePeak(), 70 * kMiB);
    RecycledPixels::OutsideJobs::setBytes(0);
}
