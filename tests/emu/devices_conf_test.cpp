/*
 * Parses devices.conf texts with ParseDevicesConf and checks the configs or the errors that come
 * back. Each call gets the text, a file name that begins the messages, and a string for the error;
 * a result that tests false means the text was refused. The accepted texts settle defaults, the
 * forms a value may take and the limits on names and paths, and a parameterised table then pairs
 * malformed texts with the exact message for each.
 */
#include "emu/devices_conf.h"

#include <gtest/gtest.h>

#include "emu/devices_conf_keys.h"
#include "support/files.h"

namespace korvane::emu {
namespace {

TEST(DevicesConf, TheDefaultMachineIsOneTarvoDigitizer) {
    std::string error;
    // The built-in text goes through the same parser as the handwritten ones below, so it must
    // itself be valid devices.conf.
    const auto config = ParseDevicesConf(DefaultDevicesConf(), "devices.conf", error);
    // Stops the test here with the parser's message, as the lines below dereference the config.
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->devices.size(), 1u);
    const EmulatedDeviceConfig& d = config->devices[0];
    EXPECT_EQ(d.model, DeviceModelKind::Tarvo);
    EXPECT_EQ(d.index, 0);
    // Looks for tarv anywhere in the path and leaves the rest of it open.
    EXPECT_NE(d.path.find("tarv"), std::string::npos);
    EXPECT_EQ(d.vendor, 0x2A94);
    EXPECT_EQ(d.product, 0x5241);
    EXPECT_EQ(d.version, 0x2307);
    EXPECT_EQ(d.blVersion, '$');
    EXPECT_EQ(d.mode, DeviceMode::Firmware);
    EXPECT_TRUE(d.descriptor.empty());  // the model's own
    EXPECT_EQ(d.hidName, "TARV0001:00 2A94:5241");
    EXPECT_EQ(d.hidBus, HidBusType::Virtual);
    EXPECT_EQ(d.hidSerial, "");
}

TEST(DevicesConf, ReadsEveryKey) {
    // The first device names no model and brings its own descriptor, which makes it a plain one;
    // the second is a tarvo that leaves out vendor and product, so the model's values show. The
    // lines also vary in form: a comment after a header, no blanks around "=", decimal and 0x
    // numbers, hex bytes in both cases, a blank line between sections.
    const std::string text =
        "# two devices and a failing bus\n"
        "[bus]\n"
        "fail-enumeration = yes\n"
        "[device]   # a plain one\n"
        "index = 0x1e\n"
        "path = x/Y z\n"
        "descriptor = 06 00 ff 09 02 A1 01 C0\n"
        "vendor = 4660\n"
        "product=0x1\n"
        "manufacturer = ACME Inc.\n"
        "product-string = Thing\n"
        "fail-path = no\n"
        "fail-open = yes\n"
        "fail-preparsed = 2\n"
        "hid-name = Generic Pen 1234:5678\n"
        "hid-bus = usb\n"
        "\n"
        "[device]\n"
        "index = 1\n"
        "path = tarv\n"
        "model = tarvo\n"
        "mode = bootloader\n"
        "bl-version = %\n"
        "state = pen-1\n"
        "fail-preparsed = all\n"
        "stall-after = 300\n"
        "hid-bus = i2c\n"
        "hid-serial = tarv0001\n";
    std::string error;
    const auto config = ParseDevicesConf(text, "devices.conf", error);
    ASSERT_TRUE(config) << error;
    EXPECT_TRUE(config->failEnumeration);
    ASSERT_EQ(config->devices.size(), 2u);
    const EmulatedDeviceConfig& plain = config->devices[0];
    EXPECT_EQ(plain.line, 4);
    EXPECT_EQ(plain.index, 30);
    EXPECT_EQ(plain.path, "x/Y z");
    EXPECT_EQ(plain.descriptor, (std::vector<uint8_t>{0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0xC0}));
    EXPECT_EQ(plain.vendor, 4660);
    EXPECT_EQ(plain.product, 1);
    EXPECT_EQ(plain.manufacturer, "ACME Inc.");
    EXPECT_EQ(plain.productString, "Thing");
    EXPECT_TRUE(plain.failOpen);
    // A number sets nth, while "all" sets the always flag checked for the second device.
    EXPECT_EQ(plain.failPreparsed.nth, 2);
    // Without a state key the name is made from the index in decimal: 0x1e is 30, so device30.
    EXPECT_EQ(plain.state, "device30");
    EXPECT_EQ(plain.hidName, "Generic Pen 1234:5678");
    EXPECT_EQ(plain.hidBus, HidBusType::Usb);
    const EmulatedDeviceConfig& tarvo = config->devices[1];
    EXPECT_EQ(tarvo.mode, DeviceMode::Bootloader);
    EXPECT_EQ(tarvo.blVersion, '%');
    EXPECT_EQ(tarvo.state, "pen-1");
    EXPECT_TRUE(tarvo.failPreparsed.always);
    EXPECT_EQ(tarvo.stallAfter, 300);
    EXPECT_EQ(plain.stallAfter, 0);
    EXPECT_EQ(tarvo.vendor, 0x2A94);  // the model's defaults
    EXPECT_EQ(tarvo.hidName, "TARV0001:00 2A94:5241");
    EXPECT_EQ(tarvo.hidBus, HidBusType::I2c);
    EXPECT_EQ(tarvo.hidSerial, "tarv0001");
    EXPECT_EQ(plain.hidSerial, "");
}

TEST(DevicesConf, EveryBusNameIsKnown) {
    const std::pair<const char*, HidBusType> buses[] = {{"virtual", HidBusType::Virtual},
                                                        {"usb", HidBusType::Usb},
                                                        {"i2c", HidBusType::I2c},
                                                        {"bluetooth", HidBusType::Bluetooth}};
    for (const auto& [name, bus] : buses) {
        std::string error;
        // A tarvo device is refused without index or path, so both are given along with the model,
        // and hid-bus is the one key under test.
        const auto config = ParseDevicesConf(
            std::string("[device]\nindex = 0\npath = tarv\nmodel = tarvo\nhid-bus = ") + name + "\n", "d", error);
        ASSERT_TRUE(config) << error;
        EXPECT_EQ(config->devices[0].hidBus, bus) << name;
    }
}

TEST(DevicesConf, AHidNameMayFillUhidsNameField) {
    // 127 is the longest name taken; an empty and an overlong one are among the malformed cases
    // below.
    const std::string name(127, 'n');
    std::string error;
    const auto config =
        ParseDevicesConf("[device]\nindex = 0\npath = tarv\nmodel = tarvo\nhid-name = " + name + "\n", "d", error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->devices[0].hidName, name);
}

// A device hosted on uhid without a hid-name is named as the kernel would
// name such a device.
TEST(DevicesConf, HidNameDefaultsFollowTheDevice) {
    // Four devices without hid-name, each with something else to build one from: a model with its
    // own ids, both strings, the product string alone, and neither string.
    const std::string text =
        "[device]\nindex = 0\npath = a\nmodel = tarvo\nvendor = 0x1B2C\nproduct = 0xd\n"
        "[device]\nindex = 1\npath = b\ndescriptor = 06 00 ff 09 02 A1 01 C0\n"
        "manufacturer = ACME\nproduct-string = Pen Pad\n"
        "[device]\nindex = 2\npath = c\ndescriptor = 06 00 ff 09 02 A1 01 C0\nproduct-string = Pad\n"
        "[device]\nindex = 3\npath = d\ndescriptor = 06 00 ff 09 02 A1 01 C0\nvendor = 0xAB\nproduct = 0x1234\n";
    std::string error;
    const auto config = ParseDevicesConf(text, "d", error);
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->devices.size(), 4u);
    // The tarvo name takes the ids the device was given, in upper case and padded to four digits:
    // 0xd becomes 000D.
    EXPECT_EQ(config->devices[0].hidName, "TARV0001:00 1B2C:000D");
    EXPECT_EQ(config->devices[1].hidName, "ACME Pen Pad");
    EXPECT_EQ(config->devices[2].hidName, "Pad");
    // With neither string the ids are used, here in lower case: 0xAB gives 00ab.
    EXPECT_EQ(config->devices[3].hidName, "HID 00ab:1234");
}

