// The program's command-line arguments (without its name), as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// On Windows main's argv is in the ANSI code page, which loses every
// character outside it: the arguments are read anew from the process's
// wide command line there, and argc and argv are not used.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace korvane
