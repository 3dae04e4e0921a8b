#include "hid/linux/hidraw_bus.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "emu/tarvo_descriptors.h"
#include "hid/discovery/digitizer.h"
#include "platform/instance_lock.h"
#include "support/descriptor_dump.h"
#include "support/devices.h"
#include "support/files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Concat;
using testing::MouseCollection;
using testing::SimpleCollection;
using testing::TempDir;
using testing::WriteFile;

// A sysfs and /dev tree as the kernel lays them out for hidraw nodes.
class FakeSysfs {
public:
    FakeSysfs() {
        fs::create_directories(m_dir / "sys/class/hidraw");
        fs::create_directories(m_dir / "dev");
        roots.sysfs = m_dir / "sys";
        roots.dev = m_dir / "dev";
    }

    // Adds hidrawN whose HID device sits at sys/devices/PARENT/HIDDIR.
    // uniq: its HID_UNIQ, the serial.
    std::string AddNode(int number, const std::string& parent, const std::string& hidId, const std::string& name,
                        const std::vector<uint8_t>& descriptor, const std::string& uniq = "") {
        const fs::path device = fs::path(m_dir / "sys/devices") / parent / ("0003:" + std::to_string(number));
        fs::create_directories(device);
        WriteFile(device / "uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=" + name +
                                         "\nHID_PHYS=x\nHID_UNIQ=" + uniq + "\n");
        WriteFile(device / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
        const fs::path classDir = fs::path(m_dir / "sys/class/hidraw") / ("hidraw" + std::to_string(number));
        fs::create_directories(classDir);
        fs::create_directory_symlink(device, classDir / "device");
        WriteFile(m_dir / ("dev/hidraw" + std::to_string(number)), "");
        return device.string();
    }

    std::string Dir(const std::string& sub) const { return m_dir / sub; }

    HidrawRoots roots;

private:
    TempDir m_dir;
};

const std::vector<uint8_t> kPen = emu::TarvoFirmwareDescriptor();

// The permission hint names the rule where it is installed, and the source
// tree's where it is not.
TEST(HidrawPermissionRemedy, NamesTheRuleWhereItIs) {
    TempDir root;
    EXPECT_EQ(HidrawPermissionRemedy(root.Path()),
              "install the udev rule udev/70-korvane.rules (see the README, \"Permissions\") or run korvane as root");
    fs::create_directories(root / "usr/lib/udev/rules.d");
    WriteFile(root / "usr/lib/udev/rules.d/70-korvane.rules", "# the package's\n");
    EXPECT_EQ(HidrawPermissionRemedy(root.Path())
                  .rfind("the udev rule /usr/lib/udev/rules.d/70-korvane.rules opens it "
                         "only to the user at the seat: ",
                         0),
              0u);
}

TEST(HidrawBus, ListsNodesByNumberWithOneInterfacePerCollection) {
    FakeSysfs sys;
    const std::string i2c = sys.AddNode(10, "platform/AMDI0010:01/i2c-1/i2c-TARV0001:00", "0018:00002A94:00005241",
                                        "TARV0001:00 2A94:5241", kPen);
    sys.AddNode(2, "pci0000:00/usb1/1-2/1-2:1.0", "0003:0000046D:0000C534", "Logi Receiver",
                Concat({MouseCollection(), SimpleCollection(0xFF00, 0x01)}));
    HidrawBus bus(sys.roots);
    const auto listed = bus.PresentInterfaces();
    ASSERT_TRUE(listed);
    const HidInterfaceList* list = listed->get();
    ASSERT_EQ(list->IndexLimit(), 3);
    const std::string dev = sys.roots.dev;
    EXPECT_EQ(list->InterfacePath(0)->rfind(dev + "/hidraw2#logi receiver#", 0), 0u);
    EXPECT_EQ(list->InterfacePath(0)->substr(list->InterfacePath(0)->size() - 6), "&col01");
    EXPECT_EQ(list->InterfacePath(1)->substr(list->InterfacePath(1)->size() - 6), "&col02");
    // One collection: no &col part. Name and sysfs path in lower case, so the
    // I2C client's ACPI name carries the marker.
    std::string sysfsLower = i2c;
    for (char& ch : sysfsLower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(*list->InterfacePath(2), dev + "/hidraw10#tarv0001:00 2a94:5241#" + sysfsLower);
    EXPECT_TRUE(HasDeviceMarker(*list->InterfacePath(2)));
    EXPECT_FALSE(list->InterfacePath(3));
}

// A device's name is what stays when it enumerates again under another
// node and HID device folder: its serial, else the folder that holds its
// HID device. Twins that share a serial add their places; devices told
// apart by neither (uhid's, under one virtual folder) get their HID
// device's folder too: never one name for two.
TEST(HidrawBus, NamesEachDeviceByItsSerialOrItsPlaceOnTheBus) {
    FakeSysfs sys;
    sys.AddNode(3, "platform/i2c-1/i2c-TARV0001:00", "0018:00002A94:00005241", "TARV0001:00 2A94:5241", kPen);
    sys.AddNode(4, "pci0000:00/usb1/1-2/1-2:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-00042");
    sys.AddNode(5, "virtual/misc/uhid", "0003:00002A94:00005241", "tarv a", kPen);
    sys.AddNode(6, "virtual/misc/uhid", "0003:00002A94:00005241", "tarv b", kPen);
    sys.AddNode(7, "pci0000:00/usb1/1-3/1-3:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-TWIN");
    sys.AddNode(8, "pci0000:00/usb1/1-4/1-4:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-TWIN");
    sys.AddNode(9, "virtual/misc/uhid", "0003:00002A94:00005241", "tarv c", kPen, "TV-UHID");
    sys.AddNode(11, "virtual/misc/uhid", "0003:00002A94:00005241", "tarv d", kPen, "TV-UHID");
    HidrawBus bus(sys.roots);
    const auto listed = bus.PresentInterfaces();
    ASSERT_TRUE(listed);
    const HidInterfaceList* list = listed->get();
    const std::vector<std::optional<std::string>> names = {
        "i2c-TARV0001:00", "TV-00042",        "uhid/0003:5",         "uhid/0003:6",
        "TV-TWIN@1-3:1.0", "TV-TWIN@1-4:1.0", "TV-UHID@uhid/0003:9", "TV-UHID@uhid/0003:11"};
    ASSERT_EQ(list->IndexLimit(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(list->InterfaceName(static_cast<int>(i)), names[i]) << i;
    EXPECT_FALSE(list->InterfaceName(static_cast<int>(names.size())));
}

// A twin's name stays when it enumerates again under another node and HID
// device folder, and when its twin comes and goes.
TEST(HidrawBus, ATwinKeepsItsNameThroughItsRestart) {
    FakeSysfs sys;
    sys.AddNode(4, "pci0000:00/usb1/1-2/1-2:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-TWIN");
    sys.AddNode(5, "pci0000:00/usb1/1-3/1-3:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-TWIN");
    FakeSysfs restarted;
    restarted.AddNode(4, "pci0000:00/usb1/1-2/1-2:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-TWIN");
    restarted.AddNode(9, "pci0000:00/usb1/1-3/1-3:1.0", "0003:00002A94:00005241", "Tarvo", kPen, "TV-TWIN");
    HidrawBus before(sys.roots);
    HidrawBus after(restarted.roots);
    EXPECT_EQ((*before.PresentInterfaces())->InterfaceName(1), "TV-TWIN@1-3:1.0");
    EXPECT_EQ((*after.PresentInterfaces())->InterfaceName(1), "TV-TWIN@1-3:1.0");
}

TEST(HidrawBus, NoNodesMeansAnEmptyListNotAFailure) {
    FakeSysfs sys;
    HidrawBus bus(sys.roots);
    const auto listed = bus.PresentInterfaces();
    ASSERT_TRUE(listed);
    const HidInterfaceList* list = listed->get();
    EXPECT_EQ(list->IndexLimit(), 0);
}

TEST(HidrawInterfacePath, StaysWithinTheRecordKeepingTheDevicesEnd) {
    HidrawNode node;
    node.devicePath = "/dev/hidraw7";
    node.name = std::string(300, 'N');
    node.sysfsDevice = "/sys/devices";
    for (int i = 0; i < 40; ++i) node.sysfsDevice += "/Level" + std::to_string(i);
    node.sysfsDevice += "/i2c-TARV0001:00/0018:2A94:5241.0001";
    node.collectionCount = 2;
    const std::string path = HidrawInterfacePath(node, 1);
    EXPECT_LE(path.size(), kMaxDevicePathLength);
    EXPECT_EQ(path.rfind("/dev/hidraw7#" + std::string(128, 'n') + "#", 0), 0u);
    EXPECT_NE(path.find("/i2c-tarv0001:00/0018:2a94:5241.0001&col02"), std::string::npos);
}

struct AttributeCase {
    const char* name;
    const char* parent;  // below sys/devices
    const char* hidId;
    uint16_t expectedVersion;
    const char* manufacturer;
    const char* product;
    friend std::ostream& operator<<(std::ostream& os, const AttributeCase& c) { return os << c.name; }
};

class HidrawAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(HidrawAttributes, ComeFromWhereTheBusKeepsThem) {
    const AttributeCase& c = GetParam();
    FakeSysfs sys;
    const std::string device = sys.AddNode(0, c.parent, c.hidId, "TARV0001:00 2A94:5241", kPen);
    // A USB device above its interface; an input device below every HID device.
    const std::string usb = sys.Dir("sys/devices/pci0000:00/usb1/1-2");
    WriteFile(usb + "/idVendor", "2a94\n");
    WriteFile(usb + "/bcdDevice", "2309\n");
    WriteFile(usb + "/manufacturer", "Tarvo\n");
    WriteFile(usb + "/product", "Tarvo Pen\n");
    fs::create_directories(device + "/input/input5/id");
    WriteFile(device + "/input/input5/id/version", "2307\n");

    HidrawBus bus(sys.roots);
    const HidHandle h = bus.Open(*(*bus.PresentInterfaces())->InterfacePath(0)).ValueOr(kNoDevice);
    ASSERT_NE(h, kNoDevice);
    HIDD_ATTRIBUTES a;
    ASSERT_TRUE(bus.GetAttributes(h, a));
    EXPECT_EQ(a.VendorID, 0x2A94);
    EXPECT_EQ(a.ProductID, 0x5241);
    EXPECT_EQ(a.VersionNumber, c.expectedVersion);
    std::string manufacturer = "unset", product;
    ASSERT_TRUE(bus.GetManufacturerString(h, manufacturer));
    ASSERT_TRUE(bus.GetProductString(h, product));
    EXPECT_EQ(manufacturer, c.manufacturer);
    EXPECT_EQ(product, c.product);
    const auto caps = bus.GetPreparsedData(h);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->Caps.FeatureReportByteLength, 74);
    bus.Close(h);
}

INSTANTIATE_TEST_SUITE_P(Buses, HidrawAttributes,
                         ::testing::Values(AttributeCase{"usb", "pci0000:00/usb1/1-2/1-2:1.0", "0003:00002A94:00005241",
                                                         0x2309, "Tarvo", "Tarvo Pen"},
                                           // uhid claiming USB has no USB device above it.
                                           AttributeCase{"usb_without_usb_parent", "virtual/misc/uhid",
                                                         "0003:00002A94:00005241", 0, "", "TARV0001:00 2A94:5241"},
                                           // The I2C device's version would be the bus protocol's: not reported.
                                           AttributeCase{"i2c", "platform/i2c-1/i2c-TARV0001:00",
                                                         "0018:00002A94:00005241", 0, "", "TARV0001:00 2A94:5241"},
                                           AttributeCase{"virtual", "virtual/misc/uhid", "0006:00002A94:00005241",
                                                         0x2307, "", "TARV0001:00 2A94:5241"}));

TEST(HidrawBus, FailuresReportTheirErrno) {
    FakeSysfs sys;
    sys.AddNode(0, "virtual/misc/uhid", "0006:00002A94:00005241", "TARV0001:00 2A94:5241", kPen);
    HidrawBus bus(sys.roots);

    const HidResult<HidHandle> unknown = bus.Open("/dev/hidraw0#no such interface");
    EXPECT_FALSE(unknown);
    EXPECT_EQ(unknown.Error().code, static_cast<uint32_t>(ENOENT));

    HIDD_ATTRIBUTES a;
    const HidStatus notOpen = bus.GetAttributes(1234, a);
    EXPECT_FALSE(notOpen);
    EXPECT_EQ(notOpen.Error().code, static_cast<uint32_t>(EBADF));

    // A regular file stands in for the node here: the feature ioctls are refused.
    const HidHandle h = bus.Open(*(*bus.PresentInterfaces())->InterfacePath(0)).ValueOr(kNoDevice);
    ASSERT_NE(h, kNoDevice);
    uint8_t report[4] = {8};
    const HidStatus read = bus.GetFeature(h, report);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.Error().code, static_cast<uint32_t>(ENOTTY));
    const HidStatus sent = bus.SetFeature(h, report);
    EXPECT_FALSE(sent);
    EXPECT_EQ(sent.Error().code, static_cast<uint32_t>(ENOTTY));
    bus.Close(h);
    const HidStatus closed = bus.GetFeature(h, report);
    EXPECT_FALSE(closed);
    EXPECT_EQ(closed.Error().code, static_cast<uint32_t>(EBADF));

    fs::remove(sys.roots.dev + "/hidraw0");
    const HidResult<HidHandle> missing = bus.Open(*(*bus.PresentInterfaces())->InterfacePath(0));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Error().code, static_cast<uint32_t>(ENOENT));
    EXPECT_TRUE(bus.PermissionDenied().empty());
}

// A device that left the bus may leave its node number to another: the
// first one's path opens nothing, the new one's opens its own device.
TEST(HidrawBus, APathOpensOnlyTheDeviceItWasReadFrom) {
    FakeSysfs sys;
    sys.AddNode(0, "virtual/misc/uhid", "0006:00002A94:00005241", "TARV0001:00 2A94:5241", kPen);
    HidrawBus bus(sys.roots, std::chrono::milliseconds(0));  // every look a scan of its own
    const std::string first = *(*bus.PresentInterfaces())->InterfacePath(0);
    fs::remove(fs::path(sys.roots.sysfs) / "class/hidraw/hidraw0/device");
    sys.AddNode(0, "pci0000:00/usb1/1-2/1-2:1.0", "0003:00002A94:00005241", "TARV0001:00 2A94:5241", kPen);
    const HidResult<HidHandle> stale = bus.Open(first);
    EXPECT_FALSE(stale);
    EXPECT_EQ(stale.Error().code, static_cast<uint32_t>(ENOENT));
    const std::string second = *(*bus.PresentInterfaces())->InterfacePath(0);
    EXPECT_NE(second, first);
    const HidResult<HidHandle> opened = bus.Open(second);
    ASSERT_TRUE(opened);
    bus.Close(*opened);
}

// A real 2-in-1 keyboard whose descriptor has a 16-bit usage range over two
// fields is read whole, one interface per collection; a refused descriptor
// says why and where, and no other failure does.
TEST(HidrawBus, RealKeyboardIsReadAndARefusalIsExplained) {
    FakeSysfs sys;
    sys.AddNode(0, "pci0000:00/usb1/1-3/1-3:1.0", "0003:000006CB:00002968", "ITE Keyboard",
                testing::DescriptorFixture("ite_8595_keyboard"));
    sys.AddNode(1, "virtual/misc/uhid", "0006:00002A94:00005241", "TARV0001:00 2A94:5241",
                {0x05, 0x0D, 0x09, 0x02, 0x81, 0x02});
    HidrawBus bus(sys.roots);
    const std::unique_ptr<HidInterfaceList> interfaces = *bus.PresentInterfaces();
    ASSERT_EQ(interfaces->IndexLimit(), 7);
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        const HidHandle h = bus.Open(*interfaces->InterfacePath(index)).ValueOr(kNoDevice);
        EXPECT_TRUE(bus.GetPreparsedData(h));
        bus.Close(h);
    }

