/*
 * Runs device discovery against emulated HID buses and checks what it picks, opens, shows and
 * writes. A typical test builds a bus from device descriptions, passes it to Run and then reads
 * the results from the fixture: the digitizer, the recording dialog, the version file and the list
 * of opened paths. A recording wrapper around the bus counts openings, so tests can tell a
 * candidate that was passed over unopened from one opened and let go. The digitizer and dialog
 * outlive a run, so a test with several runs has to close the device or clear messages itself.
 * Polling after a restart and the parsing of device selectors are tested without the fixture.
 */
#include "hid/discovery/discovery.h"

#include <gtest/gtest.h>

#include <set>

#include "core/control_ids.h"
#include "core/system_texts.h"
#include "emu/tarvo_descriptors.h"
#include "support/buses.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/recording_dialog_host.h"

namespace korvane {
namespace {

using testing::BusOf;
using testing::Concat;
using testing::MouseCollection;
using testing::PlainDevice;
using testing::ReadFile;
using testing::RecordingBus;
using testing::SimpleCollection;
using testing::TempDir;
using testing::WriteFile;

const std::vector<uint8_t> kPen = emu::TarvoFirmwareDescriptor();

class DiscoveryTest : public ::testing::Test {
protected:
    // Each call wraps the bus in a new recorder, so opened and openHandles describe the latest run
    // alone. Both are copied out because the recorder ends with this call, while the handle held
    // by digitizer stays open on the bus underneath.
    void Run(emu::EmulatedHidBus& bus) {
        RecordingBus recording(bus);
        RunDiscovery(recording, dialog, digitizer, {iniPath});
        opened = recording.opened;
        openHandles = recording.openHandles;
    }

