// The uhid host against a stand-in for /dev/uhid: a packet socket pair keeps
// one event per message, as the real file does, and the test plays the
// kernel on the other end.
#include "emu/uhid_host.h"

#include <linux/uhid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <cstring>
#include <optional>

#include "emu/tarvo_descriptors.h"
#include "support/scripted_device.h"

namespace korvane::emu {
namespace {

using korvane::testing::ScriptedDevice;

// Drives a UhidHost from the kernel's side: the tests post uhid events, let the host serve them,
// then read back what it sent. Starting a host opens a file per device and announces the device
// there. Requests posted after that wait in the socket until the host is served, and its answers
// wait the same way until a test reads them, so events must be read in the order they were sent. A
// scripted device supplies the reports and errors, and can also hang, restart or vanish. The last
// tests check how a device's configuration becomes its uhid identity, without a host.
EmulatedDeviceConfig PenConfig() {
    EmulatedDeviceConfig config;
    config.index = 0;
    config.path = "emu/pen";
    config.descriptor = TarvoFirmwareDescriptor();
    config.vendor = 0x2A94;
    config.product = 0x5241;
    config.version = 0x2307;
    config.model = DeviceModelKind::Tarvo;
    config.hidName = "TARV0001:00 2A94:5241";
    config.hidSerial = "tarv0001";
    return config;
}

// Holds the scripted device and the kernel ends of the sockets. The hosts are locals of the test
// bodies, so they are destroyed, and have sent their last events, before the destructor closes
// these ends.
class UhidHostTest : public ::testing::Test {
protected:
    ~UhidHostTest() override {
        for (int fd : m_kernelEnds) close(fd);
    }

    // The returned function makes a new socket pair per call, hands one end to the host and keeps
    // the other. Ends are stored in the order of opening, which is what lets Kernel(1) mean the
    // second device. It captures the fixture, so it must not outlive it.
    UhidHost::Opener Opener() {
        return [this]() {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
            m_kernelEnds.push_back(pair[1]);
            return pair[0];
        };
    }
    // The kernel's end of the nth device's file.
    int Kernel(size_t n = 0) const { return m_kernelEnds.at(n); }

