#include "platform/file_size_signal.h"

namespace korvane {

// Windows has no file-size limit that signals: a write that cannot be done
// fails, and its writer reports it.
void ReportFileSizeLimitAsAnError() {}

}  // namespace korvane
