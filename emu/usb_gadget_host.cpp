/*
 * Builds a configfs gadget and a FunctionFS mount for each emulated device, then answers the
 * control requests that arrive on its endpoint 0. Start checks what the kernel offers and has Make
 * build and bind the gadgets one after another. Serve then passes every readable endpoint 0 to
 * HandleEvent, which turns a setup packet into a ControlRequest and lets the HID interface answer
 * it through FunctionFsEndpoint. After each answer the device's presence and generation decide
 * whether the gadget stays, leaves or is enumerated again. A failed Start leaves its partial work
 * in the gadget fields, from which Stop, also run by the destructor, takes it down.
 */
#include "emu/usb_gadget_host.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "emu/device_threads.h"

namespace korvane::emu {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kUsbVersion = 0x0200;
// The most an interrupt endpoint may carry per packet at full speed, and valid at high speed too,
// so both speeds share it.
constexpr uint16_t kInterruptPacketSize = 64;
// Its interrupt IN endpoint is polled every millisecond: bInterval counts
// frames at full speed and 2^(n-1) microframes at high speed.
constexpr uint8_t kFullSpeedInterval = 1;
// 2^(4-1) = 8 microframes of 125 microseconds make 1 ms.
constexpr uint8_t kHighSpeedInterval = 4;
constexpr const char* kEnglish = "0x409";
// configfs wants NAME.NUMBER here; the number becomes the configuration's value.
constexpr const char* kConfiguration = "c.1";

// Reads errno, so nothing that may change it should run between the failed call and this one.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// USB descriptors and FunctionFS headers are little-endian whatever the machine: 64 becomes the
// bytes 40 00.
void Le16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void Le32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
}

// One speed's descriptors: the interface, its HID class descriptor and its
// interrupt IN endpoint.
void InterfaceDescriptors(std::vector<uint8_t>& out, size_t reportDescriptorLength, uint8_t interval) {
    // Interface 0, alternate setting 0, with one endpoint besides endpoint 0 and no string. The
    // number matters: UsbHidInterface::Answer stalls requests for an index other than 0.
    const std::array<uint8_t, 9> interface = {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 1, USB_CLASS_HID, 0, 0, 0};
    out.insert(out.end(), interface.begin(), interface.end());
    // The HID specification places the class descriptor between the interface and its endpoint.
    const std::array<uint8_t, 9> hid = HidClassDescriptor(reportDescriptorLength);
    out.insert(out.end(), hid.begin(), hid.end());
    // Address 0x81. HID demands an interrupt IN endpoint, so one is declared although only
    // endpoint 0 is opened here. These four bytes, two of packet size and one of interval make up
    // the 7 of USB_DT_ENDPOINT_SIZE.
    out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, USB_DIR_IN | 1, USB_ENDPOINT_XFER_INT});
    Le16(out, kInterruptPacketSize);
    out.push_back(interval);
}

std::string Hex16(uint16_t value) {
    // Needs 7 bytes: "0x", four digits and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// Writes a configfs attribute.
bool WriteAttribute(const std::string& path, const std::string& value, std::string& error) {
    // Without O_CREAT, an attribute the kernel does not offer is an error.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Errno(path);
        return false;
    }
    ssize_t written;
    do {
        written = write(fd, value.data(), value.size());
    } while (written < 0 && errno == EINTR);
    // close may overwrite errno, which is still needed for the message here and, after a failed
    // Plug, for the EBUSY test in Make.
    const int writeError = errno;
    close(fd);
    if (written < 0) {
        errno = writeError;
        error = Errno("writing " + path);
        return false;
    }
    return true;
}

bool MakeDirectory(const std::string& path, std::string& error) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    error = Errno("creating " + path);
    return false;
}

// Gives an empty string for a file that cannot be read, just as for an empty first line, so
// FreeControllers takes such a gadget as unbound.
std::string FirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The controllers no gadget is bound to, in name order.
std::vector<std::string> FreeControllers(const UsbGadgetPaths& paths) {
    // Looks at all gadgets in configfs, including those of other programs. The result is only a
    // snapshot, as a controller can be taken before Make binds it.
    std::set<std::string> used;
    std::error_code ec;
    for (const fs::directory_entry& gadget : fs::directory_iterator(paths.gadgets, ec)) {
        const std::string controller = FirstLine(gadget.path() / "UDC");
        if (!controller.empty()) used.insert(controller);
    }
    std::vector<std::string> free;
    // With the error code passed, a folder that cannot be opened yields no entries instead of an
    // exception, and Start then reports too few controllers.
    for (const fs::directory_entry& controller : fs::directory_iterator(paths.controllers, ec)) {
        const std::string name = controller.path().filename().string();
        if (!used.count(name)) free.push_back(name);
    }
    // Directory order is unspecified; sorting makes the assignment repeatable. It compares text,
    // so a name ending in .10 comes before one ending in .2.
    std::sort(free.begin(), free.end());
    return free;
}

