#include "platform/MemoryPolicy.h"

#include <cstdlib>  // tells whether the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vessa::MemoryPolicy {

void returnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    constexpr int largeBlock = 4 * 1024 * 1024;
    // A fixed threshold also keeps the heap's free top from growing past it before it is trimmed.
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_TRIM_THRESHOLD, largeBlock);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vessa::MemoryPolicy
