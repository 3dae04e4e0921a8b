// The HID layer on Linux: the kernel's hidraw nodes, described by sysfs.
// Each node carries all top-level collections of its device; like the
// platform the tool was designed for, it is presented as one interface per
// collection.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "hid/bus/hid_bus.h"
#include "hid/bus/shared_scan.h"
#include "platform/instance_lock.h"

namespace korvane {

struct HidrawRoots {
    std::string sysfs = "/sys";  // holds class/hidraw
    std::string dev = "/dev";    // holds the hidrawN nodes
};

// What sysfs says about one hidraw node.
struct HidrawNode {
    int number = 0;           // N of hidrawN
    std::string devicePath;   // /dev/hidrawN
    std::string sysfsDevice;  // resolved path of its HID device
    uint16_t bus = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string name;  // HID_NAME
    std::string uniq;  // HID_UNIQ: the device's serial, often empty
    std::vector<uint8_t> descriptor;
    size_t collectionCount = 1;
};

// The interface path of one collection of a node: the node, then in lower
// case its HID name and sysfs device path, then "&colNN" when the node has
// several collections; at most kMaxDevicePathLength characters.
std::string HidrawInterfacePath(const HidrawNode& node, size_t collection);

// The node's place on the bus: the folder in sysfs that holds its HID
// device, such as a USB interface "1-2:1.0" or an I2C client
// "i2c-TARV0001:00". It outlives the device's enumeration, where the HID
// device's own folder is numbered anew each time.
std::string HidrawPlace(const HidrawNode& node);

// The name of the node's device that outlives its enumeration: its serial
// where it has one, else its place. (Devices that share a name are told
// apart in the interface list.)
std::string HidrawDeviceName(const HidrawNode& node);

// The hidraw nodes present, by ascending node number.
std::vector<HidrawNode> ScanHidrawNodes(const HidrawRoots& roots);

// What to do about a digitizer's node korvane may not open: the udev rule
// where it is installed under `root` (the package's folder, a by-hand
// install's or cmake --install's), else the one in the source tree.
std::string HidrawPermissionRemedy(const std::string& root);

// Serves several runs at once, one device each: a device's requests go
// straight to its node, and the runs polling for their devices share each
// scan of sysfs.
class HidrawBus final : public HidBus {
public:
    // A scan serves every look that comes this soon after it began: less
    // than a restarted device's polls apart, so that two looks in a row
    // are two scans.
    static constexpr std::chrono::milliseconds kScanServesFor{200};

    explicit HidrawBus(HidrawRoots roots = {}, std::chrono::milliseconds scanServesFor = kScanServesFor);
    ~HidrawBus() override;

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

    // Locks the node of every device whose interfaces carry a device marker
    // (those discovery may choose): only users who may open a node can lock
    // it, so nobody else can keep a run from its device. A node that appears
    // later, as a device does after a restart, is locked before it is opened.
    bool ClaimDevices(std::string& error) override;

private:
    struct OpenNode {
        HidrawNode node;
        size_t collection;
        std::array<uint16_t, 256> featureLengths;  // as its descriptor declares them
    };
    // The open node, or nothing when the handle is not open.
    const OpenNode* Find(HidHandle handle) const;
    // True when the node is locked by this bus, or cannot be opened by this
    // user at all; false with the message in error when another holds it.
    bool Claim(const HidrawNode& node, std::string& error);

    HidrawRoots m_roots;
    SharedScan<std::vector<HidrawNode>> m_scans;
    bool m_claiming = false;  // set before the runs begin
    mutable std::mutex m_claimsLock;
    std::map<std::string, std::unique_ptr<InstanceLock>> m_claims;  // by sysfs device
    std::vector<std::string> m_denied;
    mutable std::shared_mutex m_openLock;
    std::map<HidHandle, OpenNode> m_open;
};

// The device's version as the bus exposes it: a USB device's bcdDevice, a
// virtual or Bluetooth device's own version; 0 where the kernel keeps only
// the bus protocol's version (I2C, SPI).
uint16_t HidrawVersionNumber(const HidrawNode& node);

// USB string descriptors from sysfs; empty when the device has none.
std::string HidrawUsbString(const HidrawNode& node, const char* which);

}  // namespace korvane