// Interface paths of other platforms hold '#': only a '#' at a line's start
// or after a blank begins a comment, and a quoted value keeps " #" too.
TEST(DevicesConf, AHashInsideAValueIsKept) {
    // Once C++ has read the escapes, the path begins with \\?\hid. Each # in it follows a
    // character that is not a blank, so none starts a comment. The manufacturer has a blank before
    // its # and another at its end, which the quotes must protect, while the comment after the
    // closing quote must still go.
    const std::string text =
        "# the Windows form of a path\n"
        "[device]  # the digitizer\n"
        "index = 0   # first\n"
        "path = \\\\?\\hid#vid_2a94&pid_5241#7&1a2b&0&0000#{4d1e55b2}\n"
        "model = tarvo\n"
        "manufacturer = \"Tarvo #1 \"   # quoted: blanks and ' #' stay\n"
        "product-string = \"\"\n";
    std::string error;
    const auto config = ParseDevicesConf(text, "d", error);
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->devices.size(), 1u);
    EXPECT_EQ(config->devices[0].index, 0);
    EXPECT_EQ(config->devices[0].path, "\\\\?\\hid#vid_2a94&pid_5241#7&1a2b&0&0000#{4d1e55b2}");
    EXPECT_EQ(config->devices[0].manufacturer, "Tarvo #1 ");
    // Two quotes with nothing between them give an empty text, not the quote characters.
    EXPECT_EQ(config->devices[0].productString, "");
}

