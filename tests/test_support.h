// Shared fixtures for the tests: temporary folders, small descriptors and a
// HID bus wrapper that records what was done to it.
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "emu/devices_conf.h"
#include "emu/emulated_hid_bus.h"
#include "emu/tarvo_descriptors.h"
#include "hid/hid_bus.h"

namespace korvane::testing {

class TempDir {
public:
    TempDir() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        std::filesystem::path candidate;
        do {
            candidate = base / ("korvane-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(candidate));
        // Forward slashes on every platform, so paths join with "/".
        m_path = candidate.generic_string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A mouse-like collection: Generic Desktop / Mouse, two buttons, X and Y.
inline std::vector<uint8_t> MouseCollection() {
    return {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x02, 0x15, 0x00,
            0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02, 0x95, 0x06, 0x81, 0x03, 0x05, 0x01,
            0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0};
}

// A collection with the given usage page (two bytes) and usage, one feature byte.
inline std::vector<uint8_t> SimpleCollection(uint16_t page, uint8_t usage) {
    return {0x06, static_cast<uint8_t>(page & 0xFF), static_cast<uint8_t>(page >> 8), 0x09, usage, 0xA1, 0x01,
            0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xC0};
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline emu::EmulatedDeviceConfig PlainDevice(int index, const std::string& path, std::vector<uint8_t> descriptor,
                                             uint16_t version = 0x2309) {
    emu::EmulatedDeviceConfig config;
    config.index = index;
    config.path = path;
    config.descriptor = std::move(descriptor);
    config.vendor = 0x2A94;
    config.product = 0x5241;
    config.version = version;
    config.manufacturer = "Tarvo";
    config.productString = "Pen";
    config.state = "device" + std::to_string(index);
    return config;
}

inline std::unique_ptr<emu::EmulatedHidBus> BusOf(std::vector<emu::EmulatedDeviceConfig> configs,
                                                  bool failEnumeration = false) {
    std::vector<std::unique_ptr<emu::EmulatedDevice>> devices;
    for (auto& c : configs) devices.push_back(std::make_unique<emu::EmulatedDevice>(std::move(c)));
    return std::make_unique<emu::EmulatedHidBus>(failEnumeration, std::move(devices));
}

// A device whose answers a test scripts; it records every request.
class ScriptedDevice final : public emu::EmulatedDevice {
public:
    using EmulatedDevice::EmulatedDevice;

    std::vector<std::vector<uint8_t>> requests;       // every feature report sent to it
    std::deque<std::vector<uint8_t>> answers;         // the next answers to report 8, in order
    std::vector<uint8_t> fallback;                    // once the script has run out; empty: echo as a bootloader would
    uint8_t versionCharacter = '%';

protected:
    int OnSetFeature(std::span<const uint8_t> report) override {
        requests.emplace_back(report.begin(), report.end());
        return 0;
    }
    int OnGetFeature(std::array<uint8_t, emu::kMaxFeatureReport>& report, size_t& length) override {
        std::vector<uint8_t> answer = fallback;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer.empty()) {
            // A willing bootloader: echo, in flash mode, of version '%', all else done.
            std::vector<uint8_t> last = requests.empty() ? std::vector<uint8_t>{} : requests.back();
            last.resize(std::max<size_t>(last.size(), 3), 0);  // a short feature length cuts requests
            const uint8_t status = last[1] == 7 ? 6 : last[1] == 4 ? versionCharacter : 0;
            answer = {8, last[1], last[2], status};
        }
        std::copy(answer.begin(), answer.end(), report.begin());
        length = answer.size();
        return 0;
    }
};

// Passes every call on to another bus; tests override what they watch.
class ForwardingBus : public HidBus {
public:
    explicit ForwardingBus(HidBus& inner) : m_inner(inner) {}

    std::unique_ptr<HidInterfaceList> PresentInterfaces() override { return m_inner.PresentInterfaces(); }
    HidHandle Open(const std::string& path) override { return m_inner.Open(path); }
    void Close(HidHandle handle) override { m_inner.Close(handle); }
    std::optional<HidCollectionCaps> GetPreparsedData(HidHandle h) override { return m_inner.GetPreparsedData(h); }
    bool GetAttributes(HidHandle h, HIDD_ATTRIBUTES& a) override { return m_inner.GetAttributes(h, a); }
    bool GetManufacturerString(HidHandle h, std::string& t) override { return m_inner.GetManufacturerString(h, t); }
    bool GetProductString(HidHandle h, std::string& t) override { return m_inner.GetProductString(h, t); }
    bool SetFeature(HidHandle h, std::span<const uint8_t> r) override { return m_inner.SetFeature(h, r); }
    bool GetFeature(HidHandle h, std::span<uint8_t> r) override { return m_inner.GetFeature(h, r); }
    uint32_t GetLastError() const override { return m_inner.GetLastError(); }
    HidErrorKind LastErrorKind() const override { return m_inner.LastErrorKind(); }
    std::vector<std::string> PermissionDenied() const override { return m_inner.PermissionDenied(); }
    bool ClaimDevices(std::string& error) override { return m_inner.ClaimDevices(error); }

private:
    HidBus& m_inner;
};

// Records opens, closes and the feature reports sent.
class RecordingBus final : public ForwardingBus {
public:
    using ForwardingBus::ForwardingBus;

    std::vector<std::string> opened;
    int openHandles = 0;
    std::vector<std::vector<uint8_t>> sent;  // every feature report sent, whole

    HidHandle Open(const std::string& path) override {
        opened.push_back(path);
        const HidHandle h = ForwardingBus::Open(path);
        if (h != kNoDevice) ++openHandles;
        return h;
    }
    void Close(HidHandle handle) override {
        --openHandles;
        ForwardingBus::Close(handle);
    }
    bool SetFeature(HidHandle h, std::span<const uint8_t> r) override {
        sent.emplace_back(r.begin(), r.end());
        return ForwardingBus::SetFeature(h, r);
    }
};

}  // namespace korvane::testing
