/*
 * Builds the bootloader's requests byte by byte and carries them and their answers as feature
 * reports of the open device. SendRequest and ReadFeature both hand their status to Passed, which
 * records the error, whether the device is lost, and the failure nobody has told the user yet.
 * RunEnds and SayWhyItEnds work from that record, which describes the latest request only, so they
 * must be asked before another one is made.
 */
#include "flash/flash_link.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/system_texts.h"
#include "flash/request_layout.h"
#include "wire/flash_protocol.h"

namespace korvane {

FlashRequest FlashRequest::Switch() {
    // Sized just to the last byte used; SendRequest pads with zeros to the report length.
    std::vector<uint8_t> bytes(kAtSwitch + 1, 0);
    bytes[kAtReportId] = REPORT_ID_FLASH_SWITCH;
    bytes[kAtSwitch] = FLASH_SWITCH_ENTER;
    return FlashRequest(std::move(bytes));
}

FlashRequest FlashRequest::Command(uint8_t command, uint8_t byte2) {
    std::vector<uint8_t> bytes(kAtArgument + 1, 0);
    bytes[kAtReportId] = REPORT_ID_FLASH_REQUEST;
    bytes[kAtCommand] = command;
    bytes[kAtArgument] = byte2;
    return FlashRequest(std::move(bytes));
}

// The check byte is the caller's to supply; it is not computed here as it is for a block.
FlashRequest FlashRequest::Erase(uint8_t sector, uint8_t checkByte) {
    std::vector<uint8_t> bytes(kAtEraseCheck + 1, 0);
    bytes[kAtReportId] = REPORT_ID_FLASH_REQUEST;
    bytes[kAtCommand] = FLASH_CMD_ERASE;
    bytes[kAtEraseSector] = sector;
    bytes[kAtEraseSectorAgain] = sector;
    bytes[kAtEraseCheck] = checkByte;
    return FlashRequest(std::move(bytes));
}

FlashRequest FlashRequest::Block(uint8_t command, uint8_t counter, uint32_t address, uint8_t area,
                                 std::span<const uint8_t, FLASH_BLOCK_SIZE> data) {
    std::vector<uint8_t> bytes(FLASH_BLOCK_REQUEST_LENGTH, 0);
    bytes[kAtReportId] = REPORT_ID_FLASH_REQUEST;
    bytes[kAtCommand] = command;
    bytes[kAtBlockCounter] = counter;
    // Only the low 16 bits of the address are carried: 0x1240 goes out as 0x40 and 0x12. Higher
    // bits are dropped, and the area travels in its own byte.
    bytes[kAtBlockAddressLow] = static_cast<uint8_t>(address & 0xFF);
    bytes[kAtBlockAddressHigh] = static_cast<uint8_t>((address >> 8) & 0xFF);
    bytes[kAtBlockArea] = area;
    bytes[kAtBlockReserved] = 0;
    bytes[kAtBlockTag] = FLASH_BLOCK_HEADER_TAG;
    std::copy(data.begin(), data.end(), bytes.begin() + kAtBlockData);
    // Taken only once the header bytes are in place, because the check covers their values.
    bytes[kAtBlockHeaderCheck] = CheckByte(std::span(bytes).first(FLASH_BLOCK_HEADER_LENGTH));
    // The data check makes the 64 data bytes and itself add up to 0.
    bytes[kAtBlockDataCheck] = static_cast<uint8_t>(0 - std::accumulate(data.begin(), data.end(), 0u));
    return FlashRequest(std::move(bytes));
}

// Goes through Block, so the record carries both checks like any other block. Its 63 bytes of 0xFF
// add up to 0x3EC1, which makes the data check 0x3F.
FlashRequest FlashRequest::EndOfImage(uint8_t command, uint8_t counter) {
    std::array<uint8_t, FLASH_BLOCK_SIZE> data;
    data.fill(0xFF);
    data[END_OF_IMAGE_ZERO_BYTE] = 0;
    return Block(command, counter, END_OF_IMAGE_ADDRESS, FLASH_AREA_BOOTLOADER, data);
}

uint8_t CheckByte(std::span<const uint8_t> header) {
    // Summed as unsigned, so a sum above the base wraps and the low byte still comes out right,
    // modulo 256.
    const unsigned sum = std::accumulate(header.begin(), header.end(), 0u);
    return static_cast<uint8_t>(FLASH_CHECK_BASE - sum);
}

// The report ID and command are compared whatever the optional bytes are.
bool AnswerIs(const AnswerBuffer& answer, uint8_t command, std::optional<uint8_t> byte2, std::optional<uint8_t> byte3) {
    return answer[kAtReportId] == REPORT_ID_FLASH_REPLY && answer[kAtAnswerCommand] == command &&
           (!byte2 || answer[kAtAnswerEcho] == *byte2) && (!byte3 || answer[kAtAnswerStatus] == *byte3);
}

std::string AnswerDiagnosticText(const AnswerBuffer& a) {
    char text[200];
    std::snprintf(text, sizeof text, system_text::kAnswerBytesFormat, a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

// None also gets the disconnected text, so ask only when there is a loss.
const char* DeviceLossText(DeviceLoss loss) {
    return loss == DeviceLoss::StoppedAnswering ? "the device stopped answering" : "the device was disconnected";
}

const char* DeviceLossRemedy(DeviceLoss loss) {
    return loss == DeviceLoss::StoppedAnswering ? "Unplug it and plug it in again" : "Plug it in again";
}

bool FlashLink::Passed(const HidStatus& status, const Failure& failure) {
    const bool done = static_cast<bool>(status);
    // Cleared for every request, so a success after a failure leaves neither a loss nor anything
    // to say. The last error code stays until the next failure replaces it.
    m_loss = DeviceLoss::None;
    m_unsaid.reset();
    if (!done) {
        m_lastFailure = status.Error();
        m_unsaid = failure;
        // Callers pass 0 as the error; the real code is filled in here.
        m_unsaid->error = m_lastFailure.code;
    }
    // With no device open there is nothing to have left: the system's steps
    // then go through their tries as they always have.
    if (done || m_digitizer.m_hDevice == kNoDevice) return done;
    // Other kinds of error leave the loss at None, and the steps go on with their tries.
    if (status.Error().kind == HidErrorKind::Gone) m_loss = DeviceLoss::Disconnected;
    // A device that let the transport's whole timeout pass would let every
    // later request pass it too: ten tries of each step at 5 s each.
    if (status.Error().kind == HidErrorKind::Unanswered) m_loss = DeviceLoss::StoppedAnswering;
    return done;
}

void FlashLink::SayWhyItEnds() {
    if (!DeviceGone() || !m_unsaid) return;
    // Copied because Message empties m_unsaid. For the same reason a second call shows nothing.
    const Failure failure = *m_unsaid;
    if (failure.send) {
        Message(system_text::kSendError);
    } else {
        ShowReadError(failure.error, failure.reportId, static_cast<int>(failure.length));
    }
}

bool FlashLink::SendRequest(const FlashRequest& request) {
    const size_t length = m_digitizer.m_Caps.FeatureReportByteLength;
    // Large enough for both the report and the request, so the copy fits even where the report is
    // shorter. A 3-byte command to a device with an 80-byte report goes out with 77 zeros behind
    // it.
    std::vector<uint8_t> buffer(std::max(length, request.Bytes().size()), 0);
    std::copy(request.Bytes().begin(), request.Bytes().end(), buffer.begin());
    return Passed(m_bus.SetFeature(m_digitizer.m_hDevice, std::span(buffer).first(length)),
                  {true, 0, request.Bytes()[0], length});
}

bool FlashLink::ReadFeature(AnswerBuffer& pGetFeature, uint8_t reportId, size_t length) {
    // Zeroed so that bytes of an earlier answer cannot pass for this one's when the read fails or
    // comes back short. Byte 0 then names the report wanted.
    pGetFeature.fill(0);
    pGetFeature[0] = reportId;
    const size_t asked = std::min(length, pGetFeature.size());
    return Passed(m_bus.GetFeature(m_digitizer.m_hDevice, std::span(pGetFeature).first(asked)),
                  {false, 0, reportId, asked});
}

bool FlashLink::ReadReply(AnswerBuffer& pGetFeature) {
    return ReadFeature(pGetFeature, REPORT_ID_FLASH_REPLY, FLASH_REPLY_LENGTH);
}

// Shown through Message, which marks the failure as said, so SayWhyItEnds does not repeat it.
void FlashLink::ShowReadError(uint32_t error, int reportId, int length) {
    char text[160];
    std::snprintf(text, sizeof text, system_text::kReadErrorFormat, error, static_cast<int>(error), reportId, length);
    Message(text);
}

}  // namespace korvane
