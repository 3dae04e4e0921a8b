// korvane-uhid-emulator: puts the devices of a machine folder on the
// kernel's HID bus through /dev/uhid, or with --usb as USB devices through
// the kernel's gadget stack, so that Korvane's hidraw backend can be run
// against them, until it is told to stop.
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include "emu/emulated_machine.h"
#include "emu/replay_device.h"
#include "emu/uhid_host.h"
#include "emu/usb_gadget_host.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane-uhid-emulator [--usb] MACHINE-DIR\n"
    "Hosts the emulated devices described by MACHINE-DIR/devices.conf on /dev/uhid\n"
    "(the default Tarvo digitizer if the folder has none) until SIGTERM or SIGINT.\n"
    "Runs as root, with the uhid module loaded (modprobe uhid).\n"
    "  --usb  as USB devices instead, each a gadget on a free USB device controller\n"
    "         (modprobe usb_f_fs dummy_hcd, configfs mounted)\n";

// Serves the devices on the host until a stop signal, then prints what the
// callers exchanged with them, for a test to check.
template <class Host>
bool HostUntilStopped(Host& host, size_t devices, int stopFd, std::string& error) {
    const bool started = host.Start(error);
    if (started) std::cout << "korvane-uhid-emulator: hosting " << devices << " device(s)" << std::endl;
    const bool ok = started && host.Serve(stopFd, error);
    host.Stop();
    std::cout << "korvane-uhid-emulator: answered " << host.FeatureSets() << " feature report set(s) and "
              << host.FeatureGets() << " get(s)" << std::endl;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane::emu;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    const bool usb = argc == 3 && std::strcmp(argv[1], "--usb") == 0;
    const char* const folder = argv[argc - 1];
    if ((argc != 2 && !usb) || folder[0] == '-' || folder[0] == '\0') {
        std::cerr << kUsage;
        return 2;
    }

    // Signals are taken as events beside the devices' requests, so a stop
    // never interrupts an answer half written.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        std::cerr << "korvane-uhid-emulator: sigprocmask: " << std::strerror(errno) << "\n";
        return 1;
    }
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::cerr << "korvane-uhid-emulator: signalfd: " << std::strerror(errno) << "\n";
        return 1;
    }

    std::string error;
    // It drives the folder's devices for as long as it runs: no korvane
    // --emulate run may change their state meanwhile.
    const std::unique_ptr<EmulatedHidBus> bus = OpenEmulatedMachine(folder, MachineUse::Drive, error);
    if (!bus) {
        std::cerr << "korvane-uhid-emulator: " << error << "\n";
        return 1;
    }
    std::vector<EmulatedDevice*> devices;
    for (const std::unique_ptr<EmulatedDevice>& device : bus->Devices()) {
        if (const auto* replay = dynamic_cast<const ReplayDevice*>(device.get())) {
            if (const std::string problem = replay->UhidProblem(); !problem.empty()) {
                std::cerr << "korvane-uhid-emulator: " << problem << "\n";
                return 1;
            }
        }
        devices.push_back(device.get());
    }

    bool ok;
    if (usb) {
        UsbGadgetHost host(devices);
        ok = HostUntilStopped(host, devices.size(), stopFd, error);
    } else {
        UhidHost host(devices);
        ok = HostUntilStopped(host, devices.size(), stopFd, error);
    }
    close(stopFd);
    if (!ok) {
        std::cerr << "korvane-uhid-emulator: " << error << "\n";
        return 1;
    }
    // A replay device's verdict on what it was sent.
    if (const std::string problem = bus->FinishRun(); !problem.empty()) {
        std::cerr << "korvane-uhid-emulator: " << problem << "\n";
        return 1;
    }
    return 0;
}