    // Must stay declared above iniPath, whose initializer uses it: members are initialized in
    // order of declaration.
    TempDir dir;
    std::string iniPath = dir / "FW_Version.ini";
    testing::RecordingDialogHost dialog;
    CDigitizer digitizer;
    std::vector<std::string> opened;
    // Openings minus closings seen in the latest run. A run that closes an earlier run's handle
    // and opens one of its own therefore ends at 0, not 1.
    int openHandles = 0;
};

TEST_F(DiscoveryTest, FindsTheDigitizerAndRecordsIt) {
    auto bus = BusOf({PlainDevice(0, "emu/tarv0001", kPen, 0x2309)});
    Run(*bus);

    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_NE(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(openHandles, 1);  // left open for the caller
    EXPECT_EQ(digitizer.m_szDevicePath, "emu/tarv0001");
    EXPECT_EQ(digitizer.m_nFwVersion, 0x2309u);
    EXPECT_EQ(digitizer.m_Caps.FeatureReportByteLength, 74);
    // The text ends in a space and has no line break: 8 characters of "FW Ver. ", 6 of the number
    // and the space give the 15 checked next.
    EXPECT_EQ(ReadFile(iniPath), "FW Ver. 0x2309 ");
    EXPECT_EQ(ReadFile(iniPath).size(), 15u);
    EXPECT_EQ(dialog.GetItemText(IDC_REPORT_BOX).rfind("Vendor ID : 10900 / 0x2a94\r\n", 0), 0u);
}

TEST_F(DiscoveryTest, DeviceStringsAreCutAtACharacterAndShownEscaped) {
    auto config = PlainDevice(0, "emu/tarv0001", kPen);
    config.manufacturer = "Tarvo\x1b[2J";
    // 254 bytes plus a two-byte character make 256. A cut after 255 bytes would leave half of that
    // character, so the expected line ends after the last p.
    config.productString = std::string(254, 'p') + "\xc3\xa9";
    auto bus = BusOf({config});
    Run(*bus);
    const std::string report = dialog.GetItemText(IDC_REPORT_BOX);
    EXPECT_NE(report.find("\r\nManufacturer : Tarvo\\x1b[2J\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nProduct : " + std::string(254, 'p') + "\r\n"), std::string::npos);
}

// After its restart the digitizer is looked for, bounded, until two looks
// in a row find it: a device still leaving the bus, seen once, is not it.
TEST(AwaitDigitizer, PollsUntilTheDigitizerIsBackAndGivesUpAfterItsTries) {
    // A bus on which the digitizer is present at the looks given.
    class ComingBack final : public ForwardingHidBus {
    public:
        // Looks are numbered from 1, since the counter is raised before it is compared with the
        // set.
        ComingBack(HidBus& inner, std::set<int> present) : ForwardingHidBus(inner), m_present(std::move(present)) {}
        HidResult<std::unique_ptr<HidInterfaceList>> PresentInterfaces() override {
            return m_present.count(++m_looks) ? ForwardingHidBus::PresentInterfaces() : m_empty->PresentInterfaces();
        }

    private:
        std::set<int> m_present;
        int m_looks = 0;
        // Answers the looks at which the digitizer is away: the enumeration succeeds with no
        // devices in it, which is a different case from a failing one.
        std::unique_ptr<emu::EmulatedHidBus> m_empty = BusOf({});
    };
    auto bus = BusOf({PlainDevice(0, "emu/tarv0001", kPen)});
    // With {3, 4, 5, 6} looks 3 and 4 are the first two in a row, so 4 looks are needed. With {1,
    // 4, 5, 6} the sighting at 1 is undone by the miss at 2, and looks 4 and 5 settle it.
    const struct {
        const char* name;
        std::set<int> present;
        size_t looks;  // until it is taken as back
    } cases[] = {
        {"back at the third look", {3, 4, 5, 6}, 4},
        {"seen leaving at the first, back at the fourth", {1, 4, 5, 6}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComingBack comingBack(*bus, c.present);
        VirtualClock clock;
        EXPECT_TRUE(AwaitDigitizer(comingBack, clock, 6, 500));
        // One 500 wait is expected for each look, the deciding one included. The parentheses
        // matter: braces would make a vector of the two numbers instead of c.looks copies of 500.
        EXPECT_EQ(clock.Waits(), std::vector<uint32_t>(c.looks, 500));
    }

    // The path carries a marker but the collection is a mouse, so the path alone must not count as
    // the digitizer being back. All 5 tries are used up, each with its wait.
    auto gone = BusOf({PlainDevice(0, "emu/tarv0001", testing::MouseCollection())});
    VirtualClock waited;
    EXPECT_FALSE(AwaitDigitizer(*gone, waited, 5, 500));
    EXPECT_EQ(waited.Waits(), std::vector<uint32_t>(5, 500));
    RecordingBus recording(*gone);
    AwaitDigitizer(recording, waited, 1, 500);
    EXPECT_EQ(recording.openHandles, 0);  // nothing is left open
}

// The stream operator lets GoogleTest name a failing case by its path.
struct MarkerCase {
    const char* path;
    bool chosen;
    friend std::ostream& operator<<(std::ostream& os, const MarkerCase& c) { return os << c.path; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one DiscoveryTest already has.
class MarkerTest : public DiscoveryTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerTest, ChoosesOnlyPathsWithALowerCaseMarker) {
    auto bus = BusOf({PlainDevice(0, GetParam().path, kPen)});
    Run(*bus);
    EXPECT_EQ(digitizer.m_hDevice != kNoDevice, GetParam().chosen);
    EXPECT_EQ(opened.size(), GetParam().chosen ? 1u : 0u);  // no marker: never opened
}

// The chosen paths contain tarv, trvo or msft in lower case, at different places in the path. The
// refused ones differ by case or, in tar-v, by a character inside the marker.
INSTANTIATE_TEST_SUITE_P(Paths, MarkerTest,
                         ::testing::Values(MarkerCase{"/dev/hidraw0#tarv0001:00", true}, MarkerCase{"x/trvo-pen", true},
                                           MarkerCase{"hid#vid_045e&msft0001", true},
                                           MarkerCase{"/dev/hidraw0#TARV0001:00", false}, MarkerCase{"x/Trvo", false},
                                           MarkerCase{"x/MSFT", false}, MarkerCase{"x/tar-v", false}));

// The page here is 0xFF00 and not the pen's 0x0D. The neighbouring page 0xFF01 with usage 0x01 is
// passed over in OpensEachCollectionOfADeviceUntilThePen.
TEST_F(DiscoveryTest, VendorPageBootloaderCollectionCountsAsPen) {
    auto bus = BusOf({PlainDevice(0, "msft0001", SimpleCollection(0xFF00, 0x02))});
    Run(*bus);
    EXPECT_NE(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(digitizer.m_Caps.UsagePage, 0xFF00);
}

TEST_F(DiscoveryTest, NoDeviceShowsOneMessageAndLeavesOutputsAlone) {
    // The file and the report box are filled beforehand, so that outputs left alone can be told
    // from outputs written empty.
    WriteFile(iniPath, "FW Ver. 0x1 ");
    dialog.SetItemText(IDC_REPORT_BOX, "earlier report");
    auto bus = BusOf({PlainDevice(0, "emu/tarv0001", MouseCollection()),  // marker, not a pen
                      PlainDevice(1, "emu/keyboard", kPen)});             // pen, no marker
    Run(*bus);

    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kDeviceNotFound});
    EXPECT_TRUE(dialog.hints.empty());
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(openHandles, 0);
    EXPECT_EQ(ReadFile(iniPath), "FW Ver. 0x1 ");
    EXPECT_EQ(dialog.GetItemText(IDC_REPORT_BOX), "earlier report");
}

TEST_F(DiscoveryTest, FailedEnumerationShowsBothMessages) {
    // The device on this bus would be chosen if it could be listed, so the failed enumeration
    // alone leads to the second message.
    auto bus = BusOf({PlainDevice(0, "emu/tarv0001", kPen)}, /*failEnumeration=*/true);
    Run(*bus);
    EXPECT_EQ(dialog.messages, (std::vector<std::string>{system_text::kDeviceSetError, system_text::kDeviceNotFound}));
    EXPECT_TRUE(opened.empty());
}

// The three faults strike at successive stages: reading the path, opening, and reading
// capabilities. The first never reaches the opened list, while a refused opening is still recorded
// there. The gaps between indices 2, 5, 7 and 12 must not be taken for the end of the devices.
TEST_F(DiscoveryTest, GapsAndFailingInterfacesDoNotEndTheLoop) {
    auto unreadable = PlainDevice(2, "emu/tarv-unreadable", kPen);
    unreadable.failPath = true;
    auto locked = PlainDevice(5, "emu/tarv-locked", kPen);
    locked.failOpen = true;
    auto broken = PlainDevice(7, "emu/tarv-broken", kPen);
    broken.failPreparsed.always = true;
    auto bus = BusOf({unreadable, locked, broken, PlainDevice(12, "emu/tarv-good", kPen)});
    Run(*bus);

    EXPECT_TRUE(dialog.messages.empty());
    EXPECT_EQ(digitizer.m_szDevicePath, "emu/tarv-good");
    EXPECT_EQ(opened, (std::vector<std::string>{"emu/tarv-locked", "emu/tarv-broken", "emu/tarv-good"}));
    EXPECT_EQ(openHandles, 1);  // the failed candidate was closed again
}

TEST_F(DiscoveryTest, NodesDeniedForLackOfPermissionAreNamedAfterNotFound) {
    auto locked = PlainDevice(0, "emu/tarv-locked", kPen);
    locked.failOpen = true;
    auto unmarked = PlainDevice(1, "emu/other-locked", kPen);
    unmarked.failOpen = true;  // never opened: no marker
    auto bus = BusOf({locked, unmarked});
    Run(*bus);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kDeviceNotFound});
    EXPECT_EQ(dialog.hints, std::vector<std::string>{PermissionHint({"emu/tarv-locked"})});
    // The expected hint above comes from PermissionHint itself, so its wording and the comma
    // between paths are pinned here. Only the start is compared, which leaves the advice after the
    // colon free to change.
    EXPECT_EQ(
        PermissionHint({"/dev/hidraw1", "/dev/hidraw4"}).rfind("no permission to open /dev/hidraw1, /dev/hidraw4: ", 0),
        0u);
}

TEST_F(DiscoveryTest, ExaminesIndicesUpTo29Only) {
    auto at29 = BusOf({PlainDevice(29, "emu/tarv29", kPen)});
    Run(*at29);
    EXPECT_EQ(digitizer.m_szDevicePath, "emu/tarv29");
    EXPECT_TRUE(dialog.messages.empty());

    // The handle belongs to at29, so it is released there before digitizer is used with another
    // bus.
    CloseDevice(*at29, digitizer);
    auto at30 = BusOf({PlainDevice(30, "emu/tarv30", kPen)});
    Run(*at30);
    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kDeviceNotFound});
    EXPECT_TRUE(opened.empty());
}

