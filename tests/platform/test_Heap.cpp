#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <cstdio>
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

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
namespace {
long ResidentKiB()
{
    long kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) && std::sscanf(line, "VmRSS: %ld", &kib) != 1) {
        }
        std::fclose(f);
    }
    return kib;
}
} // namespace
#endif

// Free pages below a block still in use (which the heap's top cannot give
// back) return to the system when asked.
TEST(Heap, FreedPagesBelowLiveBlocksGoBackWhenAsked)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "another allocator";
#else
    KeepFreedMemory();
    constexpr int count = 48;
    constexpr size_t size = 1024 * 1024;
    char* blocks[count];
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(size));
        std::memset(block, 1, size);
    }
    // Allocated last: above the others.
    char* volatile pin = static_cast<char*>(std::malloc(size));
    for (char* block : blocks)
        std::free(block);
    const long before = ResidentKiB();
    GiveBackFreedMemory();
    EXPECT_LT(ResidentKiB(), before - 32 * 1024);
    std::free(pin);
#endif
}
