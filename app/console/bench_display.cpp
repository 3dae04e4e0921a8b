#include "app/console/bench_display.h"

#include <algorithm>

#include "app/console/console_dialog_host.h"

namespace korvane {

namespace {

// A device's line fits a terminal of 80 columns: it must never wrap, or
// the cursor movements that redraw it would land on the wrong line.
constexpr size_t kLineWidth = 79;
constexpr int kBarWidth = 20;

// A status text on one line.
std::string OneLine(const std::string& text) {
    std::string line = WithUnixLineEnds(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

BenchDisplay::BenchDisplay(std::ostream& out, std::ostream& err, bool terminal, std::vector<std::string> names)
    : m_out(out), m_err(err), m_terminal(terminal) {
    for (std::string& name : names) {
        m_nameWidth = std::max(m_nameWidth, name.size());
        m_devices.push_back(Device{std::move(name), std::nullopt, "", {}});
    }
    if (!m_terminal) return;
    for (Device& device : m_devices) {
        device.line = LineOf(device, "waiting", std::nullopt);
        m_out << device.line << '\n';
    }
    m_out << std::flush;
}

BenchDisplay::~BenchDisplay() {
    const std::lock_guard<std::mutex> held(m_lock);
    for (Device& device : m_devices) EndRepeats(device);
}

std::string BenchDisplay::LineOf(const Device& device, const std::string& status, std::optional<Count> count) const {
    std::string line = device.name;
    line.append(m_nameWidth + 2 - std::min(m_nameWidth, device.name.size()), ' ');
    if (device.phase) line.append("[").append(PhaseName(*device.phase)).append("] ");
    // The bar first: where the line is cut, it is the status text that goes.
    if (count) line += ProgressBar("", count->done, count->total, kBarWidth) + " ";
    line += OneLine(status);
    if (line.size() > kLineWidth) line.resize(kLineWidth);
    return line;
}

void BenchDisplay::Redraw(size_t index) {
    // Up to the device's line, redraw it, and back below the last one.
    const size_t up = m_devices.size() - index;
    m_out << "\033[" << up << "A\r\033[K" << m_devices[index].line << "\033[" << up << "B\r" << std::flush;
}

void BenchDisplay::Print(std::ostream& stream, const std::string& text) {
    if (!m_terminal) {
        stream << text << '\n' << std::flush;
        return;
    }
    // The device lines give way to the printed line and are drawn again below it.
    m_out << "\033[" << m_devices.size() << "A\r\033[J" << std::flush;
    stream << text << '\n' << std::flush;
    for (const Device& device : m_devices) m_out << device.line << '\n';
    m_out << std::flush;
}

void BenchDisplay::EndRepeats(Device& device) {
    if (const std::optional<std::string> repeats = device.repeats.End()) {
        Print(m_err, "korvane: [" + device.name + "] " + *repeats);
    }
}

void BenchDisplay::Status(size_t index, const std::string& text, std::optional<Count> count) {
    const std::lock_guard<std::mutex> held(m_lock);
    Device& device = m_devices[index];
    EndRepeats(device);
    if (m_terminal) {
        device.line = LineOf(device, text, count);
        Redraw(index);
        return;
    }
    std::string lines = WithUnixLineEnds(text);
    size_t start = 0;
    while (start <= lines.size()) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        Print(m_out, "[" + device.name + "] " + lines.substr(start, end - start));
        start = end + 1;
    }
}

void BenchDisplay::BeginPhase(size_t index, Phase phase) {
    const std::lock_guard<std::mutex> held(m_lock);
    m_devices[index].phase = phase;
}

void BenchDisplay::Message(size_t index, const std::string& text) {
    const std::lock_guard<std::mutex> held(m_lock);
    Device& device = m_devices[index];
    if (device.repeats.Again(text)) return;
    EndRepeats(device);
    Print(m_err, "korvane: [" + device.name + "] " + OneLine(text));
    device.repeats.Shown(text);
}

void BenchDisplay::Outcome(size_t index, const std::string& text) {
    const std::lock_guard<std::mutex> held(m_lock);
    Device& device = m_devices[index];
    EndRepeats(device);
    device.phase.reset();
    if (m_terminal) {
        device.line = LineOf(device, text, std::nullopt);
        Redraw(index);
        return;
    }
    Print(m_out, "[" + device.name + "] " + text);
}

}  // namespace korvane
