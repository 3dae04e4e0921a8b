#include "emu/emulated_device.h"

#include <cerrno>

namespace korvane::emu {

bool EmulatedDevice::CountRequest() {
    if (!m_present) return false;
    ++m_requests;
    return true;
}

void EmulatedDevice::UnplugIfDue() {
    // Right after its last request, as a device pulled then leaves the bus:
    // it is gone from the enumeration before anyone asks it anything more.
    if (m_present && m_config.disappearAfter != 0 && m_requests >= m_config.disappearAfter) {
        m_present = false;
        OnDisappear();
    }
}

int EmulatedDevice::SetFeature(std::span<const uint8_t> report) {
    if (!CountRequest()) return ENODEV;
    const int error = m_config.failSend.Hits(++m_sends) ? EIO : OnSetFeature(report);
    UnplugIfDue();
    return error;
}

int EmulatedDevice::GetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) {
    if (!CountRequest()) return ENODEV;
    ++m_reads;
    int error = EIO;
    if (!m_config.failRead.Hits(m_reads)) {
        error = OnGetFeature(report, length);
        // Garble the echoed command byte, which every accepted answer checks.
        if (error == 0 && length > 1 && m_config.rejectAnswer.Hits(m_reads)) report[1] ^= 0x80;
    }
    UnplugIfDue();
    return error;
}

int EmulatedDevice::OnSetFeature(std::span<const uint8_t>) { return EPIPE; }
int EmulatedDevice::OnGetFeature(std::array<uint8_t, kMaxFeatureReport>&, size_t&) { return EPIPE; }

}  // namespace korvane::emu
