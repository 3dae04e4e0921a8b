// One scan serves the runs that look at about the same time, and a run's
// looks that far apart are always scans of their own.
#include "hid/bus/shared_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SharedScanTest : public ::testing::Test {
protected:
    // The time the scans see: moved by the test alone.
    Clock::time_point now = Clock::time_point() + 1h;
    SharedScan<int> scans{200ms, [this] { return now; }};
    std::atomic<int> scanned = 0;

    std::shared_ptr<const int> Look() {
        return scans.Fresh([this] { return ++scanned; });
    }
};

TEST_F(SharedScanTest, ALookSoonAfterAScanBeganSharesItAndALaterOneScansAgain) {
    EXPECT_EQ(*Look(), 1);
    now += 150ms;
    EXPECT_EQ(*Look(), 1);
    now += 50ms;  // 200 ms after the scan began
    EXPECT_EQ(*Look(), 2);
    now += 500ms;  // a restarted device's poll later
    EXPECT_EQ(*Look(), 3);
    EXPECT_EQ(scanned, 3);
}

// Eight runs look while the first one's scan is under way: that scan serves
// them all, and none of them scans.
TEST_F(SharedScanTest, RunsThatLookWhileAScanRunsShareIt) {
    constexpr int kRuns = 8;
    std::mutex lock;
    std::condition_variable looked;
    int looking = 0;
    std::vector<int> seen(kRuns, 0);
    const auto scanWhenAllLook = [&] {
        std::unique_lock<std::mutex> held(lock);
        // Bounded: a scan that never sees the others still ends the test.
        looked.wait_for(held, 10s, [&] { return looking == kRuns; });
        return ++scanned;
    };
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back([&, i] {
            {
                const std::lock_guard<std::mutex> held(lock);
                ++looking;
            }
            looked.notify_all();
            seen[static_cast<size_t>(i)] = *scans.Fresh(scanWhenAllLook);
        });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(scanned, 1);
    EXPECT_EQ(seen, std::vector<int>(kRuns, 1));
}

// A look that comes after a scan began, and too late for it, waits for the
// next one rather than take what the running scan finds.
TEST_F(SharedScanTest, ALookTooLateForTheRunningScanGetsTheNext) {
    std::mutex lock;
    std::condition_variable changed;
    bool firstBegun = false, secondAsked = false;
    std::thread first([&] {
        scans.Fresh([&] {
            std::unique_lock<std::mutex> held(lock);
            firstBegun = true;
            changed.notify_all();
            changed.wait_for(held, 10s, [&] { return secondAsked; });
            return ++scanned;
        });
    });
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait_for(held, 10s, [&] { return firstBegun; });
        now += 300ms;
        secondAsked = true;
    }
    changed.notify_all();
    EXPECT_EQ(*Look(), 2);
    first.join();
    EXPECT_EQ(scanned, 2);
}

}  // namespace
}  // namespace korvane
