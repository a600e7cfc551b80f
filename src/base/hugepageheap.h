#pragma once
// The process heap mapped in huge pages. The reader touches some 25 MB of fresh memory on its way to the
// first page (the chapter tree's items, the window's backing store, the web engine's state); in 4 KB pages
// that is thousands of page faults, each of which costs tens of microseconds in a virtual machine. Huge pages
// take one fault per 2 MB instead.
#include <cstddef>

namespace sj {

// Grows the heap by `bytes` at once and asks the system to back that span with huge pages; every thread
// allocates from this heap, large blocks (up to 32 MB) included, and it is not trimmed below the span. Call
// it first thing in main. Returns the bytes advised (0 where the system or the allocator cannot: nothing
// changes).
std::size_t reserveHugePageHeap(std::size_t bytes);

} // namespace sj