TEST_F(DiscoveryTest, OpensEachCollectionOfADeviceUntilThePen) {
    // The pen is the third of four collections: the two before it are opened and closed again, and
    // col04 is never tried.
    const auto descriptor = Concat({MouseCollection(), SimpleCollection(0xFF01, 0x01), kPen, MouseCollection()});
    auto bus = BusOf({PlainDevice(3, "emu/tarv", descriptor)});
    Run(*bus);

    EXPECT_EQ(opened, (std::vector<std::string>{"emu/tarv&col01", "emu/tarv&col02", "emu/tarv&col03"}));
    EXPECT_EQ(openHandles, 1);
    EXPECT_EQ(digitizer.m_szDevicePath, "emu/tarv&col03");
    EXPECT_EQ(digitizer.m_Caps.UsagePage, 0x0D);
}

TEST_F(DiscoveryTest, TheLowerIndexWinsAndTheOtherIsNeverOpened) {
    // The higher index is listed first, so picking by position in the list would give the wrong
    // device.
    auto bus = BusOf({PlainDevice(9, "emu/tarv-b", kPen, 0x2222), PlainDevice(4, "emu/tarv-a", kPen, 0x1111)});
    Run(*bus);
    EXPECT_EQ(opened, std::vector<std::string>{"emu/tarv-a"});
    EXPECT_EQ(digitizer.m_nFwVersion, 0x1111u);
}