// Endpoint 0 of one FunctionFS instance, for the request just read from it.
class FunctionFsEndpoint final : public ControlEndpoint {
public:
    explicit FunctionFsEndpoint(int fd) : m_fd(fd) {}

    bool Send(std::span<const uint8_t> data) override { return Done(write(m_fd, data.data(), data.size())); }
    bool Receive(std::span<uint8_t> data, size_t& got) override {
        ssize_t result;
        do {
            result = read(m_fd, data.data(), data.size());
        } while (result < 0 && errno == EINTR);
        // Done can accept a negative result, such as a request the host gave up, so got must be 0
        // then and not the converted error value.
        got = result > 0 ? static_cast<size_t>(result) : 0;
        return Done(result);
    }
    // A zero-length read on an OUT request completes its status stage.
    bool Acknowledge() override { return Done(read(m_fd, nullptr, 0)); }
    // Reading an IN request's endpoint, or writing an OUT one's, stalls it.
    bool Stall() override { return m_in ? Done(read(m_fd, nullptr, 0)) : Done(write(m_fd, nullptr, 0)); }

    // Must run before the request is answered, since Stall picks its call by this direction: 0xA1
    // has the IN bit 0x80 set, 0x21 does not.
    void For(const ControlRequest& request) { m_in = (request.requestType & USB_DIR_IN) != 0; }
    const std::string& Error() const { return m_error; }

private:
    // Judges errno, so it takes the result straight from the read or write. False means the
    // endpoint itself is broken and ends in an error from HandleEvent.
    bool Done(ssize_t result) {
        // EL2HLT: the stall asked for. EIDRM: the host gave the request up
        // (it timed out, or a new one came); the next one is what counts.
        if (result >= 0 || errno == EL2HLT || errno == EIDRM) return true;
        m_error = Errno("answering on endpoint 0");
        return false;
    }

    int m_fd;
    bool m_in = false;
    std::string m_error;
};

}  // namespace

UsbIdentity UsbIdentityOf(const EmulatedDeviceConfig& config) {
    UsbIdentity identity;
    identity.vendor = config.vendor;
    identity.product = config.product;
    identity.manufacturer = config.manufacturer;
    identity.productString = config.productString;
    identity.serial = config.hidSerial;
    return identity;
}

