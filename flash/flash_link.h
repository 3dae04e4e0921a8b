// The framing every command uses to talk to the bootloader: requests built in
// a fresh zero-filled buffer and sent as one feature report of the device's
// feature length, answers read into the 80-byte answer buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "flash/command_context.h"

namespace korvane {

inline constexpr size_t kAnswerBufferSize = 80;
using AnswerBuffer = std::array<uint8_t, kAnswerBufferSize>;

// One request: its own bytes, zero beyond them.
class FlashRequest {
public:
    // [REPORT_ID_FLASH_SWITCH, FLASH_SWITCH_ENTER]
    static FlashRequest Switch();
    // [REPORT_ID_FLASH_REQUEST, command, byte2]
    static FlashRequest Command(uint8_t command, uint8_t byte2 = 0);
    // [7, FLASH_CMD_ERASE, sector, sector, checkByte]
    static FlashRequest Erase(uint8_t sector, uint8_t checkByte);
    // A 64-byte block for the given address: header, data, header check,
    // data check.
    static FlashRequest Block(uint8_t command, uint8_t counter, uint32_t address, uint8_t area,
                              std::span<const uint8_t, 64> data);
    // One of the two end-of-image records: the marker block at
    // END_OF_IMAGE_ADDRESS, 0xFF but for one zero byte.
    static FlashRequest EndOfImage(uint8_t command, uint8_t counter);

    std::span<const uint8_t> Bytes() const { return m_bytes; }

private:
    explicit FlashRequest(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::vector<uint8_t> m_bytes;
};

// The byte that makes the header and itself add up to FLASH_CHECK_BASE.
uint8_t CheckByte(std::span<const uint8_t> header);

// Whether an answer matches; a byte given as nothing is not compared.
bool AnswerIs(const AnswerBuffer& answer, uint8_t command, std::optional<uint8_t> byte2, std::optional<uint8_t> byte3);

// "pGetFeature[0] = 0x%x , ..." for bytes 0 to 5.
std::string AnswerDiagnosticText(const AnswerBuffer& answer);

// Why the open device can be reached no more.
enum class DeviceLoss {
    None,
    Disconnected,      // it left the bus
    StoppedAnswering,  // it left a request unanswered until the transport gave up, as a hung firmware does
};

// What the closing lines and messages say of a loss: "the device was
// disconnected", "the device stopped answering"; what to do about it: "Plug
// it in again", "Unplug it and plug it in again".
const char* DeviceLossText(DeviceLoss loss);
const char* DeviceLossRemedy(DeviceLoss loss);

// What a step talks through: the open digitizer's requests and answers,
// the clock and what the user sees. A step learns nothing from it but what
// the device answers; what it learns it returns.
class FlashLink {
public:
    FlashLink(HidBus& bus, Clock& clock, DialogPort& dialog, CDigitizer& digitizer)
        : m_bus(bus), m_clock(clock), m_dialog(dialog), m_digitizer(digitizer) {}
    explicit FlashLink(CommandContext& context)
        : FlashLink(context.bus, context.clock, context.dialog, context.digitizer) {}

    // Sends the request in a buffer of at least FeatureReportByteLength
    // bytes; exactly FeatureReportByteLength bytes go out.
    bool SendRequest(const FlashRequest& request);
    // Reads the 4-byte answer report into pGetFeature.
    bool ReadReply(AnswerBuffer& pGetFeature);
    // Reads report `reportId` with `length` bytes; length stays within the buffer.
    bool ReadFeature(AnswerBuffer& pGetFeature, uint8_t reportId, size_t length);
    void ShowReadError(uint32_t error, int reportId, int length);

    // The error code of the link's last failed request or read, as the
    // platform gave it (GetLastError() on Windows, errno on Linux).
    uint32_t LastError() const { return m_lastFailure.code; }
    // Whether the last request or read failed because the open device has
    // left the bus, or left it unanswered until the transport gave up (each
    // later one would wait as long).
    bool DeviceGone() const { return m_loss != DeviceLoss::None; }
    // Which of the two, or None.
    DeviceLoss Loss() const { return m_loss; }
    // Whether the run stops here: every later request would fail alike. A
    // device that stopped answering ends any run, as each request to it
    // waits out the transport's timeout; a disconnected one ends only the
    // long runs (an update, a verify; see GoneEndsTheRun), whose loops would
    // fail hundreds of times. Elsewhere each step still takes its tries, as
    // many as it always does.
    bool RunEnds() const {
        return m_loss == DeviceLoss::StoppedAnswering || (m_loss == DeviceLoss::Disconnected && m_goneEndsRun);
    }
    // Says the failure of the request or read that found the device gone,
    // where the step it came from said nothing of it (a failed send of
    // Check Flash, a failed read of the version query): the one message of
    // a run that stops there.
    void SayWhyItEnds();
    void Wait(uint32_t milliseconds) { m_clock.Sleep(milliseconds); }
    void Status(const std::string& text) { m_dialog.SetItemText(IDC_STATUS_TEXT, text); }
    // A status text that counts: `text` as shown, `done` of `total`.
    void Progress(const std::string& text, int done, int total) { m_dialog.ShowProgress(text, done, total); }
    void Report(const std::string& text) { m_dialog.SetItemText(IDC_REPORT_BOX, text); }
    void BeginPhase(Phase phase) { m_dialog.BeginPhase(phase); }
    void PlanPhases(std::span<const PhaseWork> rest) { m_dialog.PlanPhases(rest); }
    void AdvancePhase(int done, int total) { m_dialog.AdvancePhase(done, total); }
    void Message(const std::string& text) {
        m_unsaid.reset();
        m_dialog.ShowMessage(text);
    }
    // The message box of a successful read, the one that tells of no failure.
    void SuccessMessage(const std::string& text) { m_dialog.ShowSuccessMessage(text); }

    // The open interface as discovery left it: its handle, path,
    // capabilities and firmware version.
    const CDigitizer& Device() const { return m_digitizer; }
    // Closes the device; what was learned about it stays.
    void Close() { CloseDevice(m_bus, m_digitizer); }

private:
    friend class GoneEndsTheRun;

    // A failed request or read, for the message that says it.
    struct Failure {
        bool send;
        uint32_t error;
        uint8_t reportId;
        size_t length;
    };
    // Keeps the failure of a request or read, and notes whether it failed
    // because the device can be reached no more; true when it was done.
    bool Passed(const HidStatus& status, const Failure& failure);

    HidBus& m_bus;
    Clock& m_clock;
    DialogPort& m_dialog;
    CDigitizer& m_digitizer;
    HidError m_lastFailure;
    DeviceLoss m_loss = DeviceLoss::None;
    bool m_goneEndsRun = false;
    // The last request or read, when it failed and no message has followed it.
    std::optional<Failure> m_unsaid;
};

// For as long as it lives, a device found gone ends the run (RunEnds): the
// update's and verify's procedures, whose loops would otherwise fail each of
// hundreds of requests.
class GoneEndsTheRun {
public:
    explicit GoneEndsTheRun(FlashLink& link) : m_link(link), m_before(link.m_goneEndsRun) { link.m_goneEndsRun = true; }
    ~GoneEndsTheRun() { m_link.m_goneEndsRun = m_before; }
    GoneEndsTheRun(const GoneEndsTheRun&) = delete;
    GoneEndsTheRun& operator=(const GoneEndsTheRun&) = delete;

private:
    FlashLink& m_link;
    bool m_before;
};

}  // namespace korvane