TEST_F(DiscoveryTest, SecondCapabilityReadFailureKeepsTheDeviceOpenAndOutputsUnchanged) {
    WriteFile(iniPath, "old");
    auto device = PlainDevice(0, "emu/tarv", kPen);
    // The first read, which decides whether this is the pen, succeeds. The failure comes after the
    // choice, so the device stays selected and open but nothing is reported or saved.
    device.failPreparsed.nth = 2;
    auto bus = BusOf({device});
    Run(*bus);

    EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kPreparsedDataError});
    EXPECT_NE(digitizer.m_hDevice, kNoDevice);
    EXPECT_EQ(openHandles, 1);
    EXPECT_EQ(ReadFile(iniPath), "old");
    EXPECT_EQ(dialog.GetItemText(IDC_REPORT_BOX), "");
}

TEST_F(DiscoveryTest, ARerunStartsAfreshAndReplacesTheResults) {
    auto bus = BusOf({PlainDevice(0, "emu/tarv", kPen, 0x2307)});
    Run(*bus);
    digitizer.m_nBlVersion = '$';
    digitizer.m_bFlashMode = true;
    dialog.SetItemText(IDC_REPORT_BOX, "changed");
    Run(*bus);

    EXPECT_EQ(opened, std::vector<std::string>{"emu/tarv"});
    EXPECT_EQ(openHandles, 0);  // the first run's handle was let go; one open now
    EXPECT_NE(dialog.GetItemText(IDC_REPORT_BOX), "changed");
    EXPECT_EQ(ReadFile(iniPath), "FW Ver. 0x2307 ");
    EXPECT_EQ(digitizer.m_nBlVersion, '$');  // not discovery's to touch
    EXPECT_TRUE(digitizer.m_bFlashMode);
}

TEST_F(DiscoveryTest, MoreThanFiftyCapabilitiesAreCappedAtTheArraySize) {
    // 60 single-usage input variables of 8 bits: 60 value capabilities.
    std::vector<uint8_t> d = {0x05, 0x0D, 0x09, 0x02, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01};
    for (int i = 0; i < 60; ++i) {
        // Each pass adds a usage and an Input item that consumes it, while size and count carry
        // over from the items before. Usages repeat every 8 passes, yet each Input item still
        // gives its own capability.
        d.insert(d.end(), {0x09, static_cast<uint8_t>(0x30 + i % 8), 0x81, 0x02});
    }
    d.push_back(0xC0);
    auto bus = BusOf({PlainDevice(0, "emu/tarv", d)});
    Run(*bus);
    EXPECT_EQ(digitizer.m_Caps.NumberInputValueCaps, 50);
    const std::string report = dialog.GetItemText(IDC_REPORT_BOX);
    // HasNull stands once in each capability's entry, so counting it counts the entries shown. The
    // limit of 50 holds for the report as well as for the stored count.
    size_t entries = 0;
    for (size_t at = report.find("HasNull"); at != std::string::npos; at = report.find("HasNull", at + 1)) ++entries;
    EXPECT_EQ(entries, 50u);
}

TEST_F(DiscoveryTest, UnwritableVersionFileIsReported) {
    auto bus = BusOf({PlainDevice(0, "emu/tarv", kPen)});
    // Run reads iniPath when called, so changing it here is enough to direct the write into a
    // folder that does not exist.
    iniPath = dir / "missing-folder/FW_Version.ini";
    Run(*bus);
    ASSERT_EQ(dialog.messages.size(), 1u);
    EXPECT_EQ(dialog.messages[0].rfind("Cannot write " + iniPath, 0), 0u);
}

