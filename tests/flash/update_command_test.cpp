// Whole updates of the emulated digitizer, and updates cut short at any
// point and then run again, as a user would after a crash or a pulled cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/dialog/korvane_dlg.h"
#include "core/control_ids.h"
#include "core/system_texts.h"
#include "emu/devices_conf.h"
#include "emu/emulated_machine.h"
#include "emu/tarvo_device.h"
#include "image/firmware_images.h"
#include "image/version_marks.h"
#include "support/buses.h"
#include "support/command_services.h"
#include "support/files.h"
#include "support/recording_dialog_host.h"
#include "wire/flash_protocol.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::TempDir;

// Passes requests to the device until the limit, then reaches nothing more:
// to the device it is as if korvane had been killed there.
class CuttingBus final : public ForwardingHidBus {
public:
    CuttingBus(HidBus& inner, size_t limit) : ForwardingHidBus(inner), m_limit(limit) {}

    struct Operation {
        bool set;
        Bytes head;  // the report's first bytes
    };
    std::vector<Operation> operations;

    HidStatus SetFeature(HidHandle h, std::span<const uint8_t> r) override {
        if (!Pass(true, r)) return HidErrorOfErrno(EIO);
        return ForwardingHidBus::SetFeature(h, r);
    }
    HidStatus GetFeature(HidHandle h, std::span<uint8_t> r) override {
        if (!Pass(false, r)) return HidErrorOfErrno(EIO);
        return ForwardingHidBus::GetFeature(h, r);
    }

private:
    bool Pass(bool set, std::span<const uint8_t> report) {
        if (operations.size() >= m_limit) return false;
        operations.push_back({set, Bytes(report.begin(), report.begin() + std::min<size_t>(6, report.size()))});
        return true;
    }

    size_t m_limit;
};

struct RunResult {
    std::vector<std::string> messages;
    std::string status;
    std::vector<CuttingBus::Operation> operations;
    std::vector<testing::RecordingDialogHost::Outcome> outcomes;

    bool Succeeded() const {
        return messages.empty() &&
               std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.succeeded; });
    }
};

