#include <iostream>
#include <string>
#include <vector>

#include "app/korvane_app.h"
#include "app/console/standard_output.h"
#include "platform/console_encoding.h"
#include "platform/file_size_signal.h"
#include "platform/program_arguments.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    korvane::ReportFileSizeLimitAsAnError();
    const korvane::Utf8Console console;
    const std::vector<std::string> args = korvane::ProgramArguments(argc, argv);
    korvane::StandardOutput output;
    std::ostream out(&output);
    const int status = korvane::RunKorvane(args, out, std::cerr, korvane::TerminalRedrawsLines());
    return korvane::FinishStandardOutput(output, status, std::cerr);
}
