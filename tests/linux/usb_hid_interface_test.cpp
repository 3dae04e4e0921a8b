// The digitizer's HID interface as a USB device answers endpoint 0, against
// an endpoint that records how each request ended, as the host would see it.
#include "emu/usb_hid_interface.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "emu/tarvo_descriptors.h"
#include "support/scripted_device.h"

namespace korvane::emu {
namespace {

using korvane::testing::ScriptedDevice;

// How one request ended on the bus.
struct Ending {
    enum Kind { None, Sent, Received, Acknowledged, Stalled } kind = None;
    std::vector<uint8_t> data;  // what was sent, or how much room the data stage had
};

// Stands in for the bus: the interface under test ends a request by calling one of the four
// overrides, and each notes its kind in `ending` and reports success. One object serves one
// request, since End expects nothing to have been recorded before.
class RecordingEndpoint final : public ControlEndpoint {
public:
    std::vector<uint8_t> incoming;  // the OUT data stage's bytes
    Ending ending;

    bool Send(std::span<const uint8_t> data) override { return End(Ending::Sent, {data.begin(), data.end()}); }
    // Hands over as many bytes as both sides allow: with room for 4 and 2 incoming, `got` is 2.
    // What is recorded is a zero-filled vector of the room offered, so a test reads only its size;
    // the bytes themselves are checked where they arrive, in the device's `requests`.
    bool Receive(std::span<uint8_t> data, size_t& got) override {
        got = std::min(data.size(), incoming.size());
        std::copy_n(incoming.begin(), got, data.begin());
        return End(Ending::Received, std::vector<uint8_t>(data.size()));
    }
    bool Acknowledge() override { return End(Ending::Acknowledged, {}); }
    bool Stall() override { return End(Ending::Stalled, {}); }

private:
    bool End(Ending::Kind kind, std::vector<uint8_t> data) {
        // A second ending fails the test but still overwrites the first, so the kind a test then
        // sees is the last one.
        EXPECT_EQ(ending.kind, Ending::None) << "a request was ended twice";
        ending = {kind, std::move(data)};
        return true;
    }
};

EmulatedDeviceConfig PenConfig() {
    EmulatedDeviceConfig config;
    config.index = 0;
    config.path = "usb/pen";
    config.descriptor = TarvoFirmwareDescriptor();
    config.vendor = 0x2A94;
    config.product = 0x5241;
    config.version = 0x2307;
    config.manufacturer = "Tarvo";
    config.productString = "Tarvo Pen Digitizer";
    config.hidSerial = "TV-U1";
    return config;
}

// `index` comes last here so that it can default to interface 0, while ControlRequest takes it
// before `length`; the initializer swaps the two back.
ControlRequest Request(uint8_t type, uint8_t request, uint16_t value, uint16_t length, uint16_t index = 0) {
    return {type, request, value, index, length};
}
// The value field carries the report type in its high byte and the report ID in its low byte:
// GetReport(1, 8, 1) asks with 0x0101 for up to 8 bytes.
ControlRequest GetReport(uint8_t id, uint16_t length, uint8_t reportType = kHidFeatureReportType) {
    return Request(kUsbRequestTypeClassInterfaceIn, kHidRequestGetReport, static_cast<uint16_t>(reportType << 8 | id),
                   length);
}
ControlRequest SetReport(uint8_t id, uint16_t length) {
    return Request(kUsbRequestTypeClassInterfaceOut, kHidRequestSetReport,
                   static_cast<uint16_t>(kHidFeatureReportType << 8 | id), length);
}

class UsbHidInterfaceTest : public ::testing::Test {
protected:
    // Enumerating is what fixes the report descriptor the interface gives out, so it comes before
    // any request.
    UsbHidInterfaceTest() { interface.Enumerate(); }

    // Each request gets a fresh endpoint, so the check against ending twice holds per request
    // while the device and the interface's counts carry over between calls. Answer must return
    // true even for a stall: refusing a request is still an answer to it.
    Ending Answer(const ControlRequest& request, std::vector<uint8_t> incoming = {}) {
        RecordingEndpoint endpoint;
        endpoint.incoming = std::move(incoming);
        EXPECT_TRUE(interface.Answer(request, endpoint));
        return endpoint.ending;
    }