// The operations of a whole update that a sweep faults, by their 1-based
// index among the ones it counts. Every one in the plain build. Under the
// sanitizers, which make each update several times slower, a fixed spread
// that still reaches every kind of step: the first and last 16, a window
// around every change of request (the switch, the version query, the
// unlock, each sector's erase, the first and last blocks of each image,
// the end-of-image records, the restart), and every 17th between, which
// falls on every position of a block in turn.
std::vector<size_t> SweptIndices(const std::vector<CuttingBus::Operation>& whole,
                                 const std::function<bool(const CuttingBus::Operation&)>& counted) {
    std::vector<int> kinds;  // each counted operation's request: its report ID and command byte
    int request = -1;
    for (const auto& o : whole) {
        if (o.set && o.head.size() >= 2) request = o.head[0] << 8 | o.head[1];
        if (counted(o)) kinds.push_back(request);
    }
    std::vector<size_t> indices;
#ifdef KORVANE_SWEEP_SPREAD
    constexpr size_t kEnds = 16, kWindow = 4, kStride = 17;
    const size_t count = kinds.size();
    std::vector<bool> chosen(count, false);
    for (size_t i = 0; i < count; ++i) {
        if (i < kEnds || i + kEnds >= count || i % kStride == 0) chosen[i] = true;
        if (i > 0 && kinds[i] != kinds[i - 1]) {
            for (size_t j = i - std::min(i, kWindow); j < std::min(count, i + kWindow); ++j) chosen[j] = true;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (chosen[i]) indices.push_back(i + 1);
    }
#else
    for (size_t i = 1; i <= kinds.size(); ++i) indices.push_back(i);
#endif
    return indices;
}

class UpdateRecoveryTest : public ::testing::Test {
protected:
    // One korvane run on the machine folder: the dialog prepared, one button.
    RunResult Run(const char* button, size_t limit = SIZE_MAX) { return RunOn(dir / "machine", button, limit); }

    RunResult RunOn(const std::string& folder, const char* button, size_t limit = SIZE_MAX) {
        std::string error;
        const auto machine = emu::OpenEmulatedMachine(folder, emu::MachineUse::Drive, error);
        EXPECT_TRUE(machine) << error;
        CuttingBus bus(*machine, limit);
        testing::CommandServices run(bus);  // a fresh process's view
        CKorvaneDlg dlg(run.services);
        dlg.PrepareControls();
        if (std::string(button) == "verify") {
            dlg.OnBnClickedGetHid();
            run.images->Decode();
        }
        dlg.Click(*CKorvaneDlg::FindCommand(button));
        CloseDevice(bus, run.digitizer);
        return {run.dialog.messages, run.dialog.GetItemText(IDC_STATUS_TEXT), bus.operations, run.dialog.outcomes};
    }

    void ExpectUpdatedAndVerified() { ExpectUpdatedAndVerifiedOn(dir / "machine"); }

    void ExpectUpdatedAndVerifiedOn(const std::string& folder) {
        const RunResult version = RunOn(folder, "version");
        EXPECT_EQ(version.status, "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309\r\nCorrect\r\nClose ");
        EXPECT_TRUE(version.messages.empty());
        const RunResult verify = RunOn(folder, "verify");
        EXPECT_EQ(verify.status, "769 / 769 ");
        EXPECT_TRUE(verify.messages.empty());
        EXPECT_TRUE(FlashHoldsTheImages(folder));
    }

    // Whether the saved flash holds both built-in images where they belong.
    bool FlashHoldsTheImages(const std::string& folder) const {
        const std::string flash = testing::ReadFile(folder + "/device0.flash");
        if (flash.size() != kFlashSize) return false;
        auto decoded = std::make_unique<CFirmwareImages>();
        decoded->Decode();
        for (uint32_t a = 0x3000; a <= 0x3BBF; ++a) {
            if (static_cast<uint8_t>(flash[a]) != decoded->m_anBlImage[a - 0x3000]) return false;
        }
        for (uint32_t a = 0x4000; a <= 0xFFBF; ++a) {
            if (static_cast<uint8_t>(flash[a]) != decoded->m_anFwImage[a - 0x4000]) return false;
        }
        return true;
    }

    static bool MarkedComplete(const std::string& folder) {
        return testing::ReadFile(folder + "/device0.state").find("update-complete = 1") != std::string::npos;
    }
    // A line for the machine's one [device] section, as a tester adds it by hand.
    static void AddToDevice(const std::string& folder, const std::string& line) {
        std::ofstream(folder + "/devices.conf", std::ios::app) << line << "\n";
    }
    // The default machine's devices.conf, its device's keys set as given.
    static std::string DefaultConfWith(const std::string& keys) {
        std::string conf = emu::DefaultDevicesConf();
        std::istringstream lines(keys);
        std::string line;
        while (std::getline(lines, line)) {
            std::string key = line.substr(0, line.find(" = "));
            key.insert(0, 1, '\n');
            key += " = ";
            const size_t at = conf.find(key);
            if (at != std::string::npos) conf.erase(at + 1, conf.find('\n', at + 1) - at);
        }
        return conf + keys;
    }
    static void RemoveFaults(const std::string& folder) {
        std::istringstream lines(testing::ReadFile(folder + "/devices.conf"));
        std::string kept, line;
        while (std::getline(lines, line)) {
            if (line.rfind("fail-", 0) != 0 && line.rfind("reject-", 0) != 0 && line.rfind("disappear-", 0) != 0) {
                kept += line + "\n";
            }
        }
        testing::WriteFile(folder + "/devices.conf", kept);
    }

    TempDir dir;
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

// A firmware left behind (its version mark 0x2307, sector 1 zeroed) and the
// erase request of sector 1 failing: the update must not be marked complete,
// and a second run finishes it.
TEST_F(UpdateRecoveryTest, AFailedEraseLeavesTheUpdateIncompleteAndASecondRunFinishesIt) {
    const std::string machine = dir / "machine";
    ASSERT_TRUE(Run("fw-update").Succeeded());
    std::string flash = testing::ReadFile(machine + "/device0.flash");
    flash[kFirmwareVersionAddress] = 0x07;
    flash[kFirmwareVersionAddress + 1] = 0x23;
    std::fill(flash.begin() + 0x8000, flash.begin() + 0xC000, '\0');
    testing::WriteFile(machine + "/device0.flash", flash);
    std::string state = testing::ReadFile(machine + "/device0.state");
    state.replace(state.find("version = 0x2309"), 16, "version = 0x2307");
    testing::WriteFile(machine + "/device0.state", state);
    AddToDevice(machine, "fail-send = 7");  // switch, check, query, unlock, sectors 3, 2, 1

    const RunResult faulty = Run("fw-update");
    EXPECT_EQ(faulty.messages, (std::vector<std::string>{system_text::kSendError, system_text::kFirmwareBlockFail}));
    ASSERT_EQ(faulty.outcomes.size(), 1u);
    EXPECT_FALSE(faulty.outcomes[0].succeeded);
    EXPECT_EQ(faulty.outcomes[0].text,
              "The update did not complete: a flash sector was not erased, so it was not marked complete. "
              "Run korvane update again to finish it.");
    state = testing::ReadFile(machine + "/device0.state");
    EXPECT_NE(state.find("mode = bootloader"), std::string::npos);
    EXPECT_FALSE(MarkedComplete(machine));

    RemoveFaults(machine);
    EXPECT_TRUE(Run("fw-update").Succeeded());
    ExpectUpdatedAndVerified();
}

// One failed request or one garbled answer at any point of an update: the
// device is marked complete only if it holds both images, the run succeeds
// only if it is, and a second update then verify always finish the job.
class FaultAtEveryRequest : public UpdateRecoveryTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Hundreds of updates, each saving its device as it goes: in memory
    // where the system offers it.
    TempDir memory{testing::FastTemporaryBase()};
};

TEST_P(FaultAtEveryRequest, NeverMarksAnUnwrittenImageGoodAndASecondRunFinishes) {
    const std::string fault = GetParam();
    const std::string fresh = memory / "fresh";
    RunOn(fresh, "ok");  // a new machine folder, as first use creates it
    const std::string before = testing::ReadFile(fresh + "/device0.flash");
    constexpr size_t kFirmwareStart = 0x4000;
    const RunResult whole = RunOn(memory / "reference", "fw-update");
    ASSERT_TRUE(whole.Succeeded());
    const bool sends = fault == "fail-send";
    const size_t requests = static_cast<size_t>(
        std::count_if(whole.operations.begin(), whole.operations.end(), [&](const auto& o) { return o.set == sends; }));
    ASSERT_GT(requests, 800u);

    for (const size_t n : SweptIndices(whole.operations, [&](const auto& o) { return o.set == sends; })) {
        SCOPED_TRACE(fault + " = " + std::to_string(n));
        const std::string machine = memory / ("case" + std::to_string(n));
        std::filesystem::copy(fresh, machine, std::filesystem::copy_options::recursive);
        AddToDevice(machine, fault + " = " + std::to_string(n));

        const RunResult faulty = RunOn(machine, "fw-update");
        const bool complete = MarkedComplete(machine);
        const std::string flash = testing::ReadFile(machine + "/device0.flash");
        // Marked complete, the firmware area holds a whole firmware: the new
        // one, or the old one untouched.
        if (complete) {
            EXPECT_TRUE(FlashHoldsTheImages(machine) ||
                        flash.compare(kFirmwareStart, std::string::npos, before, kFirmwareStart) == 0);
        }
        // Said to have succeeded, it holds both new images and is marked complete.
        ASSERT_EQ(faulty.outcomes.size(), 1u);
        if (faulty.outcomes[0].succeeded) {
            EXPECT_TRUE(complete && FlashHoldsTheImages(machine)) << faulty.outcomes[0].text;
        }

        RemoveFaults(machine);
        EXPECT_TRUE(RunOn(machine, "fw-update").Succeeded());
        const RunResult verify = RunOn(machine, "verify");
        EXPECT_EQ(verify.status, "769 / 769 ");
        EXPECT_TRUE(verify.messages.empty());
        std::filesystem::remove_all(machine);
        if (::testing::Test::HasFailure()) break;  // one case's story is enough
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtEveryRequest, ::testing::Values("fail-send", "reject-answer"),
                         [](const auto& info) { return std::string(info.param) == "fail-send" ? "send" : "answer"; });

// A device whose bootloader alone is old: the update writes the bootloader
// and sends no end-of-image records, so the firmware stays complete and
// runs again after the restart.
TEST_F(UpdateRecoveryTest, ABootloaderOnlyUpdateLeavesTheFirmwareRunning) {
    const std::string machine = dir / "machine";
    std::filesystem::create_directory(machine);
    testing::WriteFile(machine + "/devices.conf", DefaultConfWith("version = 0x2309\nbl-version = $\n"));
    const RunResult update = Run("fw-update");
    ASSERT_EQ(update.outcomes.size(), 1u);
    EXPECT_EQ(update.outcomes[0].text,
              "Update complete: wrote the bootloader; the device has restarted. "
              "Next: korvane verify checks its flash.");
    EXPECT_TRUE(update.outcomes[0].succeeded);
    EXPECT_NE(testing::ReadFile(machine + "/device0.state").find("mode = firmware\nenumerated = firmware"),
              std::string::npos);
    EXPECT_EQ(Run("version").status, "BOOTLOADER Ver. 25 \r\nFW Ver. 0x2309\r\nCorrect\r\nClose ");
}

// A bootloader-only update has no end-of-image records to hold back: a
// garbled answer to its one erase (the fourth answer: Check Flash, the
// query, the unlock, sector 4) leaves it incomplete, and says what that
// means for the bootloader, not for a marking it never had.
TEST_F(UpdateRecoveryTest, ABootloaderOnlyUpdateWhoseEraseFailedSaysWhatItMeans) {
    const std::string machine = dir / "machine";
    std::filesystem::create_directory(machine);
    testing::WriteFile(machine + "/devices.conf",
                       DefaultConfWith("version = 0x2309\nbl-version = $\nreject-answer = 4\n"));
    const RunResult update = Run("fw-update");
    EXPECT_EQ(update.messages, std::vector<std::string>{system_text::kEraseFail});
    ASSERT_EQ(update.outcomes.size(), 1u);
    EXPECT_FALSE(update.outcomes[0].succeeded);
    EXPECT_EQ(update.outcomes[0].text,
              "The update did not complete: a flash sector was not erased, so the bootloader "
              "may not be whole. Run korvane update again to finish it.");
    RemoveFaults(machine);
    EXPECT_TRUE(Run("fw-update").Succeeded());
}

// One missed bootloader block (the default digitizer's 12th request, its
// third bootloader block): the bootloader's version mark is not written, so
// neither the version check nor the next update takes it as current, and
// the next update rewrites it.
TEST_F(UpdateRecoveryTest, AMissedBootloaderBlockLeavesTheBootloaderToBeRewritten) {
    const RunResult clean = RunOn(dir / "reference", "fw-update");
    ASSERT_TRUE(clean.Succeeded());
    const std::string machine = dir / "machine";
    RunOn(machine, "ok");
    AddToDevice(machine, "fail-send = 12");
    const RunResult faulty = Run("fw-update");
    ASSERT_EQ(faulty.outcomes.size(), 1u);
    EXPECT_FALSE(faulty.outcomes[0].succeeded);
    EXPECT_EQ(faulty.outcomes[0].text,
              "The update did not complete: the device did not take every bootloader block, so the bootloader was "
              "not completely written and the update was not marked complete. Run korvane update again to rewrite "
              "it.");
    EXPECT_EQ(static_cast<uint8_t>(testing::ReadFile(machine + "/device0.flash")[kBootloaderVersionAddress]), 0xFF);

    RemoveFaults(machine);
    const RunResult version = Run("version");
    EXPECT_EQ(version.messages, std::vector<std::string>{"Version: the bootloader's version mark is erased: the "
                                                         "bootloader was not completely written; korvane update "
                                                         "rewrites it"});
    const RunResult again = Run("fw-update");
    EXPECT_TRUE(again.Succeeded());
    EXPECT_EQ(again.outcomes[0].text.rfind("Update complete: wrote the bootloader and the firmware", 0), 0u);
    EXPECT_EQ(testing::ReadFile(machine + "/device0.flash"), testing::ReadFile(dir / "reference/device0.flash"));
    ExpectUpdatedAndVerified();
}

// Every request of an update, from each starting state, failed, answered
// garbled, or the last before the device is unplugged: whatever a later
// version check or update takes as current is what a clean update writes,
// and one more update always ends with exactly that flash.
struct SweepCase {
    const char* state;  // the starting state's name
    const char* keys;   // its device's keys before its first use
    const char* fault;
    int half;  // 0: the odd request indices, 1: the even ones, so that no test runs for long
    friend std::ostream& operator<<(std::ostream& os, const SweepCase& c) {
        return os << c.state << ", " << c.fault << (c.half == 0 ? ", odd" : ", even");
    }
};

class FaultSweep : public UpdateRecoveryTest, public ::testing::WithParamInterface<SweepCase> {
protected:
    // Thousands of updates, each saving its device as it goes: in memory
    // where the system offers it.
    TempDir memory{testing::FastTemporaryBase()};
};

TEST_P(FaultSweep, NothingHalfWrittenLooksCurrent) {
    const SweepCase& param = GetParam();
    const std::string fault = param.fault;
    const std::string fresh = memory / "fresh";
    std::filesystem::create_directory(fresh);
    testing::WriteFile(fresh + "/devices.conf", DefaultConfWith(param.keys));
    RunOn(fresh, "ok");  // its first use
    const std::string reference = memory / "reference";
    std::filesystem::copy(fresh, reference, std::filesystem::copy_options::recursive);
    const RunResult whole = RunOn(reference, "fw-update");
    ASSERT_TRUE(whole.Succeeded());
    const std::string clean = testing::ReadFile(reference + "/device0.flash");
    const auto counted = [&](const auto& o) { return fault == "disappear-after" || o.set == (fault == "fail-send"); };

    for (const size_t n : SweptIndices(whole.operations, counted)) {
        if (n % 2 != 1 - static_cast<size_t>(param.half)) continue;  // the other half's
        SCOPED_TRACE(fault + " = " + std::to_string(n));
        const std::string machine = memory / ("case" + std::to_string(n));
        std::filesystem::copy(fresh, machine, std::filesystem::copy_options::recursive);
        AddToDevice(machine, fault + " = " + std::to_string(n));
        const RunResult faulty = RunOn(machine, "fw-update");
        ASSERT_EQ(faulty.outcomes.size(), 1u);
        if (faulty.outcomes[0].succeeded) {
            EXPECT_EQ(testing::ReadFile(machine + "/device0.flash"), clean);
        }
        if (fault == "disappear-after") {
            // Said once, whichever request found it gone, not again for every
            // request that could no longer reach it.
            if (!faulty.outcomes[0].succeeded) {
                EXPECT_EQ(faulty.messages.size(), 1u) << ::testing::PrintToString(faulty.messages);
            }
            const std::string& closing = faulty.outcomes[0].text;
            EXPECT_TRUE(faulty.outcomes[0].succeeded || closing.find("plug it in again") != std::string::npos ||
                        closing.find("Plug it in again") != std::string::npos)
                << closing;
        }
        RemoveFaults(machine);

        const std::string flash = testing::ReadFile(machine + "/device0.flash");
        // (A flash equal to a clean update's may look current.)
        if (flash != clean) {
            const RunResult version = RunOn(machine, "version");
            EXPECT_EQ(version.status.find("\r\nCorrect"), std::string::npos) << version.status;
        }
        const RunResult again = RunOn(machine, "fw-update");
        ASSERT_EQ(again.outcomes.size(), 1u);
        EXPECT_TRUE(again.outcomes[0].succeeded) << again.outcomes[0].text;
        if (again.outcomes[0].text.rfind("Nothing to update", 0) == 0) {
            EXPECT_EQ(flash, clean);
        }
        EXPECT_EQ(testing::ReadFile(machine + "/device0.flash"), clean);
        std::filesystem::remove_all(machine);
        if (::testing::Test::HasFailure()) break;  // one case's story is enough
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, FaultSweep, ::testing::ValuesIn([] {
                             const std::pair<const char*, const char*> states[] = {
                                 {"firmware_set_back", "bl-version = %\n"},
                                 {"bootloader_mode", "mode = bootloader\n"},
                                 {"old_bootloader", "bl-version = $\nversion = 0x2309\n"}};
                             std::vector<SweepCase> cases;
                             for (const auto& [name, keys] : states) {
                                 for (const char* fault : {"fail-send", "reject-answer", "disappear-after"}) {
                                     for (int half : {0, 1}) cases.push_back({name, keys, fault, half});
                                 }
                             }
                             return cases;
                         }()),
                         [](const auto& info) {
                             std::string fault = info.param.fault;
                             std::replace(fault.begin(), fault.end(), '-', '_');
                             return std::string(info.param.state) + "_" + fault +
                                    (info.param.half == 0 ? "_odd" : "_even");
                         });

// Where to cut, as an index into the operations of a whole update.
struct CutCase {
    const char* name;
    std::function<size_t(const std::vector<CuttingBus::Operation>&)> at;
    friend std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.name; }
};

size_t After(const std::vector<CuttingBus::Operation>& ops, const std::function<bool(const Bytes&)>& match,
             size_t skip = 0) {
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].set && match(ops[i].head) && skip-- == 0) return i + 2;  // the request and its answer
    }
    ADD_FAILURE() << "no such request";
    return 0;
}

