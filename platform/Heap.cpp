#include "platform/Heap.h"

#include <cstdlib>   // defines __GLIBC__ where it applies
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemory()
{
#if defined(__GLIBC__)
    // Blocks below 32 MB come from the heap rather than from mappings of
    // their own, which are unmapped when freed; the heap's top is handed
    // back only beyond 256 MB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
