// What keeps a flash write whole: signals held until it ends, and one
// korvane at a time.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/deferred_signals.h"
#include "app/instance_lock.h"
#include "test_support.h"

namespace korvane {
namespace {

// EXPECT_EXIT runs its block in a child process, so the killing signal ends the child and not the
// test program. The inner scope matters: the held signal acts when `deferred` is destroyed, before
// `_exit(0)`. The pattern also fixes the order of the output, with the write falling between the
// two notices.
TEST(DeferredSignals, ASignalWaitsForTheEndAndThenActs) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                {
                    const DeferredSignals deferred;
                    raise(signal);
                    // Still alive: the write would go on here.
                    const char text[] = "still writing\n";
                    if (write(STDERR_FILENO, text, sizeof text - 1) < 0) _exit(3);
                }
                _exit(0);  // not reached: the deferred signal ends the process
            },
            ::testing::KilledBySignal(signal), "finishing the update first(.|\n)*still writing(.|\n)*stopping now for");
    }
}

// With the read end closed first, the write fails with EPIPE and also raises SIGPIPE, whose
// default action would kill the child before `write` returned. Exit code 0 thus shows that the
// signal was held off and the caller got an ordinary error.
TEST(DeferredSignals, AReaderThatWentAwayDoesNotStopTheWrite) {
    EXPECT_EXIT(
        {
            int fds[2];
            if (pipe(fds) != 0) _exit(3);
            close(fds[0]);
            {
                const DeferredSignals deferred;
                if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(4);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DeferredSignals, WithoutASignalNothingHappensAndTheOldActionReturns) {
    EXPECT_EXIT(
        {
            { const DeferredSignals deferred; }
            raise(SIGTERM);  // the default action again
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(InstanceLock, OnlyOneHolderAtATimeAndTheMessageNamesTheFile) {
    testing::TempDir dir;
    const std::string path = dir / "korvane.lock";
    std::string error;
    auto first = InstanceLock::Take(path, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(InstanceLock::Take(path, error));
    EXPECT_EQ(error, "another korvane is driving the device (it holds " + path + "); wait for it to finish");
    first.reset();
    // The holder returned here is a temporary that ends with this statement.
    EXPECT_TRUE(InstanceLock::Take(path, error));
    EXPECT_FALSE(InstanceLock::Take(dir / "missing/korvane.lock", error));
    EXPECT_NE(error.find("cannot open the lock file"), std::string::npos);
}

}  // namespace
}  // namespace korvane
