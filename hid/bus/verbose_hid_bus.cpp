/*
 * Each feature transfer goes to the wrapped bus first; one line is then printed with the bytes and
 * the outcome, and the inner status is returned unchanged.
 */
#include "hid/bus/verbose_hid_bus.h"

#include <cstdio>

namespace korvane {

void VerboseHidBus::Print(char direction, std::span<const uint8_t> bytes, const HidStatus& status, size_t askedLength) {
    std::string line(1, direction);
    for (uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    // Zero stands for "no length to show", so successful transfers leave this out.
    if (askedLength != 0) line += " (" + std::to_string(askedLength) + " bytes asked)";
    if (!status) {
        line += std::string(" : failed, ") + HidErrorKindText(status.Error().kind) + " (" +
                std::to_string(status.Error().code) + ")";
    }
    m_out << line << "\n" << std::flush;
}

HidStatus VerboseHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    HidStatus status = Inner().SetFeature(handle, report);
    Print('>', report, status);
    return status;
}

HidStatus VerboseHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    HidStatus status = Inner().GetFeature(handle, report);
    // A failed read shows what was asked: the report ID, and its length.
    const bool ok = static_cast<bool>(status);
    // A failed 8-byte read whose buffer starts with 08 prints "< 08 (8 bytes asked)" and the
    // error. An empty buffer has no first byte to take, hence the zero.
    Print('<', ok ? report : report.first(report.empty() ? 0 : 1), status, ok ? 0 : report.size());
    return status;
}

}  // namespace korvane
