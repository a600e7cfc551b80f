#include "base/hugepageheap.h"

#include <cstdint>
#include <cstdlib>
#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sj {

std::size_t reserveHugePageHeap(std::size_t bytes) {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2u << 20;
    constexpr int kLargestHeapBlock = 32 << 20; // the allocator's own ceiling for its mmap threshold
    // One heap for every thread: the other arenas would be fresh mappings in small pages.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // Freed memory at the top stays: trimming would give the span back, and it would grow again in small
    // pages.
    mallopt(M_TRIM_THRESHOLD, int(2 * bytes));
    auto* const before = static_cast<char*>(sbrk(0));
    // One allocation larger than what the heap has free makes it grow, by the allocation and the pad.
    mallopt(M_TOP_PAD, int(bytes));
    void* volatile grow = std::malloc(kLargestHeapBlock / 2);
    std::free(grow);
    mallopt(M_TOP_PAD, 128 * 1024); // the default again, for any later growth
    auto* const after = static_cast<char*>(sbrk(0));
    auto* const failed = reinterpret_cast<char*>(-1);
    if (before == failed || after == failed) return 0;
    auto* const from = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) &
                                               ~(kHugePage - 1));
    if (after <= from) return 0;
    const std::size_t span = std::size_t(after - from);
    return madvise(from, span, MADV_HUGEPAGE) == 0 ? span : 0;
#else
    (void)bytes;
    return 0;
#endif
}

} // namespace sj
