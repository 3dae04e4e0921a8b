#include "flash/single_step_commands.h"

#include "flash/flash_protocol.h"
#include "flash/retry.h"

namespace korvane {

namespace {
// The lists offer 0x0 to 0x4a.
constexpr int kLargestListItem = 74;
}  // namespace

void CloseHid(FlashLink& link) { CloseDevice(link.Context().bus, link.Digitizer()); }

void CheckFlash(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    Retry(link, {kFlashTries, kRetryWaitMs, true}, [&] {
        if (!link.SendRequest(FlashRequest::Command(FLASH_CMD_CHECK))) return Attempt::FailedWithoutWait;
        if (!link.ReadReply(pGetFeature)) {
            link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
            return Attempt::Failed;
        }
        const bool active = AnswerIs(pGetFeature, FLASH_CMD_CHECK, std::nullopt, FLASH_MODE_ACTIVE);
        link.Digitizer().m_bFlashMode = active;
        return active ? Attempt::Succeeded : Attempt::Failed;
    });
}

bool ResetStart(FlashLink& link) {
    const bool sent = link.SendRequest(FlashRequest::Command(FLASH_CMD_RESET_START));
    if (!sent) link.Message("HidD_SetFeature Error");
    link.Wait(kResetWaitMs);
    return sent;
}

bool Unlock(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    if (!link.SendRequest(FlashRequest::Command(FLASH_CMD_UNLOCK))) {
        link.Message("UnLock Fail");
        return false;
    }
    if (!link.ReadReply(pGetFeature)) {
        link.ShowReadError(link.LastError(), REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
        return false;
    }
    link.Status(AnswerDiagnosticText(pGetFeature));
    if (AnswerIs(pGetFeature, FLASH_CMD_UNLOCK, std::nullopt, FLASH_STATUS_OK)) {
        link.Status("unLock OK");
        return true;
    }
    // The answer stays in the status text; without a message the refusal
    // would pass for success.
    link.Message("unLock: the device did not unlock its flash (only its bootloader can: Enter Flash first)");
    return false;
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
    link.Message("HidD_GetFeature OK");
    link.Status(AnswerDiagnosticText(pGetFeature));
}

}  // namespace korvane
