// The main of GoogleTest programs run under Wine: the result is flushed and the process
// ends at once, so that the wineserver's kill of a process whose last thread has ended
// cannot come between the summary and the exit status.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A program that ran no test (a filter that matches nothing, tests left out of the
    // build) has shown nothing: it fails.
    int result = RUN_ALL_TESTS();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::printf("no test ran\n");
        result = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
