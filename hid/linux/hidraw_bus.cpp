/*
 * Serves HID devices through Linux hidraw nodes, taking their identity from sysfs and exchanging
 * feature reports by ioctl. A scan reads each node into a HidrawNode, and the interface list turns
 * those into one path and name per top-level collection. Open goes the other way: it takes the
 * node number from a path, reads that node afresh and accepts it only if the rebuilt path is the
 * same. Later calls look the handle up in the table Open filled, so a handle must come from Open
 * and is unknown again after Close. Claims and refused nodes share one lock, the handle table has
 * another.
 */
#include "hid/linux/hidraw_bus.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "hid/bus/system_hid_bus.h"
#include "hid/descriptor/report_descriptor.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/interface_path.h"

namespace korvane {

namespace fs = std::filesystem;

// GetFeature passes this constant on as an errno value, so a mismatch with the platform's ENODATA
// must stop the build.
static_assert(kShortAnswerErrno == ENODATA);

namespace {

// Bus numbers as HID_ID gives them; they decide where HidrawVersionNumber looks for a version.
constexpr uint16_t kBusUsb = 0x03;
constexpr uint16_t kBusI2c = 0x18;
constexpr uint16_t kBusSpi = 0x1C;
// ReadNode takes no more of a descriptor than this; bytes beyond it are not seen.
constexpr size_t kMaxDescriptorBytes = 4096;
// Caps the device name within a path, so that a long name leaves more of the path length to the
// sysfs part.
constexpr size_t kMaxNameInPath = 128;

// A file that is absent or unreadable gives an empty string, which ParseHex then refuses.
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7F may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Accepts the text only when all of it is hex digits: "0110" gives 0x110, while "0x110" stops at
// the x and is refused. On false, value may already have been changed.
bool ParseHex(std::string_view text, unsigned long& value) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

// HID_ID is bus:vendor:product in hex, e.g. 0018:00002A94:00005241.
bool ParseHidId(const std::string& id, HidrawNode& node) {
    const auto first = id.find(':');
    // With no first colon the search starts at npos and finds nothing; adding 1 to npos would wrap
    // to 0 and search from the start.
    const auto second = id.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    unsigned long bus = 0, vendor = 0, product = 0;
    if (!ParseHex(std::string_view(id).substr(0, first), bus) ||
        !ParseHex(std::string_view(id).substr(first + 1, second - first - 1), vendor) ||
        !ParseHex(std::string_view(id).substr(second + 1), product)) {
        return false;
    }
    // The node is written only after all three parts parsed. The casts keep the low 16 bits, so
    // 00002A94 becomes 0x2A94.
    node.bus = static_cast<uint16_t>(bus);
    node.vendor = static_cast<uint16_t>(vendor);
    node.product = static_cast<uint16_t>(product);
    return true;
}

fs::path ClassDir(const HidrawRoots& roots, int number) {
    return fs::path(roots.sysfs) / "class/hidraw" / ("hidraw" + std::to_string(number));
}

// The HID device the node belongs to now; empty when it has none.
std::string SysfsDeviceOf(const HidrawRoots& roots, int number) {
    std::error_code ec;
    // Resolving the link gives the device's real folder, which serves as its identity in claims,
    // in naming and in the check after opening.
    const fs::path device = fs::canonical(ClassDir(roots, number) / "device", ec);
    return ec ? std::string() : device.string();
}

// Only a missing device folder makes the read fail. An absent uevent or descriptor file leaves its
// fields as they were, and a descriptor that cannot be parsed still counts as one collection, so
// the interface is listed and fails later, when its capabilities are asked for.
std::optional<HidrawNode> ReadNode(const HidrawRoots& roots, int number) {
    HidrawNode node;
    node.number = number;
    node.devicePath = roots.dev + "/hidraw" + std::to_string(number);
    node.sysfsDevice = SysfsDeviceOf(roots, number);
    if (node.sysfsDevice.empty()) return std::nullopt;
    const fs::path device = node.sysfsDevice;

    std::ifstream uevent(device / "uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.rfind("HID_ID=", 0) == 0) ParseHidId(line.substr(7), node);
        if (line.rfind("HID_NAME=", 0) == 0) node.name = line.substr(9);
        if (line.rfind("HID_UNIQ=", 0) == 0) node.uniq = line.substr(9);
    }

    std::ifstream in(device / "report_descriptor", std::ios::binary);
    char buffer[kMaxDescriptorBytes];
    // A descriptor shorter than the buffer ends the read in a failed stream state, which is
    // expected; gcount still tells how many bytes arrived.
    in.read(buffer, sizeof buffer);
    node.descriptor.assign(buffer, buffer + in.gcount());
    node.collectionCount = InterfaceCount(node.descriptor);
    return node;
}

// The nearest directory above the HID device that is a USB device.
std::optional<fs::path> UsbDeviceDir(const HidrawNode& node) {
    if (node.bus != kBusUsb) return std::nullopt;
    // The walk ends at the root, which has no relative part. From .../1-2/1-2:1.0/0003:... it
    // tests 1-2:1.0 first, which is a USB interface without idVendor, and then returns 1-2.
    for (fs::path dir = fs::path(node.sysfsDevice).parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        std::error_code ec;
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "bcdDevice", ec)) return dir;
    }
    return std::nullopt;
}

