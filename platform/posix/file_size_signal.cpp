/*
 * With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG instead of ending the
 * process.
 */
#include "platform/file_size_signal.h"

#include <signal.h>

namespace korvane {

void ReportFileSizeLimitAsAnError() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace korvane