// Interfaces must stay within what discovery reads: 251 characters of path,
// the "&colNN" of a device with several collections included.
TEST(DevicesConf, APathDiscoveryCanReadIsTakenOneItCannotIsRefused) {
    // The two top-level collections become two interfaces, whose paths get a six-character suffix
    // such as &col02.
    const std::string twoCollections = "descriptor = 05 01 09 02 A1 01 C0 06 00 FF 09 02 A1 01 C0\n";
    std::string error;
    // This device's path gets no suffix, so it may use all 251 characters itself.
    EXPECT_TRUE(
        ParseDevicesConf("[device]\nindex = 0\npath = " + std::string(251, 'p') + "\nmodel = tarvo\n", "d", error))
        << error;
    // With the suffix, 245 + 6 = 251, just within the limit.
    EXPECT_TRUE(
        ParseDevicesConf("[device]\nindex = 0\npath = " + std::string(245, 'p') + "\n" + twoCollections, "d", error))
        << error;
    EXPECT_FALSE(
        ParseDevicesConf("[device]\nindex = 0\npath = " + std::string(246, 'p') + "\n" + twoCollections, "d", error));
    EXPECT_EQ(error, "d:3: path \"" + std::string(246, 'p') +
                         "&col02\" is 252 characters; discovery reads paths of at most 251");
}

struct MalformedCase {
    const char* text;
    const char* error;
    // GoogleTest prints a parameter through this operator when it describes a case, so a failure
    // shows the expected error rather than the struct's raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const MalformedCase& c) { return os << c.error; }
};

// Empty, since the fixture is there to carry the parameter: TEST_P and INSTANTIATE_TEST_SUITE_P
// both refer to it by name.
class MalformedConf : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedConf, IsRefusedWithFileLineAndReason) {
    std::string error;
    // The file name is passed with a folder to show that messages repeat it as given.
    EXPECT_FALSE(ParseDevicesConf(GetParam().text, "dir/devices.conf", error));
    EXPECT_EQ(error, GetParam().error);
}

