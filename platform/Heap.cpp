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
    // back beyond 32 MB: a pass is a slice of the data, and what the cuts
    // of the monitors free is reused by the next passes well within that.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