    const HidHandle h = bus.Open(*interfaces->InterfacePath(6)).ValueOr(kNoDevice);
    ASSERT_NE(h, kNoDevice);
    const HidResult<HidCollectionCaps> refused = bus.GetPreparsedData(h);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Error().code, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(refused.Error().detail, "report descriptor refused at offset 4: main item outside any collection");
    uint8_t report[4] = {8};
    const HidStatus read = bus.GetFeature(h, report);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.Error().detail, "");
    bus.Close(h);
}

// The lock that keeps a second korvane away sits on the device node: only
// users who may open the node, and so drive the device, can hold it.
class HidrawClaimTest : public ::testing::Test {
protected:
    HidrawClaimTest() {
        sys.AddNode(2, "pci0000:00/usb1/1-2/1-2:1.0", "0003:0000046D:0000C534", "Logi Receiver", MouseCollection());
        sys.AddNode(10, "platform/i2c-1/i2c-TARV0001:00", "0018:00002A94:00005241", "TARV0001:00 2A94:5241", kPen);
    }
    std::string Node(int number) const { return sys.roots.dev + "/hidraw" + std::to_string(number); }

    FakeSysfs sys;
    std::string error;
};

TEST_F(HidrawClaimTest, ASecondRunIsTurnedAwayFromTheDigitizersNodeOnly) {
    HidrawBus first(sys.roots);
    ASSERT_TRUE(first.ClaimDevices(error)) << error;
    HidrawBus second(sys.roots);
    EXPECT_FALSE(second.ClaimDevices(error));
    EXPECT_EQ(error, "another korvane is driving the device (it holds " + Node(10) + "); wait for it to finish");
    // A node without a device marker is none of korvane's business.
    EXPECT_TRUE(InstanceLock::OnDevice(Node(2), error)) << error;
}

