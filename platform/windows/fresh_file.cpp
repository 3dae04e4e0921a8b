#include "platform/fresh_file.h"

#include "platform/windows/checked_file.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

// The entry may not be removed (the file is read-only, or the folder lets
// this user write but not delete): rewrite the file it names, if it is a
// plain file with no other name whose content this would change.
bool RewriteInPlace(const std::string& path, std::string_view content, DWORD removeError, std::string& error) {
    DWORD code = 0;
    std::string ignored;
    windows::UniqueHandle file = windows::OpenChecked(path, {GENERIC_WRITE, OPEN_EXISTING}, code, ignored);
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &information) || information.nNumberOfLinks != 1) {
        error = windows::FileError(path, removeError);
        return false;
    }
    if (!windows::WriteAll(file.Get(), content.data(), content.size(), 0) || !SetEndOfFile(file.Get()) ||
        !file.Close()) {
        error = windows::FileError(path, GetLastError());
        return false;
    }
    return true;
}

}  // namespace

bool WriteFreshFile(const std::string& path, std::string_view content, std::string& error) {
    // DeleteFile removes a link itself, never what it points to.
    if (!DeleteFileW(windows::Wide(path).c_str())) {
        const DWORD reason = GetLastError();
        if (reason == ERROR_ACCESS_DENIED) return RewriteInPlace(path, content, reason, error);
        if (!windows::IsMissing(reason)) {
            error = windows::FileError(path, reason);
            return false;
        }
    }
    // CREATE_NEW: if anything reappears at the path after the removal,
    // creation fails instead of writing through it.
    DWORD code = 0;
    windows::UniqueHandle file = windows::OpenChecked(path, {GENERIC_WRITE, CREATE_NEW}, code, error);
    if (!file.Valid()) return false;
    if (!windows::WriteAll(file.Get(), content.data(), content.size()) || !file.Close()) {
        error = windows::FileError(path, GetLastError());
        file.Close();
        DeleteFileW(windows::Wide(path).c_str());
        return false;
    }
    return true;
}

}  // namespace korvane
