#include "platform/deferred_signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <iterator>
#include <string>

namespace korvane {

namespace {

constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_caught = 0;
struct sigaction g_previous[std::size(kDeferred)];
struct sigaction g_previousPipe;

void Note(int signal) {
    if (g_caught == 0) {
        g_caught = signal;
        // Only async-signal-safe calls here.
        static const char text[] =
            "korvane: signal received: finishing the update first, so that the device is not left half-written\n";
        const ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
    }
}

}  // namespace

DeferredSignals::DeferredSignals() {
    g_caught = 0;
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kDeferred); ++i) {
        sigaction(kDeferred[i], nullptr, &g_previous[i]);
        // A signal ignored when korvane started (nohup, a script's
        // background job) stays ignored: nobody asked it to stop.
        if (g_previous[i].sa_handler != SIG_IGN) sigaction(kDeferred[i], &action, nullptr);
    }
    // A reader that went away (korvane update | head) must not stop the
    // write either: output to it is simply lost.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

DeferredSignals::~DeferredSignals() {
    for (size_t i = 0; i < std::size(kDeferred); ++i) sigaction(kDeferred[i], &g_previous[i], nullptr);
    sigaction(SIGPIPE, &g_previousPipe, nullptr);
    const int caught = g_caught;
    if (caught == 0) return;
    const std::string text = std::string("korvane: the update has finished; stopping now for ") + sigabbrev_np(caught) +
                             "\n";
    const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
    raise(caught);
}

}  // namespace korvane
