/*
 * Answers the HID layer's calls from emulated devices that live in this process. A caller
 * enumerates to learn the interface paths, opens one by its path and gets a handle; from then on
 * each call that takes a handle, Close aside, first goes through Reach, which refuses it once the
 * device has gone or its generation has changed. An errno value from a device is passed on as a
 * platform failure. Runs going on at once share the tables of handles, refused paths, call counts
 * and clocks under one lock, which is released before a feature request goes to its device.
 */
#include "emu/emulated_hid_bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "hid/bus/platform_failure.h"
#include "hid/descriptor/report_descriptor.h"
#include "hid/discovery/interface_path.h"

namespace korvane::emu {

namespace {

// A call done, or failed with the device's errno value, as the platform's
// own calls would give it.
HidStatus StatusOf(int error) { return error == 0 ? HidStatus() : HidStatus(PlatformFailure(error)); }

// Keeps the list as it stood when PresentInterfaces made it, so that indexes and paths hold still
// while a caller walks them, even if a device drops off meanwhile. The device pointers belong to
// the bus, so a snapshot must not outlive it.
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

    // One past the highest index, not the number of interfaces: indexes 0 and 4 give 5, and a
    // caller finds nothing at 1 to 3. An interface whose path is set to fail still counts here, so
    // that the caller comes to its index and meets the failure. An empty list gives 0.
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
    : m_failEnumeration(failEnumeration), m_devices(std::move(devices)) {
    // Interfaces lists what a device shows, so each one shows itself before the bus can be
    // enumerated.
    for (const auto& device : m_devices) device->Show();
}

// Two devices with serials, both named A1, at places p1 and p2 are listed as A1@p1 and A1@p2; if
// both sit at p1, each gets its configured path as its name instead. A name that only one device
// has is left as it is.
std::vector<EmulatedHidBus::Interface> EmulatedHidBus::Interfaces() const {
    // Never one name for two devices: twins that share a serial are told
    // apart by their places, as on the kernel's buses; devices that share a
    // place too, or have no serial and share one folder, by their paths.
    const auto twinsApart = [](const EmulatedDevice& device) {
        return device.Config().hidSerial.empty() ? device.Place() : device.Name() + "@" + device.Place();
    };
    // Both counts take in devices that are off the bus at the moment, so that a device's name does
    // not change when its twin comes or goes.
    std::map<std::string, int> devicesNamed;
    std::map<std::string, int> twinsNamed;
    for (const auto& device : m_devices) {
        ++devicesNamed[device->Name()];
        ++twinsNamed[twinsApart(*device)];
    }
    std::vector<Interface> interfaces;
    for (const auto& device : m_devices) {
        // What it shows, not what its model says: another run may be
        // driving it right now.
        const std::shared_ptr<const EmulatedDevice::OnTheBus> shown = device->Shown();
        if (!shown->present) continue;
        std::string name = device->Name();
        if (devicesNamed[name] > 1) {
            name = twinsApart(*device);
            if (twinsNamed[name] > 1) name = device->Config().path;
        }
        const std::vector<EmulatedDevice::Presented>& presented = shown->interfaces;
        for (size_t c = 0; c < presented.size(); ++c) {
            // The collection is the position in the device's own list, not the index it presents;
            // it is what the bus hands back to the device in later calls.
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

HidResult<std::unique_ptr<HidInterfaceList>> EmulatedHidBus::PresentInterfaces() {
    if (m_failEnumeration) return PlatformFailure(EIO);
    for (const auto& device : m_devices) {
        // Every device is told of the enumeration before the list is built, so a change this makes
        // to what a device shows is already in the list. The first failure ends the call, and the
        // devices after it are not told.
        if (const int error = device->OnEnumerate(); error != 0) return PlatformFailure(error);
    }
    return std::unique_ptr<HidInterfaceList>(std::make_unique<InterfaceSnapshot>(Interfaces()));
}

HidResult<HidHandle> EmulatedHidBus::Open(const std::string& path) {
    // Looks in a fresh listing, not in the caller's snapshot: a path whose device has left the bus
    // since then ends in ENOENT.
    for (const Interface& i : Interfaces()) {
        if (i.path != path) continue;
        if (i.device->Config().failOpen) {
            const std::lock_guard<std::mutex> held(m_tableLock);
            // A path is noted once however often it is tried, so PermissionDenied lists no path
            // twice.
            if (std::find(m_denied.begin(), m_denied.end(), path) == m_denied.end()) m_denied.push_back(path);
            return PlatformFailure(EACCES);
        }
        // The device may refuse, so it is asked before a handle is given out; a refused open
        // leaves nothing in the table.
        if (const int error = i.device->OnOpen(i.collection, path); error != 0) return PlatformFailure(error);
        const std::lock_guard<std::mutex> held(m_tableLock);
        // Numbers only count up and a closed one is not given out again, so a stale handle cannot
        // reach an interface opened later.
        const HidHandle handle = m_nextHandle++;
        // The generation ties the handle to the device as it is now, for Reach to compare. The
        // feature lengths are worked out once here, and GetFeature judges short answers by them.
        m_open[handle] = {i.device, i.collection, i.device->Generation(), path,
                          ParseReportDescriptor(i.device->ReportDescriptor()).FeatureReportLengths};
        return handle;
    }
    return PlatformFailure(ENOENT);
}

void EmulatedHidBus::Close(HidHandle handle) {
    const std::lock_guard<std::mutex> held(m_tableLock);
    // Closing a handle that is not open does nothing, and the device is not told of a close.
    m_open.erase(handle);
}

std::vector<std::string> EmulatedHidBus::PermissionDenied() const {
    const std::lock_guard<std::mutex> held(m_tableLock);
    return m_denied;
}

// EBADF means the handle is not in the table, ENODEV that it is but its device is absent or of
// another generation. On success `failure` is left alone.
std::optional<EmulatedHidBus::OpenInterface> EmulatedHidBus::Reach(HidHandle handle, HidError& failure) const {
    std::optional<OpenInterface> open;
    {
        const std::lock_guard<std::mutex> held(m_tableLock);
        // Copied out, so that the entry stays usable after the lock is released, even if another
        // run changes the table.
        if (auto it = m_open.find(handle); it != m_open.end()) open = it->second;
    }
    if (!open) {
        failure = PlatformFailure(EBADF);
    } else if (!open->device->Present() || open->device->Generation() != open->generation) {
        failure = PlatformFailure(ENODEV);
        open.reset();
    }
    return open;
}

HidResult<HidCollectionCaps> EmulatedHidBus::GetPreparsedData(HidHandle handle) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    if (!open) return failure;
    const EmulatedDeviceConfig& config = open->device->Config();
    int call = 0;
    {
        const std::lock_guard<std::mutex> held(m_tableLock);
        // Counted by path and not by handle, so opening the interface again does not start over.
        // The first call is number 1, and a call that failPreparsed makes fail counts too.
        call = ++m_preparsedCalls[open->path];
    }
    if (config.failPreparsed.Hits(call)) return PlatformFailure(EIO);
    HidCollectionCaps caps;
    std::string refusal;
    if (const int error = open->device->Capabilities(open->collection, open->path, caps, refusal); error != 0) {
        return PlatformFailure(error, refusal);
    }
    return caps;
}

std::optional<std::vector<uint8_t>> EmulatedHidBus::ReportDescriptor(HidHandle handle) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    // A closed handle, a device gone from the bus and an empty descriptor all give nothing; the
    // caller cannot tell them apart.
    if (!open || open->device->ReportDescriptor().empty()) return std::nullopt;
    return open->device->ReportDescriptor();
}

void EmulatedHidBus::UseTransportClock(Clock& clock) {
    const std::lock_guard<std::mutex> held(m_tableLock);
    m_transportClock = &clock;
}

void EmulatedHidBus::UseTransportClock(const std::string& name, Clock* clock) {
    // Listed before the lock is taken, as listing asks the devices.
    const std::vector<Interface> interfaces = Interfaces();
    const std::lock_guard<std::mutex> held(m_tableLock);
    for (const Interface& i : interfaces) {
        if (i.name != name) continue;
        if (clock) {
            m_deviceClocks[i.device] = clock;
        } else {
            m_deviceClocks.erase(i.device);
        }
    }
}

// SetFeature and GetFeature come here on kNoAnswer, so the caller sees kUnansweredErrno, and only
// after the full timeout has passed on the clock.
HidError EmulatedHidBus::Unanswered(const EmulatedDevice* device) {
    Clock* clock = nullptr;
    {
        const std::lock_guard<std::mutex> held(m_tableLock);
        const auto it = m_deviceClocks.find(device);
        clock = it != m_deviceClocks.end() ? it->second : m_transportClock;
    }
    // Outside the lock: other devices' requests go on meanwhile.
    clock->Sleep(static_cast<uint32_t>(kTransportTimeout.count()));
    return PlatformFailure(kUnansweredErrno);
}

void EmulatedHidBus::Waited(uint32_t milliseconds) {
    for (const auto& device : m_devices) device->OnWait(milliseconds);
}

void EmulatedHidBus::WaitedOn(const std::string& name, uint32_t milliseconds) {
    // A device has one interface per collection, all under one name. Without this set, a wait of
    // 100 ms on a device with three collections would be counted as 300.
    std::set<EmulatedDevice*> waited;
    for (const Interface& i : Interfaces()) {
        if (i.name == name && waited.insert(i.device).second) i.device->OnWait(milliseconds);
    }
}

std::string EmulatedHidBus::FinishRun() {
    std::string problems;
    for (const auto& device : m_devices) {
        // Each device is finished even when an earlier one reported a problem; two problems a and
        // b come back as "a; b".
        const std::string problem = device->Finish();
        if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
    }
    return problems;
}

HidStatus EmulatedHidBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    if (!open) return failure;
    return StatusOf(open->device->Attributes(open->collection, open->path, attributes));
}

HidStatus EmulatedHidBus::GetManufacturerString(HidHandle handle, std::string& text) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    if (!open) return failure;
    // The flag picks the string: true for the manufacturer's, false for the product's.
    return StatusOf(open->device->String(open->collection, open->path, true, text));
}

HidStatus EmulatedHidBus::GetProductString(HidHandle handle, std::string& text) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    if (!open) return failure;
    return StatusOf(open->device->String(open->collection, open->path, false, text));
}

