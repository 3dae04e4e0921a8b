// Hosts emulated devices as USB devices through the kernel's own gadget
// stack, so that the system's USB host side (usbcore, usbhid, hidraw) sees
// them as real USB digitizers: each device is a configfs gadget with its
// vendor and product IDs, bcdDevice and strings, whose one function is a
// FunctionFS instance (one HID interface, an interrupt IN endpoint) whose
// endpoint 0 this host answers from the device model (usb_hid_interface).
// Binding the gadget to a USB device controller plugs it in: with
// dummy_hcd's controllers, joined back to back with its host controllers,
// the whole USB path stays inside one kernel. A device that restarts
// leaves the bus and enumerates again with the descriptor and version it
// has then, on the same controller, so at the same place.
//
// It knows nothing of Korvane's commands, and runs as root with configfs
// mounted and libcomposite, usb_f_fs and a controller's driver loaded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/emulated_device.h"
#include "emu/usb_hid_interface.h"

namespace korvane::emu {

// Where the kernel's gadget stack is reached.
struct UsbGadgetPaths {
    std::string gadgets = "/sys/kernel/config/usb_gadget";
    std::string controllers = "/sys/class/udc";
};

// What a hosted device tells the host about itself on USB.
struct UsbIdentity {
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string manufacturer;
    std::string productString;
    std::string serial;  // empty: none
};
UsbIdentity UsbIdentityOf(const EmulatedDeviceConfig& config);

// The FunctionFS descriptors of the HID interface (full and high speed) and
// its (empty) strings, as written to endpoint 0 before the gadget binds.
std::vector<uint8_t> FunctionFsDescriptors(size_t reportDescriptorLength);
std::vector<uint8_t> FunctionFsStrings();

class UsbGadgetHost {
public:
    // A device that resets answers its last request before it leaves the
    // bus: it waits this long first.
    static constexpr std::chrono::milliseconds kResetSettle{100};

    // The devices stay owned by the caller and must outlive the host.
    explicit UsbGadgetHost(std::vector<EmulatedDevice*> devices, UsbGadgetPaths paths = {},
                           std::chrono::milliseconds resetSettle = kResetSettle);
    ~UsbGadgetHost();
    UsbGadgetHost(const UsbGadgetHost&) = delete;
    UsbGadgetHost& operator=(const UsbGadgetHost&) = delete;

    // Makes one gadget per device, each on a free controller, and plugs it in.
    bool Start(std::string& error);
    // Answers the host until stopFd becomes readable.
    bool Serve(int stopFd, std::string& error);
    // Unplugs every device and removes its gadget.
    void Stop();

    // How many times a device left the bus and came back, for all devices.
    uint64_t Recreations() const { return m_recreations; }
    // How many feature reports the host sent (SET_REPORT) and read
    // (GET_REPORT), for all devices.
    uint64_t FeatureSets() const;
    uint64_t FeatureGets() const;

private:
    struct Gadget {
        EmulatedDevice* device = nullptr;
        std::unique_ptr<UsbHidInterface> interface;
        std::string directory;  // in configfs
        std::string function;   // its FunctionFS instance, "ffs.NAME"
        std::string mount;      // where that instance is mounted
        std::string controller;
        int ep0 = -1;
        bool bound = false;
        uint64_t generation = 0;
    };
    bool Make(Gadget& gadget, size_t number, std::vector<std::string>& freeControllers, std::string& error);
    // Opens endpoint 0 and writes the descriptors of what the device runs now.
    bool OpenFunction(Gadget& gadget, std::string& error);
    bool Plug(Gadget& gadget, std::string& error);
    bool Unplug(Gadget& gadget, std::string& error);
    // Unplugs it and plugs it in again with what it enumerates with now.
    bool Reenumerate(Gadget& gadget, std::string& error);
    void Remove(Gadget& gadget);
    // Reads one event from endpoint 0 and answers it; false on a broken
    // endpoint.
    bool HandleEvent(Gadget& gadget, std::string& error);

    std::vector<Gadget> m_gadgets;
    UsbGadgetPaths m_paths;
    std::chrono::milliseconds m_resetSettle;
    std::string m_mounts;  // the folder of this host's FunctionFS mounts
    std::atomic<uint64_t> m_recreations = 0;
};

}  // namespace korvane::emu
