#include "platform/imaging/RecycledPixels.h"

#include "platform/foundation/HugePages.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

using RecycledPixels::Budget;

namespace {

// Large buffers start on a huge page boundary, so that all of them can be
// backed by huge pages where the system has them.
constexpr size_t kHugePage = size_t(2) << 20;

struct Buffer {
    void* memory = nullptr;
    size_t capacity = 0;
};

size_t alignmentFor(size_t bytes) {
    return bytes >= size_t(HugePages::kLargeBuffer) ? kHugePage : 64;
}

size_t capacityFor(size_t bytes) {
    const size_t alignment = alignmentFor(bytes);
    return (bytes + alignment - 1) & ~(alignment - 1);
}

bool mapped(size_t capacity) {
    return alignmentFor(capacity) == kHugePage;
}

// Large buffers are mapped on their own, so that one let go goes back to the
// system at once. From the C library's heap it would not: once a block larger
// than it is has been let go, the library takes such blocks from each thread's
// heap and keeps them there, resident, when they are let go, beside the
// memory a job's budget counts.
void* allocate(size_t capacity) {
    if (!mapped(capacity))
        return std::aligned_alloc(alignmentFor(capacity), capacity);
    const size_t span = capacity + kHugePage;
    void* area = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (begin + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > begin)
        ::munmap(area, aligned - begin);
    if (const uintptr_t end = begin + span; end > aligned + capacity)
        ::munmap(reinterpret_cast<void*>(aligned + capacity), end - aligned - capacity);
    void* memory = reinterpret_cast<void*>(aligned);
    HugePages::advise(memory, qsizetype(capacity));
    return memory;
}

void release(const Buffer& buffer) {
    if (!buffer.memory)
        return;
    if (mapped(buffer.capacity))
        ::munmap(buffer.memory, buffer.capacity);
    else
        std::free(buffer.memory);
}

void release(const std::vector<Buffer>& buffers) {
    for (const Buffer& buffer : buffers)
        release(buffer);
}

// The smallest kept buffer that holds the bytes and is not more than twice
// their size.
std::vector<Buffer>::iterator bestFit(std::vector<Buffer>& kept, size_t bytes) {
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->capacity >= bytes && it->capacity / 2 <= bytes &&
            (best == kept.end() || it->capacity < best->capacity))
            best = it;
    return best;
}

// What a thread outside a job keeps.
class ThreadPool {
public:
    ~ThreadPool() {
        release(_kept);
        _kept.clear();
        tAlive = false;
    }

    // Taken out of the pool; no memory when none fits.
    Buffer take(size_t bytes) {
        const auto best = bestFit(_kept, bytes);
        if (best == _kept.end())
            return {};
        const Buffer buffer = *best;
        _kept.erase(best);
        return buffer;
    }

    // Keeps the buffer, letting the oldest go while over the bounds.
    void keep(Buffer buffer) {
        if (buffer.capacity > size_t(RecycledPixels::kMaxKeptBytes)) {
            release(buffer);
            return;
        }
        _kept.push_back(buffer);
        while (int(_kept.size()) > RecycledPixels::kMaxKeptBuffers ||
               keptBytes() > size_t(RecycledPixels::kMaxKeptBytes)) {
            release(_kept.front());
            _kept.erase(_kept.begin());
        }
    }

    size_t keptBytes() const {
        size_t bytes = 0;
        for (const Buffer& buffer : _kept)
            bytes += buffer.capacity;
        return bytes;
    }

    // False once this thread's pool has gone: a picture let go after that,
    // while the thread ends, frees its memory itself.
    static inline thread_local bool tAlive = true;

private:
    std::vector<Buffer> _kept;
};

ThreadPool* threadPool() {
    thread_local ThreadPool pool;
    return ThreadPool::tAlive ? &pool : nullptr;
}

} // namespace

struct Budget::State {
    State(size_t budgetBytes, size_t itemGuess, std::shared_ptr<const std::atomic<bool>> cancel)
        : bytes(budgetBytes), guess(itemGuess), cancelled(std::move(cancel)) {}

    bool isCancelled() const { return cancelled && cancelled->load(); }

