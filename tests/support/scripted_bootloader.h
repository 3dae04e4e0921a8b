// What the flash commands' tests work against: a scripted device open as
// the digitizer (its firmware's descriptor unless the test gives another),
// on a bus that records opens and sends, with the images decoded and the
// commands' world on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "emu/tarvo_descriptors.h"
#include "support/read_error.h"
#include "support/buses.h"
#include "support/command_services.h"
#include "support/devices.h"
#include "support/scripted_device.h"
#include "wire/flash_protocol.h"

namespace korvane::testing {

struct ScriptedBootloader {
    using Bytes = std::vector<uint8_t>;

    explicit ScriptedBootloader(emu::EmulatedDeviceConfig config = Pen())
        : bus(BusWith(config, device)), recording(*bus), world(recording) {
        digitizer.m_szDevicePath = config.path;
        digitizer.m_hDevice = bus->Open(config.path).ValueOr(kNoDevice);
        digitizer.m_Caps = bus->GetPreparsedData(digitizer.m_hDevice)->Caps;
        digitizer.m_nFwVersion = 0x2307;
        images->Decode();
    }

    static emu::EmulatedDeviceConfig Pen() {
        return PlainDevice(0, "emu/tarv", emu::TarvoFirmwareDescriptor(), 0x2307);
    }

    // The requests sent with their zero tails cut, as a test writes them.
    std::vector<Bytes> Requests() const {
        std::vector<Bytes> trimmed;
        for (Bytes r : device->requests) {
            while (r.size() > 1 && r.back() == 0) r.pop_back();
            trimmed.push_back(r);
        }
        return trimmed;
    }
    // The report-7 requests with this command byte.
    std::vector<Bytes> Of(uint8_t command) const {
        std::vector<Bytes> matching;
        for (const Bytes& r : device->requests) {
            if (r[0] == REPORT_ID_FLASH_REQUEST && r[1] == command) matching.push_back(r);
        }
        return matching;
    }
    size_t CountOf(const Bytes& head) const {
        return static_cast<size_t>(std::count_if(device->requests.begin(), device->requests.end(), [&](const Bytes& r) {
            return std::equal(head.begin(), head.end(), r.begin());
        }));
    }
    static uint32_t Address(const Bytes& r) { return r[3] | r[4] << 8; }
    // The read-failure text of a fault that names the errno value `code`.
    static std::string ReadError(int code, int id, int size) { return ReadErrorText(code, id, size); }

    ScriptedDevice* device = nullptr;
    std::unique_ptr<emu::EmulatedHidBus> bus;
    RecordingBus recording;
    CommandServices world;
    VirtualClock& clock = world.clock;
    RecordingDialogHost& dialog = world.dialog;
    CDigitizer& digitizer = world.digitizer;
    TempDir& dir = world.dir;
    std::unique_ptr<CFirmwareImages>& images = world.images;
    KorvaneServices& services = world.services;
    FlashLink& link = world.link;
    DeviceFinder& finder = world.finder;

private:
    static std::unique_ptr<emu::EmulatedHidBus> BusWith(const emu::EmulatedDeviceConfig& config,
                                                        ScriptedDevice*& device) {
        auto scripted = std::make_unique<ScriptedDevice>(config);
        device = scripted.get();
        std::vector<std::unique_ptr<emu::EmulatedDevice>> devices;
        devices.push_back(std::move(scripted));
        return std::make_unique<emu::EmulatedHidBus>(false, std::move(devices));
    }
};

// The same as a test fixture; a test names it for its suite, and a fixture
// for a device of its own passes that device's config.
class ScriptedBootloaderTest : public ::testing::Test, public ScriptedBootloader {
protected:
    using ScriptedBootloader::ScriptedBootloader;
};

}  // namespace korvane::testing
