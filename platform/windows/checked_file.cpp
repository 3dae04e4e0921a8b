/*
 * Opens, writes and closes files for the Windows code and words its errors. OpenChecked opens
 * first and then examines the handle it got, so its checks hold for the very file the caller goes
 * on to use, even if the path is replaced meanwhile. WriteAll and UniqueHandle::Close leave their
 * reason in the thread's last error, which a caller must fetch before another system call
 * overwrites it.
 */
#include "platform/windows/checked_file.h"

#include <algorithm>
#include <utility>

#include "platform/windows/wide_text.h"

namespace korvane::windows {

UniqueHandle::~UniqueHandle() {
    if (Valid()) CloseHandle(m_handle);
}

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
    // Without this test a move onto itself would close the handle and then keep its stale value.
    if (this != &other) {
        if (Valid()) CloseHandle(m_handle);
        m_handle = other.Release();
    }
    return *this;
}

// Leaves the object empty, so that its destructor does not close a handle that now belongs to the
// caller.
HANDLE UniqueHandle::Release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

// Release empties the object before CloseHandle runs, so even a failed close is not repeated by
// the destructor. Closing an empty object succeeds.
bool UniqueHandle::Close() { return !Valid() || CloseHandle(Release()) != 0; }

std::string ErrorText(DWORD code) {
    // Wide, so that a text in any language reaches the user as UTF-8.
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree below. Inserts are ignored because no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? Utf8(std::wstring_view(text, length)) : std::string();
    LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    return result.empty() ? "Windows error " + std::to_string(code) : result;
}

std::string FileError(const std::string& path, DWORD code) {
    // Windows refuses to open, replace or delete a folder as a file with
    // "Access denied", which sends the user looking for permissions.
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return path + ": Is a directory";
    }
    return path + ": " + ErrorText(code);
}

bool IsMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

UniqueHandle OpenChecked(const std::string& path, const CheckedOpen& how, DWORD& code, std::string& error) {
    // Shared for reading, writing and deleting: another run may replace the
    // file (a rename over it) while this one has it open.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (how.followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    UniqueHandle file(CreateFileW(Wide(path).c_str(), how.access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, how.disposition,
                                  flags, nullptr));
    if (!file.Valid()) {
        // Fetched before FileError, whose own system calls may change the last error.
        code = GetLastError();
        error = FileError(path, code);
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file.Get(), &information)) {
        code = GetLastError();
        error = FileError(path, code);
        return UniqueHandle();
    }
    // Without followLinks the handle is on the link itself and shows this attribute; a link that
    // was followed shows its target's attributes instead.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        code = ERROR_CANT_ACCESS_FILE;
        error = path + ": is a link (a reparse point), which korvane does not follow here";
        return UniqueHandle();
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file.Get()) != FILE_TYPE_DISK) {
        // A code chosen here, not reported by the system; IsMissing does not take it for an absent
        // file.
        code = ERROR_INVALID_PARAMETER;
        error = path + ": is not a regular file";
        return UniqueHandle();
    }
    return file;
}

bool WriteAll(HANDLE file, const void* data, size_t size, std::optional<uint64_t> offset) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // WriteFile counts in a DWORD, so a 3 GiB buffer goes out in at least three rounds.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD written = 0;
        OVERLAPPED at{};
        if (offset) {
            const uint64_t position = *offset + done;
            // The position is split into two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFF);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
        }
        if (!WriteFile(file, bytes + done, chunk, &written, offset ? &at : nullptr)) return false;
        // A write that succeeds without progress would otherwise loop forever.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace korvane::windows
