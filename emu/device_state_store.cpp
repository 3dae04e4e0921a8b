#include "emu/device_state_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "image/version_marks.h"

namespace korvane::emu {

namespace {

bool ReadWhole(const std::string& path, std::string& content, bool& missing, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        missing = errno == ENOENT;
        if (!missing) error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return true;
}

std::string Hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

bool ParseVersion(const std::string& text, uint16_t& version) {
    unsigned value = 0;
    const bool hex = text.rfind("0x", 0) == 0;
    const char* begin = text.data() + (hex ? 2 : 0);
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), value, hex ? 16 : 10);
    if (begin == text.data() + text.size() || ec != std::errc() || ptr != text.data() + text.size() || value > 0xFFFF) {
        return false;
    }
    version = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, const void* data, size_t size, std::string& error) {
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = temporary + ": " + std::strerror(n < 0 ? errno : EIO);
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

DeviceStateStore::DeviceStateStore(std::string directory, std::string stem)
    : m_directory(std::move(directory)), m_stem(std::move(stem)) {}

std::string DeviceStateStore::FlashPath() const { return m_directory + "/" + m_stem + ".flash"; }
std::string DeviceStateStore::StatePath() const { return m_directory + "/" + m_stem + ".state"; }

bool DeviceStateStore::Load(TarvoState& state, std::string& error) const {
    error.clear();
    std::string flash;
    std::string text;
    bool missing = false;
    if (!ReadWhole(FlashPath(), flash, missing, error)) return false;
    if (flash.size() != kFlashSize) {
        error = FlashPath() + ": expected " + std::to_string(kFlashSize) + " bytes, found " +
                std::to_string(flash.size());
        return false;
    }
    if (!ReadWhole(StatePath(), text, missing, error)) {
        if (missing) error = StatePath() + ": missing beside its flash image";
        return false;
    }
    state.flash.assign(flash.begin(), flash.end());

    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool enumeratedGiven = false;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty()) continue;
        const auto eq = line.find(" = ");
        const std::string key = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 3);
        const auto bad = [&] {
            error = StatePath() + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        };
        if ((key == "mode" || key == "enumerated") && (value == "firmware" || value == "bootloader")) {
            (key == "mode" ? state.mode : state.enumerated) =
                value == "firmware" ? DeviceMode::Firmware : DeviceMode::Bootloader;
            enumeratedGiven |= key == "enumerated";
        } else if (key == "unlocked" && (value == "0" || value == "1")) {
            state.unlocked = value == "1";
        } else if (key == "update-complete" && (value == "0" || value == "1")) {
            state.updateComplete = value == "1";
        } else if (key == "version" && ParseVersion(value, state.version)) {
        } else {
            return bad();
        }
    }
    // Written by hand without it: the device enumerated as what runs.
    if (!enumeratedGiven) state.enumerated = state.mode;
    return true;
}

bool DeviceStateStore::Save(const TarvoState& state, std::string& error) const {
    return ReplaceFile(FlashPath(), state.flash.data(), state.flash.size(), error) && SaveState(state, error);
}

bool DeviceStateStore::SaveFlashRange(const TarvoState& state, uint32_t first, uint32_t length,
                                      std::string& error) const {
    const int fd = open(FlashPath().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = FlashPath() + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pwrite(fd, state.flash.data() + first + done, length - done, first + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = FlashPath() + ": " + std::strerror(n < 0 ? errno : EIO);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0 || (error = FlashPath() + ": " + std::strerror(errno), false);
}

bool DeviceStateStore::SaveState(const TarvoState& state, std::string& error) const {
    auto name = [](DeviceMode mode) { return mode == DeviceMode::Firmware ? "firmware" : "bootloader"; };
    const std::string text = std::string("mode = ") + name(state.mode) + "\nenumerated = " + name(state.enumerated) +
                             "\nunlocked = " + (state.unlocked ? "1" : "0") +
                             "\nupdate-complete = " + (state.updateComplete ? "1" : "0") +
                             "\nversion = 0x" + Hex(state.version) + "\n";
    return ReplaceFile(StatePath(), text.data(), text.size(), error);
}

}  // namespace korvane::emu
