// Whole updates of the emulated digitizer, and updates cut short at any
// point and then run again, as a user would after a crash or a pulled cable.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/korvane_dlg.h"
#include "core/control_ids.h"
#include "emu/emulated_machine.h"
#include "emu/tarvo_device.h"
#include "flash/flash_protocol.h"
#include "image/firmware_images.h"
#include "image/version_marks.h"
#include "test_support.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TempDir;

// Passes requests to the device until the limit, then reaches nothing more:
// to the device it is as if korvane had been killed there.
class CuttingBus final : public testing::ForwardingBus {
public:
    // The limit counts sends and reads together; opens, closes and attribute queries neither count
    // nor stop.
    CuttingBus(HidBus& inner, size_t limit) : ForwardingBus(inner), m_limit(limit) {}

    struct Operation {
        bool set;
        Bytes head;  // the report's first bytes
    };
    // Only what was let through, in order, so an index here can serve as the limit of a later run.
    std::vector<Operation> operations;

    bool SetFeature(HidHandle h, std::span<const uint8_t> r) override {
        return Pass(true, r) && ForwardingBus::SetFeature(h, r);
    }
    bool GetFeature(HidHandle h, std::span<uint8_t> r) override {
        return Pass(false, r) && ForwardingBus::GetFeature(h, r);
    }
    // A refused call never reaches the inner bus, which has no error to report for it, so EIO
    // stands in from the cut on.
    uint32_t GetLastError() const override { return m_cut ? EIO : ForwardingBus::GetLastError(); }

private:
    // Once this returns false, the && in its callers keeps the request from the device, and as
    // nothing more is recorded, each later call is refused too.
    bool Pass(bool set, std::span<const uint8_t> report) {
        if (operations.size() >= m_limit) {
            m_cut = true;
            return false;
        }
        operations.push_back({set, Bytes(report.begin(), report.begin() + std::min<size_t>(6, report.size()))});
        return true;
    }

    size_t m_limit;
    bool m_cut = false;
};

struct RunResult {
    std::vector<std::string> messages;
    std::string status;
    std::vector<CuttingBus::Operation> operations;
};

// Runs share the folder and the decoded images but nothing else: each opens the machine anew, so
// what one run leaves in the device's flash is what the next one finds.
class UpdateRecoveryTest : public ::testing::Test {
protected:
    // One korvane run on the machine folder: the dialog prepared, one button.
    RunResult Run(const char* button, size_t limit = SIZE_MAX) { return RunOn(dir / "machine", button, limit); }

    RunResult RunOn(const std::string& folder, const char* button, size_t limit = SIZE_MAX) {
        std::string error;
        const auto machine = emu::OpenEmulatedMachine(folder, error);
        EXPECT_TRUE(machine) << error;
        CuttingBus bus(*machine, limit);
        VirtualClock clock;
        RecordingDialogHost dialog;
        CDigitizer digitizer;
        CKorvaneDlg dlg(KorvaneServices{bus, clock, dialog, digitizer, *images, dir / "FW_Version.ini"});
        dlg.PrepareControls();
        // Verify is clicked only after a device read and a decode; the other commands get neither
        // from here.
        if (std::string(button) == "verify") {
            dlg.OnBnClickedGetHid();
            images->Decode();
        }
        dlg.Click(*CKorvaneDlg::FindCommand(button));
        // The digitizer is local to this run, so its handle is closed while the bus and the
        // machine still exist.
        CloseDevice(bus, digitizer);
        return {dialog.messages, dialog.GetItemText(IDC_STATUS_TEXT), bus.operations};
    }

    void ExpectUpdatedAndVerified() {
        const RunResult version = Run("version");
        EXPECT_EQ(version.status, "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309\r\nCorrect\r\nClose ");
        EXPECT_TRUE(version.messages.empty());
        const RunResult verify = Run("verify");
        EXPECT_EQ(verify.status, "769 / 769 ");
        EXPECT_TRUE(verify.messages.empty());
        // The flash file is compared as well, against freshly decoded images, so the result does
        // not rest on the dialog's own verify or on the images the runs shared.
        const std::string flash = testing::ReadFile(dir / "machine/device0.flash");
        ASSERT_EQ(flash.size(), kFlashSize);
        auto decoded = std::make_unique<CFirmwareImages>();
        decoded->Decode();
        // Both ends are included, and each image array starts at its region's base, so flash
        // address 0x3000 is index 0. The cast matters where char is signed: a 0xFF byte would
        // otherwise compare as -1 against 255.
        for (uint32_t a = 0x3000; a <= 0x3BBF; ++a) {
            ASSERT_EQ(static_cast<uint8_t>(flash[a]), decoded->m_anBlImage[a - 0x3000]) << std::hex << a;
        }
        for (uint32_t a = 0x4000; a <= 0xFFBF; ++a) {
            ASSERT_EQ(static_cast<uint8_t>(flash[a]), decoded->m_anFwImage[a - 0x4000]) << std::hex << a;
        }
    }

