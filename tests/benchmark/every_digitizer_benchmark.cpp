// update --all of 1, 2, 4 and 8 emulated digitizers with real waits: the
// wall time against the protocol's waits for one device, which is the
// floor of one device's update. A bench of N devices should take about
// the time of one, also when one of them stops answering half-way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/korvane_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A machine folder with `count` default digitizers, each at its own place;
// the last one's firmware hangs from request `stallAfter` on (0: never).
fs::path BenchMachine(int count, int stallAfter = 0) {
    const fs::path folder = fs::temp_directory_path() / "korvane-bench-machine";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream conf(folder / "devices.conf");
    for (int i = 0; i < count; ++i) {
        conf << "[device]\nindex = " << i << "\npath = emu/slot" << i << "/tarv\nmodel = tarvo\nstate = d" << i << "\n";
        if (stallAfter != 0 && i == count - 1) conf << "stall-after = " << stallAfter << "\n";
    }
    return folder;
}

// The wall time of one device's update --all, which the runs with more
// devices are held against; the run of one comes first.
double g_oneDeviceWall = 0;

void UpdateAllWithRealWaits(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = BenchMachine(devices);
        std::ostringstream out, err;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int status = RunKorvane({"--emulate", folder.string(), "update", "--all"}, out, err);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        if (status != 0) state.SkipWithError("an update did not complete");
        if (devices == 1) g_oneDeviceWall = wall.count();
        state.counters["devices"] = devices;
        state.counters["wall_s"] = wall.count();
        if (g_oneDeviceWall > 0) state.counters["wall_over_one_device"] = wall.count() / g_oneDeviceWall;
    }
}

BENCHMARK(UpdateAllWithRealWaits)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// update --all of 4 digitizers, the last of which hangs at its 300th
// request (a bootloader block): it waits out the transport's 5 s once and
// its run ends, while the three others update as they would alone. The
// run fails (that device did not complete); the others must not.
void UpdateAllWithOneStalled(benchmark::State& state) {
    constexpr int kDevices = 4;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = BenchMachine(kDevices, 300);
        std::ostringstream out, err;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        RunKorvane({"--emulate", folder.string(), "update", "--all"}, out, err);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        int done = 0;
        std::istringstream table(out.str());
        for (std::string line; std::getline(table, line);) {
            if (line.rfind("emu/slot", 0) == 0 && line.find("  done  Update complete") != std::string::npos) ++done;
        }
        if (done != kDevices - 1) state.SkipWithError("the devices that answer did not all complete");
        state.counters["wall_s"] = wall.count();
        if (g_oneDeviceWall > 0) state.counters["wall_over_one_device"] = wall.count() / g_oneDeviceWall;
    }
}

BENCHMARK(UpdateAllWithOneStalled)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace korvane
