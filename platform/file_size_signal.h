// A write past the file-size limit (ulimit -f) raises SIGXFSZ on POSIX,
// whose default action kills the process without a word of which file it
// was writing. (Windows has no such limit: there it does nothing.)
#pragma once

namespace korvane {

// From now on such a write fails with EFBIG instead, and whoever writes the
// file reports it by name.
void ReportFileSizeLimitAsAnError();

}  // namespace korvane
