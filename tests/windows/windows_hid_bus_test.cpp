// The Windows HID backend against the interfaces the machine really has.
// Under Wine those are its two virtual devices, a mouse and a keyboard,
// which have no feature reports and carry no device marker.
#include "hid/windows/windows_hid_bus.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "hid/discovery/digitizer.h"
#include "hid/discovery/discovery.h"
#include "support/files.h"
#include "support/recording_dialog_host.h"

namespace korvane {
namespace {

// Tells Wine from Windows by an export that only Wine's ntdll has. Every process has ntdll loaded
// already, so GetModuleHandleA finds it without taking a reference that would have to be released.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WineInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests on this fixture can count
        // on Wine's interfaces.
        if (!UnderWine()) GTEST_SKIP() << "the expected interfaces are Wine's virtual ones";
    }

    // The path of the interface whose path holds the given IDs.
    std::string PathOf(const std::string& ids) {
        // A failed listing and an ID that no interface has both give an empty path, which the
        // caller has to check before opening it.
        const HidResult<std::unique_ptr<HidInterfaceList>> listed = bus.PresentInterfaces();
        if (!listed) return "";
        const HidInterfaceList* list = listed->get();
        for (int index = 0; index < list->IndexLimit(); ++index) {
            // An index below the limit may have no path; it is passed over and the search goes on.
            const std::optional<std::string> path = list->InterfacePath(index);
            if (path && path->find(ids) != std::string::npos) return *path;
        }
        return "";
    }

    // googletest builds the fixture anew for each test, so no test sees a bus that another has
    // used.
    WindowsHidBus bus;
};

TEST_F(WineInterfaces, AreEnumeratedOpenedAndDescribedByThePlatform) {
    struct Case {
        const char* ids;
        uint16_t usage;
        const char* product;
    };
    // On usage page 0x01, generic desktop, usage 0x02 is a mouse and 0x06 a keyboard.
    const Case cases[] = {
        {"vid_845e&pid_0001", 0x02, "Wine HID mouse"},
        {"vid_845e&pid_0002", 0x06, "Wine HID keyboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids);
        const std::string path = PathOf(c.ids);
        // rfind from position 0 matches only at the start, so this is a prefix check. An empty
        // path from PathOf gives npos and stops the test here, before Open.
        ASSERT_EQ(path.rfind("\\\\?\\hid#", 0), 0u) << path;
        EXPECT_FALSE(HasDeviceMarker(path));

        const HidResult<HidHandle> opened = bus.Open(path);
        ASSERT_TRUE(opened) << opened.Error().code;
        const HidHandle handle = *opened;
        const HidResult<HidCollectionCaps> preparsed = bus.GetPreparsedData(handle);
        ASSERT_TRUE(preparsed);
        EXPECT_EQ(preparsed->Caps.UsagePage, 0x01);
        EXPECT_EQ(preparsed->Caps.Usage, c.usage);
        EXPECT_GT(preparsed->Caps.InputReportByteLength, 0);
        EXPECT_EQ(preparsed->Caps.FeatureReportByteLength, 0);
        // The lists read from the preparsed data must be as long as the counts in the caps say.
        EXPECT_EQ(preparsed->Buttons(HidReportType::Input).size(), preparsed->Caps.NumberInputButtonCaps);
        EXPECT_EQ(preparsed->LinkCollections.size(), preparsed->Caps.NumberLinkCollectionNodes);
        EXPECT_FALSE(IsPenCollection(preparsed->Caps));

        HIDD_ATTRIBUTES attributes;
        EXPECT_TRUE(bus.GetAttributes(handle, attributes));
        std::string manufacturer, product;
        ASSERT_TRUE(bus.GetManufacturerString(handle, manufacturer));
        ASSERT_TRUE(bus.GetProductString(handle, product));
        EXPECT_EQ(manufacturer, "The Wine Project");
        EXPECT_EQ(product, c.product);

        // No feature reports: a read fails, and is reported as a failure.
        uint8_t report[4] = {8};
        const HidStatus read = bus.GetFeature(handle, report);
        EXPECT_FALSE(read);
        EXPECT_NE(read.Error().kind, HidErrorKind::None);

        bus.Close(handle);
        // The handle's value is kept past Close to show that a call on it fails with a code and is
        // not taken for a success. ERROR_INVALID_HANDLE counts as Gone, as in the table of
        // ErrorCodesHaveTheirKinds.
        const HidStatus closed = bus.SetFeature(handle, report);
        EXPECT_FALSE(closed);
        EXPECT_EQ(closed.Error().code, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(closed.Error().kind, HidErrorKind::Gone);
    }
}

TEST_F(WineInterfaces, AreRejectedByDiscovery) {
    testing::TempDir dir;
    const std::string file = dir / "FW_Version.ini";
    testing::RecordingDialogHost dialog;
    CDigitizer digitizer;
    RunDiscovery(bus, dialog, digitizer, {file});
    // Comparing the whole vector also fails on a second message, not just on a wrong one.
    EXPECT_EQ(dialog.messages, std::vector<std::string>{"Device Not Found ."});
    EXPECT_TRUE(dialog.hints.empty());
    EXPECT_EQ(digitizer.m_hDevice, kNoDevice);
    // The path given to discovery lies in a new temporary folder, so a file there could only come
    // from this run.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(WindowsHidBus, AnInterfaceThatIsNotThereCannotBeOpened) {
    WindowsHidBus bus;
    const HidResult<HidHandle> opened = bus.Open("\\\\?\\hid#vid_0000&pid_0000#no-such-interface");
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.Error().kind, HidErrorKind::NotFound);
    // An interface that is absent must not be listed among those to which access was denied.
    EXPECT_TRUE(bus.PermissionDenied().empty());
}

TEST(WindowsHidBus, ErrorCodesHaveTheirKinds) {
    struct Case {
        DWORD code;
        HidErrorKind kind;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, HidErrorKind::NotFound},
        {ERROR_ACCESS_DENIED, HidErrorKind::Permission},
        {ERROR_SHARING_VIOLATION, HidErrorKind::Permission},
        {ERROR_DEVICE_NOT_CONNECTED, HidErrorKind::Gone},
        {ERROR_INVALID_HANDLE, HidErrorKind::Gone},
        {ERROR_GEN_FAILURE, HidErrorKind::Io},
        {0, HidErrorKind::Io},  // a failure that left no code is still a failure
    };
    // The mapping needs no device, so this test runs on Windows as well as under Wine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(HidErrorKindOfWindowsError(c.code), c.kind);
    }
}

}  // namespace
}  // namespace korvane