TEST_F(DiscoveryTest, DeviceNarrowsTheChoiceAndKeepsEveryOtherRule) {
    struct Case {
        const char* device;
        const char* chosen;  // nullptr: system_text::kDeviceNotFound
        std::vector<std::string> opened;
    };
    // Without a selector emu/tarv-a at index 0 would win, so choosing emu/tarv-b shows that the
    // selector took effect. The device at index 30 has both marker and pen, and naming its index
    // still does not lift the limit.
    const Case cases[] = {
        {"emu/tarv-b", "emu/tarv-b", {"emu/tarv-b"}},
        {"index:3", "emu/tarv-b", {"emu/tarv-b"}},
        {"emu/pen", nullptr, {}},                         // no marker
        {"emu/tarv-mouse", nullptr, {"emu/tarv-mouse"}},  // not the pen collection
        {"index:30", nullptr, {}},                        // past the index limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // The dialog is shared by all cases, so messages of the previous one would fail the
        // comparison below.
        dialog.messages.clear();
        auto bus = BusOf({PlainDevice(0, "emu/tarv-a", kPen), PlainDevice(1, "emu/pen", kPen),
                          PlainDevice(2, "emu/tarv-mouse", MouseCollection()), PlainDevice(3, "emu/tarv-b", kPen),
                          PlainDevice(30, "emu/tarv-c", kPen)});
        RecordingBus recording(*bus);
        const std::optional<DeviceDescription> found = RunDiscovery(
            recording, dialog, digitizer, {.fwVersionFile = iniPath, .device = DeviceSelector::Named(c.device)});
        EXPECT_EQ(recording.opened, c.opened);
        if (c.chosen) {
            EXPECT_TRUE(found);
            EXPECT_EQ(digitizer.m_szDevicePath, c.chosen);
            EXPECT_TRUE(dialog.messages.empty());
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(dialog.messages, std::vector<std::string>{system_text::kDeviceNotFound});
        }
        // The bus is rebuilt for each case and digitizer is not, so its handle must be released
        // before this bus goes away.
        CloseDevice(recording, digitizer);
    }
}

TEST(DeviceSelector, IndexColonNamesAnIndexAnythingElseAPathOrAName) {
    EXPECT_TRUE(DeviceSelector().Matches(5, "any"));
    EXPECT_TRUE(DeviceSelector::Named("index:12").Matches(12, "x"));
    // Once read as an index, the text is no longer compared with the path or name, even when both
    // are equal to it.
    EXPECT_FALSE(DeviceSelector::Named("index:12").Matches(1, "index:12", "index:12"));
    EXPECT_TRUE(DeviceSelector::Named("index:0x0c").Matches(12, "x"));
    EXPECT_EQ(DeviceSelector::Named("index:7").Describe(), "index:7");
    // Digits are a name: numeric serials are common.
    EXPECT_TRUE(DeviceSelector::Named("12").Matches(1, "x", "12"));
    EXPECT_FALSE(DeviceSelector::Named("12").Matches(12, "x", "7"));
    EXPECT_TRUE(DeviceSelector::Named("007").Matches(1, "x", "007"));
    // index: with no number an index can be is a path or a name.
    for (const char* text : {"index:", "index:x", "index:-1", "index:99999999999999999999", "Index:1"}) {
        // Each text must match itself as a path. The 20 nines exceed even a 64-bit number, and
        // Index:1 fails to match index 1 below because the prefix is case-sensitive.
        EXPECT_TRUE(DeviceSelector::Named(text).Matches(0, text)) << text;
        EXPECT_FALSE(DeviceSelector::Named(text).Matches(1, "x")) << text;
    }
    EXPECT_EQ(DeviceSelector::Named("/dev/hidraw3").Describe(), "the path or name /dev/hidraw3");
    // A device's name outlives its path, which the kernel may give anew.
    EXPECT_TRUE(DeviceSelector::Named("1-2:1.0").Matches(4, "/dev/hidraw9#...", "1-2:1.0"));
    // The path is the same as above and only the name differs, so the name alone decides.
    EXPECT_FALSE(DeviceSelector::Named("1-2:1.0").Matches(4, "/dev/hidraw9#...", "1-3:1.0"));
}

}  // namespace
}  // namespace korvane