    TempDir dir;
    std::unique_ptr<CFirmwareImages> images = std::make_unique<CFirmwareImages>();
};

TEST_F(UpdateRecoveryTest, AFreshDeviceIsUpdatedAndVerified) {
    const RunResult update = Run("fw-update");
    EXPECT_TRUE(update.messages.empty());
    EXPECT_EQ(update.status, "769 / 770 ");
    ExpectUpdatedAndVerified();
    // A second update finds nothing to do.
    const RunResult again = Run("fw-update");
    EXPECT_TRUE(again.messages.empty());
    EXPECT_EQ(again.status, "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309");
}

// Where to cut, as an index into the operations of a whole update.
struct CutCase {
    const char* name;
    // Gives the number of operations to let through, so a result of 6 passes operations 0 to 5.
    std::function<size_t(const std::vector<CuttingBus::Operation>&)> at;
    friend std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.name; }
};

// Finds the matching send after passing over `skip` earlier matches, and returns a limit that lets
// it and the next operation through: a match at index 4 gives 6. The count drops only on a match,
// because && evaluates skip-- last. Without a match the test fails and 0 comes back, which the
// caller's ASSERT_GT stops on.
size_t After(const std::vector<CuttingBus::Operation>& ops, const std::function<bool(const Bytes&)>& match,
             size_t skip = 0) {
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].set && match(ops[i].head) && skip-- == 0) return i + 2;  // the request and its answer
    }
    ADD_FAILURE() << "no such request";
    return 0;
}

// Addresses with high byte 0x1F are left out, so the end-of-image records do not count as blocks
// of a loop. Index 5 is the last byte that Pass keeps of a report.
bool IsWrite(const Bytes& h, uint8_t area) { return h[1] == FLASH_CMD_WRITE && h[5] == area && h[4] != 0x1F; }

class UpdateCutShort : public UpdateRecoveryTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(UpdateCutShort, IsFinishedByASecondRun) {
    // The whole update runs in a folder of its own, so the machine that is cut short still starts
    // fresh and goes through the same operations up to the cut.
    const RunResult whole = RunOn(dir / "reference", "fw-update");

    const size_t cut = GetParam().at(whole.operations);
    ASSERT_GT(cut, 0u);
    // What the interrupted run shows the user is not checked; only the second run has to end
    // without a message.
    Run("fw-update", cut);
    const RunResult second = Run("fw-update");
    EXPECT_TRUE(second.messages.empty());
    ExpectUpdatedAndVerified();
}

// A skip of 20 cuts at the 21st matching write, and 766 at the 767th. The first case takes one
// off, so the switch request passes but nothing after it does.
INSTANTIATE_TEST_SUITE_P(
    Points, UpdateCutShort,
    ::testing::Values(
        CutCase{"after_the_switch", [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[0] == 2; }) - 1; }},
        CutCase{"after_the_erase",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[1] == 0 && h[2] == 0; }); }},
        CutCase{"in_the_bootloader_loop",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return IsWrite(h, 1); }, 20); }},
        CutCase{"in_the_firmware_loop",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return IsWrite(h, 0); }, 400); }},
        CutCase{"at_the_last_firmware_block",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return IsWrite(h, 0); }, 766); }},
        CutCase{"between_the_end_of_image_records",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[1] == 1 && h[4] == 0x1F; }); }},
        CutCase{"before_the_reset", [](const auto& ops) {
                    // This record and the operation after it still pass; whatever follows them is
                    // refused.
                    return After(ops, [](const Bytes& h) { return h[1] == 2 && h[4] == 0x1F; });
                }}));

}  // namespace
}  // namespace korvane
