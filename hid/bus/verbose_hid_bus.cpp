#include "hid/bus/verbose_hid_bus.h"

#include <cstdio>

namespace korvane {

void VerboseHidBus::Print(char direction, std::span<const uint8_t> bytes, bool ok, size_t askedLength) {
    std::string line(1, direction);
    for (uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    if (askedLength != 0) line += " (" + std::to_string(askedLength) + " bytes asked)";
    if (!ok) {
        line += std::string(" : failed, ") + HidErrorKindText(LastErrorKind()) + " (" +
                std::to_string(GetLastError()) + ")";
    }
    m_out << line << "\n" << std::flush;
}

bool VerboseHidBus::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
    const bool ok = Inner().SetFeature(handle, report);
    Print('>', report, ok);
    return ok;
}

bool VerboseHidBus::GetFeature(HidHandle handle, std::span<uint8_t> report) {
    const bool ok = Inner().GetFeature(handle, report);
    // A failed read shows what was asked: the report ID, and its length.
    Print('<', ok ? report : report.first(report.empty() ? 0 : 1), ok, ok ? 0 : report.size());
    return ok;
}

}  // namespace korvane