    // What an item is counted at when items are admitted.
    size_t need() const { return measured ? measuredNeed : std::max(guess, measuredNeed); }

    // The lowest waiting item, when it fits beside those under way.
    bool admits(int index) const {
        if (index != *waiting.begin())
            return false;
        const size_t each = need();
        return underWay == 0 || each == 0 || size_t(underWay) + 1 <= bytes / each;
    }

    // Whether `more` bytes fit beside those in use and reserved, once kept
    // buffers are let go.
    bool fits(size_t more) const { return inUse + reserved + more <= bytes; }

    // What the pictures may take, in use and kept: the budget, and once an
    // item's need is known no more than the most items under way at once
    // need (not those under way this moment: between one item's end and the
    // next one's start the next one's memory is kept).
    size_t limit() const {
        const size_t each = need();
        const size_t items = size_t(std::max(mostAtOnce, 1));
        return each == 0 || each > bytes / items ? bytes : items * each;
    }

    // What the pictures and the reservations hold: kept buffers that the
    // pictures still to be made out of the reservations will take are
    // counted once.
    size_t held() const { return inUse + reserved + keptBytes - std::min(keptBytes, pictureRoom); }

    // Lets kept buffers go, the oldest first, until `more` bytes fit the limit.
    void trim(size_t more, std::vector<Buffer>& freed) {
        while (!kept.empty() && held() + more > limit()) {
            freed.push_back(kept.front());
            keptBytes -= kept.front().capacity;
            kept.erase(kept.begin());
        }
    }

    void notePeak() { peak = std::max(peak, held()); }

    // When every item under way waits for room, the one that goes on all the
    // same: the one holding the most, the lowest of those holding as much.
    // Another would add all it needs to what that one goes on holding while
    // it waits (a decode's file read, say).
    int goesOnRegardless() const;

    std::mutex mutex;
    // An item ended or started: a waiting one may fit now.
    std::condition_variable changed;
    const size_t bytes;
    const size_t guess;
    const std::shared_ptr<const std::atomic<bool>> cancelled;
    // The most one item held at once, so far.
    size_t measuredNeed = 0;
    // Whether an item has ended, so that the measure replaces the guess.
    bool measured = false;
    int underWay = 0;
    int mostAtOnce = 0;
    std::set<int> waiting;
    size_t inUse = 0;
    // Bytes reserved by items for work under way, less the pictures made
    // out of them; of those, the room for pictures.
    size_t reserved = 0;
    size_t pictureRoom = 0;
    // The items waiting for room for a reservation.
    std::map<int, const Item::Use*> waitingForRoom;
    std::vector<Buffer> kept;
    size_t keptBytes = 0;
    size_t peak = 0;
    // False once the budget has gone: pictures let go after that free their memory.
    bool open = true;
};

// The item a thread works on, and what its pictures hold.
struct Budget::Item::Use {
    std::shared_ptr<State> state;
    int index = 0;
    size_t held = 0;
    // What is left of its reservation, and of that the room for pictures.
    size_t reserved = 0;
    size_t pictureRoom = 0;
    size_t peak = 0;
    Use* previous = nullptr;
};

int Budget::State::goesOnRegardless() const {
    int index = waitingForRoom.begin()->first;
    size_t most = 0;
    for (const auto& [waiting, use] : waitingForRoom)
        if (const size_t holds = use->held + use->reserved; holds > most) {
            most = holds;
            index = waiting;
        }
    return index;
}

