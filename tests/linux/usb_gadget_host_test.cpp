// What the USB gadget host writes to FunctionFS for the digitizer's
// interface, byte for byte as the kernel reads it.
#include "emu/usb_gadget_host.h"

#include <gtest/gtest.h>

#include "emu/usb_hid_interface.h"
#include "support/files.h"
#include "support/scripted_device.h"

namespace korvane::emu {
namespace {

using korvane::testing::NamesIn;
using korvane::testing::ScriptedDevice;
using korvane::testing::TempDir;
using korvane::testing::WriteFile;

TEST(FunctionFsDescriptors, DescribeOneHidInterfaceWithAnInterruptInEndpointAtBothSpeeds) {
    const std::vector<uint8_t> blob = FunctionFsDescriptors(0x0123);
    const auto le32 = [&blob](size_t at) {
        return static_cast<uint32_t>(blob.at(at) | blob.at(at + 1) << 8 | blob.at(at + 2) << 16 |
                                     blob.at(at + 3) << 24);
    };
    EXPECT_EQ(le32(0), 3u);           // the second format's magic
    EXPECT_EQ(le32(4), blob.size());  // its length
    EXPECT_EQ(le32(8), 1u | 2u);      // full and high speed
    EXPECT_EQ(le32(12), 3u);          // full speed: three descriptors
    EXPECT_EQ(le32(16), 3u);          // high speed: three
    const size_t one = 9 + 9 + 7;
    ASSERT_EQ(blob.size(), 20 + 2 * one);
    for (size_t speed = 0; speed < 2; ++speed) {
        SCOPED_TRACE(speed == 0 ? "full speed" : "high speed");
        const size_t at = 20 + speed * one;
        EXPECT_EQ(blob[at + 1], 4);  // an interface
        EXPECT_EQ(blob[at + 4], 1);  // with one endpoint
        EXPECT_EQ(blob[at + 5], 3);  // of the HID class
        EXPECT_EQ(blob[at + 9 + 1], kHidDescriptorType);
        EXPECT_EQ(blob[at + 9 + 7] | blob[at + 9 + 8] << 8, 0x0123);
        EXPECT_EQ(blob[at + 18 + 1], 5);     // an endpoint
        EXPECT_EQ(blob[at + 18 + 2], 0x81);  // IN 1
        EXPECT_EQ(blob[at + 18 + 3], 3);     // interrupt
    }
    // Polled every millisecond: one frame, or 2^(4-1) microframes.
    EXPECT_EQ(blob[20 + 18 + 6], 1);
    EXPECT_EQ(blob[20 + one + 18 + 6], 4);
}

// Before it makes anything: a machine without the gadget stack, or with
// too few controllers free (one taken by another gadget), is told what to
// load.
TEST(UsbGadgetHost, SaysWhatToLoadWhenTheKernelLacksWhatItNeeds) {
    TempDir sys;
    const UsbGadgetPaths paths{sys / "usb_gadget", sys / "udc"};
    EmulatedDeviceConfig config;
    config.index = 0;
    config.path = "usb/pen";
    ScriptedDevice first(config), second(config);
    std::string error;
    EXPECT_FALSE(UsbGadgetHost({&first, &second}, paths).Start(error));
    EXPECT_EQ(error, sys / "usb_gadget" +
                         " is missing: load libcomposite and usb_f_fs (modprobe usb_f_fs) and mount configfs "
                         "(mount -t configfs none /sys/kernel/config), as root");

    for (const char* dir : {"usb_gadget", "usb_gadget/other", "udc", "udc/dummy_udc.0", "udc/dummy_udc.1"}) {
        std::filesystem::create_directory(sys / dir);
    }
    WriteFile(sys / "usb_gadget/other/UDC", "dummy_udc.1\n");
    EXPECT_FALSE(UsbGadgetHost({&first, &second}, paths).Start(error));
    EXPECT_EQ(error, "2 device(s) need as many free USB device controllers, and " + sys / "udc" +
                         " has 1: load dummy_hcd (modprobe dummy_hcd num=2) for controllers joined to a host "
                         "controller of this machine");
    EXPECT_EQ(NamesIn(sys / "usb_gadget"), std::vector<std::string>{"other"});
}

}  // namespace
}  // namespace korvane::emu
