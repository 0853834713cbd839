/*
 * Checks the fatal-error report and the heap functions that rely on it. A failed assertion prints
 * its expression, path and line and ends the process with code 1, so those cases run as exit tests
 * in a child process. The heap tests then follow blocks through allocation, resizing and release.
 */
#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"

#include <gtest/gtest.h>

TEST(ErrAssert, ReportsExpressionPathAndLineAndExitsWithOne)
{
    EXPECT_EXIT(ErrAssert("frameId", "engine/frame/frame.cpp", 42), testing::ExitedWithCode(1),
                "Assertion failed: frameId\n  engine/frame/frame.cpp\\(42\\)");
}

TEST(ErrAssert, NullPathReportsTheAssertionModule)
{
    EXPECT_EXIT(ErrAssert("Out of memory", nullptr, 0), testing::ExitedWithCode(1),
                "errassert\\.cpp\\(0\\)");
}

// The macro only turns its argument into text: command is an int, so command->code would not
// compile as an expression.
static int SwitchOver(int command)
{
    switch (command) {
        case 0:
            return 10;
        DEFAULT_FATAL(command->code);
    }
}

TEST(ErrAssert, SwitchDefaultNamesTheVariableInQuotes)
{
    EXPECT_EQ(SwitchOver(0), 10);
    EXPECT_EXIT(SwitchOver(3), testing::ExitedWithCode(1),
                "No valid case for switch variable 'command->code'");
}

TEST(MemAlloc, SizeCheckAtTheLimit)
{
    EXPECT_EXIT(MemAlloc(0x7fffffff, 0, __FILE__, __LINE__), testing::ExitedWithCode(1),
                "bytes < MAX_ALLOC");
    // Resizing from null allocates, and must pass the same size check.
    EXPECT_EXIT(MemRealloc(nullptr, 0x80000000u, 0, __FILE__, __LINE__),
                testing::ExitedWithCode(1), "bytes < MAX_ALLOC");
}

TEST(MemAlloc, ZeroFillCopyAndSizes)
{
    // A request for zero bytes still yields a block, which has to be freed.
    void* zero = MemAlloc(0, 0, __FILE__, __LINE__);
    ASSERT_NE(zero, nullptr);
    MemFree(zero);
    MemFree(nullptr);

    auto* z = static_cast<unsigned char*>(MemRealloc(nullptr, 100, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(z[i], 0);
    EXPECT_GE(MemSize(z), 100u);

    const char text[] = "copy me";
    // sizeof counts the terminating zero, which the string comparison needs.
    char* c = static_cast<char*>(MEM_ALLOC_COPY(text, sizeof(text)));
    EXPECT_STREQ(c, text);
    MemFreeSimple(c);

    // In-place resize never moves; when it cannot grow it returns null and
    // leaves the block valid.
    size_t usable = MemSize(z);
    EXPECT_EQ(MemRealloc(z, usable, MEM_FLAG_INPLACE, __FILE__, __LINE__), z);
    EXPECT_EQ(MemRealloc(z, usable + (1 << 20), MEM_FLAG_INPLACE, __FILE__, __LINE__), nullptr);
    z[0] = 7;
    z = static_cast<unsigned char*>(MEM_REALLOC(z, 1 << 20));
    // Contents survive a resize that is allowed to move the block.
    EXPECT_EQ(z[0], 7);
    MEM_FREE(z);
}

TEST(MemAlloc, StatusIsFilled)
{
    MemStatus status;
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysMb, 0u);
    EXPECT_LE(status.availPhysMb, status.totalPhysMb);
    EXPECT_LE(status.memoryLoad, 100u);
}
