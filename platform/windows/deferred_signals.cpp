#include "platform/deferred_signals.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/console_encoding.h"
#include "platform/windows/console_events.h"

namespace korvane {

namespace {

constexpr DWORD kNoEvent = MAXDWORD;
std::atomic<DWORD> g_caught{kNoEvent};

// Straight to the handle: the handler runs beside the main thread's streams.
void WriteStandardError(const std::string& text) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

const char* EventName(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        case CTRL_CLOSE_EVENT: return "the closed console";
        case CTRL_LOGOFF_EVENT: return "the logoff";
        case CTRL_SHUTDOWN_EVENT: return "the shutdown";
        default: return "a console event";
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (DeferConsoleEvent(event) == ConsoleEventAnswer::Hold) {
        for (;;) ::Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

ConsoleEventAnswer DeferConsoleEvent(unsigned long event) {
    DWORD expected = kNoEvent;
    if (g_caught.compare_exchange_strong(expected, event)) {
        WriteStandardError(
            "korvane: signal received: finishing the update first, so that the device is not left half-written\r\n");
    }
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? ConsoleEventAnswer::Resume : ConsoleEventAnswer::Hold;
}

DeferredSignals::DeferredSignals() {
    g_caught = kNoEvent;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

DeferredSignals::~DeferredSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    const DWORD caught = g_caught.exchange(kNoEvent);
    if (caught == kNoEvent) return;
    WriteStandardError(std::string("korvane: the update has finished; stopping now for ") + EventName(caught) +
                       "\r\n");
    // As the console's own handling of the event would have ended it; the
    // console keeps its own code page.
    RestoreConsoleEncoding();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace korvane
