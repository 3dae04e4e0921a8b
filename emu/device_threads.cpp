#include "emu/device_threads.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace korvane::emu {

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Answers one device until one of stopFds becomes readable.
bool AnswerUntilStopped(size_t device, std::array<int, 2> stopFds, const std::function<int(size_t)>& fileOf,
                        const std::function<bool(size_t, std::string&)>& answer, std::string& error) {
    for (;;) {
        std::array<pollfd, 3> fds = {pollfd{fileOf(device), POLLIN, 0}, pollfd{stopFds[0], POLLIN, 0},
                                     pollfd{stopFds[1], POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            error = Errno("poll");
            return false;
        }
        // Requests first: a caller waiting on its answer should not be cut
        // off by a stop that arrived at the same moment.
        if (fds[0].revents != 0 && !answer(device, error)) return false;
        if (fds[1].revents != 0 || fds[2].revents != 0) return true;
    }
}

}  // namespace

bool AnswerOnThreads(size_t count, int stopFd, const std::function<int(size_t)>& fileOf,
                     const std::function<bool(size_t, std::string&)>& answer, std::string& error) {
    int failed[2];
    if (pipe2(failed, O_CLOEXEC) != 0) {
        error = Errno("pipe");
        return false;
    }
    std::vector<std::string> errors(count);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            if (AnswerUntilStopped(i, {stopFd, failed[0]}, fileOf, answer, errors[i])) return;
            // One device's broken file ends the whole host.
            const ssize_t ignored = write(failed[1], "x", 1);
            static_cast<void>(ignored);
        });
    }
    for (std::thread& thread : threads) thread.join();
    close(failed[0]);
    close(failed[1]);
    for (const std::string& e : errors) {
        if (!e.empty()) {
            error = e;
            return false;
        }
    }
    return true;
}

}  // namespace korvane::emu
