#include "flash/single_step_commands.h"

#include "core/system_texts.h"
#include "flash/flash_timing.h"
#include "flash/request_layout.h"
#include "flash/retry.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {
// The lists offer 0x0 to 0x4a.
constexpr int kLargestListItem = 74;

// The unLock steps, the answer kept for the caller.
UnlockResult UnlockWithAnswer(FlashLink& link, AnswerBuffer& pGetFeature) {
    if (!link.SendRequest(FlashRequest::Command(FLASH_CMD_UNLOCK))) {
        link.Message(system_text::kUnlockFail);
        return UnlockResult::Failed;
    }
    if (!link.ReadReply(pGetFeature)) {
        link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
        return UnlockResult::Failed;
    }
    link.Status(AnswerDiagnosticText(pGetFeature));
    if (AnswerIs(pGetFeature, FLASH_CMD_UNLOCK, std::nullopt, FLASH_STATUS_OK)) {
        link.Status(system_text::kUnlockOk);
        return UnlockResult::Unlocked;
    }
    return UnlockResult::Refused;
}

}  // namespace

void CloseHid(FlashLink& link) { link.Close(); }

std::optional<bool> CheckFlash(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    std::optional<bool> running;
    Retry(link, {kFlashTries, kRetryWaitMs, true}, [&] {
        if (!link.SendRequest(FlashRequest::Command(FLASH_CMD_CHECK))) return Attempt::FailedWithoutWait;
        if (!link.ReadReply(pGetFeature)) {
            link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
            return Attempt::Failed;
        }
        running = AnswerIs(pGetFeature, FLASH_CMD_CHECK, std::nullopt, FLASH_MODE_ACTIVE);
        return *running ? Attempt::Succeeded : Attempt::Failed;
    });
    return running;
}

bool ResetStart(FlashLink& link) {
    const bool sent = link.SendRequest(FlashRequest::Command(FLASH_CMD_RESET_START));
    if (!sent) link.Message(system_text::kSendError);
    link.Wait(kResetWaitMs);
    return sent;
}

UnlockResult Unlock(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    return UnlockWithAnswer(link, pGetFeature);
}

void UnlockButton(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    if (UnlockWithAnswer(link, pGetFeature) != UnlockResult::Refused) return;
    // The answer stays in the status text; without a message the refusal
    // would pass for success. Only the bootloader echoes the request; the
    // running firmware, which never unlocks, echoes nothing. Any other answer
    // came back garbled and tells neither.
    if (pGetFeature[kAtAnswerCommand] == FLASH_CMD_UNLOCK) {
        link.Message("unLock: the bootloader did not unlock its flash (its answer is in the status text)");
    } else if (pGetFeature[kAtAnswerCommand] == 0) {
        link.Message("unLock: the device did not unlock its flash (only its bootloader can: Enter Flash first)");
    } else {
        link.Message(
            "unLock: the device's answer came back garbled, so whether it unlocked its flash is not known "
            "(the answer is in the status text); press unLock again");
    }
}

void GetFeature(FlashLink& link, int reportId, int length) {
    // Only the lists' items may be read, and never past the answer buffer.
    if (reportId < 0 || reportId > kLargestListItem || length < 0 || length > kLargestListItem) {
        link.Message("Get Feature: select a report ID and a size from 0x0 to 0x4a first");
        return;
    }
    AnswerBuffer pGetFeature{};
    if (!link.ReadFeature(pGetFeature, static_cast<uint8_t>(reportId), static_cast<size_t>(length))) {
        link.ShowReadError(link.LastError(), reportId, length);
        return;
    }
    link.SuccessMessage(system_text::kReadOk);
    link.Status(AnswerDiagnosticText(pGetFeature));
}

}  // namespace korvane