    // Does not block, so an event that was not sent fails the test instead of hanging it. The type
    // is then set to a value that no uhid event has, because the zero it starts with is a valid
    // type. The rest of a short message reads as zeros.
    static uhid_event Receive(int fd) {
        uhid_event event{};
        const ssize_t got = recv(fd, &event, sizeof event, MSG_DONTWAIT);
        EXPECT_GT(got, 0) << "nothing was sent to the kernel";
        if (got <= 0) event.type = 0xFFFFFFFFu;
        return event;
    }
    // True only when the queue is empty. A closed peer (recv returns 0) or another error does not
    // count as silence, and an event that is waiting is consumed by the check.
    static bool NothingMore(int fd) {
        uhid_event event{};
        return recv(fd, &event, sizeof event, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    // An ASSERT here leaves only this helper; the calling test carries on with the failure
    // recorded.
    static void Post(int fd, const uhid_event& event) {
        ASSERT_EQ(send(fd, &event, sizeof event, 0), static_cast<ssize_t>(sizeof event));
    }
    // The id is the caller's own number for the request and comes back in the reply, which is how
    // tests match the two.
    static uhid_event GetReport(uint32_t id, uint8_t reportId, uint8_t type = UHID_FEATURE_REPORT) {
        uhid_event event{};
        event.type = UHID_GET_REPORT;
        event.u.get_report.id = id;
        event.u.get_report.rnum = reportId;
        event.u.get_report.rtype = type;
        return event;
    }
    // The report ID is the first data byte and counts in the size: {7, 0x10, 0x20, 0x30} gives
    // rnum 7 and size 4. The data must not be empty, since at(0) would throw, and must fit the
    // event's fixed data array.
    static uhid_event SetReport(uint32_t id, std::vector<uint8_t> data) {
        uhid_event event{};
        event.type = UHID_SET_REPORT;
        event.u.set_report.id = id;
        event.u.set_report.rnum = data.at(0);
        event.u.set_report.rtype = UHID_FEATURE_REPORT;
        event.u.set_report.size = static_cast<uint16_t>(data.size());
        std::copy(data.begin(), data.end(), event.u.set_report.data);
        return event;
    }
    // A host of the fixture's device, started, its creation already read.
    std::unique_ptr<UhidHost> StartedHost() {
        // The host works on the fixture's device through a pointer, so a test can change the
        // device's errors or behaviour after the start and the next request sees it.
        auto host =
            std::make_unique<UhidHost>(std::vector<EmulatedDevice*>{&device}, Opener(), std::chrono::milliseconds(0));
        std::string error;
        // ASSERT macros cannot be used in a function that returns a value, so a failed start is
        // recorded here and callers check the pointer.
        if (!host->Start(error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        // Takes the creation event off the queue, so the next Receive sees the answer to the
        // test's own request.
        Receive(Kernel());
        return host;
    }
    // One call handles whatever is queued, so a test may post several requests before it.
    void Serve(UhidHost& host) {
        std::string error;
        ASSERT_TRUE(host.ServePending(error)) << error;
    }

    ScriptedDevice device{PenConfig()};
    UhidHostTest() { device.fallback = {8, 0xA1, 0xA2, 0xA3}; }  // whatever was asked for

private:
    // One descriptor per file opened, in that order; owned by the fixture.
    std::vector<int> m_kernelEnds;
};

TEST_F(UhidHostTest, CreatesTheDeviceWithItsIdentityDescriptorAndVersion) {
    UhidHost host({&device}, Opener(), std::chrono::milliseconds(0));
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;
    const uhid_event event = Receive(Kernel());
    ASSERT_EQ(event.type, UHID_CREATE2);
    const uhid_create2_req& create = event.u.create2;
    EXPECT_STREQ(reinterpret_cast<const char*>(create.name), "TARV0001:00 2A94:5241");
    EXPECT_STREQ(reinterpret_cast<const char*>(create.phys), "emu/pen");
    // The serial is what Wine builds the device's interface path from.
    EXPECT_STREQ(reinterpret_cast<const char*>(create.uniq), "tarv0001");
    // PenConfig leaves hidBus at its default, which maps to the virtual bus; the I2C case is
    // tested further down.
    EXPECT_EQ(create.bus, BUS_VIRTUAL);
    EXPECT_EQ(create.vendor, 0x2A94u);
    EXPECT_EQ(create.product, 0x5241u);
    EXPECT_EQ(create.version, 0x2307u);
    const std::vector<uint8_t>& descriptor = TarvoFirmwareDescriptor();
    // The size has to match before the bytes are compared, as rd_data is a fixed array larger than
    // the descriptor.
    ASSERT_EQ(create.rd_size, descriptor.size());
    EXPECT_TRUE(std::equal(descriptor.begin(), descriptor.end(), create.rd_data));
    EXPECT_TRUE(NothingMore(Kernel()));
}

TEST_F(UhidHostTest, HostsEachDeviceOnAFileOfItsOwn) {
    EmulatedDeviceConfig second = PenConfig();
    second.path = "emu/other";
    second.product = 0x1234;
    ScriptedDevice other(second);
    UhidHost host({&device, &other}, Opener(), std::chrono::milliseconds(0));
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;
    EXPECT_EQ(Receive(Kernel(0)).u.create2.product, 0x5241u);
    EXPECT_EQ(Receive(Kernel(1)).u.create2.product, 0x1234u);
}

TEST_F(UhidHostTest, AnswersAFeatureGetWithTheDevicesReport) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    Post(Kernel(), GetReport(41, 8));
    Serve(*host);
    EXPECT_EQ(device.askedFor, 8);
    const uhid_event reply = Receive(Kernel());
    ASSERT_EQ(reply.type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(reply.u.get_report_reply.id, 41u);
    EXPECT_EQ(reply.u.get_report_reply.err, 0);
    // The fixture's fallback report is four bytes, ID included.
    ASSERT_EQ(reply.u.get_report_reply.size, 4);
    EXPECT_EQ(reply.u.get_report_reply.data[0], 8);  // the report ID leads
    EXPECT_EQ(reply.u.get_report_reply.data[1], 0xA1);
    EXPECT_EQ(reply.u.get_report_reply.data[3], 0xA3);
    EXPECT_EQ(reply.u.get_report_reply.data[4], 0);  // nothing past its length
}

TEST_F(UhidHostTest, PassesADeviceErrorOnAndStallsOnOtherReportTypes) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    device.getError = EPIPE;
    Post(Kernel(), GetReport(7, 2));
    // Asks for an input report. It still gets a reply, with an error, so the caller is not left
    // waiting.
    Post(Kernel(), GetReport(8, 1, UHID_INPUT_REPORT));
    Serve(*host);
    uhid_event reply = Receive(Kernel());
    EXPECT_EQ(reply.u.get_report_reply.id, 7u);
    EXPECT_EQ(reply.u.get_report_reply.err, EPIPE);
    EXPECT_EQ(reply.u.get_report_reply.size, 0);
    reply = Receive(Kernel());
    EXPECT_EQ(reply.u.get_report_reply.id, 8u);
    EXPECT_NE(reply.u.get_report_reply.err, 0);
}

TEST_F(UhidHostTest, HandsAFeatureSetToTheDeviceAndAcknowledgesIt) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    Post(Kernel(), SetReport(5, {7, 0x10, 0x20, 0x30}));
    // May be set after the post, because the device is asked only once the host serves.
    device.setError = 0;
    Serve(*host);
    EXPECT_EQ(device.requests.back(), (std::vector<uint8_t>{7, 0x10, 0x20, 0x30}));
    uhid_event reply = Receive(Kernel());
    ASSERT_EQ(reply.type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(reply.u.set_report_reply.id, 5u);
    EXPECT_EQ(reply.u.set_report_reply.err, 0);

    device.setError = EIO;
    // A report of the ID alone, size 1. The refusal must reach the caller as the device's own
    // error, and must not make the host recreate the device.
    Post(Kernel(), SetReport(6, {7}));
    Serve(*host);
    reply = Receive(Kernel());
    EXPECT_EQ(reply.u.set_report_reply.id, 6u);
    EXPECT_EQ(reply.u.set_report_reply.err, EIO);
    EXPECT_EQ(host->Recreations(), 0u);
    EXPECT_TRUE(NothingMore(Kernel()));
}

// A hung firmware (stall-after) sends nothing back, to a set or a get: the
// kernel fails each request once its timeout has passed.
TEST_F(UhidHostTest, ADeviceThatHangsLeavesEveryRequestUnanswered) {
    EmulatedDeviceConfig config = PenConfig();
    // The second request is the first to hang: set 1 is answered, while get 2 and set 3 are not.
    config.stallAfter = 2;
    ScriptedDevice hanging{config};
    UhidHost host({&hanging}, Opener(), std::chrono::milliseconds(0));
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;
    Receive(Kernel());
    Post(Kernel(), SetReport(1, {7, 7}));
    Serve(host);
    EXPECT_EQ(Receive(Kernel()).u.set_report_reply.id, 1u);  // the first is answered
    Post(Kernel(), GetReport(2, 8));
    Post(Kernel(), SetReport(3, {7, 4}));
    Serve(host);
    EXPECT_TRUE(NothingMore(Kernel()));
    EXPECT_EQ(hanging.requests.size(), 1u);  // nothing more reached its firmware
    // Requests that hang are still counted: get 2, and sets 1 and 3.
    EXPECT_EQ(host.FeatureGets(), 1u);
    EXPECT_EQ(host.FeatureSets(), 2u);
}

// The counts are what a caller sent and read through the kernel: a refused
// request counts, a request for another report type or a notice does not.
TEST_F(UhidHostTest, CountsTheFeatureReportsTheKernelHandedOver) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    uhid_event notice{};
    notice.type = UHID_OPEN;
    Post(Kernel(), notice);
    Post(Kernel(), SetReport(1, {7, 1}));
    Post(Kernel(), GetReport(2, 8));
    Post(Kernel(), GetReport(3, 1, UHID_INPUT_REPORT));
    Serve(*host);
    // Set 4 is refused but counts. The totals are sets 1 and 4 and gets 2 and 5; the open notice
    // and input request 3 are left out.
    device.setError = EIO;
    Post(Kernel(), SetReport(4, {7, 2}));
    Post(Kernel(), GetReport(5, 8));
    Serve(*host);
    EXPECT_EQ(host->FeatureSets(), 2u);
    EXPECT_EQ(host->FeatureGets(), 2u);
}

TEST_F(UhidHostTest, ADeviceThatResetsLeavesTheBusAfterItsAnswerAndReturnsAsItIsNow) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    device.restartOnSet = true;
    Post(Kernel(), SetReport(9, {7, 1}));
    Serve(*host);
    // The reply has to come before the destroy, or the caller of the set would lose its answer.
    // The new creation arrives on the same file.
    EXPECT_EQ(Receive(Kernel()).type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(Receive(Kernel()).type, UHID_DESTROY);
    const uhid_event create = Receive(Kernel());
    ASSERT_EQ(create.type, UHID_CREATE2);
    // The version was 0x2307 before the reset, so the identity is read again from the device and
    // not kept from the start.
    EXPECT_EQ(create.u.create2.version, 0x0102u);
    const std::vector<uint8_t>& bootloader = TarvoBootloaderDescriptor();
    ASSERT_EQ(create.u.create2.rd_size, bootloader.size());
    EXPECT_TRUE(std::equal(bootloader.begin(), bootloader.end(), create.u.create2.rd_data));
    EXPECT_EQ(host->Recreations(), 1u);
}

TEST_F(UhidHostTest, RequestsForTheDeviceThatResetDoNotReachTheRestartedOne) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    device.restartOnSet = true;
    Post(Kernel(), SetReport(9, {7, 1}));
    Post(Kernel(), GetReport(10, 8));  // sent while it was restarting
    Serve(*host);
    EXPECT_EQ(Receive(Kernel()).type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(Receive(Kernel()).type, UHID_DESTROY);
    EXPECT_EQ(Receive(Kernel()).type, UHID_CREATE2);
    EXPECT_TRUE(NothingMore(Kernel()));
    // Get 10 was queued behind the set that caused the restart. It is dropped without a reply and
    // the device is not asked.
    EXPECT_FALSE(device.askedFor.has_value());

    Post(Kernel(), GetReport(11, 8));  // the restarted device answers
    Serve(*host);
    EXPECT_EQ(Receive(Kernel()).u.get_report_reply.id, 11u);
    EXPECT_EQ(device.askedFor, 8);
}

TEST_F(UhidHostTest, ADeviceThatDisappearsLeavesTheBusForGood) {
    EmulatedDeviceConfig config = PenConfig();
    // The first request is the last one served, so get 1 succeeds and the removal follows it.
    config.disappearAfter = 1;
    ScriptedDevice fading(config);
    UhidHost host({&fading}, Opener(), std::chrono::milliseconds(0));
    std::string error;
    ASSERT_TRUE(host.Start(error)) << error;
    Receive(Kernel());
    Post(Kernel(), GetReport(1, 2));
    Serve(host);
    // Its last request is answered, then it leaves the bus at once.
    EXPECT_EQ(Receive(Kernel()).u.get_report_reply.err, 0);
    EXPECT_EQ(Receive(Kernel()).type, UHID_DESTROY);
    EXPECT_TRUE(NothingMore(Kernel()));
    // A request queued before it left goes unanswered, and serving goes on.
    Post(Kernel(), GetReport(2, 2));
    // Serve asserts success, so a request to a departed device must not be reported as a host
    // error.
    Serve(host);
    EXPECT_TRUE(NothingMore(Kernel()));
    EXPECT_EQ(host.Recreations(), 0u);
}

TEST_F(UhidHostTest, IgnoresTheKernelsNotices) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    // UHID_OUTPUT carries a report, yet like the others it expects no reply.
    for (uint32_t type : {UHID_START, UHID_OPEN, UHID_CLOSE, UHID_STOP, UHID_OUTPUT}) {
        uhid_event event{};
        event.type = type;
        Post(Kernel(), event);
    }
    Serve(*host);
    EXPECT_TRUE(NothingMore(Kernel()));
}

TEST_F(UhidHostTest, RemovesItsDevicesWhenStopped) {
    {
        // The inner scope destroys the host, and that alone must send the destroy event. The
        // fixture's end stays open, so the event can still be read afterwards.
        UhidHost host({&device}, Opener(), std::chrono::milliseconds(0));
        std::string error;
        ASSERT_TRUE(host.Start(error)) << error;
        Receive(Kernel());
    }
    EXPECT_EQ(Receive(Kernel()).type, UHID_DESTROY);
}

TEST_F(UhidHostTest, ServeAnswersWaitingRequestsThenReturnsOnStop) {
    const std::unique_ptr<UhidHost> host = StartedHost();
    ASSERT_TRUE(host);
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    Post(Kernel(), GetReport(3, 2));
    // The stop pipe is readable before Serve begins, so a loop that checked it first would return
    // with get 3 unanswered.
    ASSERT_EQ(write(stop[1], "x", 1), 1);
    std::string error;
    EXPECT_TRUE(host->Serve(stop[0], error)) << error;
    EXPECT_EQ(Receive(Kernel()).u.get_report_reply.id, 3u);
    close(stop[0]);
    close(stop[1]);
}

// Without /dev/uhid, or without the right to open it, the user is told
// what to do.
TEST_F(UhidHostTest, WhenUhidCannotBeOpenedItSaysWhatToDo) {
    // A missing file and a refused open come with advice; another error gives just the system's
    // text for errno.
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "/dev/uhid is missing: load the uhid module (modprobe uhid), then run korvane-uhid-emulator as root"},
        {EACCES, "cannot open /dev/uhid: Permission denied; korvane-uhid-emulator runs as root"},
        {EIO, "cannot open /dev/uhid: Input/output error"},
    };
    for (const auto& [reason, text] : cases) {
        SCOPED_TRACE(text);
        // Fails the way open(2) does, with -1 and errno set. The init-capture is needed because
        // C++17 lambdas cannot capture a structured binding by name.
        UhidHost host({&device}, [reason = reason] {
            errno = reason;
            return -1;
        });
        std::string error;
        EXPECT_FALSE(host.Start(error));
        EXPECT_EQ(error, text);
    }
}

TEST(UhidIdentity, AnI2cDeviceIsItsClientsChild) {
    EmulatedDeviceConfig config = PenConfig();
    config.hidBus = HidBusType::I2c;
    const UhidIdentity identity = UhidIdentityOf(config);
    EXPECT_EQ(identity.bus, BUS_I2C);
    EXPECT_EQ(identity.name, "TARV0001:00 2A94:5241");
    // Built from the part of the HID name before the space, not from the path as on the virtual
    // bus.
    EXPECT_EQ(identity.phys, "i2c-TARV0001:00");
}

TEST(UhidIdentity, ANamelessDeviceGetsItsDefaultNameAndLongTextsAreCut) {
    EmulatedDeviceConfig config = PenConfig();
    config.hidName.clear();
    // Shows that the default name is made from the configured IDs: vendor 0x1111 and product
    // 0x5241 give 1111:5241.
    config.vendor = 0x1111;
    config.path = std::string(200, 'p');
    const UhidIdentity identity = UhidIdentityOf(config);
    EXPECT_EQ(identity.name, "TARV0001:00 1111:5241");
    // The uhid field holds 64 bytes, so 63 characters and the terminating null fit.
    EXPECT_EQ(identity.phys, std::string(63, 'p'));
}

TEST(UhidIdentity, ADeviceWithoutASerialHasNone) {
    EmulatedDeviceConfig config = PenConfig();
    config.hidSerial.clear();
    // Unlike the name, an empty serial gets no default. A long one is cut to 63 characters, as the
    // physical path is.
    EXPECT_EQ(UhidIdentityOf(config).uniq, "");
    config.hidSerial = std::string(70, 's');
    EXPECT_EQ(UhidIdentityOf(config).uniq, std::string(63, 's'));
}

}  // namespace
}  // namespace korvane::emu
