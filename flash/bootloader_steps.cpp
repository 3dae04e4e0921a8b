/*
 * Brings the device into its bootloader and asks for the bootloader's version, each step being an
 * attempt handed to Retry with one of three policies. The attempts write what they learn into
 * locals of the enclosing function, so knowledge from a failed try survives into the next and into
 * the returned value. Failures left unsaid here stay with the link, where SayWhyItEnds can still
 * show them.
 */
#include "flash/bootloader_steps.h"

#include <cstdio>

#include "core/system_texts.h"
#include "flash/flash_timing.h"
#include "flash/request_layout.h"
#include "flash/retry.h"
#include "flash/single_step_commands.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

constexpr RetryPolicy kAtOnce = {kFlashTries, 0, false};
constexpr RetryPolicy kEachFailureWaited = {kFlashTries, kRetryWaitMs, true};
constexpr RetryPolicy kWaitsBetween = {kFlashTries, kRetryWaitMs, false};

bool IsVersionCharacter(uint8_t c) { return c == BL_VERSION_OLD || c == BL_VERSION_CURRENT; }

// Says its own failed send, so callers add no message for it.
Attempt SendQuery(FlashLink& link) {
    if (link.SendRequest(FlashRequest::Command(FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION))) return Attempt::Succeeded;
    link.Message(system_text::kSendError);
    return Attempt::Failed;
}

}  // namespace

// Any other value, the current version's character included, gives false.
bool BootloaderNeedsWriting(int32_t blVersion) { return blVersion == BL_VERSION_OLD || blVersion == kBlVersionErased; }

void EnterFlash(FlashLink& link) {
    // Refused switches are not said one by one here; a single message follows when all tries are
    // spent.
    const bool taken = Retry(
        link, kAtOnce, [&] { return link.SendRequest(FlashRequest::Switch()) ? Attempt::Succeeded : Attempt::Failed; });
    if (!taken) link.Message(system_text::kEnterFlashError);
}

bool SwitchIntoBootloader(FlashLink& link) {
    const bool taken = Retry(link, kEachFailureWaited, [&] {
        if (link.SendRequest(FlashRequest::Switch())) return Attempt::Succeeded;
        link.Message(system_text::kSendError);
        return Attempt::Failed;
    });
    if (!taken) {
        // A device that left the bus has had its one message: it was not
        // asked ten times.
        if (!link.RunEnds()) link.Message(system_text::kEnterFlashError);
        // Callers must check the result: after false there is no open device to send to.
        CloseHid(link);
        return false;
    }
    link.Wait(kSwitchWaitMs);
    return true;
}

FlashModeCheck SwitchUntilFlashMode(FlashLink& link, FlashModeCheck known) {
    Retry(link, kEachFailureWaited, [&] {
        // Asked before sending, so a bootloader already known to run gets no switch request.
        if (known.flashMode) return Attempt::Succeeded;
        if (link.SendRequest(FlashRequest::Switch())) {
            link.Wait(kRetryWaitMs);
            const std::optional<bool> running = CheckFlash(link);
            // One read answer is enough to set answered for good, and an unread one leaves
            // flashMode as it was: nothing, "not running", nothing ends as answered true,
            // flashMode false.
            known.answered |= running.has_value();
            known.flashMode = running.value_or(known.flashMode);
            if (known.flashMode) return Attempt::Succeeded;
        }
        return Attempt::Failed;
    });
    return known;
}

std::optional<int32_t> QueryVersionForUpdate(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    std::optional<int32_t> version;
    Retry(link, kWaitsBetween, [&] {
        if (SendQuery(link) != Attempt::Succeeded) return Attempt::Failed;
        if (!link.ReadReply(pGetFeature) ||
            !AnswerIs(pGetFeature, FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION, std::nullopt)) {
            return Attempt::Failed;
        }
        // Stored before the character is judged, so an unaccepted one is kept while the tries go
        // on. If the erased mark is read once and every later read fails, the erased mark is
        // returned, and BootloaderNeedsWriting says yes to it.
        version = pGetFeature[kAtAnswerVersion];
        return IsVersionCharacter(pGetFeature[kAtAnswerVersion]) ? Attempt::Succeeded : Attempt::Failed;
    });
    return version;
}

CheckedVersion QueryVersionForCheck(FlashLink& link) {
    AnswerBuffer pGetFeature{};
    CheckedVersion checked;
    Retry(link, kAtOnce, [&] {
        if (SendQuery(link) != Attempt::Succeeded || !link.ReadReply(pGetFeature)) return Attempt::Failed;
        if (AnswerIs(pGetFeature, FLASH_CMD_QUERY, FLASH_QUERY_BL_VERSION, std::nullopt)) {
            // Set anew by each well-formed answer: an erased mark followed by an accepted
            // character ends with markErased false and the version filled in.
            checked.markErased = pGetFeature[kAtAnswerVersion] == kBlVersionErased;
            if (!IsVersionCharacter(pGetFeature[kAtAnswerVersion])) return Attempt::Failed;
            checked.version = pGetFeature[kAtAnswerVersion];
            return Attempt::Succeeded;
        }
        // The first byte becomes the highest: 07 01 02 03 is shown as "7010203 ", without the
        // leading zero.
        const uint32_t answer =
            static_cast<uint32_t>(pGetFeature[0]) << 24 | pGetFeature[1] << 16 | pGetFeature[2] << 8 | pGetFeature[3];
        char text[16];
        std::snprintf(text, sizeof text, "%x ", answer);
        link.Status(text);
        return Attempt::Failed;
    });
    return checked;
}

}  // namespace korvane