// N of the node an interface path begins with ("/dev/hidrawN#"), or nothing.
std::optional<int> NodeNumberOf(const HidrawRoots& roots, const std::string& path) {
    const std::string prefix = roots.dev + "/hidraw";
    const size_t hash = path.find('#');
    // A path with nothing between "hidraw" and the # names no node.
    if (path.rfind(prefix, 0) != 0 || hash == std::string::npos || hash == prefix.size()) return std::nullopt;
    int number = -1;
    auto [ptr, ec] = std::from_chars(path.data() + prefix.size(), path.data() + hash, number);
    // The digits must reach exactly to the #: "/dev/hidraw3#..." gives 3, "/dev/hidraw3x#..."
    // gives nothing.
    if (ec != std::errc() || ptr != path.data() + hash || number < 0) return std::nullopt;
    return number;
}

// A snapshot of one scan, flattened to one entry per collection. m_paths and m_names grow
// together, so one index finds the path and the name of the same interface.
class HidrawInterfaceList final : public HidInterfaceList {
public:
    explicit HidrawInterfaceList(std::vector<HidrawNode> nodes) {
        // Never one name for two devices. Twins that share a serial are told
        // apart by their places, which stay as they enumerate again; devices
        // that share a place too, or have no serial and share one (uhid's,
        // all under one virtual folder), by their HID device's folder: a
        // name that may change with their enumeration.
        const auto named = [&](const auto& nameOf) {
            // Collects the distinct HID devices behind each name. As a set, it counts two nodes of
            // one device once, so they are not taken for twins.
            std::map<std::string, std::set<std::string>> devices;
            for (const HidrawNode& node : nodes) devices[nameOf(node)].insert(node.sysfsDevice);
            return devices;
        };
        const auto twinsApart = [](const HidrawNode& node) {
            return node.uniq.empty() ? HidrawPlace(node) : node.uniq + "@" + HidrawPlace(node);
        };
        auto devicesNamed = named(HidrawDeviceName);
        auto twinsNamed = named(twinsApart);
        for (const HidrawNode& node : nodes) {
            std::string name = HidrawDeviceName(node);
            // Two devices with serial A1 at 1-2:1.0 and 1-3:1.0 become A1@1-2:1.0 and A1@1-3:1.0.
            // Without a serial the second name equals the first, so it clashes again and the
            // folder is added.
            if (devicesNamed[name].size() > 1) {
                name = twinsApart(node);
                if (twinsNamed[name].size() > 1) {
                    name.append("/").append(fs::path(node.sysfsDevice).filename().string());
                }
            }
            // Collections of one device share its name and differ only in their paths.
            for (size_t c = 0; c < node.collectionCount; ++c) {
                m_paths.push_back(HidrawInterfacePath(node, c));
                m_names.push_back(name);
            }
        }
    }
    std::optional<std::string> InterfacePath(int index) const override {
        // Discovery asks for indexes up to its own fixed limit, often beyond the end of this list,
        // so an index out of range is an ordinary question and gets nothing.
        if (index < 0 || static_cast<size_t>(index) >= m_paths.size()) return std::nullopt;
        return m_paths[static_cast<size_t>(index)];
    }
    int IndexLimit() const override { return static_cast<int>(m_paths.size()); }
    std::optional<std::string> InterfaceName(int index) const override {
        if (index < 0 || static_cast<size_t>(index) >= m_names.size()) return std::nullopt;
        return m_names[static_cast<size_t>(index)];
    }

private:
    std::vector<std::string> m_paths;
    std::vector<std::string> m_names;
};

}  // namespace

