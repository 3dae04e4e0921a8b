#include <iostream>
#include <string>
#include <vector>

#include "app/korvane_app.h"
#include "app/console/standard_output.h"
#include "platform/console_encoding.h"
#include "platform/deferred_signals.h"
#include "platform/file_size_signal.h"
#include "platform/program_arguments.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    korvane::ReportFileSizeLimitAsAnError();
    const korvane::Utf8Console console;
    const std::vector<std::string> args = korvane::ProgramArguments(argc, argv);
    korvane::StandardOutput output;
    std::ostream out(&output);
    const korvane::TerminalView terminal{korvane::TerminalRedrawsLines(), korvane::TerminalColumns};
    const int status =
        korvane::FinishStandardOutput(output, korvane::RunKorvane(args, out, std::cerr, terminal), std::cerr);
    // An interruption held off while the flash was written ends the run as
    // it would have, now that everything is said.
    if (const std::optional<int> held = korvane::HeldInterruption()) korvane::EndForInterruption(*held);
    return status;
}
