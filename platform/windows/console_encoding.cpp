#include "platform/console_encoding.h"

#include <windows.h>

#include <atomic>

namespace korvane {

namespace {

// The console's own code page while ours is in force, else 0.
std::atomic<UINT> g_consoleCodePage{0};

void GiveCodePageBack() {
    if (const UINT own = g_consoleCodePage.exchange(0); own != 0) SetConsoleOutputCP(own);
}

// A console event outside an update (Ctrl-C, the console closed) ends the
// process from the system's own handler, past every destructor: the console
// gets its code page back first, and the event then goes on to that handler.
BOOL WINAPI RestoreOnConsoleEvent(DWORD) {
    GiveCodePageBack();
    return FALSE;
}

bool IsConsole(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

void UseUtf8Console() {
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
    const UINT own = GetConsoleOutputCP();
    if (own == 0 || own == CP_UTF8) return;
    if (!SetConsoleOutputCP(CP_UTF8)) return;
    g_consoleCodePage = own;
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, TRUE);
}

void RestoreConsoleEncoding() {
    // Never called from the handler itself, which only gives the page back.
    SetConsoleCtrlHandler(RestoreOnConsoleEvent, FALSE);
    GiveCodePageBack();
}

}  // namespace korvane
