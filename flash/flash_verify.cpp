#include "flash/flash_verify.h"

#include <array>
#include <cstdio>
#include <optional>

#include "core/system_texts.h"
#include "flash/block_loop.h"
#include "flash/bootloader_steps.h"
#include "flash/flash_timing.h"
#include "flash/single_step_commands.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

constexpr size_t kDumpBytesPerLine = 8;
constexpr size_t kDumpedLines = 9;  // bytes 0 to 71; the check bytes end without a break

FlashRequest TailRequest(const CFirmwareImages& images, uint8_t counter) {
    std::array<uint8_t, FLASH_BLOCK_SIZE> data;
    data.fill(0xFF);
    const int count = std::clamp(images.m_nTailCount, 0, static_cast<int>(std::size(images.m_anTail)));
    for (int i = 0; i < count; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(images.m_anTail[i] & 0xFF);
    return FlashRequest::Block(FLASH_CMD_VERIFY, counter, static_cast<uint32_t>(images.m_nLastAddress),
                               FLASH_AREA_FIRMWARE, data);
}

// Which comes first when the device refuses one of verify's two closing
// exchanges: the device tool shows the tail's message before the answer's
// bytes, and the closing record's bytes before its message.
enum class RefusalOrder { MessageFirst, AnswerFirst };

// One of verify's two closing exchanges, each compared as a block is: its
// count shown where the device found it equal, its message where it did
// not. False when the device can be reached no more.
bool CompareClosingExchange(FlashLink& link, const FlashRequest& request, std::optional<uint8_t> status,
                            const char* refusal, RefusalOrder order, const VerifyDifference& difference,
                            int& acknowledged, int total, VerifyOutcome& outcome) {
    AnswerBuffer pGetFeature{};
    switch (ExchangeRecord(link, request, kVerifyAnswerWaitMs, status, pGetFeature)) {
        case RecordOutcome::Accepted:
            ShowCount(link, ++acknowledged, total);
            ++outcome.equal;
            return true;
        case RecordOutcome::Rejected:
            if (order == RefusalOrder::MessageFirst) link.Message(refusal);
            link.Status(AnswerDiagnosticText(pGetFeature));
            if (order == RefusalOrder::AnswerFirst) link.Message(refusal);
            outcome.verified = false;
            // An earlier difference, where there was one, came first.
            if (!outcome.difference) outcome.difference = difference;
            return true;
        case RecordOutcome::Failed:
            outcome.verified = false;
            ++outcome.missed;
            if (!link.RunEnds()) return true;
            outcome.lost = link.Loss();
            return false;
    }
    return true;
}

}  // namespace

std::string BlockDump(std::span<const uint8_t> request) {
    std::string dump;
    char text[8];
    for (size_t i = 0; i < request.size(); ++i) {
        std::snprintf(text, sizeof text, "%x ", request[i]);
        dump += text;
        if ((i + 1) % kDumpBytesPerLine == 0 && (i + 1) / kDumpBytesPerLine <= kDumpedLines) dump += "\r\n";
    }
    return dump;
}

VerifyOutcome VerifyFlash(FlashLink& link, const CFirmwareImages& images) {
    const GoneEndsTheRun longRun(link);
    VerifyOutcome outcome;
    // Either would compare nothing, which must not pass for a good flash.
    if (link.Device().m_hDevice == kNoDevice) {
        link.Message("Verify: no device is open, so nothing was compared (Get HID finds it first)");
        outcome.reason = "no device is open";
        return outcome;
    }
    if (!images.Decoded()) {
        link.Message(
            "Verify: the built-in images are not decoded, so nothing was compared "
            "(korvane verify decodes them first)");
        outcome.reason = "the built-in images are not decoded";
        return outcome;
    }
    if (!HasDeviceMarker(link.Device().m_szDevicePath)) {
        outcome.reason = "the device's path does not carry the digitizer's mark";
        return outcome;
    }
    const int blocks = images.m_nFwRecords / FLASH_RECORDS_PER_BLOCK;
    const int total = blocks + 2;
    outcome.total = total;
    link.BeginPhase(Phase::StartingBootloader);
    if (!SwitchIntoBootloader(link)) {
        if (link.RunEnds()) outcome.lost = link.Loss();
        outcome.reason = "the device did not take the switch into its bootloader";
        return outcome;
    }
    outcome.started = true;
    outcome.flashMode = CheckFlash(link);
    // A device that left the bus has nothing to compare: its failure is said
    // once, and nothing follows it.
    if (link.RunEnds()) {
        link.SayWhyItEnds();
        outcome.lost = link.Loss();
        return outcome;
    }
    link.Wait(kAfterCheckWaitMs);

    link.BeginPhase(Phase::Verifying);
    std::string dump;
    const BlockLoopResult result =
        RunBlockLoop(link, {FLASH_CMD_VERIFY, FLASH_AREA_FIRMWARE, static_cast<uint32_t>(images.m_nFirstAddress),
                            images.m_anFwImage, blocks, kVerifyAnswerWaitMs, true, system_text::kVerifyBlockFail,
                            [total](int done) { return ProgressText(done, total); }, total,
                            [&](const FlashRequest& request) {
                                dump += BlockDump(request.Bytes());
                                link.Report(dump);
                            }});

    outcome.verified = result.Complete(blocks);
    outcome.equal = result.acknowledged;
    outcome.missed = result.missed;
    if (result.rejected) {
        // The loop stops at the block it was refused: every one before it was
        // either acknowledged or missed.
        const int block = result.acknowledged + result.missed;
        const auto address =
            static_cast<uint32_t>(images.m_nFirstAddress + static_cast<size_t>(block) * FLASH_BLOCK_SIZE);
        outcome.difference = VerifyDifference{VerifyDifference::Kind::Block, block + 1, address};
    }
    // A device that left the bus has nothing more to compare, nor to restart.
    if (link.RunEnds()) {
        outcome.lost = link.Loss();
        return outcome;
    }
    if (!result.rejected) {
        int acknowledged = result.acknowledged;
        // The tail's status is not compared: the image carries no tail bytes,
        // and the flash there need not hold the 0xFF the request carries. A
        // closing record the device did not find equal is a flash that does
        // not hold the completed update.
        if (!CompareClosingExchange(link, TailRequest(images, static_cast<uint8_t>(acknowledged & 0xFF)), std::nullopt,
                                    system_text::kVerifyTailFail, RefusalOrder::MessageFirst,
                                    {VerifyDifference::Kind::Tail, blocks + 1, 0}, acknowledged, total, outcome) ||
            !CompareClosingExchange(link, FlashRequest::EndOfImage(FLASH_CMD_VERIFY, 2), FLASH_STATUS_OK,
                                    system_text::kClosingRecordFail, RefusalOrder::AnswerFirst,
                                    {VerifyDifference::Kind::ClosingRecord, total, 0}, acknowledged, total, outcome)) {
            return outcome;
        }
    }
    link.BeginPhase(Phase::Restarting);
    outcome.restarted = ResetStart(link);
    return outcome;
}

}  // namespace korvane
