// The emulated HID bus: its devices' interfaces, one per top-level
// collection, behind the same HID layer as the system's devices.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "emu/emulated_device.h"
#include "hid/bus/hid_bus.h"
#include "platform/instance_lock.h"

namespace korvane::emu {

// Serves several runs at once, one device each (--all): a request goes
// straight to its device, and only the table of open handles is shared.
class EmulatedHidBus final : public HidBus {
public:
    EmulatedHidBus(bool failEnumeration, std::vector<std::unique_ptr<EmulatedDevice>> devices);

    HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() override;
    HidResult<HidHandle> Open(const std::string& path) override;
    void Close(HidHandle handle) override;
    HidResult<HidCollectionCaps> GetPreparsedData(HidHandle handle) override;
    std::optional<std::vector<uint8_t>> ReportDescriptor(HidHandle handle) override;
    HidStatus GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) override;
    HidStatus GetManufacturerString(HidHandle handle, std::string& text) override;
    HidStatus GetProductString(HidHandle handle, std::string& text) override;
    HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
    HidStatus GetFeature(HidHandle handle, std::span<uint8_t> report) override;
    std::vector<std::string> PermissionDenied() const override;
    // Its devices live in this process. A machine folder's lock is taken
    // before its state is read (OpenEmulatedMachine) and kept by KeepLocked;
    // a machine opened only to look at cannot be claimed.
    bool ClaimDevices(std::string& error) override;

    // Holds the machine folder's lock for as long as the bus lives.
    void KeepLocked(std::unique_ptr<InstanceLock> lock) { m_lock = std::move(lock); }
    // Its folder was opened without the lock: it may be listed, not driven.
    void OpenedToLook() { m_lookOnly = true; }
    // The first reason a device could not save its state, or nothing.
    std::string StorageProblem() const;
    // The clock on which a request a device leaves unanswered waits out the
    // transport's timeout (kTransportTimeout) before it fails: every
    // device's, or that of the device with this name (as the interfaces
    // name it), for the run that drives it. The run's own clock, so that an
    // --instant run accounts the wait and a real one sleeps it; until one
    // is given, the system's. The clock must outlive its use.
    void UseTransportClock(Clock& clock);
    // Nothing: that device's requests wait on every device's clock again.
    void UseTransportClock(const std::string& name, Clock* clock);

    // The run waited this long (its devices may keep count).
    void Waited(uint32_t milliseconds);
    // The run of the device with this name (as the interfaces name it)
    // waited this long: runs of several devices at once wait each their own.
    void WaitedOn(const std::string& name, uint32_t milliseconds);
    // The run is over: what its devices found wrong with it, or nothing.
    std::string FinishRun();

    const std::vector<std::unique_ptr<EmulatedDevice>>& Devices() const { return m_devices; }

    struct Interface {
        int index;
        std::string path;
        std::string name;  // its device's (EmulatedDevice::Name), unless another has the same
        EmulatedDevice* device;
        size_t collection;
        size_t collectionCount;
    };
    // The interfaces as the devices enumerate now.
    std::vector<Interface> Interfaces() const;

private:
    struct OpenInterface {
        EmulatedDevice* device;
        size_t collection;
        uint64_t generation;
        std::string path;
        std::array<uint16_t, 256> featureLengths;  // as its descriptor declares them
    };
    // The open interface, or nothing with the failure in `failure` when the
    // handle is not open or its device has dropped off the bus since.
    std::optional<OpenInterface> Reach(HidHandle handle, HidError& failure) const;
    // What a request to the device gets when the device leaves it
    // unanswered: the transport's wait on the device's clock, then its
    // failure.
    HidError Unanswered(const EmulatedDevice* device);

    std::unique_ptr<InstanceLock> m_lock;
    bool m_lookOnly = false;
    bool m_failEnumeration;
    std::vector<std::unique_ptr<EmulatedDevice>> m_devices;
    // Held only while the tables below are read or changed, never while a
    // device is asked anything.
    mutable std::mutex m_tableLock;
    std::map<HidHandle, OpenInterface> m_open;
    std::map<std::string, int> m_preparsedCalls;  // per interface path
    SystemClock m_systemClock;
    Clock* m_transportClock = &m_systemClock;
    std::map<const EmulatedDevice*, Clock*> m_deviceClocks;
    std::vector<std::string> m_denied;
    HidHandle m_nextHandle = 3;
};

}  // namespace korvane::emu
