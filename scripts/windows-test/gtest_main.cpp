// The main of GoogleTest programs run under Wine: the result is flushed and the process
// ends at once, so that the wineserver's kill of a process whose last thread has ended
// cannot come between the summary and the exit status.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
