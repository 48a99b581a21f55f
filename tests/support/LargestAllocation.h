#pragma once

// The largest block asked of malloc while a watch is on, on any thread: a
// reader that allocates what a few bytes claim shows here even when it never
// touches the memory, which the peak of resident memory would miss.
// Replaces malloc for the whole test program: include it in one source file
// of a program only.

#include <atomic>
#include <cstddef>

namespace LargestAllocation {
inline std::atomic<bool> watching{false};
inline std::atomic<size_t> largest{0};
} // namespace LargestAllocation

extern "C" void* __libc_malloc(size_t size) noexcept;

extern "C" void* malloc(size_t size) noexcept {
    if (LargestAllocation::watching.load(std::memory_order_relaxed)) {
        size_t seen = LargestAllocation::largest.load(std::memory_order_relaxed);
        while (size > seen && !LargestAllocation::largest.compare_exchange_weak(seen, size))
            ;
    }
    return __libc_malloc(size);
}

namespace LargestAllocation {

// Watches from its making to its end.
class Watch {
public:
    Watch() {
        largest = 0;
        watching = true;
    }
    ~Watch() { watching = false; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    size_t largestBlock() const { return largest.load(); }
};

} // namespace LargestAllocation