    // Declared before `interface`, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    ScriptedDevice device{PenConfig()};
    UsbHidInterface interface { device };
};

TEST_F(UsbHidInterfaceTest, StallsWhatAHidDeviceDoesNotKnowAndTakesSetIdle) {
    struct Case {
        const char* what;
        ControlRequest request;
        Ending::Kind expected;
    };
    // Where a descriptor is asked for, the value's high byte is its type, so 0x2300 and 0x2200
    // differ only in that. The second of these would be answered on interface 0; its last
    // argument, index 1, is what makes it stall.
    const Case cases[] = {
        {"SET_IDLE, which the host's HID driver sends before the report descriptor",
         Request(kUsbRequestTypeClassInterfaceOut, kHidRequestSetIdle, 0, 0), Ending::Acknowledged},
        {"GET_IDLE", Request(kUsbRequestTypeClassInterfaceIn, 0x02, 0, 1), Ending::Stalled},
        {"SET_PROTOCOL: not a boot device", Request(kUsbRequestTypeClassInterfaceOut, 0x0B, 0, 0), Ending::Stalled},
        {"a physical descriptor", Request(kUsbRequestTypeStandardInterfaceIn, kUsbRequestGetDescriptor, 0x2300, 64),
         Ending::Stalled},
        {"the report descriptor of an interface it lacks",
         Request(kUsbRequestTypeStandardInterfaceIn, kUsbRequestGetDescriptor, 0x2200, 64, 1), Ending::Stalled},
        {"an input report", GetReport(1, 8, 1), Ending::Stalled},
        {"an output report set", Request(kUsbRequestTypeClassInterfaceOut, kHidRequestSetReport, 0x0201, 2),
         Ending::Stalled},
        {"a vendor request", Request(0xC1, 0x01, 0, 4), Ending::Stalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Answer(c.request).kind, c.expected);
    }
    // None of these may reach the device or be counted, not even the input and output reports,
    // which use the same request codes as feature reports and differ only in the type byte.
    EXPECT_TRUE(device.requests.empty());
    EXPECT_FALSE(device.askedFor.has_value());
    EXPECT_EQ(interface.FeatureSets() + interface.FeatureGets(), 0u);
}

TEST_F(UsbHidInterfaceTest, GivesItsReportDescriptorAndTheClassDescriptorThatSizesIt) {
    const std::vector<uint8_t>& descriptor = TarvoFirmwareDescriptor();
    Ending ending = Answer(Request(kUsbRequestTypeStandardInterfaceIn, kUsbRequestGetDescriptor, 0x2200,
                                   static_cast<uint16_t>(descriptor.size())));
    ASSERT_EQ(ending.kind, Ending::Sent);
    EXPECT_EQ(ending.data, descriptor);
    // No more than the host asked for.
    ending = Answer(Request(kUsbRequestTypeStandardInterfaceIn, kUsbRequestGetDescriptor, 0x2200, 10));
    EXPECT_EQ(ending.data, std::vector<uint8_t>(descriptor.begin(), descriptor.begin() + 10));

    // The length sits in bytes 7 and 8, low byte first, and must match the report descriptor sent
    // above, as a host sizes its next request by it.
    ending = Answer(Request(kUsbRequestTypeStandardInterfaceIn, kUsbRequestGetDescriptor, 0x2100, 9));
    ASSERT_EQ(ending.kind, Ending::Sent);
    ASSERT_EQ(ending.data.size(), 9u);
    EXPECT_EQ(ending.data[1], kHidDescriptorType);
    EXPECT_EQ(ending.data[6], kHidReportDescriptorType);
    EXPECT_EQ(ending.data[7] | ending.data[8] << 8, static_cast<int>(descriptor.size()));
}

TEST_F(UsbHidInterfaceTest, KeepsTheDescriptorItEnumeratedWithUntilItEnumeratesAgain) {
    // The set makes the device come back as its bootloader, yet the interface must go on giving
    // the firmware's descriptor until Enumerate is called again.
    device.restartOnSet = true;
    EXPECT_EQ(Answer(SetReport(7, 74), std::vector<uint8_t>(74, 7)).kind, Ending::Received);
    const auto descriptor = [this] {
        // Asks for 4096 bytes so that the requested length does not cut the descriptor short.
        return Answer(Request(kUsbRequestTypeStandardInterfaceIn, kUsbRequestGetDescriptor, 0x2200, 4096)).data;
    };
    EXPECT_EQ(descriptor(), TarvoFirmwareDescriptor());
    interface.Enumerate();
    EXPECT_EQ(descriptor(), TarvoBootloaderDescriptor());
}

TEST_F(UsbHidInterfaceTest, AnswersAFeatureGetWithTheDevicesReportAsLongAsTheHostAsks) {
    // One scripted answer for each of the first two gets; the third is met by `fallback`, set
    // further down.
    device.answers = {{8, 0x07, 0x00, 0x06}, {8, 0x07, 0x00, 0x06}};
    Ending ending = Answer(GetReport(8, 4));
    EXPECT_EQ(device.askedFor, 8);
    ASSERT_EQ(ending.kind, Ending::Sent);
    EXPECT_EQ(ending.data, (std::vector<uint8_t>{8, 0x07, 0x00, 0x06}));  // the report ID leads
    // A shorter read gets the report's start; a longer one the report (a
    // short packet).
    ending = Answer(GetReport(8, 2));
    EXPECT_EQ(ending.data, (std::vector<uint8_t>{8, 0x07}));
    device.fallback = {8, 1};
    EXPECT_EQ(Answer(GetReport(8, 64)).data, (std::vector<uint8_t>{8, 1}));
    EXPECT_EQ(interface.FeatureGets(), 3u);
}

TEST_F(UsbHidInterfaceTest, StallsAFeatureGetTheDeviceFails) {
    device.getError = EPIPE;
    EXPECT_EQ(Answer(GetReport(9, 4)).kind, Ending::Stalled);
    // A get the device fails still counts.
    EXPECT_EQ(interface.FeatureGets(), 1u);
}

TEST_F(UsbHidInterfaceTest, HandsAFeatureSetsDataToTheDevice) {
    // The length of 4 includes the report ID, which leads the data on the wire for a numbered
    // report and reaches the device unchanged.
    const Ending ending = Answer(SetReport(7, 4), {7, 0x10, 0x20, 0x30});
    EXPECT_EQ(ending.kind, Ending::Received);
    EXPECT_EQ(ending.data.size(), 4u);  // room for exactly what the host sends
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0], (std::vector<uint8_t>{7, 0x10, 0x20, 0x30}));
    EXPECT_EQ(interface.FeatureSets(), 1u);
}