// The folder above the HID device: for .../1-2:1.0/0003:... it is 1-2:1.0.
std::string HidrawPlace(const HidrawNode& node) { return fs::path(node.sysfsDevice).parent_path().filename().string(); }

std::string HidrawDeviceName(const HidrawNode& node) { return node.uniq.empty() ? HidrawPlace(node) : node.uniq; }

// Joins node, lowercased name, lowercased sysfs folder and collection suffix. Open rebuilds this
// string and compares it with the one it was given, so the result must depend on the node's data
// alone; a change of format makes paths saved earlier unknown.
std::string HidrawInterfacePath(const HidrawNode& node, size_t collection) {
    std::string name = Lower(node.name);
    if (name.size() > kMaxNameInPath) name.resize(kMaxNameInPath);
    const std::string prefix = node.devicePath + "#" + name + "#";
    const std::string suffix = CollectionSuffix(collection, node.collectionCount);
    std::string sysfs = Lower(node.sysfsDevice);
    // When prefix and suffix alone reach the limit, min keeps the unsigned subtraction from
    // wrapping; the budget is then 0 and the sysfs part is dropped entirely.
    const size_t budget = kMaxDevicePathLength - std::min(kMaxDevicePathLength, prefix.size() + suffix.size());
    // Keep the end of the sysfs path, which names the device and its bus
    // client; drop whole leading components first.
    while (sysfs.size() > budget) {
        // The search skips the leading slash, so each round removes one component. If that would
        // leave less than half the budget, the cut falls inside a component instead: with a budget
        // of 20 and 25 characters whose last component is "/bbb", only 4 would remain, so the last
        // 20 characters are kept.
        const auto slash = sysfs.find('/', 1);
        if (slash == std::string::npos || sysfs.size() - slash < budget / 2) {
            sysfs = sysfs.substr(sysfs.size() - budget);
            break;
        }
        sysfs = sysfs.substr(slash);
    }
    return prefix + sysfs + suffix;
}

std::vector<HidrawNode> ScanHidrawNodes(const HidrawRoots& roots) {
    std::vector<HidrawNode> nodes;
    std::error_code ec;
    // With the error code, a missing class folder gives an empty scan instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(roots.sysfs) / "class/hidraw", ec)) {
        const std::string name = entry.path().filename().string();
        int number = -1;
        if (name.rfind("hidraw", 0) != 0) continue;
        // Skips the six letters of "hidraw" and wants nothing but a number after them.
        auto [ptr, err] = std::from_chars(name.data() + 6, name.data() + name.size(), number);
        if (err != std::errc() || ptr != name.data() + name.size() || number < 0) continue;
        // A device that leaves between the listing and the read is passed over.
        if (std::optional<HidrawNode> node = ReadNode(roots, number)) nodes.push_back(std::move(*node));
    }
    // Directory order is unspecified. Sorting by number puts hidraw2 before hidraw10 and keeps
    // interface indexes the same from scan to scan while the nodes stay the same.
    std::sort(nodes.begin(), nodes.end(), [](const HidrawNode& a, const HidrawNode& b) { return a.number < b.number; });
    return nodes;
}