std::vector<uint8_t> FunctionFsDescriptors(size_t reportDescriptorLength) {
    std::vector<uint8_t> body;
    // Three per speed: interface, HID class and endpoint. The counts must change along with
    // InterfaceDescriptors, or the kernel misreads the blob.
    Le32(body, 3);  // fs_count
    Le32(body, 3);  // hs_count
    InterfaceDescriptors(body, reportDescriptorLength, kFullSpeedInterval);
    InterfaceDescriptors(body, reportDescriptorLength, kHighSpeedInterval);
    std::vector<uint8_t> blob;
    Le32(blob, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    // The length includes the 12 header bytes. Each speed takes 9 + 9 + 7 = 25 bytes, so the body
    // has 8 + 50 = 58 and the field says 70.
    Le32(blob, static_cast<uint32_t>(12 + body.size()));
    // The flags announce which counts follow; counts and descriptors both come full speed first,
    // then high speed.
    Le32(blob, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    blob.insert(blob.end(), body.begin(), body.end());
    return blob;
}

std::vector<uint8_t> FunctionFsStrings() {
    std::vector<uint8_t> blob;
    Le32(blob, FUNCTIONFS_STRINGS_MAGIC);
    // Four fields of 4 bytes, this one included.
    Le32(blob, 16);
    Le32(blob, 0);  // str_count: the interface names no string
    Le32(blob, 0);  // lang_count
    return blob;
}

UsbGadgetHost::UsbGadgetHost(std::vector<EmulatedDevice*> devices, UsbGadgetPaths paths,
                             std::chrono::milliseconds resetSettle)
    : m_paths(std::move(paths)), m_resetSettle(resetSettle) {
    // Only prepares the records; the kernel's gadget stack is untouched until Start.
    for (EmulatedDevice* device : devices) {
        Gadget gadget;
        gadget.device = device;
        gadget.interface = std::make_unique<UsbHidInterface>(*device);
        m_gadgets.push_back(std::move(gadget));
    }
}

UsbGadgetHost::~UsbGadgetHost() { Stop(); }

uint64_t UsbGadgetHost::FeatureSets() const {
    uint64_t sets = 0;
    for (const Gadget& gadget : m_gadgets) sets += gadget.interface->FeatureSets();
    return sets;
}

uint64_t UsbGadgetHost::FeatureGets() const {
    uint64_t gets = 0;
    for (const Gadget& gadget : m_gadgets) gets += gadget.interface->FeatureGets();
    return gets;
}

bool UsbGadgetHost::Start(std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(m_paths.gadgets, ec)) {
        error = m_paths.gadgets +
                " is missing: load libcomposite and usb_f_fs (modprobe usb_f_fs) and mount configfs "
                "(mount -t configfs none /sys/kernel/config), as root";
        return false;
    }
    // Checked before anything is created, so a plain shortage leaves nothing to undo.
    std::vector<std::string> freeControllers = FreeControllers(m_paths);
    if (freeControllers.size() < m_gadgets.size()) {
        error = std::to_string(m_gadgets.size()) + " device(s) need as many free USB device controllers, and " +
                m_paths.controllers + " has " + std::to_string(freeControllers.size()) +
                ": load dummy_hcd (modprobe dummy_hcd num=" + std::to_string(m_gadgets.size()) +
                ") for controllers joined to a host controller of this machine";
        return false;
    }
    std::string mounts = (fs::temp_directory_path(ec) / "korvane-usb-XXXXXX").string();
    if (!mkdtemp(mounts.data())) {
        error = Errno("creating a folder in " + fs::temp_directory_path(ec).string());
        return false;
    }
    // Set only once the folder exists, so that Stop never tries to remove the bare template.
    m_mounts = mounts;
    for (size_t n = 0; n < m_gadgets.size(); ++n) {
        // On failure the gadgets made so far stay as they are until Stop removes them.
        if (!Make(m_gadgets[n], n, freeControllers, error)) return false;
    }
    return true;
}

bool UsbGadgetHost::Make(Gadget& gadget, size_t number, std::vector<std::string>& freeControllers, std::string& error) {
    // The process ID keeps hosts running side by side apart: process 4242 names its first gadget
    // korvane4242n0 and its function ffs.korvane4242n0.
    const std::string name = "korvane" + std::to_string(getpid()) + "n" + std::to_string(number);
    gadget.directory = m_paths.gadgets + "/" + name;
    gadget.function = "ffs." + name;
    const UsbIdentity identity = UsbIdentityOf(gadget.device->Config());
    const std::string strings = gadget.directory + "/strings/" + kEnglish;
    const std::string configuration = gadget.directory + "/configs/" + kConfiguration;
    const std::string function = gadget.directory + "/functions/" + gadget.function;
    // The order counts: creating the gadget's folder makes its attributes and the strings, configs
    // and functions folders appear. The chain stops at the first failure, so error describes that
    // one.
    if (!MakeDirectory(gadget.directory, error) ||
        !WriteAttribute(gadget.directory + "/idVendor", Hex16(identity.vendor), error) ||
        !WriteAttribute(gadget.directory + "/idProduct", Hex16(identity.product), error) ||
        !WriteAttribute(gadget.directory + "/bcdUSB", Hex16(kUsbVersion), error) || !MakeDirectory(strings, error) ||
        !MakeDirectory(configuration, error) || !WriteAttribute(configuration + "/MaxPower", "100", error) ||
        !MakeDirectory(function, error)) {
        return false;
    }
    // Only the strings the device has: the host reads no serial from one
    // without.
    const std::pair<const char*, std::string> texts[] = {{"manufacturer", identity.manufacturer},
                                                         {"product", identity.productString},
                                                         {"serialnumber", identity.serial}};
    for (const auto& [file, text] : texts) {
        if (!text.empty() && !WriteAttribute(strings + "/" + file, text, error)) return false;
    }
    // The link puts the function into the configuration; a configuration without functions cannot
    // be bound.
    if (symlink(function.c_str(), (configuration + "/" + gadget.function).c_str()) != 0) {
        error = Errno("linking " + gadget.function + " into " + configuration);
        return false;
    }
    gadget.mount = m_mounts + "/" + std::to_string(number);
    if (!MakeDirectory(gadget.mount, error)) return false;
    // The source must be the instance's name without "ffs.", and the function's folder must exist
    // already: that is how functionfs finds its instance.
    if (mount(name.c_str(), gadget.mount.c_str(), "functionfs", 0, nullptr) != 0) {
        error = errno == ENODEV ? std::string("functionfs is missing: load usb_f_fs (modprobe usb_f_fs)")
                                : Errno("mounting functionfs " + name + " on " + gadget.mount);
        rmdir(gadget.mount.c_str());
        // Keeps Remove from unmounting something that was never mounted.
        gadget.mount.clear();
        return false;
    }
    // Must come before Plug: the gadget cannot bind until its FunctionFS instance has descriptors
    // and strings.
    if (!OpenFunction(gadget, error)) return false;
    // Another host may take a controller meanwhile: the next free one then.
    while (!freeControllers.empty()) {
        gadget.controller = freeControllers.front();
        // The list is shared by all Make calls, so a controller tried once is not tried again.
        // With two free and two devices, if the first controller turns out busy, the first device
        // gets the second one and the second device fails below.
        freeControllers.erase(freeControllers.begin());
        if (Plug(gadget, error)) return true;
        if (errno != EBUSY) return false;
    }
    error = "no USB device controller was left free for " + gadget.device->Name();
    return false;
}

bool UsbGadgetHost::OpenFunction(Gadget& gadget, std::string& error) {
    EmulatedDevice& device = *gadget.device;
    // Comes first, as the descriptor read next is the one of this enumeration.
    gadget.interface->Enumerate();
    const std::vector<uint8_t>& descriptor = gadget.interface->Descriptor();
    if (descriptor.empty() || descriptor.size() > kMaxUsbReportDescriptor) {
        error =
            device.Config().path + ": a descriptor of " + std::to_string(descriptor.size()) + " bytes cannot be hosted";
        return false;
    }
    // Written on each enumeration, since a restarted device may report another version.
    if (!WriteAttribute(gadget.directory + "/bcdDevice", Hex16(device.VersionNumber()), error)) return false;
    const std::string ep0 = gadget.mount + "/ep0";
    gadget.ep0 = open(ep0.c_str(), O_RDWR | O_CLOEXEC);
    if (gadget.ep0 < 0) {
        error = Errno(ep0);
        return false;
    }
    // FunctionFS expects the descriptors first and the strings second, each complete in one write;
    // a short write therefore counts as a failure.
    for (const std::vector<uint8_t>& blob : {FunctionFsDescriptors(descriptor.size()), FunctionFsStrings()}) {
        if (write(gadget.ep0, blob.data(), blob.size()) != static_cast<ssize_t>(blob.size())) {
            error = Errno("writing the descriptors to " + ep0);
            return false;
        }
    }
    // HandleEvent compares against this to notice a restart.
    gadget.generation = device.Generation();
    return true;
}

bool UsbGadgetHost::Plug(Gadget& gadget, std::string& error) {
    // Writing a controller's name to UDC binds the gadget. On failure errno is left for Make to
    // examine.
    if (!WriteAttribute(gadget.directory + "/UDC", gadget.controller, error)) return false;
    gadget.bound = true;
    return true;
}

bool UsbGadgetHost::Unplug(Gadget& gadget, std::string& error) {
    if (!gadget.bound) return true;
    // Cleared before the write, so a failed unbinding is not attempted again by Remove.
    gadget.bound = false;
    // A lone newline is an empty controller name, which unbinds.
    return WriteAttribute(gadget.directory + "/UDC", "\n", error);
}

bool UsbGadgetHost::Reenumerate(Gadget& gadget, std::string& error) {
    if (!Unplug(gadget, error)) return false;
    // Requests sent meanwhile were for the device that left: they go with
    // the endpoint, and must not reach the restarted one.
    close(gadget.ep0);
    // If OpenFunction fails before it opens the new one, Remove must not close the old number a
    // second time.
    gadget.ep0 = -1;
    if (!OpenFunction(gadget, error) || !Plug(gadget, error)) return false;
    ++m_recreations;
    return true;
}

// Works on a gadget at any stage of Make, so failures are ignored and the remaining steps still
// run. Endpoint 0 is closed before the unmount, which an open file would block.
void UsbGadgetHost::Remove(Gadget& gadget) {
    std::string ignored;
    Unplug(gadget, ignored);
    if (gadget.ep0 >= 0) close(gadget.ep0);
    gadget.ep0 = -1;
    if (!gadget.mount.empty()) {
        umount(gadget.mount.c_str());
        rmdir(gadget.mount.c_str());
        gadget.mount.clear();
    }
    if (gadget.directory.empty()) return;
    // configfs takes a gadget apart from its leaves up.
    const std::string configuration = gadget.directory + "/configs/" + kConfiguration;
    // The link goes first: while it exists, neither the configuration nor the function can be
    // removed. Attribute files need no removal, as they vanish with their folders.
    unlink((configuration + "/" + gadget.function).c_str());
    for (const std::string& dir : {configuration, gadget.directory + "/functions/" + gadget.function,
                                   gadget.directory + "/strings/" + kEnglish, gadget.directory}) {
        rmdir(dir.c_str());
    }
    // Together with the cleared mount and ep0, makes a second Stop harmless.
    gadget.directory.clear();
}

// Takes no lock, so Serve must have returned before. The shared folder goes last because it holds
// the mount points.
void UsbGadgetHost::Stop() {
    for (Gadget& gadget : m_gadgets) Remove(gadget);
    if (!m_mounts.empty()) rmdir(m_mounts.c_str());
    m_mounts.clear();
}

bool UsbGadgetHost::HandleEvent(Gadget& gadget, std::string& error) {
    usb_functionfs_event event{};
    ssize_t got;
    do {
        got = read(gadget.ep0, &event, sizeof event);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Nothing was waiting after all, which is no broken endpoint.
        if (errno == EAGAIN) return true;
        error = Errno("reading endpoint 0");
        return false;
    }
    // BIND, ENABLE, SUSPEND and the like need no answer.
    if (got != sizeof event || event.type != FUNCTIONFS_SETUP) return true;

    const usb_ctrlrequest& setup = event.u.setup;
    ControlRequest request;
    request.requestType = setup.bRequestType;
    request.request = setup.bRequest;
    // Setup fields are little-endian on the wire: the bytes 05 03 give 0x0305, report type 3
    // (feature) and report ID 5.
    request.value = le16toh(setup.wValue);
    request.index = le16toh(setup.wIndex);
    request.length = le16toh(setup.wLength);
    FunctionFsEndpoint endpoint(gadget.ep0);
    endpoint.For(request);
    if (!gadget.interface->Answer(request, endpoint)) {
        // Answer returns false only when an endpoint call failed, so the reason is held there.
        error = endpoint.Error();
        return false;
    }

    EmulatedDevice& device = *gadget.device;
    // Checked after the answer, since the request just handled may have made the device leave or
    // restart. Testing bound keeps a device that already left from waiting and unplugging again.
    if (!device.Present() && gadget.bound) {
        // Gone for good: it leaves the bus once its last answer is through.
        if (m_resetSettle.count() > 0) std::this_thread::sleep_for(m_resetSettle);
        return Unplug(gadget, error);
    }
    if (device.Present() && device.Generation() != gadget.generation) {
        // The device reset: it leaves the bus and enumerates anew.
        if (m_resetSettle.count() > 0) std::this_thread::sleep_for(m_resetSettle);
        // OpenFunction records the new generation: with 4 recorded and 5 found, this runs once,
        // and the next request finds 5 on both sides.
        return Reenumerate(gadget, error);
    }
    return true;
}

// Handlers change nothing in the host but their own gadget and m_recreations, which is atomic for
// that reason.
bool UsbGadgetHost::Serve(int stopFd, std::string& error) {
    // Endpoint 0 is opened anew each time a device enumerates again.
    return AnswerOnThreads(
        m_gadgets.size(), stopFd, [this](size_t i) { return m_gadgets[i].ep0; },
        [this](size_t i, std::string& e) { return HandleEvent(m_gadgets[i], e); }, error);
}

}  // namespace korvane::emu
