/*
 * Shows the progress of several devices on one pair of streams. The public calls take the lock,
 * update the device's state, and then either redraw its line on a terminal or print a line with
 * its name in front. Redraw and Print rely on the cursor resting just below the last device line,
 * and leave it there again. The private helpers take no lock themselves, so their callers must
 * hold it.
 */
#include "app/console/bench_display.h"

#include <algorithm>

#include "app/console/console_dialog_host.h"
#include "app/console/progress_line.h"

namespace korvane {

BenchDisplay::BenchDisplay(std::ostream& out, std::ostream& err, TerminalView terminal, std::vector<std::string> names,
                           const std::vector<std::vector<PhaseWork>>& plan)
    : m_out(out), m_err(err), m_terminal(std::move(terminal)) {
    for (std::string& name : names) {
        m_nameColumns = std::max(m_nameColumns, DisplayColumns(name));
        m_devices.push_back(Device{std::move(name), CommandProgress(plan), "waiting", "", {}});
    }
    if (!m_terminal.redraws) return;
    m_drawnWidth = m_terminal.Columns();
    // A second loop, because each line is padded to the widest name, known only after the first.
    // The last newline puts the cursor where Redraw and Print expect it.
    for (Device& device : m_devices) {
        device.line = LineOf(device);
        m_out << device.line << '\n';
    }
    m_out << std::flush;
}

BenchDisplay::~BenchDisplay() {
    const std::lock_guard<std::mutex> held(m_lock);
    for (Device& device : m_devices) EndRepeats(device);
}

// The function is later called with the lock held, so it must not call back into this display: the
// mutex is not recursive.
void BenchDisplay::WatchInterruptions(std::function<bool()> held) {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_interruptionHeld = std::move(held);
}

std::string BenchDisplay::LineOf(const Device& device) const {
    ProgressLineParts parts;
    parts.name = device.name;
    parts.nameColumns = m_nameColumns;
    // Without a plan the line has neither percentage nor bar.
    if (device.progress.Planned()) parts.percent = device.progress.Percent();
    parts.phase = device.progress.CurrentPhase();
    parts.status = OneLine(device.status);
    return ProgressLine(parts, m_drawnWidth);
}

void BenchDisplay::Redraw(size_t index) {
    const int width = m_terminal.Columns();
    if (width != m_drawnWidth) {
        // Resized: every line is drawn again for the new width.
        m_drawnWidth = width;
        m_out << "\033[" << m_devices.size() << "A\r\033[J";
        for (Device& device : m_devices) {
            device.line = LineOf(device);
            m_out << device.line << '\n';
        }
        m_out << std::flush;
        return;
    }
    Device& device = m_devices[index];
    device.line = LineOf(device);
    // Up to the device's line, redraw it, and back below the last one.
    const size_t up = m_devices.size() - index;
    // With three devices, index 1 gives up = 2: two lines up from below the last line is the
    // middle one, and two down returns.
    m_out << "\033[" << up << "A\r\033[K" << device.line << "\033[" << up << "B\r" << std::flush;
}

void BenchDisplay::Print(std::ostream& stream, const std::string& text) {
    if (!m_terminal.redraws) {
        stream << text << '\n' << std::flush;
        return;
    }
    // The device lines give way to the printed line and are drawn again
    // below it, as wide as the terminal is now.
    m_out << "\033[" << m_devices.size() << "A\r\033[J" << std::flush;
    // The clearing above is flushed first, since this stream may be the error stream and its text
    // must not overtake it.
    stream << text << '\n' << std::flush;
    m_drawnWidth = m_terminal.Columns();
    for (Device& device : m_devices) {
        device.line = LineOf(device);
        m_out << device.line << '\n';
    }
    m_out << std::flush;
}

void BenchDisplay::SayInterruption() {
    if (m_interruptionSaid || !m_interruptionHeld || !m_interruptionHeld()) return;
    // Set before printing, so the notice comes once for all devices together.
    m_interruptionSaid = true;
    Print(m_err, std::string("korvane: ") + kInterruptionHeldText);
}

// End also resets the count, so a second call prints nothing.
void BenchDisplay::EndRepeats(Device& device) {
    if (const std::optional<std::string> repeats = device.repeats.End()) {
        Print(m_err, "korvane: [" + device.name + "] " + *repeats);
    }
}

void BenchDisplay::Status(size_t index, const std::string& text, std::optional<Count> count) {
    const std::lock_guard<std::mutex> held(m_lock);
    SayInterruption();
    Device& device = m_devices[index];
    if (count) device.progress.Advance(count->done, count->total);
    device.status = text;
    // On a terminal a status text does not end a row of repeated messages, as it only changes the
    // device's line.
    if (m_terminal.redraws) {
        Redraw(index);
        return;
    }
    EndRepeats(device);
    std::string lines = WithUnixLineEnds(text);
    size_t start = 0;
    // "ab\ncd" has size 5: the first pass prints "ab" and sets start to 3, the second finds no
    // newline, prints "cd" and sets start to 6. An empty text still prints one line with the name.
    while (start <= lines.size()) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        Print(m_out, "[" + device.name + "] " + lines.substr(start, end - start));
        start = end + 1;
    }
}

void BenchDisplay::BeginPhase(size_t index, Phase phase) {
    const std::lock_guard<std::mutex> held(m_lock);
    m_devices[index].progress.BeginPhase(phase);
    if (m_terminal.redraws) Redraw(index);
}

// Nothing is drawn here; the new plan shows at the device's next redraw.
void BenchDisplay::PlanPhases(size_t index, std::span<const PhaseWork> rest) {
    const std::lock_guard<std::mutex> held(m_lock);
    m_devices[index].progress.PlanPhases(rest);
}

void BenchDisplay::AdvancePhase(size_t index, int done, int total) {
    const std::lock_guard<std::mutex> held(m_lock);
    m_devices[index].progress.Advance(done, total);
    if (m_terminal.redraws) Redraw(index);
}

void BenchDisplay::Message(size_t index, const std::string& text) {
    const std::lock_guard<std::mutex> held(m_lock);
    SayInterruption();
    Device& device = m_devices[index];
    if (device.repeats.Again(text)) return;
    // The count owed for the previous message goes out before the new one, so that it stands
    // beneath the message it refers to.
    EndRepeats(device);
    Print(m_err, "korvane: [" + device.name + "] " + OneLine(text));
    device.repeats.Shown(text);
}

void BenchDisplay::Outcome(size_t index, const std::string& text, bool succeeded) {
    const std::lock_guard<std::mutex> held(m_lock);
    SayInterruption();
    Device& device = m_devices[index];
    EndRepeats(device);
    // Ended before the redraw, so that the line already shows the progress after this piece.
    device.progress.EndPiece(succeeded);
    device.status = text;
    if (m_terminal.redraws) {
        Redraw(index);
        return;
    }
    Print(m_out, "[" + device.name + "] " + text);
}

}  // namespace korvane