// A USB device's version comes from its bcdDevice, where "0110" reads as 0x0110; other buses
// except I2C and SPI use the input device's version. The result 0 also stands for a version that
// was not found.
uint16_t HidrawVersionNumber(const HidrawNode& node) {
    unsigned long version = 0;
    if (node.bus == kBusUsb) {
        const std::optional<fs::path> usb = UsbDeviceDir(node);
        if (usb && ParseHex(ReadFirstLine(*usb / "bcdDevice"), version)) return static_cast<uint16_t>(version);
        return 0;
    }
    if (node.bus == kBusI2c || node.bus == kBusSpi) return 0;
    std::error_code ec;
    // The first input device with a readable version decides; without an input folder the loop
    // does not run.
    for (const fs::directory_entry& input : fs::directory_iterator(fs::path(node.sysfsDevice) / "input", ec)) {
        if (ParseHex(ReadFirstLine(input.path() / "id/version"), version)) return static_cast<uint16_t>(version);
    }
    return 0;
}

// Empty for a device that is not on USB, and for a USB device that lacks the attribute.
std::string HidrawUsbString(const HidrawNode& node, const char* which) {
    const std::optional<fs::path> usb = UsbDeviceDir(node);
    return usb ? ReadFirstLine(*usb / which) : std::string();
}

std::unique_ptr<HidBus> OpenSystemHidBus() { return std::make_unique<HidrawBus>(); }

// The root is put before the folders only for the lookup, while the text names the rule without
// it; an empty root looks in the running system.
std::string HidrawPermissionRemedy(const std::string& root) {
    for (const char* folder :
         {"/etc/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d", "/usr/local/lib/udev/rules.d"}) {
        const std::string rule = std::string(folder) + "/70-korvane.rules";
        std::error_code ec;
        if (!fs::is_regular_file(root + rule, ec)) continue;
        // Installed, so the node is closed to this user for another reason:
        // the rule opens it only to the user at the seat.
        return "the udev rule " + rule +
               " opens it only to the user at the seat: run korvane in the seat's session, or as root (a rule "
               "installed by hand takes effect after udevadm control --reload && udevadm trigger "
               "--subsystem-match=hidraw)";
    }
    return "install the udev rule udev/70-korvane.rules (see the README, \"Permissions\") or run korvane as root";
}

std::string PermissionRemedy() { return HidrawPermissionRemedy(""); }

HidrawBus::HidrawBus(HidrawRoots roots, std::chrono::milliseconds scanServesFor)
    : m_roots(std::move(roots)), m_scans(scanServesFor) {}

HidrawBus::~HidrawBus() {
    // Closes what callers left open. No lock is taken, so no other call on this bus may still be
    // running.
    for (const auto& [fd, open] : m_open) close(fd);
}

HidResult<std::unique_ptr<HidInterfaceList>> HidrawBus::PresentInterfaces() {
    const std::shared_ptr<const std::vector<HidrawNode>> nodes =
        m_scans.Fresh([this] { return ScanHidrawNodes(m_roots); });
    // The list copies the strings it needs, so it stays valid when the shared scan is replaced.
    return std::unique_ptr<HidInterfaceList>(std::make_unique<HidrawInterfaceList>(*nodes));
}

