/*
 * Checks that after InstallInterruptHandlers, SIGINT and SIGTERM raise a flag that
 * InterruptRequested reports and ClearInterrupt lowers. A second signal while the flag is up ends
 * the process with exit code 130.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include "cli/interrupt.h"

TEST(Interrupt, SigintAndSigtermRaiseTheFlag) {
    InstallInterruptHandlers();
    for (int sig : {SIGINT, SIGTERM}) {
        ClearInterrupt();
        EXPECT_FALSE(InterruptRequested());
        raise(sig);
        EXPECT_TRUE(InterruptRequested()) << sig;
    }
    ClearInterrupt();
}

// The user who presses Ctrl-C again wants out now.
TEST(InterruptDeathTest, SecondSignalEndsTheProgramWith130) {
    // The threadsafe style re-runs the test binary for the child, so the handlers are installed
    // fresh in that child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallInterruptHandlers();
            ClearInterrupt();
            raise(SIGINT);
            raise(SIGTERM);
        },
        ::testing::ExitedWithCode(130), "");
}