namespace {

thread_local Budget::Item::Use* tUse = nullptr;

// The memory behind one picture, and the budget it goes back to (none: the
// pool of the thread that lets it go).
struct Lent {
    Buffer buffer;
    std::shared_ptr<Budget::State> budget;
};

// A buffer for the item's picture, counted as in use; no memory when the
// budget has gone or none can be had.
Buffer takeFromBudget(Budget::Item::Use& use, size_t bytes) {
    Budget::State& budget = *use.state;
    std::vector<Buffer> freed;
    Buffer buffer;
    {
        std::lock_guard lock(budget.mutex);
        if (!budget.open)
            return {};
        const auto best = bestFit(budget.kept, bytes);
        if (best != budget.kept.end()) {
            buffer = *best;
            budget.keptBytes -= buffer.capacity;
            budget.kept.erase(best);
        } else {
            buffer.capacity = capacityFor(bytes);
            budget.trim(buffer.capacity, freed);
        }
        // Out of the item's reservation, as far as it goes.
        const size_t reserved = std::min(use.reserved, buffer.capacity);
        use.reserved -= reserved;
        budget.reserved -= reserved;
        const size_t pictureRoom = std::min(use.pictureRoom, reserved);
        use.pictureRoom -= pictureRoom;
        budget.pictureRoom -= pictureRoom;
        budget.inUse += buffer.capacity;
        use.held += buffer.capacity;
        use.peak = std::max(use.peak, use.held + use.reserved);
        budget.measuredNeed = std::max(budget.measuredNeed, use.peak);
        budget.notePeak();
    }
    // Memory is got and freed outside the lock: the other threads never wait
    // on the system for it.
    release(freed);
    if (!buffer.memory)
        buffer.memory = allocate(buffer.capacity);
    if (!buffer.memory) {
        std::lock_guard lock(budget.mutex);
        budget.inUse -= buffer.capacity;
        use.held -= buffer.capacity;
        return {};
    }
    return buffer;
}

void giveBack(Budget::State& budget, Buffer buffer) {
    bool kept = false;
    {
        std::lock_guard lock(budget.mutex);
        budget.inUse -= buffer.capacity;
        if (tUse && tUse->state.get() == &budget)
            tUse->held -= std::min(tUse->held, buffer.capacity);
        if (budget.open && budget.inUse + budget.keptBytes + buffer.capacity <= budget.limit()) {
            budget.kept.push_back(buffer);
            budget.keptBytes += buffer.capacity;
            budget.notePeak();
            kept = true;
        }
    }
    // An item waiting for room for its reservation may fit now.
    budget.changed.notify_all();
    if (!kept)
        release(buffer);
}

void letGo(void* info) {
    const std::unique_ptr<Lent> lent(static_cast<Lent*>(info));
    if (lent->budget) {
        giveBack(*lent->budget, lent->buffer);
        return;
    }
    // A thread at work on a job's item keeps none but the job's memory.
    ThreadPool* pool = tUse ? nullptr : threadPool();
    if (pool)
        pool->keep(lent->buffer);
    else
        release(lent->buffer);
}

// The picture offered on this thread (see Offer).
thread_local QImage* tOffered = nullptr;

} // namespace

RecycledPixels::Offer::Offer(QImage pixels) : _pixels(std::move(pixels)), _previous(tOffered) {
    tOffered = &_pixels;
}

RecycledPixels::Offer::~Offer() {
    tOffered = _previous;
}

qsizetype RecycledPixels::memoryFor(qsizetype bytes) {
    return qsizetype(capacityFor(size_t(std::max<qsizetype>(bytes, 0))));
}

QImage RecycledPixels::make(QSize size, QImage::Format format) {
    if (tOffered && !tOffered->isNull() && tOffered->size() == size && tOffered->format() == format)
        return std::exchange(*tOffered, QImage());
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth == 0)
        return {};
    // Rows 32-bit aligned, as QImage lays them out.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    if (bytesPerLine > std::numeric_limits<int>::max() ||
        bytesPerLine > std::numeric_limits<qint64>::max() / size.height())
        return {};
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < kMinBytes || bytes > std::numeric_limits<qsizetype>::max() / 2)
        return QImage(size, format);

    auto lent = std::make_unique<Lent>();
    if (tUse) {
        lent->buffer = takeFromBudget(*tUse, size_t(bytes));
        if (lent->buffer.memory)
            lent->budget = tUse->state;
    } else if (ThreadPool* pool = threadPool()) {
        lent->buffer = pool->take(size_t(bytes));
    }
    if (!lent->buffer.memory) {
        lent->buffer.capacity = capacityFor(size_t(bytes));
        lent->buffer.memory = allocate(lent->buffer.capacity);
    }
    if (!lent->buffer.memory)
        return {};
    void* memory = lent->buffer.memory;
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(bytesPerLine),
                 format, letGo, lent.get());
    if (image.isNull()) {
        letGo(lent.release());
        return {};
    }
    lent.release();
    return image;
}

