// Standard output as korvane writes it: a write that fails (a full disk, a
// closed pipe) is remembered with its reason, so that the run can say so and
// fail instead of passing for a success.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace korvane {

class StandardOutput final : public std::streambuf {
public:
    explicit StandardOutput(std::FILE* file = stdout) : m_file(file) {}

    // The errno value of the first write that failed, or 0.
    int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    void NoteFailure();

    std::FILE* m_file;
    int m_error = 0;
};

// Flushes the output; when any write to it failed, says
// "korvane: standard output: REASON" on err and turns the run's exit status
// into a failure.
int FinishStandardOutput(StandardOutput& output, int status, std::ostream& err);

}  // namespace korvane