TEST_F(UsbHidInterfaceTest, RefusesTheSendItsFaultFailsBeforeTakingItsData) {
    // The fault belongs to the configuration a device is built from, so this test makes its own
    // device and interface and leaves the fixture's alone.
    EmulatedDeviceConfig config = PenConfig();
    config.failSend.nth = 2;
    ScriptedDevice failing(config);
    UsbHidInterface usb(failing);
    usb.Enumerate();
    const auto answer = [&usb](std::vector<uint8_t> data) {
        RecordingEndpoint endpoint;
        // Copied rather than moved, because the request below still takes its length from `data`.
        endpoint.incoming = data;
        EXPECT_TRUE(usb.Answer(SetReport(7, static_cast<uint16_t>(data.size())), endpoint));
        return endpoint.ending.kind;
    };
    EXPECT_EQ(answer({7, 1}), Ending::Received);
    EXPECT_EQ(answer({7, 2}), Ending::Stalled);
    EXPECT_EQ(answer({7, 3}), Ending::Received);  // the fault counted the refused one
    // Three sets were sent but the second never reached the device, so entry 1 is the third set's
    // data, while FeatureSets counts all three.
    ASSERT_EQ(failing.requests.size(), 2u);
    EXPECT_EQ(failing.requests[1], (std::vector<uint8_t>{7, 3}));
    EXPECT_EQ(usb.FeatureSets(), 3u);
}

TEST_F(UsbHidInterfaceTest, StallsASetLongerThanAnyReport) {
    // Stalled must be the only ending, so the length has to be judged before the data stage:
    // receiving first and stalling after would trip the endpoint's check.
    EXPECT_EQ(Answer(SetReport(7, kMaxFeatureReport + 1)).kind, Ending::Stalled);
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(UsbHidInterfaceTest, SendsAnUnnumberedReportWithoutItsIdByte) {
    // A device without report IDs: byte 0 of the model's reports is 0, which
    // never goes on the wire.
    device.fallback = {0, 0x55, 0x66};
    EXPECT_EQ(Answer(GetReport(0, 8)).data, (std::vector<uint8_t>{0x55, 0x66}));
    // The host's length of 2 covers the data alone, and the interface puts the 0 in front, so the
    // device sees three bytes.
    EXPECT_EQ(Answer(SetReport(0, 2), {0x11, 0x22}).kind, Ending::Received);
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0], (std::vector<uint8_t>{0, 0x11, 0x22}));
}

}  // namespace
}  // namespace korvane::emu