// A device that restarts comes back as a new node: it is locked before the
// claiming run opens it, and one that another holds is not opened.
TEST_F(HidrawClaimTest, ANodeThatAppearsLaterIsLockedBeforeItIsOpened) {
    HidrawBus bus(sys.roots);
    ASSERT_TRUE(bus.ClaimDevices(error)) << error;
    sys.AddNode(11, "platform/i2c-1/i2c-TARV0002:00", "0018:00002A94:00005241", "TARV0002:00 2A94:5241", kPen);
    const std::string path = *(*bus.PresentInterfaces())->InterfacePath(2);
    auto other = InstanceLock::OnDevice(Node(11), error);
    ASSERT_TRUE(other) << error;
    const HidResult<HidHandle> busy = bus.Open(path);
    EXPECT_FALSE(busy);
    EXPECT_EQ(busy.Error().code, static_cast<uint32_t>(EBUSY));
    other.reset();
    const HidHandle h = bus.Open(path).ValueOr(kNoDevice);
    EXPECT_NE(h, kNoDevice);
    EXPECT_FALSE(InstanceLock::OnDevice(Node(11), error));
    bus.Close(h);
}

// list only reads: it claims nothing, and opens what another run drives.
TEST_F(HidrawClaimTest, WithoutAClaimNothingIsLocked) {
    auto other = InstanceLock::OnDevice(Node(10), error);
    ASSERT_TRUE(other) << error;
    HidrawBus bus(sys.roots);
    const HidHandle h = bus.Open(*(*bus.PresentInterfaces())->InterfacePath(1)).ValueOr(kNoDevice);
    EXPECT_NE(h, kNoDevice);
    bus.Close(h);
}

}  // namespace
}  // namespace korvane
