// update --all of 1, 2, 4 and 8 emulated digitizers with real waits: the
// wall time against the protocol's waits for one device, which is the
// floor of one device's update. A bench of N devices should take about
// the time of one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/korvane_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A machine folder with `count` default digitizers, each at its own place.
fs::path BenchMachine(int count) {
    const fs::path folder = fs::temp_directory_path() / "korvane-bench-machine";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream conf(folder / "devices.conf");
    for (int i = 0; i < count; ++i) {
        conf << "[device]\nindex = " << i << "\npath = emu/slot" << i << "/tarv\nmodel = tarvo\nstate = d" << i
             << "\n";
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

BENCHMARK(UpdateAllWithRealWaits)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace korvane
