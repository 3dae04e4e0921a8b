/*
 * Holds console control events back while a DeferredSignals lives, so that work under way is not
 * cut short. The handler runs on a system thread and records the event in the atomic g_held; the
 * working code asks HeldInterruption when it is ready to stop. The record outlives the
 * DeferredSignals, until it is forgotten or another one is constructed.
 */
#include "platform/deferred_signals.h"

#include <windows.h>

#include <atomic>

#include "platform/console_encoding.h"
#include "platform/windows/console_events.h"

namespace korvane {

namespace {

// Zero cannot mean "none", because CTRL_C_EVENT is 0.
constexpr DWORD kNoEvent = MAXDWORD;
std::atomic<DWORD> g_held{kNoEvent};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (DeferConsoleEvent(event) == ConsoleEventAnswer::Hold) {
        for (;;) ::Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

ConsoleEventAnswer DeferConsoleEvent(unsigned long event) {
    DWORD expected = kNoEvent;
    // Stores only over kNoEvent: if the console closes after a Ctrl-C, Ctrl-C stays recorded, yet
    // the answer is Hold.
    g_held.compare_exchange_strong(expected, event);
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? ConsoleEventAnswer::Resume : ConsoleEventAnswer::Hold;
}

DeferredSignals::DeferredSignals() {
    // Cleared before the handler is registered; the other way round, an event arriving in between
    // would be lost.
    g_held = kNoEvent;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

DeferredSignals::~DeferredSignals() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

std::optional<int> HeldInterruption() {
    const DWORD held = g_held;
    if (held == kNoEvent) return std::nullopt;
    return static_cast<int>(held);
}

void ForgetHeldInterruption() { g_held = kNoEvent; }

std::string InterruptionName(int interruption) {
    switch (static_cast<DWORD>(interruption)) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        case CTRL_CLOSE_EVENT: return "the closed console";
        case CTRL_LOGOFF_EVENT: return "the logoff";
        case CTRL_SHUTDOWN_EVENT: return "the shutdown";
        default: return "a console event";
    }
}

// As the console's own handling of the event would have ended it.
int InterruptedExitStatus(int) { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

void EndForInterruption(int interruption) {
    // The console keeps its own code page.
    RestoreConsoleEncoding();
    ExitProcess(static_cast<UINT>(InterruptedExitStatus(interruption)));
}

}  // namespace korvane
