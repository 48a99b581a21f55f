/*
 * Asks the kernel, through madvise, to back the whole 2 MiB spans inside a large buffer with huge
 * pages; does nothing where MADV_HUGEPAGE is undefined.
 */
#include "platform/foundation/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace HugePages {

void advise(void* data, qsizetype bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (!data || bytes < kLargeBuffer)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // The start rounds up and the end rounds down, so a 5 MiB buffer at 1 MiB advises only [2, 6)
    // MiB.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (begin + uintptr_t(bytes)) & ~(kHugePage - 1);
    // Only advice: where the system has no huge pages nothing changes.
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace HugePages