qsizetype RecycledPixels::keptBytes() {
    if (tUse) {
        std::lock_guard lock(tUse->state->mutex);
        return qsizetype(tUse->state->keptBytes);
    }
    const ThreadPool* pool = threadPool();
    return pool ? qsizetype(pool->keptBytes()) : 0;
}

namespace {

// The room of the work of no job (see Budget::Reservation).
struct OutsideJobsRoom {
    std::mutex mutex;
    std::condition_variable changed;
    // 0: a quarter of the memory.
    size_t bytes = 0;
    size_t reserved = 0;
    size_t peak = 0;

    size_t limit() const { return bytes > 0 ? bytes : size_t(Budget::quarterOfMemory()); }
};

// Never destroyed: threads may let their reservations go as the program ends.
OutsideJobsRoom& outsideJobsRoom() {
    static auto* room = new OutsideJobsRoom;
    return *room;
}

// What this thread has reserved there: work within work already given room
// waits for none.
thread_local size_t tOutsideJobsHeld = 0;

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void reserveOutsideJobs(size_t bytes) {
    OutsideJobsRoom& room = outsideJobsRoom();
    std::unique_lock lock(room.mutex);
    if (tOutsideJobsHeld == 0 && !onMainThread())
        room.changed.wait(
            lock, [&] { return room.reserved == 0 || room.reserved + bytes <= room.limit(); });
    room.reserved += bytes;
    room.peak = std::max(room.peak, room.reserved);
    tOutsideJobsHeld += bytes;
}

void releaseOutsideJobs(size_t bytes) {
    OutsideJobsRoom& room = outsideJobsRoom();
    {
        std::lock_guard lock(room.mutex);
        room.reserved -= bytes;
        tOutsideJobsHeld -= bytes;
    }
    room.changed.notify_all();
}

} // namespace

qsizetype RecycledPixels::OutsideJobs::bytes() {
    OutsideJobsRoom& room = outsideJobsRoom();
    std::lock_guard lock(room.mutex);
    return qsizetype(room.limit());
}

void RecycledPixels::OutsideJobs::setBytes(qsizetype bytes) {
    OutsideJobsRoom& room = outsideJobsRoom();
    {
        std::lock_guard lock(room.mutex);
        room.bytes = size_t(std::max<qsizetype>(bytes, 0));
    }
    room.changed.notify_all();
}

qsizetype RecycledPixels::OutsideJobs::takePeak() {
    OutsideJobsRoom& room = outsideJobsRoom();
    std::lock_guard lock(room.mutex);
    return qsizetype(std::exchange(room.peak, room.reserved));
}

Budget::Budget(qsizetype bytes, qsizetype itemGuess,
               std::shared_ptr<const std::atomic<bool>> cancelled)
    : _state(std::make_shared<State>(size_t(bytes > 0 ? bytes : quarterOfMemory()),
                                     size_t(std::max<qsizetype>(itemGuess, 0)),
                                     std::move(cancelled))) {}

Budget::~Budget() {
    std::vector<Buffer> freed;
    {
        std::lock_guard lock(_state->mutex);
        _state->open = false;
        freed.swap(_state->kept);
        _state->keptBytes = 0;
    }
    release(freed);
}

qsizetype Budget::quarterOfMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A machine that does not tell is taken for one of 4 GB.
    if (pages <= 0 || pageSize <= 0)
        return qsizetype(1) << 30;
    return qsizetype(pages) * pageSize / 4;
}

qsizetype Budget::bytes() const {
    return qsizetype(_state->bytes);
}

qsizetype Budget::itemNeed() const {
    std::lock_guard lock(_state->mutex);
    return qsizetype(_state->need());
}

int Budget::mostItemsAtOnce() const {
    std::lock_guard lock(_state->mutex);
    return _state->mostAtOnce;
}

