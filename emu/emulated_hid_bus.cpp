#include "emu/emulated_hid_bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "hid/descriptor/report_descriptor.h"
#include "hid/discovery/interface_path.h"

namespace korvane::emu {

namespace {

class InterfaceSnapshot final : public HidInterfaceList {
public:
    explicit InterfaceSnapshot(std::vector<EmulatedHidBus::Interface> interfaces)
        : m_interfaces(std::move(interfaces)) {}

    std::optional<std::string> InterfacePath(int index) const override {
        for (const auto& i : m_interfaces) {
            if (i.index == index && !i.device->Config().failPath) return i.path;
        }
        return std::nullopt;
    }

    int IndexLimit() const override {
        int limit = 0;
        for (const auto& i : m_interfaces) limit = std::max(limit, i.index + 1);
        return limit;
    }

    std::optional<std::string> InterfaceName(int index) const override {
        for (const auto& i : m_interfaces) {
            if (i.index == index && !i.device->Config().failPath) return i.name;
        }
        return std::nullopt;
    }

private:
    std::vector<EmulatedHidBus::Interface> m_interfaces;
};

}  // namespace

EmulatedHidBus::EmulatedHidBus(bool failEnumeration, std::vector<std::unique_ptr<EmulatedDevice>> devices)
    : m_failEnumeration(failEnumeration), m_devices(std::move(devices)) {}

std::vector<EmulatedHidBus::Interface> EmulatedHidBus::Interfaces() const {
    // Never one name for two devices: twins that share a serial are told
    // apart by their places, as on the kernel's buses; devices that share a
    // place too, or have no serial and share one folder, by their paths.
    const auto twinsApart = [](const EmulatedDevice& device) {
        return device.Config().hidSerial.empty() ? device.Place() : device.Name() + "@" + device.Place();
    };
    std::map<std::string, int> devicesNamed;
    std::map<std::string, int> twinsNamed;
    for (const auto& device : m_devices) {
        ++devicesNamed[device->Name()];
        ++twinsNamed[twinsApart(*device)];
    }
    std::vector<Interface> interfaces;
    for (const auto& device : m_devices) {
        if (!device->Present()) continue;
        std::string name = device->Name();
        if (devicesNamed[name] > 1) {
            name = twinsApart(*device);
            if (twinsNamed[name] > 1) name = device->Config().path;
        }
        const std::vector<EmulatedDevice::Presented> presented = device->PresentedInterfaces();
        for (size_t c = 0; c < presented.size(); ++c) {
            interfaces.push_back({presented[c].index, presented[c].path, name, device.get(), c, presented.size()});
        }
    }
    return interfaces;
}

bool EmulatedHidBus::ClaimDevices(std::string& error) {
    if (!m_lookOnly) return true;
    error = "the emulated machine was opened only to be looked at";
    return false;
}

std::string EmulatedHidBus::StorageProblem() const {
    for (const auto& device : m_devices) {
        if (std::string problem = device->StorageProblem(); !problem.empty()) return problem;
    }
    return "";
}

std::unique_ptr<HidInterfaceList> EmulatedHidBus::PresentInterfaces() {
    if (m_failEnumeration) {
        Fail(EIO);
        return nullptr;
    }
    for (const auto& device : m_devices) {
        if (const int error = device->OnEnumerate(); error != 0) {
            Fail(error);
            return nullptr;
        }
    }
    return std::make_unique<InterfaceSnapshot>(Interfaces());
}

bool EmulatedHidBus::Fail(int error) {
    m_lastError = static_cast<uint32_t>(error);
    m_lastErrorDetail.clear();
    return false;
}

HidHandle EmulatedHidBus::Open(const std::string& path) {
    for (const Interface& i : Interfaces()) {
        if (i.path != path) continue;
        if (i.device->Config().failOpen) {
            if (std::find(m_denied.begin(), m_denied.end(), path) == m_denied.end()) m_denied.push_back(path);
            Fail(EACCES);
            return kNoDevice;
        }
        if (const int error = i.device->OnOpen(i.collection, path); error != 0) {
            Fail(error);
            return kNoDevice;
        }
        const HidHandle handle = m_nextHandle++;
        m_open[handle] = {i.device, i.collection, i.device->Generation(), path,
                          ParseReportDescriptor(i.device->ReportDescriptor()).FeatureReportLengths};
        return handle;
    }
    Fail(ENOENT);
    return kNoDevice;
}

void EmulatedHidBus::Close(HidHandle handle) { m_open.erase(handle); }

const EmulatedHidBus::OpenInterface* EmulatedHidBus::Reach(HidHandle handle) {
    auto it = m_open.find(handle);
    if (it == m_open.end()) {
        Fail(EBADF);
        return nullptr;
    }
    if (!it->second.device->Present() || it->second.device->Generation() != it->second.generation) {
        Fail(ENODEV);
        return nullptr;
    }
    return &it->second;
}

std::optional<HidCollectionCaps> EmulatedHidBus::GetPreparsedData(HidHandle handle) {
    const OpenInterface* open = Reach(handle);
    if (!open) return std::nullopt;
    const EmulatedDeviceConfig& config = open->device->Config();
    const int call = ++m_preparsedCalls[open->path];
    if (config.failPreparsed.Hits(call)) {
        Fail(EIO);
        return std::nullopt;
    }
    HidCollectionCaps caps;
    std::string refusal;
    if (const int error = open->device->Capabilities(open->collection, open->path, caps, refusal); error != 0) {
        Fail(error);
        m_lastErrorDetail = refusal;
        return std::nullopt;
    }
    return caps;
}

std::optional<std::vector<uint8_t>> EmulatedHidBus::ReportDescriptor(HidHandle handle) {
    const OpenInterface* open = Reach(handle);
    if (!open || open->device->ReportDescriptor().empty()) return std::nullopt;
    return open->device->ReportDescriptor();
}

void EmulatedHidBus::Waited(uint32_t milliseconds) {
    for (const auto& device : m_devices) device->OnWait(milliseconds);
}

void EmulatedHidBus::WaitedOn(const std::string& name, uint32_t milliseconds) {
    std::set<EmulatedDevice*> waited;
    for (const Interface& i : Interfaces()) {
        if (i.name == name && waited.insert(i.device).second) i.device->OnWait(milliseconds);
    }
}

std::string EmulatedHidBus::FinishRun() {
    std::string problems;
    for (const auto& device : m_devices) {
        const std::string problem = device->Finish();
        if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
    }
    return problems;
}

bool EmulatedHidBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    const OpenInterface* open = Reach(handle);
    if (!open) return false;
    const int error = open->device->Attributes(open->collection, open->path, attributes);
    return error == 0 || Fail(error);
}

