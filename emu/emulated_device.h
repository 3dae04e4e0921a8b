// One device on the emulated HID bus, with the faults its config injects.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "emu/devices_conf.h"
#include "hid/bus/hid_types.h"

namespace korvane::emu {

inline constexpr size_t kMaxFeatureReport = 256;

// What a request gets from a device that leaves it unanswered (the
// stall-after fault: a hung firmware): no errno, since the device sends
// nothing back. The transport fails the request once its timeout has
// passed, each as it does (the emulated bus, the kernel behind uhid).
inline constexpr int kNoAnswer = -1;

// A device is driven by one run at a time (its own thread under --all,
// its own thread in the uhid host); what it shows on the bus (whether it
// is there, its enumeration, its interfaces) may be read by any thread,
// since every run enumerates every device.
class EmulatedDevice {
public:
    explicit EmulatedDevice(EmulatedDeviceConfig config) : m_config(std::move(config)) {}
    virtual ~EmulatedDevice() = default;

    const EmulatedDeviceConfig& Config() const { return m_config; }
    // The folder of its path: its place on the bus.
    std::string Place() const;
    // The name that outlives its enumeration: its HID serial, else its
    // place. (Devices that share a name are told apart by the bus.)
    std::string Name() const;

    // The descriptor it enumerates with now.
    virtual const std::vector<uint8_t>& ReportDescriptor() const { return m_config.descriptor; }
    virtual uint16_t VersionNumber() const { return m_config.version; }

    // One interface it presents on the bus.
    struct Presented {
        int index;
        std::string path;
    };
    // What it presents now: one interface per top-level collection of its
    // descriptor, from its index and path on. Asked by its own run; other
    // threads read Shown().
    virtual std::vector<Presented> PresentedInterfaces() const;

    // What it shows on the bus, as its last request left it.
    struct OnTheBus {
        bool present = true;
        uint64_t generation = 0;
        std::vector<Presented> interfaces;  // none once it has gone
    };
    // Any thread may ask; it changes when the device leaves the bus or
    // enumerates again.
    std::shared_ptr<const OnTheBus> Shown() const;
    // Takes what it shows anew from the model: its bus calls it once the
    // device is whole, and the device after each request that changed it.
    void Show();

    // The calls of the HID layer on its interfaces, each given the
    // interface's place among those it presents and its path. 0 on success,
    // else an errno value (and for a refused report descriptor, the
    // parser's reason in refusal).
    // Any run's enumeration asks each device, on that run's thread: a device
    // that keeps count guards it.
    virtual int OnEnumerate() { return 0; }
    virtual int OnOpen(size_t /*interface*/, const std::string& /*path*/) { return 0; }
    virtual int Capabilities(size_t interface, const std::string& path, HidCollectionCaps& caps, std::string& refusal);
    virtual int Attributes(size_t interface, const std::string& path, HIDD_ATTRIBUTES& attributes);
    virtual int String(size_t interface, const std::string& path, bool manufacturer, std::string& text);
    // The next feature report goes to this interface; a read fills a buffer
    // of this length. (A device on a real bus learns neither.)
    virtual void OnRequestTo(size_t /*interface*/, const std::string& /*path*/, size_t /*bufferLength*/) {}
    // The run waited this long.
    virtual void OnWait(uint32_t /*milliseconds*/) {}
    // The run is over: what the device found wrong with it, or nothing.
    virtual std::string Finish() { return ""; }

    // Feature reports, byte 0 the report ID. 0 on success, else an errno
    // value, or kNoAnswer.
    int SetFeature(std::span<const uint8_t> report);
    // Fills the report whose ID is in byte 0 and sets its length, ID byte
    // included; like a device, it never learns the caller's buffer size.
    int GetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length);
    // Whether the next feature report sent to it fails by its fault alone,
    // whatever it holds: a USB device refuses such a transfer before its
    // data, since once it has taken the data the host has its
    // acknowledgement.
    bool NextSendFails() const { return m_present && m_config.failSend.Hits(m_sends + 1); }

    // Counts the times the device dropped off the bus and enumerated again;
    // handles opened before no longer reach it. Any thread may ask.
    uint64_t Generation() const { return m_generation; }
    // False once it has disappeared for good (until the next run). Any
    // thread may ask.
    bool Present() const { return m_present; }
    // The first reason its state could not be saved, or nothing; a device
    // that keeps no state has none.
    virtual std::string StorageProblem() const { return ""; }

protected:
    // A device that knows no feature report stalls, as USB does.
    virtual int OnSetFeature(std::span<const uint8_t> report);
    virtual int OnGetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length);
    // It has just dropped off the bus, as if unplugged: when it comes back
    // it starts afresh.
    virtual void OnDisappear() {}
    void Reenumerate() { ++m_generation; }

private:
    // Counts a request; false when the device has gone by now.
    bool CountRequest();
    // Whether its firmware hangs by now: from the request its fault names
    // on, nothing reaches the model and nothing is answered.
    bool Hung() const { return m_config.stallAfter != 0 && m_requests >= m_config.stallAfter; }
    // Unplugs it once it has taken the requests its fault allows.
    void UnplugIfDue();

    // Shows the device anew when its last request changed what it shows.
    void ShowIfChanged();

    EmulatedDeviceConfig m_config;
    std::atomic<uint64_t> m_generation = 0;
    std::atomic<bool> m_present = true;
    mutable std::mutex m_shownLock;  // held only to hand m_shown over
    std::shared_ptr<const OnTheBus> m_shown;
    int m_requests = 0;
    int m_sends = 0;
    int m_reads = 0;
};

}  // namespace korvane::emu
