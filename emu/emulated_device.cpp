#include "emu/emulated_device.h"

#include <cerrno>

namespace korvane::emu {

bool EmulatedDevice::CountRequest() {
    if (m_present && m_config.disappearAfter != 0 && m_requests >= m_config.disappearAfter) {
        m_present = false;
        OnDisappear();
    }
    ++m_requests;
    return m_present;
}

int EmulatedDevice::SetFeature(std::span<const uint8_t> report) {
    if (!CountRequest()) return ENODEV;
    if (m_config.failSend.Hits(++m_sends)) return EIO;
    return OnSetFeature(report);
}

int EmulatedDevice::GetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) {
    if (!CountRequest()) return ENODEV;
    ++m_reads;
    if (m_config.failRead.Hits(m_reads)) return EIO;
    const int error = OnGetFeature(report, length);
    // Garble the echoed command byte, which every accepted answer checks.
    if (error == 0 && length > 1 && m_config.rejectAnswer.Hits(m_reads)) report[1] ^= 0x80;
    return error;
}

int EmulatedDevice::OnSetFeature(std::span<const uint8_t>) { return EPIPE; }
int EmulatedDevice::OnGetFeature(std::array<uint8_t, kMaxFeatureReport>&, size_t&) { return EPIPE; }

}  // namespace korvane::emu
