#pragma once

#include "platform/foundation/PoolThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

// Makes items 0 .. count - 1 on up to `threads` threads at once and hands each
// one to `take` on the calling thread, in index order, as soon as it and every
// item before it are made: pages rendered side by side and written in page
// order. make(i) answers the item; take(i, item) answers whether to go on.
//
// At most two items a thread wait made and not yet taken, so that memory stays
// bounded however slowly taking goes. Once `stop` is set, or take has answered
// false, no item is started and none is taken any more; the call returns when
// the items under way have been made (they are then dropped). With one thread
// every item is made on the calling thread, between the takes; more are made
// on threads of Qt's pool (PoolThread). make must not throw.
template <class Item, class Make, class Take>
void orderedParallel(int count, int threads, const std::atomic<bool>& stop, const Make& make,
                     const Take& take) {
    if (count <= 0)
        return;
    threads = std::clamp(threads, 1, count);
    if (threads == 1) {
        for (int i = 0; i < count && !stop; ++i) {
            Item item = make(i);
            if (stop || !take(i, std::move(item)))
                return;
        }
        return;
    }

    // How often waits look at `stop`, which is set without telling anyone.
    constexpr std::chrono::milliseconds kStopPoll{20};
    const int ahead = 2 * threads;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Item> made;
    int next = 0;  // the next item to start
    int taken = 0; // the next item to take
    bool halt = false;

    const auto makeItems = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait_for(lock, kStopPoll,
                             [&] { return halt || stop || next >= count || next < taken + ahead; });
            if (halt || stop || next >= count)
                return;
            if (next >= taken + ahead)
                continue;
            const int i = next++;
            lock.unlock();
            Item item = make(i);
            lock.lock();
            made.emplace(i, std::move(item));
            changed.notify_all();
        }
    };
    std::vector<PoolThread> makers;
    for (int t = 0; t < threads; ++t)
        makers.emplace_back(makeItems);
    for (int i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        while (!stop && made.find(i) == made.end())
            changed.wait_for(lock, kStopPoll);
        if (stop)
            break;
        auto found = made.find(i);
        Item item = std::move(found->second);
        made.erase(found);
        lock.unlock();
        const bool goOn = take(i, std::move(item));
        lock.lock();
        taken = i + 1;
        changed.notify_all();
        if (!goOn)
            break;
    }
    {
        std::lock_guard lock(mutex);
        halt = true;
    }
    changed.notify_all();
    for (PoolThread& maker : makers)
        maker.join();
}
