/*
 * Replaces whatever file stands at a path with a new one that grows by appended text. Create
 * removes the old entry, creates the file and hands its open handle to a WindowsGrowingFile, which
 * keeps it for its whole life.
 */
#include "platform/growing_file.h"

#include "platform/windows/checked_file.h"
#include "platform/windows/wide_text.h"

namespace korvane {

namespace {

class WindowsGrowingFile final : public GrowingFile {
public:
    WindowsGrowingFile(std::string path, windows::UniqueHandle file)
        : m_path(std::move(path)), m_file(std::move(file)) {}

    bool Append(std::string_view text, std::string& error) override {
        // No offset is passed, so the text lands at the handle's file position, just after the
        // previous piece. A failure can leave part of it written.
        if (windows::WriteAll(m_file.Get(), text.data(), text.size())) return true;
        error = windows::FileError(m_path, GetLastError());
        return false;
    }

private:
    std::string m_path;
    windows::UniqueHandle m_file;
};

}  // namespace

std::unique_ptr<GrowingFile> GrowingFile::Create(const std::string& path, std::string& error) {
    // DeleteFile removes a link itself, never what it points to.
    if (!DeleteFileW(windows::Wide(path).c_str())) {
        const DWORD reason = GetLastError();
        // Nothing to remove is the normal case for a first run.
        if (!windows::IsMissing(reason)) {
            error = windows::FileError(path, reason);
            return nullptr;
        }
    }
    DWORD code = 0;
    // CREATE_NEW fails if something has taken the path again since the removal.
    windows::UniqueHandle file = windows::OpenChecked(path, {GENERIC_WRITE, CREATE_NEW}, code, error);
    if (!file.Valid()) return nullptr;
    return std::make_unique<WindowsGrowingFile>(path, std::move(file));
}

const char* PlatformName() { return "windows"; }

}  // namespace korvane
