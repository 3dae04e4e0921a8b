// The replay device on its own: what it tells a uhid host, how loose order
// answers requests that repeat, and enumerations replayed in turn.
#include "emu/replay_device.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace korvane::emu {
namespace {

using korvane::testing::ReadFile;
using korvane::testing::TempDir;
using korvane::testing::WriteFile;

// Three parts joined by '#': the device node, the HID name and the sysfs path. The first test
// expects the middle part back as hidName. It goes into the JSON unescaped, so it must hold no
// quotes or backslashes.
const std::string kPath = "/dev/hidraw0#tarv0001:00 2a94:5241#/sys/devices/virtual/misc/uhid/0006:2A94:5241.0001";

std::string Trace(const std::string& platform, const std::string& descriptor) {
    return "{\"format\":\"korvane-hid-trace\",\"version\":1,\"korvane\":\"0.1.0\",\"platform\":\"" + platform +
           "\"}\n"
           "{\"op\":\"enumerate\",\"ok\":true,\"limit\":1,\"interfaces\":[{\"index\":0,\"path\":\"" +
           kPath +
           "\"}]}\n"
           "{\"op\":\"enumerate\",\"ok\":false,\"error\":5,\"kind\":\"io\"}\n"
           "{\"op\":\"enumerate\",\"ok\":true,\"limit\":2,\"interfaces\":[{\"index\":1,\"path\":\"" +
           kPath +
           "\"}]}\n"
           "{\"op\":\"open\",\"path\":\"" +
           kPath +
           "\",\"ok\":true,\"handle\":3}\n"
           "{\"op\":\"caps\",\"handle\":3,\"ok\":true,\"caps\":[2,13,8,0,74,0,0,0,0,0,0,0,0,0,0],"
           "\"buttons\":[[],[],[]],\"values\":[[],[],[]],\"links\":[]" +
           descriptor +
           "}\n"
           "{\"op\":\"attributes\",\"handle\":3,\"ok\":true,\"vendor\":10900,\"product\":21057,\"version\":8967}\n"
           "{\"op\":\"set\",\"n\":1,\"handle\":3,\"wait_ms\":0,\"report\":\"0707\",\"ok\":true}\n"
           "{\"op\":\"get\",\"n\":2,\"handle\":3,\"wait_ms\":0,\"id\":8,\"length\":4,\"ok\":true,\"report\":"
           "\"08070006\"}\n"
           "{\"op\":\"set\",\"n\":3,\"handle\":3,\"wait_ms\":0,\"report\":\"0703\",\"ok\":true}\n";
}

// Writes the trace into the folder and opens a replay of it. Each call overwrites t.jsonl, so two
// devices loaded from one folder do not keep separate trace files. A null result means refusal,
// with the reason in error.
std::unique_ptr<ReplayDevice> Load(const TempDir& dir, const std::string& text, ReplayOrder order, std::string& error) {
    WriteFile(dir / "t.jsonl", text);
    EmulatedDeviceConfig config;
    config.model = DeviceModelKind::Replay;
    config.trace = "t.jsonl";
    // This names the replay's own output: the loose-order test reads its summary from
    // replay.replay.
    config.state = "replay";
    config.order = order;
    return ReplayDevice::Open(config, dir.Path(), error);
}

TEST(ReplayDevice, OnUhidItIsTheRecordedInterfaceOrSaysWhyItCannotBe) {
    TempDir dir;
    std::string error;
    const auto fromLinux = Load(dir, Trace("linux", ",\"descriptor\":\"050d0902a101c0\""), ReplayOrder::Strict, error);
    ASSERT_TRUE(fromLinux) << error;
    EXPECT_EQ(fromLinux->UhidProblem(), "");
    EXPECT_EQ(fromLinux->ReportDescriptor(), (std::vector<uint8_t>{0x05, 0x0d, 0x09, 0x02, 0xa1, 0x01, 0xc0}));
    EXPECT_EQ(fromLinux->Config().hidName, "tarv0001:00 2a94:5241");
    // The vendor comes from the attributes event, where 0x2A94 is written as 10900.
    EXPECT_EQ(fromLinux->Config().vendor, 0x2A94);
    EXPECT_EQ(fromLinux->VersionNumber(), 0x2307);

    // A trace without a descriptor still opens; the lack of one matters only when uhid is asked
    // for.
    const auto fromWindows = Load(dir, Trace("windows", ""), ReplayOrder::Strict, error);
    ASSERT_TRUE(fromWindows) << error;
    EXPECT_EQ(fromWindows->UhidProblem(),
              dir / "t.jsonl" +
                  ": the trace holds no report descriptor (it was recorded on windows, which keeps it "
                  "to its driver), so it can be replayed in-process (korvane --emulate) but not on uhid");
}

TEST(ReplayDevice, EachEnumerationOfTheRunGetsTheNextRecordedOne) {
    TempDir dir;
    std::string error;
    const auto device = Load(dir, Trace("linux", ""), ReplayOrder::Strict, error);
    ASSERT_TRUE(device) << error;
    // A host that asks before any enumeration sees the first one.
    ASSERT_EQ(device->PresentedInterfaces().size(), 1u);
    // The first call stays on the record that was already showing; only the second moves on to the
    // failure.
    EXPECT_EQ(device->OnEnumerate(), 0);
    EXPECT_EQ(device->PresentedInterfaces().at(0).index, 0);
    EXPECT_EQ(device->OnEnumerate(), 5);  // the recorded failure, with its code
    EXPECT_TRUE(device->PresentedInterfaces().empty());
    EXPECT_EQ(device->OnEnumerate(), 0);
    EXPECT_EQ(device->PresentedInterfaces().at(0).index, 1);  // it came back at another index
    EXPECT_EQ(device->OnEnumerate(), 0);                      // past the last: the last again
    EXPECT_EQ(device->PresentedInterfaces().at(0).index, 1);
}

TEST(ReplayDevice, LooseOrderAnswersByContentAndRepeatsTheLastAnswer) {
    TempDir dir;
    std::string error;
    const auto device = Load(dir, Trace("linux", ""), ReplayOrder::Loose, error);
    ASSERT_TRUE(device) << error;
    // The same bytes as the trace's first request, "0707"; loose order finds the recorded request
    // by them.
    const std::vector<uint8_t> check = {7, 7};
    std::array<uint8_t, kMaxFeatureReport> answer{};
    size_t length = 0;
    // The check twice, the reset never: loose order takes it.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(device->SetFeature(check), 0);
        // Clearing the buffer keeps the first round's bytes from passing for the second round's
        // answer. Byte 0 then names the report to read, 8 as in the recorded get.
        answer.fill(0);
        answer[0] = 8;
        ASSERT_EQ(device->GetFeature(answer, length), 0);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(answer[3], 6);
    }
    // The recorded "0703" was never sent, which loose order does not count as a failure.
    EXPECT_EQ(device->Finish(), "");
    // Two rounds of one set and one get make 4 sent, but they match only two different recorded
    // requests; the second round reuses the answers of the first.
    EXPECT_NE(ReadFile(dir / "replay.replay").find("matched: 2 of 3 recorded requests\nsent: 4\n"), std::string::npos)
        << ReadFile(dir / "replay.replay");

    // Strict order wants the recorded requests, all of them.
    const auto strict = Load(dir, Trace("linux", ""), ReplayOrder::Strict, error);
    ASSERT_TRUE(strict) << error;
    EXPECT_EQ(strict->SetFeature(check), 0);
    EXPECT_EQ(strict->Finish(), "replay of " + dir / "t.jsonl" +
                                    ": the run ended after 1 of the 3 recorded requests; the next was get report 8, "
                                    "4 bytes to " +
                                    kPath + " after 0 ms (line 9)");
}

}  // namespace
}  // namespace korvane::emu
