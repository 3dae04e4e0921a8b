/*
 * Hands a stream's characters straight to a C FILE and keeps the errno of the first failure. No
 * put area is set up, so the only buffering is the FILE's, and a failed write may show only at a
 * flush. FinishStandardOutput therefore has to follow the last write.
 */
#include "app/console/standard_output.h"

#include <cerrno>
#include <cstring>

namespace korvane {

void StandardOutput::NoteFailure() {
    // The callers clear errno before each C call, so a value here belongs to that call. EIO stands
    // in when none was set, because 0 means that nothing failed.
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize StandardOutput::xsputn(const char* data, std::streamsize size) {
    errno = 0;
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(size), m_file);
    if (written != static_cast<size_t>(size)) NoteFailure();
    return static_cast<std::streamsize>(written);
}

int StandardOutput::sync() {
    errno = 0;
    if (std::fflush(m_file) == 0) return 0;
    NoteFailure();
    return -1;
}

int FinishStandardOutput(StandardOutput& output, int status, std::ostream& err) {
    output.pubsync();
    if (output.Error() == 0) return status;
    err << "korvane: standard output: " << std::strerror(output.Error()) << "\n" << std::flush;
    return status == 0 ? 1 : status;
}

}  // namespace korvane