qsizetype Budget::peakBytes() const {
    std::lock_guard lock(_state->mutex);
    return qsizetype(_state->peak);
}

Budget::Item::Item(Budget& budget, int index)
    : _state(budget._state), _use(std::make_unique<Use>()) {
    State& state = *_state;
    {
        std::unique_lock lock(state.mutex);
        state.waiting.insert(index);
        state.changed.wait(lock, [&] { return state.admits(index) || state.isCancelled(); });
        state.waiting.erase(index);
        ++state.underWay;
        state.mostAtOnce = std::max(state.mostAtOnce, state.underWay);
    }
    // The next waiting item may fit as well.
    state.changed.notify_all();
    _use->state = _state;
    _use->index = index;
    _use->previous = tUse;
    tUse = _use.get();
}

Budget::Item::~Item() {
    tUse = _use->previous;
    State& state = *_state;
    std::vector<Buffer> freed;
    {
        std::lock_guard lock(state.mutex);
        --state.underWay;
        state.measuredNeed = std::max(state.measuredNeed, _use->peak);
        state.measured = true;
        state.trim(0, freed);
    }
    state.changed.notify_all();
    release(freed);
}

bool Budget::workingOnItem() {
    return tUse != nullptr;
}

bool Budget::cancelled() {
    return tUse && tUse->state->isCancelled();
}

void Budget::wake() {
    // Under the lock, so that no waiter is between its look and its sleep.
    { std::lock_guard lock(_state->mutex); }
    _state->changed.notify_all();
}

Budget::Reservation::Reservation(qsizetype bytes, qsizetype pictureBytes) {
    Item::Use* use = tUse;
    if (bytes <= 0)
        return;
    if (!use) {
        _outsideJobs = true;
        _bytes = size_t(bytes);
        reserveOutsideJobs(_bytes);
        return;
    }
    State& state = *use->state;
    std::vector<Buffer> freed;
    {
        std::unique_lock lock(state.mutex);
        if (state.isCancelled())
            return;
        // Work within work already given room (a decode within the drawing of
        // its page) waits only for what that room does not cover.
        if (use->reserved >= size_t(bytes))
            return;
        _bytes = size_t(bytes) - use->reserved;
        state.waitingForRoom.emplace(use->index, use);
        // With this one waiting too, every item may wait now: one goes on.
        state.changed.notify_all();
        // Kept buffers stay kept while it waits, for the items that go on:
        // let go only once it goes on, where they are let go at once.
        state.changed.wait(lock, [&] {
            if (state.fits(_bytes) || state.isCancelled())
                return true;
            // Every other item under way waits as well.
            return int(state.waitingForRoom.size()) == state.underWay &&
                   state.goesOnRegardless() == use->index;
        });
        state.waitingForRoom.erase(use->index);
        if (state.isCancelled()) {
            _bytes = 0;
            return;
        }
        _pictureBytes = std::min(size_t(std::max<qsizetype>(pictureBytes, 0)), _bytes);
        state.reserved += _bytes;
        use->reserved += _bytes;
        state.pictureRoom += _pictureBytes;
        use->pictureRoom += _pictureBytes;
        state.trim(0, freed);
        use->peak = std::max(use->peak, use->held + use->reserved);
        state.measuredNeed = std::max(state.measuredNeed, use->peak);
        state.notePeak();
    }
    release(freed);
}

Budget::Reservation::~Reservation() {
    if (_outsideJobs) {
        releaseOutsideJobs(_bytes);
        return;
    }
    Item::Use* use = tUse;
    if (!use || _bytes == 0)
        return;
    State& state = *use->state;
    {
        std::lock_guard lock(state.mutex);
        const size_t left = std::min(use->reserved, _bytes);
        use->reserved -= left;
        state.reserved -= left;
        // Its room for pictures goes with it; no more is left than is reserved.
        const size_t pictures =
            std::max(std::min(use->pictureRoom, _pictureBytes),
                     use->pictureRoom - std::min(use->pictureRoom, use->reserved));
        use->pictureRoom -= pictures;
        state.pictureRoom -= pictures;
    }
    state.changed.notify_all();
}
