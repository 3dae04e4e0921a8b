#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/file_size_signal.h"
#include "app/korvane_app.h"

int main(int argc, char** argv) {
    korvane::ReportFileSizeLimitAsAnError();
    std::vector<std::string> args(argv + 1, argv + argc);
    return korvane::RunKorvane(args, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
