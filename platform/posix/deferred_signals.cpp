#include "platform/deferred_signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>

namespace korvane {

namespace {

constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_held = 0;
struct sigaction g_previous[std::size(kDeferred)];
struct sigaction g_previousPipe;

// Only async-signal-safe work here: the first one is kept.
void Hold(int signal) {
    if (g_held == 0) g_held = signal;
}

}  // namespace

DeferredSignals::DeferredSignals() {
    g_held = 0;
    struct sigaction action {};
    action.sa_handler = Hold;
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
}

std::optional<int> HeldInterruption() {
    const int held = g_held;
    if (held == 0) return std::nullopt;
    return held;
}

void ForgetHeldInterruption() { g_held = 0; }

std::string InterruptionName(int interruption) {
    const char* name = sigabbrev_np(interruption);
    return name != nullptr ? name : std::to_string(interruption);
}

int InterruptedExitStatus(int interruption) { return 128 + interruption; }

void EndForInterruption(int interruption) {
    // By the signal itself, so that a shell or a script sees what stopped
    // the run, as if it had never been held.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(interruption, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, interruption);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(interruption);
    std::_Exit(InterruptedExitStatus(interruption));
}

}  // namespace korvane
