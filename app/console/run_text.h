// The text a run ends with on standard output, where it is not a JSON
// document: list's lines, the report box, --all's table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/run/device_report.h"
#include "app/run/interface_listing.h"

namespace korvane {

// One line per interface; with reports, the capability report of each
// interface that was read follows its line.
void PrintInterfaceList(const std::vector<ListedInterface>& interfaces, bool withReports, std::ostream& out);

// The report box's text, as a terminal shows it.
void PrintReportBox(const std::string& report, std::ostream& out);

// The table a run of --all ends with: each device, its versions before and
// after, whether it achieved its outcome, and its closing line. Into a pipe
// each device is one line; on a terminal of `columns` columns the closing
// line follows its row, indented and broken between words to fit.
void PrintBenchTable(const std::vector<DeviceReport>& reports, std::ostream& out, int columns = 0);

}  // namespace korvane