bool HidrawBus::Claim(const HidrawNode& node, std::string& error) {
    const std::lock_guard<std::mutex> held(m_claimsLock);
    // Already held by this bus: taking the lock again could make the process collide with itself.
    if (m_claims.count(node.sysfsDevice)) return true;
    std::unique_ptr<InstanceLock> lock = InstanceLock::OnDevice(node.devicePath, error);
    // No lock and no message counts as permission to go on. Nothing is recorded then, so the next
    // call tries again.
    if (!lock) return error.empty();
    m_claims[node.sysfsDevice] = std::move(lock);
    return true;
}

bool HidrawBus::ClaimDevices(std::string& error) {
    // Set before the scan and left set, so that Open also claims devices that appear later.
    m_claiming = true;
    // Before any run drives a device, so once: a scan of its own.
    for (const HidrawNode& node : ScanHidrawNodes(m_roots)) {
        for (size_t c = 0; c < node.collectionCount; ++c) {
            if (!HasDeviceMarker(HidrawInterfacePath(node, c))) continue;
            // The first refusal ends the loop; claims already taken stay.
            if (!Claim(node, error)) return false;
            // A claim covers the whole device, so one marked collection is enough.
            break;
        }
    }
    return true;
}

HidResult<HidHandle> HidrawBus::Open(const std::string& path) {
    // The node the path names, read alone: opening one device need not
    // walk every other node in sysfs.
    const std::optional<int> number = NodeNumberOf(m_roots, path);
    std::optional<HidrawNode> node = number ? ReadNode(m_roots, *number) : std::nullopt;
    size_t collection = 0;
    while (node && collection < node->collectionCount && HidrawInterfacePath(*node, collection) != path) ++collection;
    // Either the node is gone or none of its collections gives this path, as when another device
    // now has the number.
    if (!node || collection == node->collectionCount) return HidErrorOfErrno(ENOENT);
    std::string busy;
    // Claimed before the node is opened, so a device held elsewhere is not touched. The text in
    // busy is dropped; the caller sees only EBUSY.
    if (m_claiming && !Claim(*node, busy)) return HidErrorOfErrno(EBUSY);
    int fd;
    do {
        fd = open(node->devicePath.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, since the locking and string work below may change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            const std::lock_guard<std::mutex> held(m_claimsLock);
            // Discovery may try the same node repeatedly; the hint should name it once.
            if (std::find(m_denied.begin(), m_denied.end(), node->devicePath) == m_denied.end()) {
                m_denied.push_back(node->devicePath);
            }
        }
        return HidErrorOfErrno(error);
    }
    // A device that left the bus meanwhile may have given its node to
    // another: what was opened must be the device that was read.
    if (SysfsDeviceOf(m_roots, *number) != node->sysfsDevice) {
        close(fd);
        return HidErrorOfErrno(ENOENT);
    }
    const std::unique_lock<std::shared_mutex> held(m_openLock);
    // Taken before the node is moved into the table, and kept there so that GetFeature need not
    // parse the descriptor for each request.
    const std::array<uint16_t, 256> lengths = ParseReportDescriptor(node->descriptor).FeatureReportLengths;
    m_open[fd] = {std::move(*node), collection, lengths};
    return fd;
}

std::vector<std::string> HidrawBus::PermissionDenied() const {
    const std::lock_guard<std::mutex> held(m_claimsLock);
    return m_denied;
}

void HidrawBus::Close(HidHandle handle) {
    {
        const std::unique_lock<std::shared_mutex> held(m_openLock);
        // An unknown or already closed handle is ignored, since its number may by now belong to
        // another open file. The entry goes before the descriptor is closed: in the other order a
        // concurrent Open could get the same number and lose its new entry here.
        if (m_open.erase(handle) == 0) return;
    }
    close(handle);
}

const HidrawBus::OpenNode* HidrawBus::Find(HidHandle handle) const {
    // Only the run that opened a handle closes it, so its entry stays put
    // while that run uses it; the lock guards the table, not the call.
    const std::shared_lock<std::shared_mutex> held(m_openLock);
    auto it = m_open.find(handle);
    return it == m_open.end() ? nullptr : &it->second;
}

