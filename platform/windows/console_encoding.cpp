#include "platform/console_encoding.h"

#include <windows.h>

#include <atomic>

namespace korvane {

namespace {

// The console's own code page while ours is in force, else 0.
std::atomic<UINT> g_consoleCodePage{0};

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
    if (SetConsoleOutputCP(CP_UTF8)) g_consoleCodePage = own;
}

void RestoreConsoleEncoding() {
    if (const UINT own = g_consoleCodePage.exchange(0); own != 0) SetConsoleOutputCP(own);
}

}  // namespace korvane
