/*
 * Saves an emulated device's state as two files, a raw flash image and a text file of flags, and
 * reads them back. The text file marks a finished first save: Create writes it last, and Load
 * takes its absence as a device not saved yet. After that, SaveFlashRange updates the image in
 * place while SaveState replaces the text whole. ParseState reads the lines SaveState writes, in
 * whatever order they stand, and refuses unknown or repeated keys.
 */
#include "emu/device_state_store.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>

#include "core/number_text.h"
#include "hid/report/printable_text.h"
#include "image/version_marks.h"
#include "platform/atomic_file.h"
#include "platform/bounded_read.h"
#include "platform/file_patch.h"

namespace korvane::emu {

namespace {

// The limit of 0xFFFF is what lets the cast to 16 bits keep the value whole. On failure version is
// left unchanged.
bool ParseVersion(const std::string& text, uint16_t& version) {
    const std::optional<uint32_t> value = ParseNumber(text, 0xFFFF);
    if (value) version = static_cast<uint16_t>(*value);
    return value.has_value();
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

DeviceStateStore::DeviceStateStore(std::string directory, std::string stem)
    : m_directory(std::move(directory)), m_stem(std::move(stem)) {}

std::string DeviceStateStore::FlashPath() const { return m_directory + "/" + m_stem + ".flash"; }
std::string DeviceStateStore::StatePath() const { return m_directory + "/" + m_stem + ".state"; }

DeviceStateStore::Found DeviceStateStore::Load(TarvoState& state, std::string& error) const {
    bool flashMissing = false;
    bool stateMissing = false;
    const std::optional<std::string> flash = ReadBoundedFile(FlashPath(), {kFlashSize}, flashMissing, error);
    if (!flash && !flashMissing) return Found::Refused;
    const std::optional<std::string> text = ReadBoundedFile(StatePath(), {kMaxStateFileBytes}, stateMissing, error);
    if (!text && !stateMissing) return Found::Refused;
    // A first use writes the flash, then the state: a flash alone is a first
    // use that was cut short (or is under way), which the next run redoes.
    if (stateMissing) return Found::Nothing;
    // A state without its flash is a device half lost, never a new one:
    // starting it afresh would silently undo what was done to it.
    if (flashMissing) {
        error = FlashPath() + ": missing beside " + FileName(StatePath()) + "; delete " + FileName(StatePath()) +
                " too to start the device afresh";
        return Found::Refused;
    }
    // Bytes stand for flash addresses one to one, so a short image would leave the upper addresses
    // without content; it is refused, not padded.
    if (flash->size() != kFlashSize) {
        error =
            FlashPath() + ": expected " + std::to_string(kFlashSize) + " bytes, found " + std::to_string(flash->size());
        return Found::Refused;
    }
    // The flags are parsed straight into state, so after Refused it may hold some of the file's
    // values. The flash is assigned only once the whole text has been accepted.
    if (!ParseState(*text, state, error)) return Found::Refused;
    state.flash.assign(flash->begin(), flash->end());
    return Found::Saved;
}

bool DeviceStateStore::ParseState(const std::string& text, TarvoState& state, std::string& error) const {
    if (text.empty()) {
        error = StatePath() + ": is empty";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::set<std::string> given;
    while (std::getline(lines, line)) {
        ++number;
        // Blank lines are skipped but already counted, so that the number in an error is the
        // line's place in the file.
        if (line.empty()) continue;
        // A line without the separator, blanks included, becomes all key with an empty value,
        // which no branch below accepts: mode=firmware is refused.
        const auto eq = line.find(" = ");
        const std::string key = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 3);
        const std::string where = StatePath() + ":" + std::to_string(number) + ": ";
        if ((key == "mode" || key == "enumerated") && (value == "firmware" || value == "bootloader")) {
            (key == "mode" ? state.mode : state.enumerated) =
                value == "firmware" ? DeviceMode::Firmware : DeviceMode::Bootloader;
        } else if (key == "unlocked" && (value == "0" || value == "1")) {
            state.unlocked = value == "1";
        } else if (key == "update-complete" && (value == "0" || value == "1")) {
            state.updateComplete = value == "1";
        } else if (key == "version" && ParseVersion(value, state.version)) {
        } else {
            // Known keys with bad values end here as well: version = 0x10000 is past the limit and
            // gets the same message as an unknown key.
            error = where + "cannot read \"" + PrintableText(line) + "\"";
            return false;
        }
        if (!given.insert(key).second) {
            error = where + PrintableText(key) + " is given twice";
            return false;
        }
    }
    // Absent unlocked, update-complete and version lines are accepted, and their fields keep what
    // the caller's state held.
    if (!given.count("mode")) {
        error = StatePath() + ": has no mode line";
        return false;
    }
    // Written by hand without it: the device enumerated as what runs.
    if (!given.count("enumerated")) state.enumerated = state.mode;
    return true;
}

void DeviceStateStore::RemoveLeftovers() const {
    // Only the temporary names of our own saves of the flash and the state.
    const std::string targets[] = {FileName(FlashPath()), FileName(StatePath())};
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory, failed)) {
        const std::string name = entry.path().filename().string();
        const bool ours = std::any_of(std::begin(targets), std::end(targets),
                                      [&](const std::string& target) { return IsTemporaryNameOf(name, target); });
        // Removing never follows a link; a folder of that name is not ours.
        std::error_code ignored;
        if (ours && !entry.is_directory(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}

bool DeviceStateStore::Create(const TarvoState& state, std::string& error) const {
    const std::string_view flash(reinterpret_cast<const char*>(state.flash.data()), state.flash.size());
    // The && keeps the state from being written when the flash could not be.
    return WriteFileAtomically(FlashPath(), flash, ExistingFile::Replace, error) && SaveState(state, error);
}

bool DeviceStateStore::SaveFlashRange(const TarvoState& state, uint32_t first, uint32_t length,
                                      std::string& error) const {
    // The range must lie within state.flash, as the view is built by pointer arithmetic alone. The
    // same offset serves for the vector and the file.
    const std::string_view bytes(reinterpret_cast<const char*>(state.flash.data()) + first, length);
    return WriteIntoFile(FlashPath(), first, bytes, error);
}

bool DeviceStateStore::SaveState(const TarvoState& state, std::string& error) const {
    auto name = [](DeviceMode mode) { return mode == DeviceMode::Firmware ? "firmware" : "bootloader"; };
    // Keys, values and the blanks around the equals sign must match what ParseState compares with.
    // A version of 0x2307 is written as 0x2307, which ParseNumber reads back as hexadecimal.
    const std::string text = std::string("mode = ") + name(state.mode) + "\nenumerated = " + name(state.enumerated) +
                             "\nunlocked = " + (state.unlocked ? "1" : "0") +
                             "\nupdate-complete = " + (state.updateComplete ? "1" : "0") +
                             "\nversion = " + Hex(state.version, 4) + "\n";
    return WriteFileAtomically(StatePath(), text, ExistingFile::Replace, error);
}

}  // namespace korvane::emu
