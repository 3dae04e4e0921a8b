// How long a full update and a full verify of the default emulated digitizer
// take: CPU time and peak memory with waits only accounted, and the wall
// time of an update that really waits, against the sum of its waits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "app/dialog/korvane_dlg.h"
#include "emu/emulated_machine.h"
#include "support/command_services.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct Run {
    uint64_t waitedMs = 0;
    size_t messages = 0;
};

// One press of a button on a fresh process's view of the machine folder,
// in the world the tests give the commands: waits only accounted, unless a
// real clock is given.
Run Press(const fs::path& folder, const char* button, Clock* realClock) {
    std::string error;
    const auto bus = emu::OpenEmulatedMachine(folder.string(), emu::MachineUse::Drive, error);
    if (!bus) throw std::runtime_error(error);
    testing::CommandServices run(*bus, realClock);
    CKorvaneDlg dlg(run.services);
    dlg.PrepareControls();
    if (std::string(button) == "verify") {
        dlg.OnBnClickedGetHid();
        run.images->Decode();
    }
    dlg.Click(*CKorvaneDlg::FindCommand(button));
    CloseDevice(*bus, run.digitizer);
    return {run.clock.TotalMilliseconds(), run.dialog.messages.size()};
}

fs::path FreshMachine() {
    const fs::path folder = fs::temp_directory_path() / "korvane-benchmark";
    fs::remove_all(folder);
    return folder;
}

void ReportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void InstantUpdate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshMachine();
        state.ResumeTiming();
        const Run run = Press(folder, "fw-update", nullptr);
        if (run.messages != 0) state.SkipWithError("the update showed a message");
        state.counters["waits_accounted_s"] = static_cast<double>(run.waitedMs) / 1000.0;
    }
    ReportPeakMemory(state);
}

void InstantVerify(benchmark::State& state) {
    const fs::path folder = FreshMachine();
    Press(folder, "fw-update", nullptr);
    for (auto _ : state) {
        const Run run = Press(folder, "verify", nullptr);
        if (run.messages != 0) state.SkipWithError("verify showed a message");
    }
    ReportPeakMemory(state);
}

// The protocol's waits are the floor; the rest is korvane's and the device's.
void UpdateWithRealWaits(benchmark::State& state) {
    const uint64_t floorMs = Press(FreshMachine(), "fw-update", nullptr).waitedMs;
    SystemClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = FreshMachine();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Press(folder, "fw-update", &clock);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.counters["wall_s"] = wall.count();
        state.counters["floor_s"] = static_cast<double>(floorMs) / 1000.0;
        state.counters["wall_over_floor"] = wall.count() * 1000.0 / static_cast<double>(floorMs);
    }
}

BENCHMARK(InstantUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(InstantVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateWithRealWaits)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
