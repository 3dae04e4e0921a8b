// Writes the placeholder bootloader and firmware images: the record layout of
// the real ones, with made-up content from a fixed-seed generator (so every
// build embeds the same bytes) and the versions the tool expects after an
// update at the places the device reads them.
//
//   make_placeholder_images BOOTLOADER.hex FIRMWARE.hex

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "image/image_layout_check.h"
#include "image/image_texts.h"
#include "image/version_marks.h"

namespace korvane {
namespace {

class XorShift32 {
public:
    explicit XorShift32(uint32_t seed) : m_state(seed) {}
    uint8_t NextByte() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<uint8_t>(m_state >> 24);
    }

private:
    uint32_t m_state;
};

constexpr uint32_t kSeed = 0x4B6F7276;

// The bootloader's erased gap and its unwritten last block stay 0xFF, as the
// layout has them; nowhere else may a whole record be 0xFF.
constexpr uint32_t kBlGapFirst = 0x3A60;
constexpr uint32_t kBlGapEnd = 0x3AE0;
constexpr std::size_t kBlBytes = BL_IMAGE_RECORDS * 16;  // 0x3000-0x3BBF
constexpr std::size_t kFwBytes = FW_IMAGE_FULL_RECORDS * 16 + FW_IMAGE_SHORT_RECORD_BYTES;

bool AllErased(const uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != 0xFF) return false;
    return true;
}

std::vector<uint8_t> BootloaderBytes(XorShift32& random) {
    std::vector<uint8_t> bytes(kBlBytes);
    for (auto& b : bytes) b = random.NextByte();
    for (uint32_t a = kBlGapFirst; a < kBlGapEnd; ++a) bytes[a - BL_IMAGE_FIRST_ADDRESS] = 0xFF;
    const std::size_t last = kBlBytes - 16;  // record 187
    for (std::size_t i = last; i < kBlBytes; ++i) bytes[i] = 0xFF;
    bytes[last - 2] = bytes[last - 1] = 0xFF;  // data bytes 14 and 15 of record 186
    bytes[kBootloaderVersionAddress - BL_IMAGE_FIRST_ADDRESS] = static_cast<uint8_t>(BL_VERSION_CURRENT);
    for (std::size_t k = 0; k + 1 < BL_IMAGE_RECORDS; ++k) {
        const uint32_t address = BL_IMAGE_FIRST_ADDRESS + 16 * static_cast<uint32_t>(k);
        if (address >= kBlGapFirst && address < kBlGapEnd) continue;
        if (AllErased(&bytes[16 * k], 16)) bytes[16 * k] = 0x00;
    }
    return bytes;
}

// Record 186 keeps the checksum field "00"; it must not be valid by chance,
// whether the 14 bytes of its count or all 16 are summed.
bool ZeroChecksumValid(const std::vector<uint8_t>& bytes, std::size_t k) {
    const uint32_t address = BL_IMAGE_FIRST_ADDRESS + 16 * static_cast<uint32_t>(k);
    unsigned sum = 0x0E + (address >> 8) + (address & 0xFF);
    for (std::size_t i = 0; i < 16; ++i) {
        sum += bytes[16 * k + i];
        if ((i == 13 || i == 15) && (sum & 0xFF) == 0) return true;
    }
    return false;
}

std::string BootloaderText() {
    XorShift32 random(kSeed);
    std::vector<uint8_t> bytes = BootloaderBytes(random);
    const std::size_t k = BL_IMAGE_RECORDS - 2;
    while (ZeroChecksumValid(bytes, k) || AllErased(&bytes[16 * k], 16)) ++bytes[16 * k];
    std::string text;
    for (std::size_t k = 0; k < BL_IMAGE_RECORDS; ++k) {
        const auto address = static_cast<uint16_t>(BL_IMAGE_FIRST_ADDRESS + 16 * k);
        std::string record = FormatHexRecord(address, 0, std::span(&bytes[16 * k], 16));
        if (k >= BL_IMAGE_CHECKED_RECORDS) {
            record.replace(1, 2, "0E");
            record.replace(HEX_RECORD_LENGTH - 2, 2, "00");
        }
        text += record;
    }
    return text;
}

std::string FirmwareText() {
    XorShift32 random(kSeed ^ 0xF1F1F1F1u);
    std::vector<uint8_t> bytes(kFwBytes);
    for (auto& b : bytes) b = random.NextByte();
    const std::size_t version = kFirmwareVersionAddress - FW_IMAGE_FIRST_ADDRESS;
    bytes[version] = static_cast<uint8_t>(FW_VERSION_CURRENT & 0xFF);
    bytes[version + 1] = static_cast<uint8_t>(FW_VERSION_CURRENT >> 8);
    for (std::size_t at = 0; at < kFwBytes; at += 16) {
        const std::size_t n = std::min<std::size_t>(16, kFwBytes - at);
        if (AllErased(&bytes[at], n)) bytes[at] = 0x00;
    }
    std::string text;
    for (std::size_t at = 0; at < kFwBytes; at += 16) {
        const std::size_t n = std::min<std::size_t>(16, kFwBytes - at);
        text += FormatHexRecord(static_cast<uint16_t>(FW_IMAGE_FIRST_ADDRESS + at), 0, std::span(&bytes[at], n));
    }
    text += FW_IMAGE_SHORT_RECORD_PAD;
    text += HEX_EOF_RECORD;
    return text;
}

bool Write(const char* path, ImageKind kind, const std::string& text) {
    if (const auto fault = CheckImageLayout(kind, text)) {
        std::fprintf(stderr, "%s\n", LayoutFaultMessage(path, *fault).c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", path);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BOOTLOADER.hex FIRMWARE.hex\n", argv[0]);
        return 2;
    }
    using namespace korvane;
    const bool ok =
        Write(argv[1], ImageKind::Bootloader, BootloaderText()) && Write(argv[2], ImageKind::Firmware, FirmwareText());
    return ok ? 0 : 1;
}
