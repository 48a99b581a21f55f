#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QImage>
#include <QSize>
#include <atomic>
#include <memory>

// Pictures on memory that is kept when their last holder lets them go, for the
// next picture of about that size: fresh memory costs a page fault per few
// kilobytes on first touch, which for a page or a photo costs about as much as
// drawing it. Small pictures take ordinary memory, which the allocator reuses
// anyway.
//
// A thread that works on an item of a job (a page, a photo) takes its pictures
// out of the job's budget, shared by all the job's threads: see Budget. Any
// other thread keeps what is let go on it, within a bound, and its memory goes
// with the thread.
namespace RecycledPixels {

// Smaller pictures are ordinary ones. The allocator maps blocks from a few
// hundred kilobytes on afresh: a thumbnail's decode at its coding's scale (half
// a megabyte) came on fresh memory each time.
inline constexpr qsizetype kMinBytes = qsizetype(256) << 10;
// What a thread outside a job keeps at most, in buffers and in bytes.
inline constexpr int kMaxKeptBuffers = 6;
inline constexpr qsizetype kMaxKeptBytes = qsizetype(384) << 20;

// A picture of the size and format, its pixels uninitialised; null when it
// cannot be had.
LUMISK_PLATFORM_EXPORT QImage make(QSize size, QImage::Format format);

// The memory that a picture of `bytes` bytes made by `make` takes.
LUMISK_PLATFORM_EXPORT qsizetype memoryFor(qsizetype bytes);

// While it lives, the next picture `make` is asked for on this thread in the
// size and format of `pixels` is `pixels` itself, once: a decoder then
// decodes straight into the picture it was handed (a page's world) rather
// than into one of its own beside it. `pixels` must be the only reference to
// its data, or writing to it would copy it.
class LUMISK_PLATFORM_EXPORT Offer {
public:
    explicit Offer(QImage pixels);
    ~Offer();
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;

private:
    QImage _pixels;
    QImage* _previous;
};

// The bytes kept for this thread's next pictures: its own, or its job's while
// it works on an item (for tests).
LUMISK_PLATFORM_EXPORT qsizetype keptBytes();

// The memory the pictures of one job's items may take at once, all its
// threads together, so that a job with large pages runs fewer at once rather
// than pushing the system into swap.
//
// Items are admitted one at a time, the lowest number first: one starts when
// the items under way and it fit the budget, each counted at what an item
// needs. That is the most an item has held at once so far, or the guess given
// until an item has ended; one item is always let start, so that a budget
// smaller than one item still gets the job done. The pictures a thread makes
// while it works on an item come out of one pool, which keeps what is let go
// for the next item on any thread, but never more than the items under way
// need; the pool goes with the budget, and a picture let go after that frees
// its memory.
class LUMISK_PLATFORM_EXPORT Budget {
public:
    struct State;

    // `bytes` of at most 0 is a quarter of the memory; `itemGuess` is what an
    // item is thought to need before one has been measured (0: nothing holds
    // the first items back). `cancelled`, the job's cancel, once set lets
    // every waiting item go on at once, to see it and stop (see wake()).
    explicit Budget(qsizetype bytes = 0, qsizetype itemGuess = 0,
                    std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    // A quarter of the memory of the machine.
    static qsizetype quarterOfMemory();

    // Made by the thread about to work on item `index`: waits until the budget
    // admits it; its pictures count as the item's until it goes, on that thread.
    class LUMISK_PLATFORM_EXPORT Item {
    public:
        Item(Budget& budget, int index);
        ~Item();
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        struct Use;

    private:
        std::shared_ptr<State> _state;
        std::unique_ptr<Use> _use;
    };

    // Made by a thread at work on an item before work that will hold up to
    // `bytes` at once, pictures and what is not a picture alike (a decode:
    // its picture, the file's bytes, its decoder's buffers): waits until they
    // fit the budget beside what the items under way hold, and counts them as
    // the item's until it goes; the pictures the item makes meanwhile come out
    // of them. Of them, `pictureBytes` are the item's pictures, which memory
    // kept from earlier items serves: that much of it stays kept, for them,
    // where letting it go would have them made on fresh memory. When every other item under way
    // waits too, the one holding the most (the lowest of those holding as much) goes on whether
    // they fit or not, so that the job always gets on. Once the job is cancelled it waits no more,
    // and reserves nothing.
    //
    // On a thread at work on no item, the work of no job (thumbnails, screen
    // sizes, the photo view) takes room in one budget for the whole process,
    // OutsideJobs: it waits until its bytes fit beside the reservations of
    // other threads there, or until none is left, as one alone always goes
    // on. The main thread waits for none, as it decodes only small pictures
    // itself; its reservations are counted all the same.
    // What an item's work holds at once, and of that its pictures.
    struct Room {
        qsizetype bytes = 0;
        qsizetype pictureBytes = 0;
    };

    class LUMISK_PLATFORM_EXPORT Reservation {
    public:
        // Within another reservation of the same item, only what is left of
        // that one falls short of is waited for and added.
        explicit Reservation(qsizetype bytes, qsizetype pictureBytes = 0);
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

    private:
        size_t _bytes = 0;
        size_t _pictureBytes = 0;
        bool _outsideJobs = false;
    };

    // Whether this thread is at work on an item of a budget, where a
    // reservation means something.
    static bool workingOnItem();
    // Whether the job of the item this thread works on has been cancelled:
    // long work looks between its steps (a decode between its rows) and
    // stops. False on a thread at work on no item.
    static bool cancelled();
    // Wakes the items that wait for admission or room, once the job has been
    // cancelled. From any thread.
    void wake();

    qsizetype bytes() const;
    // What an item needs, as admission counts it now.
    qsizetype itemNeed() const;
    // The most items under way at once so far.
    int mostItemsAtOnce() const;
    // The most bytes the items' pictures took at once, in use and kept.
    qsizetype peakBytes() const;

private:
    std::shared_ptr<State> _state;
};

// The room the work of no job takes at once, all threads of the process
// together (see Budget::Reservation).
namespace OutsideJobs {
// A quarter of the memory, until set.
LUMISK_PLATFORM_EXPORT qsizetype bytes();
// Replaces it; at most 0 restores a quarter of the memory. For tests.
LUMISK_PLATFORM_EXPORT void setBytes(qsizetype bytes);
// The most bytes reserved at once since the last call, which starts anew.
LUMISK_PLATFORM_EXPORT qsizetype takePeak();
} // namespace OutsideJobs

} // namespace RecycledPixels
