// Hosts emulated devices on the kernel's uhid, so that the system's own HID
// stack (hid-generic, hidraw, input) sees them as real devices and Korvane
// can be run against them unchanged. It knows nothing of Korvane's
// commands: it answers the kernel's requests through the device models.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emu/emulated_device.h"

namespace korvane::emu {

// What a hosted device tells the kernel about itself besides its IDs.
struct UhidIdentity {
    uint16_t bus = 0;  // BUS_*
    std::string name;
    std::string phys;
    std::string uniq;  // its serial number, often empty
};
UhidIdentity UhidIdentityOf(const EmulatedDeviceConfig& config);

class UhidHost {
public:
    // Opens the file that carries one uhid device (each open of /dev/uhid is
    // a device of its own); -1 with errno set on failure.
    using Opener = std::function<int()>;
    static int OpenSystemUhid();

    // Dropping a device right after acknowledging a request makes that
    // request fail on the caller's side: a device that resets waits this
    // long before it leaves the bus.
    static constexpr std::chrono::milliseconds kResetSettle{100};

    // The devices stay owned by the caller and must outlive the host.
    explicit UhidHost(std::vector<EmulatedDevice*> devices, Opener open = OpenSystemUhid,
                      std::chrono::milliseconds resetSettle = kResetSettle);
    ~UhidHost();
    UhidHost(const UhidHost&) = delete;
    UhidHost& operator=(const UhidHost&) = delete;

    // Creates one uhid device per emulated device.
    bool Start(std::string& error);
    // Answers the kernel until stopFd becomes readable.
    bool Serve(int stopFd, std::string& error);
    // Answers every request already waiting, without blocking.
    bool ServePending(std::string& error);
    // Removes every device from the bus.
    void Stop();

    // How many times a device left the bus and came back, for all devices.
    uint64_t Recreations() const { return m_recreations; }
    // How many feature reports the kernel handed over (SET_REPORT) and asked
    // for (GET_REPORT), for all devices: what the callers sent and read
    // through the system's HID stack.
    uint64_t FeatureSets() const { return m_featureSets; }
    uint64_t FeatureGets() const { return m_featureGets; }

private:
    struct Hosted {
        EmulatedDevice* device;
        int fd = -1;
        bool created = false;
        uint64_t generation = 0;
    };
    bool Create(Hosted& hosted, std::string& error);
    bool Destroy(Hosted& hosted, std::string& error);
    // Reads and answers one event; false on a broken file.
    bool HandleEvent(Hosted& hosted, std::string& error);
    bool Send(Hosted& hosted, const void* event, size_t size, std::string& error);
    // Drops the events waiting on its file.
    bool DiscardPending(Hosted& hosted, std::string& error);

    std::vector<Hosted> m_hosted;
    Opener m_open;
    std::chrono::milliseconds m_resetSettle;
    // Counted by every device's thread.
    std::atomic<uint64_t> m_recreations = 0;
    std::atomic<uint64_t> m_featureSets = 0;
    std::atomic<uint64_t> m_featureGets = 0;
};

}  // namespace korvane::emu
