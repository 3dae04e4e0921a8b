/*
 * Writes the results of a run as plain text to the stream it is handed: the listing of interfaces,
 * a single report, or the table over several devices. Device names and paths go through
 * PrintableText first, and reports with CR LF line ends through WithUnixLineEnds. The table is
 * made in two passes, first all the cells as strings and then the output, because a column's width
 * is known only once every row has been seen.
 */
#include "app/console/run_text.h"

#include <algorithm>
#include <cstdio>

#include "app/console/progress_line.h"
#include "app/dialog/closing_lines.h"
#include "core/number_text.h"
#include "hid/discovery/digitizer.h"
#include "hid/discovery/device_selector.h"
#include "hid/discovery/discovery.h"
#include "hid/report/capability_report.h"
#include "hid/report/printable_text.h"

namespace korvane {

namespace {

// "vvvv:pppp", as USB tools show a device's IDs.
std::string VendorProduct(const HIDD_ATTRIBUTES& attributes) {
    char text[16];
    // Both IDs are 16-bit, so each takes exactly four digits, zero-padded (0x12 gives "0012"), and
    // the nine characters with their terminator fit the buffer.
    std::snprintf(text, sizeof text, "%04x:%04x", attributes.VendorID, attributes.ProductID);
    return text;
}

using Versions = DeviceReport::Versions;

// "-" stands both for versions that were not read at all and for a record in which neither was.
// With one of the two there is no separating space; with both, a bootloader 0x24 and a firmware
// 0x2309 give "BL 24 FW 0x2309".
std::string VersionsText(const std::optional<Versions>& versions) {
    if (!versions || (!versions->bootloader && !versions->firmware)) return "-";
    std::string text;
    if (versions->bootloader) text = "BL " + BootloaderVersionText(*versions->bootloader);
    if (versions->firmware) {
        if (!text.empty()) text += ' ';
        text.append("FW ").append(Hex(*versions->firmware));
    }
    return text;
}

}  // namespace

void PrintInterfaceList(const std::vector<ListedInterface>& interfaces, bool withReports, std::ostream& out) {
    if (interfaces.empty()) out << "no HID interfaces\n";
    for (const ListedInterface& entry : interfaces) {
        // The index as --device takes it.
        out << (entry.chosen ? "*  " : "   ") << IndexText(entry.index) << "  " << PrintableText(entry.path);
        // A name equal to the path would only repeat it, so it is left out.
        if (entry.name && *entry.name != entry.path) out << "  name " << PrintableText(*entry.name);
        if (entry.device) {
            const DeviceDescription& device = *entry.device;
            out << "  " << VendorProduct(device.attributes) << " version " << Hex(device.attributes.VersionNumber)
                << "  usage page " << Hex(device.caps.UsagePage) << " usage " << Hex(device.caps.Usage);
        }
        out << "  marker " << (entry.marker ? "yes" : "no");
        if (entry.device) out << "  " << CollectionName(entry.device->caps) << " collection";
        if (!entry.examined) out << "  (past the " << kDiscoveryIndexLimit << " interfaces discovery examines)";
        if (entry.pathTooLong) {
            out << "  (its path is longer than the " << kMaxDevicePathLength << " characters discovery reads)";
        }
        if (!entry.error.empty()) out << "  " << entry.error;
        if (const std::optional<std::string> why = NotADigitizerBecause(entry)) out << "  not a digitizer: " << *why;
        out << '\n';
        // The report is built from the device's description, so an interface without one gets its
        // line alone even when reports are asked for.
        if (withReports && entry.device) out << WithUnixLineEnds(BuildCapabilityReport(*entry.device));
    }
}

void PrintReportBox(const std::string& report, std::ostream& out) {
    if (!report.empty()) out << WithUnixLineEnds(report);
}

void PrintBenchTable(const std::vector<DeviceReport>& reports, std::ostream& out, int columns) {
    const std::vector<std::string> headings = {"device", "before", "after", "outcome"};
    // The headings are row 0, so they count towards the widths, and the row of reports[i - 1] is
    // rows[i].
    std::vector<std::vector<std::string>> rows = {headings};
    for (const DeviceReport& r : reports) {
        // After the restart: what the device reported, or that it did not come back.
        const std::string after = r.cameBack == false ? "not back" : VersionsText(r.after);
        rows.push_back({PrintableText(r.name), VersionsText(r.before), after, r.achieved ? "done" : "FAILED"});
    }
    std::vector<size_t> widths(headings.size(), 0);
    for (const auto& row : rows) {
        // Measured in columns and not in bytes, or a name with multi-byte characters would push
        // the cells after it out of line.
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayColumns(row[c]));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string text;
        for (size_t c = 0; c < rows[i].size(); ++c) {
            text += rows[i][c];
            // The width is the largest in its column, so the subtraction cannot go below 2: in a
            // column 8 wide, a cell of 5 gets 5 spaces. The last cell gets none, so that no line
            // ends in padding.
            if (c + 1 < rows[i].size()) text.append(widths[c] + 2 - DisplayColumns(rows[i][c]), ' ');
        }
        // With no width to fit, the closing line joins its row, which keeps one line per device.
        // The heading has no closing line, and i - 1 would wrap around for it.
        if (i == 0 || columns <= 0) {
            if (i > 0) text += "  " + reports[i - 1].ClosingLine();
            out << text << '\n';
            continue;
        }
        // From here on columns is at least 1, so the cast never sees a negative number.
        out << CutToColumns(text, static_cast<size_t>(columns - 1)) << '\n';
        constexpr size_t kIndent = 4;
        // Compared as int, since an unsigned difference would wrap around on a narrow terminal. At
        // 80 columns the room is 79 - 4 = 75; at 15 or fewer it stays at 10, even if the indented
        // line is then wider than the terminal.
        const size_t room =
            columns - 1 > static_cast<int>(kIndent) + 10 ? static_cast<size_t>(columns - 1) - kIndent : 10;
        for (const std::string& line : WrapWords(reports[i - 1].ClosingLine(), room)) {
            out << std::string(kIndent, ' ') << line << '\n';
        }
    }
    out << std::flush;
}

}  // namespace korvane
