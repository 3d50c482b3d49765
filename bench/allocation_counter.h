#pragma once

#include <malloc.h>

#include <cstddef>

// Bytes the heap holds for the program: everything malloc handed out and not yet freed, which
// covers operator new and Qt's containers and strings alike (Qt allocates its text with malloc, so
// a counting operator new alone would miss most of a book). Read from glibc's own statistics.
namespace AllocationCounter {
inline std::size_t liveBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace AllocationCounter