bool IsWrite(const Bytes& h, uint8_t area) { return h[1] == FLASH_CMD_WRITE && h[5] == area && h[4] != 0x1F; }

class UpdateCutShort : public UpdateRecoveryTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(UpdateCutShort, IsFinishedByASecondRun) {
    const RunResult whole = RunOn(dir / "reference", "fw-update");

    const size_t cut = GetParam().at(whole.operations);
    ASSERT_GT(cut, 0u);
    Run("fw-update", cut);
    const RunResult second = Run("fw-update");
    EXPECT_TRUE(second.messages.empty());
    ExpectUpdatedAndVerified();
}

INSTANTIATE_TEST_SUITE_P(
    Points, UpdateCutShort,
    ::testing::Values(
        CutCase{"after_the_switch",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[0] == 2; }) - 1; }},
        CutCase{"after_the_erase",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[1] == 0 && h[2] == 0; }); }},
        CutCase{"in_the_bootloader_loop",
                [](const auto& ops) {
                    return After(
                        ops, [](const Bytes& h) { return IsWrite(h, 1); }, 20);
                }},
        CutCase{"in_the_firmware_loop",
                [](const auto& ops) {
                    return After(
                        ops, [](const Bytes& h) { return IsWrite(h, 0); }, 400);
                }},
        CutCase{"at_the_last_firmware_block",
                [](const auto& ops) {
                    return After(
                        ops, [](const Bytes& h) { return IsWrite(h, 0); }, 766);
                }},
        CutCase{"between_the_end_of_image_records",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[1] == 1 && h[4] == 0x1F; }); }},
        CutCase{"before_the_reset",
                [](const auto& ops) { return After(ops, [](const Bytes& h) { return h[1] == 2 && h[4] == 0x1F; }); }}));

}  // namespace
}  // namespace korvane