// A fault in one key is reported at that key's line; a missing key, a clash between devices or a
// second [bus] at the section's header. The text with index = 256 also lacks a path, yet the index
// is what is named. A device takes one index for each top-level collection: index 0 with two of
// them holds 0 and 1, so a second device at 1 clashes, and 255 with two would reach 256. The
// shared state name clashes with a default: the first device, at index 1, is device1 without
// saying so.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedConf,
    ::testing::Values(
        MalformedCase{"index = 1\n", "dir/devices.conf:1: key outside a [device] or [bus] section"},
        MalformedCase{"[devices]\n", "dir/devices.conf:1: unknown section [devices] (expected [device] or [bus])"},
        MalformedCase{"[device]\nindex 1\n", "dir/devices.conf:2: expected key = value, not \"index 1\""},
        // A quoted line cannot drive the user's terminal.
        MalformedCase{"[device]\n\x1b[2Jindex\x9b 1\n",
                      "dir/devices.conf:2: expected key = value, not \"\\x1b[2Jindex\\x9b 1\""},
        MalformedCase{"[device]\ncolour = red\n", "dir/devices.conf:2: unknown key \"colour\" in [device]"},
        MalformedCase{"[device]\nindex = 1\nindex = 2\n", "dir/devices.conf:3: key \"index\" given twice"},
        MalformedCase{"[device]\npath = a\nmodel = tarvo\n", "dir/devices.conf:1: [device] has no index"},
        MalformedCase{"[device]\nindex = 1\nmodel = tarvo\n", "dir/devices.conf:1: [device] has no path"},
        MalformedCase{"[device]\nindex = 256\n",
                      "dir/devices.conf:2: index must be a number from 0 to 255 (0x for hexadecimal), not \"256\""},
        MalformedCase{"[device]\nindex = 1\npath = a\n", "dir/devices.conf:1: a plain device needs a descriptor"},
        MalformedCase{"[device]\nindex = 1\npath = a\ndescriptor = 05 0x1G\n",
                      "dir/devices.conf:4: descriptor holds \"1G\", which is not a hex byte"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nversion = 0x10000\n",
                      "dir/devices.conf:5: version must be a number from 0 to 65535 (0x for hexadecimal), not "
                      "\"0x10000\""},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = pen\n",
                      "dir/devices.conf:4: model must be tarvo, plain or replay, not \"pen\""},
        MalformedCase{"[device]\nmodel = replay\n",
                      "dir/devices.conf:1: a replay device needs trace = FILE (made with korvane --record FILE)"},
        MalformedCase{"[device]\nmodel = replay\ntrace = t.jsonl\nindex = 2\n",
                      "dir/devices.conf:4: a replay device takes only trace, order, short-answer, hid-name and "
                      "hid-bus; \"index\" comes from its trace"},
        MalformedCase{"[device]\nmodel = replay\ntrace = t.jsonl\norder = random\n",
                      "dir/devices.conf:4: order must be strict or loose, not \"random\""},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\n[device]\nmodel = replay\ntrace = t.jsonl\n",
                      "dir/devices.conf:5: a replay device brings every interface of its trace: it must be the only "
                      "[device]"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nstate = ../../etc/x\n",
                      "dir/devices.conf:5: state must be a name of letters, digits, - and _"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nfail-open = maybe\n",
                      "dir/devices.conf:5: fail-open must be yes or no, not \"maybe\""},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nhid-bus = spi\n",
                      "dir/devices.conf:5: hid-bus must be virtual, usb, i2c or bluetooth, not \"spi\""},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nhid-name =\n",
                      "dir/devices.conf:5: hid-name must be 1 to 127 characters"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nhid-name = "
                      "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
                      "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n",
                      "dir/devices.conf:5: hid-name must be 1 to 127 characters"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nhid-serial =\n",
                      "dir/devices.conf:5: hid-serial must be 1 to 63 characters"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\nhid-serial = "
                      "ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss\n",
                      "dir/devices.conf:5: hid-serial must be 1 to 63 characters"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\n[device]\nindex = 2\npath = b\nmodel = tarvo\n"
                      "state = device1\n",
                      "dir/devices.conf:5: two devices share the state name \"device1\""},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\n[device]\nindex = 1\npath = b\nmodel = tarvo\n",
                      "dir/devices.conf:5: interface index 1 is already taken by the device of line 1"},
        MalformedCase{"[device]\nindex = 0\npath = a\ndescriptor = 05 01 09 02 A1 01 C0 06 00 FF 09 02 A1 01 C0\n"
                      "[device]\nindex = 1\npath = b\nmodel = tarvo\n",
                      "dir/devices.conf:5: interface index 1 is already taken by the device of line 1"},
        MalformedCase{"[device]\nindex = 1\npath = a\nmodel = tarvo\n[device]\nindex = 2\npath = a\nmodel = tarvo\n",
                      "dir/devices.conf:5: path a is already taken by the device of line 1"},
        MalformedCase{"[device]\nindex = 255\npath = a\ndescriptor = 05 01 09 02 A1 01 C0 06 00 FF 09 02 A1 01 C0\n",
                      "dir/devices.conf:2: index 255 with 2 top-level collections puts an interface at 256, past "
                      "the highest index 255"},
        MalformedCase{"[bus]\nfail-enumeration = no\n[device]\nindex = 1\npath = a\nmodel = tarvo\n[bus]\n",
                      "dir/devices.conf:7: a second [bus]; the first is at line 1"},
        MalformedCase{"[device]\nindex = 1\npath = \"a #b\n", "dir/devices.conf:3: the value's closing \" is missing"},
        MalformedCase{"[device]\nindex = 1\npath = \"a\" b\n",
                      "dir/devices.conf:3: text after the value's closing \" (a comment begins with \" #\")"}));

// Every key the reader knows is in the README's example of devices.conf.
TEST(DevicesConf, TheReadmeShowsEveryKey) {
    // Read from the source tree at run time, so the test needs that tree in place and not just the
    // built program.
    const std::string readme = korvane::testing::ReadFile(std::string(KORVANE_SOURCE_TREE) + "/README.md");
    for (const ConfKeyEntry& key : ConfKeys()) {
        // The line start and the four blanks before the key matter: without them "path = " would
        // be found inside "fail-path = ", and a missing path line would go unnoticed.
        EXPECT_NE(readme.find(std::string("\n    ") + key.name + " = "), std::string::npos)
            << "the README's devices.conf lacks " << key.name;
    }
}

}  // namespace
}  // namespace korvane::emu
