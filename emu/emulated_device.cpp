/*
 * Passes feature requests to a device model through the faults its config names, and publishes
 * what the device shows on the bus. SetFeature and GetFeature count the request, apply a hang or
 * failure or else call the model's hook, then unplug the device if due and refresh the snapshot.
 * Other threads read that snapshot through Shown(), while the counters belong to the thread
 * driving the device.
 */
#include "emu/emulated_device.h"

#include <cerrno>

#include "hid/descriptor/report_descriptor.h"
#include "hid/discovery/interface_path.h"

namespace korvane::emu {

// Sends and reads share this count, and hung or failed requests are included. With disappearAfter
// 3 the third request still runs, and the fourth gets ENODEV.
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

std::shared_ptr<const EmulatedDevice::OnTheBus> EmulatedDevice::Shown() const {
    const std::lock_guard<std::mutex> held(m_shownLock);
    return m_shown;
}

// The snapshot is built before the lock is taken and not altered once published; a reader holding
// the old one keeps it alive through its shared_ptr.
void EmulatedDevice::Show() {
    auto shown = std::make_shared<OnTheBus>();
    shown->present = m_present;
    shown->generation = m_generation;
    if (shown->present) shown->interfaces = PresentedInterfaces();
    const std::lock_guard<std::mutex> held(m_shownLock);
    m_shown = std::move(shown);
}

void EmulatedDevice::ShowIfChanged() {
    const std::shared_ptr<const OnTheBus> shown = Shown();
    // A model whose descriptor changes must call Reenumerate(), or the old interfaces stay on
    // show.
    if (!shown || shown->generation != m_generation || shown->present != m_present) Show();
}

int EmulatedDevice::SetFeature(std::span<const uint8_t> report) {
    if (!CountRequest()) return ENODEV;
    int error = kNoAnswer;
    // A hung request does not advance m_sends, and a send failed by its fault does not reach the
    // model.
    if (!Hung()) error = m_config.failSend.Hits(++m_sends) ? EIO : OnSetFeature(report);
    // Unplugging comes before the refresh, so the new snapshot already shows the device gone.
    UnplugIfDue();
    ShowIfChanged();
    return error;
}

int EmulatedDevice::GetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) {
    if (!CountRequest()) return ENODEV;
    if (Hung()) {
        UnplugIfDue();
        ShowIfChanged();
        return kNoAnswer;
    }
    ++m_reads;
    int error = EIO;
    // A failed read still counts: with failRead at 2, the third read is number 3.
    if (!m_config.failRead.Hits(m_reads)) {
        error = OnGetFeature(report, length);
        // Garble the echoed command byte, which every accepted answer checks.
        if (error == 0 && length > 1 && m_config.rejectAnswer.Hits(m_reads)) report[1] ^= 0x80;
        // One byte short, as a glitching cable or firmware may answer.
        if (error == 0 && length > 0 && m_config.shortAnswer.Hits(m_reads)) --length;
    }
    UnplugIfDue();
    ShowIfChanged();
    return error;
}

std::string EmulatedDevice::Place() const {
    const size_t slash = m_config.path.rfind('/');
    // A path whose only slash is the first character stays whole, as cutting there would leave
    // nothing.
    return slash == std::string::npos || slash == 0 ? m_config.path : m_config.path.substr(0, slash);
}

std::string EmulatedDevice::Name() const { return m_config.hidSerial.empty() ? Place() : m_config.hidSerial; }

std::vector<EmulatedDevice::Presented> EmulatedDevice::PresentedInterfaces() const {
    const size_t count = InterfaceCount(ReportDescriptor());
    std::vector<Presented> presented;
    for (size_t c = 0; c < count; ++c) {
        presented.push_back({m_config.index + static_cast<int>(c), m_config.path + CollectionSuffix(c, count)});
    }
    return presented;
}

int EmulatedDevice::Capabilities(size_t interface, const std::string&, HidCollectionCaps& caps, std::string& refusal) {
    // On refusal caps is left untouched, and the parser's reason is in refusal.
    std::optional<HidCollectionCaps> parsed = ParseCollection(ReportDescriptor(), interface, refusal);
    if (!parsed) return EINVAL;
    caps = std::move(*parsed);
    return 0;
}

int EmulatedDevice::Attributes(size_t, const std::string&, HIDD_ATTRIBUTES& attributes) {
    attributes.VendorID = m_config.vendor;
    attributes.ProductID = m_config.product;
    attributes.VersionNumber = VersionNumber();
    return 0;
}

int EmulatedDevice::String(size_t, const std::string&, bool manufacturer, std::string& text) {
    text = manufacturer ? m_config.manufacturer : m_config.productString;
    return 0;
}

int EmulatedDevice::OnSetFeature(std::span<const uint8_t>) { return EPIPE; }
int EmulatedDevice::OnGetFeature(std::array<uint8_t, kMaxFeatureReport>&, size_t&) { return EPIPE; }

}  // namespace korvane::emu
