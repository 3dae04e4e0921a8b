// Runs part of a test in a child process: to race real processes against
// each other, to keep a run that might hang from hanging the test, and to
// act as an unprivileged user when the tests run as root, who ignores file
// modes.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace korvane::testing {

// The user a root test acts as when it needs file modes to matter.
inline constexpr uid_t kNobody = 65534;

struct ChildProcess {
    pid_t pid = -1;
    FILE* out = nullptr;
    FILE* err = nullptr;
};

struct ChildResult {
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

enum class RunAs { Self, Unprivileged };

// Hands a folder and all in it to the unprivileged user, when root.
inline void GiveToUnprivileged(const std::string& path) {
    if (geteuid() != 0) return;
    namespace fs = std::filesystem;
    if (lchown(path.c_str(), kNobody, kNobody) != 0) return;
    for (const auto& entry : fs::recursive_directory_iterator(path, fs::directory_options::none)) {
        if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return;
    }
}

// Starts body in a child; it ends with body's result. A child that runs
// for more than `seconds` is ended by SIGALRM, so nothing hangs the tests.
inline ChildProcess StartChild(const std::function<int(std::ostream& out, std::ostream& err)>& body,
                               RunAs who = RunAs::Self, unsigned seconds = 20) {
    ChildProcess child;
    child.out = std::tmpfile();
    child.err = std::tmpfile();
    std::fflush(nullptr);
    child.pid = fork();
    if (child.pid != 0) return child;
    alarm(seconds);
    if (who == RunAs::Unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(125);
    }
    std::ostringstream out;
    std::ostringstream err;
    const int code = body(out, err);
    const std::string o = out.str();
    const std::string e = err.str();
    if (std::fwrite(o.data(), 1, o.size(), child.out) != o.size() ||
        std::fwrite(e.data(), 1, e.size(), child.err) != e.size() || std::fflush(nullptr) != 0) {
        _exit(126);
    }
    _exit(code);
}

inline std::string ReadAll(FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

inline ChildResult WaitFor(ChildProcess child) {
    ChildResult result;
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadAll(child.out);
    result.err = ReadAll(child.err);
    return result;
}

inline ChildResult RunInChild(const std::function<int(std::ostream& out, std::ostream& err)>& body,
                              RunAs who = RunAs::Self) {
    return WaitFor(StartChild(body, who));
}

}  // namespace korvane::testing