bool EmulatedHidBus::GetManufacturerString(HidHandle handle, std::string& text) {
    const OpenInterface* open = Reach(handle);
    if (!open) return false;
    const int error = open->device->String(open->collection, open->path, true, text);
    return error == 0 || Fail(error);
}

bool EmulatedHidBus::GetProductString(HidHandle handle, std::string& text) {
    const OpenInterface* open = Reach(handle);
    if (!open) return false;
    const int error = open->device->String(open->collection, open->path, false, text);
    return error == 0 || Fail(error);
}

bool EmulatedHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    const OpenInterface* open = Reach(handle);
    if (!open) return false;
    if (report.empty()) return Fail(EINVAL);
    open->device->OnRequestTo(open->collection, open->path, report.size());
    const int error = open->device->SetFeature(report);
    return error == 0 || Fail(error);
}

bool EmulatedHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    const OpenInterface* open = Reach(handle);
    if (!open) return false;
    if (report.empty()) return Fail(EINVAL);
    std::array<uint8_t, kMaxFeatureReport> answer{};
    answer[0] = report[0];
    size_t length = 0;
    open->device->OnRequestTo(open->collection, open->path, report.size());
    if (const int error = open->device->GetFeature(answer, length); error != 0) return Fail(error);
    // As the kernel does: a short buffer truncates, bytes past the answer
    // stay; an answer shorter than the report is a short read.
    std::copy_n(answer.begin(), std::min({length, report.size(), answer.size()}), report.begin());
    return !AnswerIsShort(length, report.size(), open->featureLengths[report[0]]) || Fail(kShortAnswerErrno);
}

}  // namespace korvane::emu