HidStatus EmulatedHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    if (!open) return failure;
    if (report.empty()) return PlatformFailure(EINVAL);
    // The device hears of the request before it is carried out, so it is told of those that then
    // fail as well.
    open->device->OnRequestTo(open->collection, open->path, report.size());
    const int error = open->device->SetFeature(report);
    if (error == kNoAnswer) return Unanswered(open->device);
    return StatusOf(error);
}

HidStatus EmulatedHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    HidError failure;
    const std::optional<OpenInterface> open = Reach(handle, failure);
    if (!open) return failure;
    if (report.empty()) return PlatformFailure(EINVAL);
    // The device fills a buffer of the largest size, whatever the caller's holds, and the copy
    // below cuts the answer to fit. The first byte carries the caller's report number in to the
    // device.
    std::array<uint8_t, kMaxFeatureReport> answer{};
    answer[0] = report[0];
    size_t length = 0;
    open->device->OnRequestTo(open->collection, open->path, report.size());
    if (const int error = open->device->GetFeature(answer, length); error != 0) {
        return error == kNoAnswer ? Unanswered(open->device) : PlatformFailure(error);
    }
    // As the kernel does: a short buffer truncates, bytes past the answer
    // stay; an answer shorter than the report is a short read.
    std::copy_n(answer.begin(), std::min({length, report.size(), answer.size()}), report.begin());
    // Checked after the copy, so the caller has the bytes that did arrive even though the call
    // fails. The table has an entry for each value a byte can take, so the lookup stays in range.
    if (AnswerIsShort(length, report.size(), open->featureLengths[report[0]]))
        return PlatformFailure(kShortAnswerErrno);
    return {};
}

}  // namespace korvane::emu