HidResult<HidCollectionCaps> HidrawBus::GetPreparsedData(HidHandle handle) {
    const OpenNode* open = Find(handle);
    if (!open) return HidErrorOfErrno(EBADF);
    std::string refusal;
    std::optional<HidCollectionCaps> caps = ParseCollection(open->node.descriptor, open->collection, refusal);
    // The parser's reason travels as the error's detail, which discovery shows beside the path.
    if (!caps) return HidErrorOfErrno(EINVAL, refusal);
    return *std::move(caps);
}

std::optional<std::vector<uint8_t>> HidrawBus::ReportDescriptor(HidHandle handle) {
    const OpenNode* open = Find(handle);
    if (!open) return std::nullopt;
    // The bytes read when the handle was opened, not a new read of sysfs.
    return open->node.descriptor;
}

HidStatus HidrawBus::GetAttributes(HidHandle handle, HIDD_ATTRIBUTES& attributes) {
    const OpenNode* open = Find(handle);
    if (!open) return HidErrorOfErrno(EBADF);
    attributes.VendorID = open->node.vendor;
    attributes.ProductID = open->node.product;
    // Looked up in sysfs at each call, unlike the two IDs, which were stored at Open.
    attributes.VersionNumber = HidrawVersionNumber(open->node);
    return {};
}

HidStatus HidrawBus::GetManufacturerString(HidHandle handle, std::string& text) {
    const OpenNode* open = Find(handle);
    if (!open) return HidErrorOfErrno(EBADF);
    // A missing string is not an error: the text is empty and the status is success.
    text = HidrawUsbString(open->node, "manufacturer");
    return {};
}

HidStatus HidrawBus::GetProductString(HidHandle handle, std::string& text) {
    const OpenNode* open = Find(handle);
    if (!open) return HidErrorOfErrno(EBADF);
    // The choice rests on there being a USB device, not on the string: a USB device without a
    // product string gives empty text, not its HID name.
    text = UsbDeviceDir(open->node) ? HidrawUsbString(open->node, "product") : open->node.name;
    return {};
}

HidStatus HidrawBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    if (!Find(handle)) return HidErrorOfErrno(EBADF);
    // The ioctl takes a writable buffer, so it gets a copy and the caller's report stays constant.
    std::vector<uint8_t> buffer(report.begin(), report.end());
    // uhid fails a request its device left unanswered with EIO, as it fails
    // a refused one: only the time it took tells them apart.
    const auto start = std::chrono::steady_clock::now();
    int result;
    do {
        // The request code carries the buffer's length. A call broken by a signal is repeated, and
        // the time measured covers all the attempts.
        result = ioctl(handle, HIDIOCSFEATURE(buffer.size()), buffer.data());
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        const HidError failure = HidErrorOfErrno(errno);
        return UnansweredIfSlow(failure, std::chrono::steady_clock::now() - start);
    }
    return {};
}

HidStatus HidrawBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    const OpenNode* open = Find(handle);
    // The first byte must hold the report ID on entry, so an empty buffer cannot form a request.
    if (!open || report.empty()) return HidErrorOfErrno(open ? EINVAL : EBADF);
    // Read before the ioctl, which overwrites the buffer. The table has 256 entries, so every byte
    // value is a valid index.
    const uint16_t holds = open->featureLengths[report[0]];
    const auto start = std::chrono::steady_clock::now();
    int result;
    do {
        result = ioctl(handle, HIDIOCGFEATURE(report.size()), report.data());
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        const HidError failure = HidErrorOfErrno(errno);
        return UnansweredIfSlow(failure, std::chrono::steady_clock::now() - start);
    }
    // The count includes the report ID byte, as the buffer does.
    return AnswerIsShort(static_cast<size_t>(result), report.size(), holds) ? HidErrorOfErrno(kShortAnswerErrno)
                                                                            : HidStatus();
}

}  // namespace korvane
