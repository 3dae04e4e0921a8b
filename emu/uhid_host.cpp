/*
 * Puts emulated HID devices on the kernel's HID bus, one /dev/uhid file descriptor per device, and
 * carries feature report requests to them and answers back. Start opens the descriptors and
 * announces the devices; Serve or ServePending then passes events to HandleEvent, which asks the
 * device, writes the reply and only afterwards looks whether the device has left or reset. A reset
 * is played as a destroy and a new create on the same file descriptor, with the report descriptor
 * and version read afresh. Stop undoes Start.
 */
#include "emu/uhid_host.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "emu/device_threads.h"
#include "hid/report/printable_text.h"

namespace korvane::emu {

// UhidIdentityOf casts the configured bus straight to the number the kernel gets, so the enum has
// to keep the kernel's values.
static_assert(static_cast<uint16_t>(HidBusType::Usb) == BUS_USB);
static_assert(static_cast<uint16_t>(HidBusType::Bluetooth) == BUS_BLUETOOTH);
static_assert(static_cast<uint16_t>(HidBusType::Virtual) == BUS_VIRTUAL);
static_assert(static_cast<uint16_t>(HidBusType::I2c) == BUS_I2C);

namespace {

// Sizes in bytes with the terminating zero counted, so each field holds one character less.
constexpr size_t kPhysLength = sizeof(uhid_create2_req::phys);
constexpr size_t kNameLength = sizeof(uhid_create2_req::name);
constexpr size_t kUniqLength = sizeof(uhid_create2_req::uniq);

// Cuts the text to size - 1 bytes and ends it with a zero. The size must be at least 1, or size -
// 1 wraps around.
void CopyString(uint8_t* field, size_t size, const std::string& text) {
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

// Reads errno, so it has to be called before anything else that may set it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// What to do when /dev/uhid cannot be opened.
std::string UhidOpenError(int error) {
    // No device node, or a node with no driver behind it: loading the module cures both, so the
    // advice replaces the system's error text.
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        return "/dev/uhid is missing: load the uhid module (modprobe uhid), then run korvane-uhid-emulator as root";
    }
    const std::string reason = std::string("cannot open /dev/uhid: ") + std::strerror(error);
    if (error == EACCES || error == EPERM) return reason + "; korvane-uhid-emulator runs as root";
    return reason;
}

}  // namespace

UhidIdentity UhidIdentityOf(const EmulatedDeviceConfig& config) {
    UhidIdentity identity;
    identity.bus = static_cast<uint16_t>(config.hidBus);
    identity.name = config.hidName.empty() ? DefaultHidName(config) : config.hidName;
    // An I2C HID device's phys is its I2C client, which its name begins with.
    if (config.hidBus == HidBusType::I2c) {
        // The phys is taken from the whole name, before the cuts below. A name "ABCD0001:00 Pen"
        // gives "i2c-ABCD0001:00"; a name without a space is used entire, since find then returns
        // npos.
        identity.phys = "i2c-" + identity.name.substr(0, identity.name.find(' '));
    } else {
        identity.phys = config.path;
    }
    identity.uniq = config.hidSerial;
    // Cut here as CopyString would cut them, so that the identity returned is exactly what the
    // kernel is told. A 64-byte field keeps 63 characters.
    if (identity.name.size() >= kNameLength) identity.name.resize(kNameLength - 1);
    if (identity.phys.size() >= kPhysLength) identity.phys.resize(kPhysLength - 1);
    if (identity.uniq.size() >= kUniqLength) identity.uniq.resize(kUniqLength - 1);
    return identity;
}

int UhidHost::OpenSystemUhid() { return open("/dev/uhid", O_RDWR | O_CLOEXEC); }

UhidHost::UhidHost(std::vector<EmulatedDevice*> devices, Opener open, std::chrono::milliseconds resetSettle)
    : m_open(std::move(open)), m_resetSettle(resetSettle) {
    // The devices are borrowed: nothing here deletes them, so their owner must keep them alive
    // while they are hosted.
    for (EmulatedDevice* device : devices) m_hosted.push_back({device});
}

UhidHost::~UhidHost() { Stop(); }

bool UhidHost::Send(Hosted& hosted, const void* event, size_t size, std::string& error) {
    ssize_t written;
    do {
        // One write carries one whole event; a write broken off by a signal is simply repeated.
        written = write(hosted.fd, event, size);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        error = Errno("writing to uhid");
        return false;
    }
    return true;
}

bool UhidHost::Create(Hosted& hosted, std::string& error) {
    const EmulatedDeviceConfig& config = hosted.device->Config();
    const std::vector<uint8_t>& descriptor = hosted.device->ReportDescriptor();
    // The descriptor is copied into the fixed rd_data array below, so a longer one has to be
    // refused before that. The limit also keeps the size within the 16-bit rd_size.
    if (descriptor.empty() || descriptor.size() > HID_MAX_DESCRIPTOR_SIZE) {
        error = PrintableText(config.path) + ": a descriptor of " + std::to_string(descriptor.size()) +
                " bytes cannot be hosted";
        return false;
    }
    const UhidIdentity identity = UhidIdentityOf(config);
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    CopyString(create.name, sizeof create.name, identity.name);
    CopyString(create.phys, sizeof create.phys, identity.phys);
    CopyString(create.uniq, sizeof create.uniq, identity.uniq);
    create.rd_size = static_cast<uint16_t>(descriptor.size());
    create.bus = identity.bus;
    create.vendor = config.vendor;
    create.product = config.product;
    create.version = hosted.device->VersionNumber();
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    if (!Send(hosted, &event, sizeof event, error)) {
        error = PrintableText(config.path) + ": " + error;
        return false;
    }
    hosted.created = true;
    // Remembers which enumeration the kernel now has; HandleEvent takes a different number as a
    // reset.
    hosted.generation = hosted.device->Generation();
    return true;
}

bool UhidHost::Destroy(Hosted& hosted, std::string& error) {
    if (!hosted.created) return true;
    // Cleared before the write, so a failed destroy is not sent twice. The file descriptor stays
    // open, which lets Create use it again after a reset.
    hosted.created = false;
    uhid_event event{};
    event.type = UHID_DESTROY;
    return Send(hosted, &event, sizeof event, error);
}

// Entries already open or created are skipped. On failure the devices before the failing one stay
// hosted until Stop, and the opener must leave its reason in errno.
bool UhidHost::Start(std::string& error) {
    for (Hosted& hosted : m_hosted) {
        if (hosted.fd < 0) hosted.fd = m_open();
        if (hosted.fd < 0) {
            error = UhidOpenError(errno);
            return false;
        }
        if (!hosted.created && !Create(hosted, error)) return false;
    }
    return true;
}

void UhidHost::Stop() {
    for (Hosted& hosted : m_hosted) {
        if (hosted.fd < 0) continue;
        std::string ignored;
        // A failure can be ignored because closing the uhid descriptor also removes its device.
        Destroy(hosted, ignored);
        close(hosted.fd);
        hosted.fd = -1;
    }
}

bool UhidHost::HandleEvent(Hosted& hosted, std::string& error) {
    uhid_event event{};
    ssize_t got;
    do {
        got = read(hosted.fd, &event, sizeof event);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Nothing to read after all, as a non-blocking descriptor may report; not a failure.
        if (errno == EAGAIN) return true;
        error = Errno("reading from uhid");
        return false;
    }
    if (got == 0) {
        error = "uhid closed";
        return false;
    }

    if (!hosted.created) {
        // Left over from before the device left the bus for good: the kernel
        // takes no answer for a device it no longer has.
        return true;
    }
    EmulatedDevice& device = *hosted.device;
    switch (event.type) {
        case UHID_GET_REPORT: {
            const uhid_get_report_req request = event.u.get_report;
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            // The kernel matches the reply to the waiting request by this id.
            reply.u.get_report_reply.id = request.id;
            if (request.rtype != UHID_FEATURE_REPORT) {
                // Only feature reports are exchanged; a device stalls on the rest.
                reply.u.get_report_reply.err = EPIPE;
            } else {
                ++m_featureGets;
                std::array<uint8_t, kMaxFeatureReport> report{};
                // The device finds the wanted report's number in byte 0 and writes its answer over
                // the same buffer.
                report[0] = request.rnum;
                size_t length = 0;
                if (const int result = device.GetFeature(report, length); result == kNoAnswer) {
                    // A hung firmware: nothing goes back, and the kernel
                    // fails the request once its timeout has passed.
                    break;
                } else if (result != 0) {
                    reply.u.get_report_reply.err = static_cast<uint16_t>(result);
                } else {
                    // Limits the copy below to the buffer, whatever length the device gave.
                    length = std::min(length, report.size());
                    reply.u.get_report_reply.size = static_cast<uint16_t>(length);
                    std::copy_n(report.begin(), length, reply.u.get_report_reply.data);
                }
            }
            if (!Send(hosted, &reply, sizeof reply, error)) return false;
            break;
        }
        case UHID_SET_REPORT: {
            const uhid_set_report_req& request = event.u.set_report;
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = request.id;
            if (request.rtype != UHID_FEATURE_REPORT) {
                reply.u.set_report_reply.err = EPIPE;
            } else {
                ++m_featureSets;
                // The size comes with the event, so it is held to the array that carries the data.
                const size_t size = std::min<size_t>(request.size, sizeof request.data);
                const int result = device.SetFeature(std::span<const uint8_t>(request.data, size));
                // Leaves only the switch: the checks for a departed or reset device below still
                // run.
                if (result == kNoAnswer) break;  // as for a read
                reply.u.set_report_reply.err = static_cast<uint16_t>(result);
            }
            if (!Send(hosted, &reply, sizeof reply, error)) return false;
            break;
        }
        default:
            // START, STOP, OPEN, CLOSE and output reports need no answer.
            return true;
    }

    // Tested before the generation, so a device that has gone is destroyed and not created again.
    if (!device.Present()) {
        // Gone for good: it leaves the bus once its last answer is through.
        if (hosted.created && m_resetSettle.count() > 0) std::this_thread::sleep_for(m_resetSettle);
        return Destroy(hosted, error);
    }
    // Any difference counts, so several resets during one request lead to a single new
    // enumeration. The pause comes before the destroy to let the caller receive its reply while
    // the device still exists.
    if (device.Generation() != hosted.generation) {
        // The device reset: it leaves the bus and enumerates anew, with the
        // descriptor and version it has now.
        if (m_resetSettle.count() > 0) std::this_thread::sleep_for(m_resetSettle);
        if (!Destroy(hosted, error)) return false;
        // Requests sent meanwhile were for the device that left; they fail
        // on the caller's side and must not reach the restarted one.
        if (!DiscardPending(hosted, error) || !Create(hosted, error)) return false;
        ++m_recreations;
    }
    return true;
}

// Must run between Destroy and Create: earlier it could miss requests still arriving for the old
// device, later it would throw away the new one's events.
bool UhidHost::DiscardPending(Hosted& hosted, std::string& error) {
    for (;;) {
        pollfd fd{hosted.fd, POLLIN, 0};
        int ready;
        do {
            // Polled with no timeout before each read, because a read on a blocking descriptor
            // with an empty queue would wait.
            ready = poll(&fd, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            error = Errno("poll");
            return false;
        }
        if (ready == 0) return true;
        uhid_event event;
        ssize_t got;
        do {
            got = read(hosted.fd, &event, sizeof event);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && errno != EAGAIN) {
            error = Errno("reading from uhid");
            return false;
        }
        if (got == 0) {
            error = "uhid closed";
            return false;
        }
    }
}

// Answers on the calling thread and returns once a poll finds no device ready. Each round takes
// one event from every ready device, so a busy one does not hold up the rest.
bool UhidHost::ServePending(std::string& error) {
    for (;;) {
        std::vector<pollfd> fds;
        for (const Hosted& hosted : m_hosted) fds.push_back({hosted.fd, POLLIN, 0});
        int ready;
        do {
            ready = poll(fds.data(), fds.size(), 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            error = Errno("poll");
            return false;
        }
        if (ready == 0) return true;
        for (size_t i = 0; i < fds.size(); ++i) {
            // Entry i of fds belongs to m_hosted[i]. Any flag counts, errors and hang-ups too, so
            // that the read in HandleEvent reports them.
            if (fds[i].revents != 0 && !HandleEvent(m_hosted[i], error)) return false;
        }
    }
}

bool UhidHost::Serve(int stopFd, std::string& error) {
    // A device that leaves the bus waits in the kernel until the requests
    // under way to the other devices are through, and those wait for their
    // answers: each device answers on a thread of its own.
    return AnswerOnThreads(
        m_hosted.size(), stopFd, [this](size_t i) { return m_hosted[i].fd; },
        [this](size_t i, std::string& e) { return HandleEvent(m_hosted[i], e); }, error);
}

}  // namespace korvane::emu
