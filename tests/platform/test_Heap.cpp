#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A block of megabytes comes from the heap, not from a mapping of its own,
// and stays in the process when it is freed, for the next one.
TEST(Heap, FreedBlocksStayInTheProcess)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "another allocator";
#else
    KeepFreedMemory();
    constexpr size_t size = 16 * 1024 * 1024;
    const struct mallinfo2 before = mallinfo2();
    char* volatile block = static_cast<char*>(std::malloc(size));
    std::memset(block, 1, size);
    EXPECT_EQ(mallinfo2().hblks, before.hblks);
    std::free(block);
    EXPECT_GE(mallinfo2().arena, before.arena + size);
#endif
}
