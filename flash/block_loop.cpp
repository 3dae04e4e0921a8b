/*
 * Sends records to the bootloader and judges its answers, each exchange running send, wait, read,
 * compare. RunBlockLoop cuts the image into blocks and keeps its tallies in the result, whose
 * acknowledged count also supplies the next counter byte. ExchangeRecord does one such round for a
 * single record and leaves it to the caller to ask whether the run ends.
 */
#include "flash/block_loop.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/system_texts.h"
#include "flash/request_layout.h"
#include "wire/flash_protocol.h"

namespace korvane {

std::string ProgressText(int done, int total) {
    char text[32];
    std::snprintf(text, sizeof text, system_text::kBlockCountFormat, done, total);
    return text;
}

void ShowCount(FlashLink& link, int done, int total) { link.Progress(ProgressText(done, total), done, total); }

// The request must be long enough to hold a counter byte, since its own bytes give the expected
// echo. After Rejected the answer is still in pGetFeature for the caller to show.
RecordOutcome ExchangeRecord(FlashLink& link, const FlashRequest& request, uint32_t waitMs,
                             std::optional<uint8_t> status, AnswerBuffer& pGetFeature) {
    if (!link.SendRequest(request)) {
        link.Message(system_text::kSendError);
        return RecordOutcome::Failed;
    }
    link.Wait(waitMs);
    if (!link.ReadReply(pGetFeature)) {
        link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
        return RecordOutcome::Failed;
    }
    const auto bytes = request.Bytes();
    return AnswerIs(pGetFeature, bytes[kAtCommand], bytes[kAtBlockCounter], status) ? RecordOutcome::Accepted
                                                                                    : RecordOutcome::Rejected;
}

BlockLoopResult RunBlockLoop(FlashLink& link, const BlockLoopPlan& plan) {
    BlockLoopResult result;
    // Never read past the image, whatever its record count says.
    const int blocks = std::min<int>(plan.blocks, static_cast<int>(plan.image.size() / FLASH_BLOCK_SIZE));
    AnswerBuffer pGetFeature{};
    // With 64-byte blocks, an image of 130 elements gives 2 blocks even if the plan says 10; the
    // result is then not Complete(10).
    for (int j = 0; j < blocks; ++j) {
        std::array<uint8_t, FLASH_BLOCK_SIZE> data;
        const auto source = plan.image.subspan(static_cast<size_t>(j) * FLASH_BLOCK_SIZE, FLASH_BLOCK_SIZE);
        // Only the low byte of an element is sent, so -1 goes out as 0xFF.
        std::transform(source.begin(), source.end(), data.begin(),
                       [](int32_t value) { return static_cast<uint8_t>(value & 0xFF); });
        // The counter follows accepted blocks while the address follows j: if block 1 is missed,
        // block 2 goes out with counter 1 at firstAddress + 128. After 255 the counter wraps to 0.
        const auto counter = static_cast<uint8_t>(result.acknowledged & 0xFF);
        const uint32_t address = plan.firstAddress + static_cast<uint32_t>(j) * FLASH_BLOCK_SIZE;
        const FlashRequest request = FlashRequest::Block(plan.command, counter, address, plan.area, data);
        if (plan.beforeSend) plan.beforeSend(request);
        if (!link.SendRequest(request)) {
            link.Message(system_text::kSendError);
            ++result.missed;
            if (plan.stopAtMissedBlock || link.RunEnds()) return result;
            continue;
        }
        link.Wait(plan.waitMs);
        if (!link.ReadReply(pGetFeature)) {
            link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
            ++result.missed;
            if (plan.stopAtMissedBlock || link.RunEnds()) return result;
            continue;
        }
        const std::optional<uint8_t> status =
            plan.statusMustBeOk ? std::optional<uint8_t>(FLASH_STATUS_OK) : std::nullopt;
        if (!AnswerIs(pGetFeature, plan.command, counter, status)) {
            link.Message(plan.failMessage);
            link.Status(AnswerDiagnosticText(pGetFeature));
            result.rejected = true;
            return result;
        }
        ++result.acknowledged;
        // Unlike beforeSend, progress is called unchecked, so the plan must set it: an empty
        // std::function throws.
        link.Progress(plan.progress(result.acknowledged), result.acknowledged, plan.progressTotal);
    }
    return result;
}

}  // namespace korvane
