#include <iostream>
#include <string>
#include <vector>

#include "app/korvane_app.h"
#include "platform/file_size_signal.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    korvane::ReportFileSizeLimitAsAnError();
    std::vector<std::string> args(argv + 1, argv + argc);
    return korvane::RunKorvane(args, std::cout, std::cerr, korvane::TerminalRedrawsLines());
}
