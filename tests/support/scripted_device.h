// A device whose answers a test scripts. It records every feature report
// sent to it and which report it was last asked for. Its answers come from
// the script in order, then from the fallback; with neither, it answers as
// a willing bootloader does (the command and byte 2 echoed, flash mode 6,
// version character '%', every other request done). A test can make its
// sends or reads fail, or make it restart on a send, after which it
// enumerates with the bootloader's descriptor and version 0x0102, and can
// be handed what to do as each read reaches it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "emu/emulated_device.h"
#include "emu/tarvo_descriptors.h"

namespace korvane::testing {

class ScriptedDevice final : public emu::EmulatedDevice {
public:
    using EmulatedDevice::EmulatedDevice;

    std::vector<std::vector<uint8_t>> requests;  // every feature report sent to it
    std::optional<uint8_t> askedFor;             // the report ID of the last read
    std::deque<std::vector<uint8_t>> answers;    // the next answers, in order
    std::vector<uint8_t> fallback;               // once the script has run out
    uint8_t versionCharacter = '%';
    int setError = 0;  // an errno value each send fails with
    int getError = 0;  // an errno value each read fails with
    bool restartOnSet = false;
    std::function<void()> onRead;  // called as each read reaches it, before it answers

    const std::vector<uint8_t>& ReportDescriptor() const override {
        return m_restarted ? emu::TarvoBootloaderDescriptor() : Config().descriptor;
    }
    uint16_t VersionNumber() const override { return m_restarted ? 0x0102 : Config().version; }

protected:
    int OnSetFeature(std::span<const uint8_t> report) override {
        requests.emplace_back(report.begin(), report.end());
        if (restartOnSet) {
            m_restarted = true;
            Reenumerate();
        }
        return setError;
    }

    int OnGetFeature(std::array<uint8_t, emu::kMaxFeatureReport>& report, size_t& length) override {
        askedFor = report[0];
        if (onRead) onRead();
        if (getError != 0) return getError;
        std::vector<uint8_t> answer = fallback;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer.empty()) answer = WillingBootloadersAnswer();
        std::copy(answer.begin(), answer.end(), report.begin());
        length = answer.size();
        return 0;
    }

private:
    std::vector<uint8_t> WillingBootloadersAnswer() const {
        std::vector<uint8_t> last = requests.empty() ? std::vector<uint8_t>{} : requests.back();
        last.resize(std::max<size_t>(last.size(), 3), 0);  // a short feature length cuts requests
        const uint8_t status = last[1] == 7 ? 6 : last[1] == 4 ? versionCharacter : 0;
        return {8, last[1], last[2], status};
    }

    bool m_restarted = false;
};

}  // namespace korvane::testing
