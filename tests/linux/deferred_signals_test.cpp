// What keeps a run whole on POSIX beyond what every platform shares
// (tests/platform/deferred_signals_test.cpp): SIGPIPE ignored during a
// flash write, a signal's own action given back, a signal ignored at start
// left ignored, and a write past the file-size limit reported by name.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/korvane_app.h"
#include "platform/deferred_signals.h"
#include "platform/file_size_signal.h"
#include "support/command_line_test.h"
#include "support/files.h"

namespace korvane {
namespace {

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

// Started under nohup or as a script's background job, korvane must not take
// over a signal it was told to ignore, nor claim to stop for it.
TEST(DeferredSignals, ASignalIgnoredAtStartStaysIgnored) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        EXPECT_EXIT(
            {
                std::signal(signal, SIG_IGN);
                FILE* said = std::tmpfile();
                if (said == nullptr || dup2(fileno(said), STDERR_FILENO) < 0) _exit(3);
                {
                    const DeferredSignals deferred;
                    raise(signal);
                }
                const bool stillIgnored = std::signal(signal, SIG_IGN) == SIG_IGN;
                _exit(!stillIgnored ? 4 : std::ftell(said) != 0 ? 5 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A plain start on the machine folder in the current folder under a
// file-size limit of 0, its messages passed on to standard error; for a
// child process, which then exits with the run's status.
// Runs korvane with ARGS under a file-size limit of LIMIT bytes and ends
// with its exit status, its standard error on the process's own.
[[noreturn]] void RunUnderAFileSizeLimit(rlim_t limit, const std::vector<std::string>& args) {
    rlimit cut{};
    cut.rlim_cur = limit;
    cut.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_FSIZE, &cut) != 0) _exit(3);
    ReportFileSizeLimitAsAnError();
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunKorvane(args, out, err);
    // The test reads the child's standard error from a file, which the limit
    // would cut as well.
    cut.rlim_cur = RLIM_INFINITY;
    if (setrlimit(RLIMIT_FSIZE, &cut) != 0) _exit(4);
    std::fputs(err.str().c_str(), stderr);
    _exit(status);
}

// Under a file-size limit, in a working folder whose emulated machine a
// first run has made.
class FileSizeLimit : public testing::CommandLineTest {
protected:
    void SetUp() override { ASSERT_EQ(Run(Emulated({"info"})), 0) << err.str(); }
};

// A write past the file-size limit ends with a message naming the file, not
// with a bare death by SIGXFSZ.
TEST_F(FileSizeLimit, AWritePastItIsReportedByName) {
    std::filesystem::remove("FW_Version.ini");
    EXPECT_EXIT(RunUnderAFileSizeLimit(0, Emulated({})), ::testing::ExitedWithCode(1),
                "korvane: Cannot write FW_Version.ini: File too large");
}

// A trace cut short by the limit fails even an update that completed: the
// run is no longer a faithful record (the flash and state files, 64 KiB at
// most, still fit).
TEST_F(FileSizeLimit, ATraceCutShortFailsAnUpdateThatCompleted) {
    std::vector<std::string> record = Emulated({"update"});
    record.insert(record.begin(), {"--record", "t.jsonl"});
    EXPECT_EXIT(RunUnderAFileSizeLimit(200 * 1024, record), ::testing::ExitedWithCode(1),
                "korvane: the trace is incomplete: .*File too large");
}

// A trace whose header cannot be written (a full disk, or here a limit of 16
// bytes) ends the run before anything is sent: the device is untouched.
TEST_F(FileSizeLimit, ATraceWithoutItsHeaderStopsTheRunBeforeAnythingIsSent) {
    const std::string state = testing::ReadFile(machine + "/device0.state");
    std::vector<std::string> record = Emulated({"version"});
    record.insert(record.begin(), {"--record", "t.jsonl"});
    EXPECT_EXIT(RunUnderAFileSizeLimit(16, record), ::testing::ExitedWithCode(1),
                "^korvane: cannot record the trace: t.jsonl: File too large\n$");
    EXPECT_EQ(testing::ReadFile(machine + "/device0.state"), state);
    EXPECT_LE(std::filesystem::file_size("t.jsonl"), 16u);
}

}  // namespace
}  // namespace korvane
