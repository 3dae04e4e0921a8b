/*
 * Turns the hex texts into one integer per byte by computing where each digit pair must stand,
 * without looking at marks, counts or checksums. The Decode overload without arguments passes the
 * built-in texts to the other, which fills the bootloader array, the firmware array and then the
 * tail.
 */
#include "image/firmware_images.h"

#include <cstddef>
#include <type_traits>

#include "image/image_texts.h"

namespace korvane {
namespace {

// The NUL for a missing character counts as digit 0, so a short text decodes to zeros.
char CharAt(std::span<const char> text, std::size_t index) { return index < text.size() ? text[index] : '\0'; }

// The high digit comes first: "1F" gives 16 * 1 + 15 = 31.
int32_t ByteAt(std::span<const char> text, std::size_t index) {
    return 16 * HexDigitValue(CharAt(text, index)) + HexDigitValue(CharAt(text, index + 1));
}

// Data byte i of record slot k starts at 43k + 9 + 2i.
std::size_t DataPosition(std::size_t slot, std::size_t i) { return slot * HEX_RECORD_LENGTH + 9 + 2 * i; }

// The loops in Decode index the arrays unchecked, so the record counts must fit them.
static_assert(16 * BL_IMAGE_RECORDS <= std::extent_v<decltype(CFirmwareImages::m_anBlImage)>);
static_assert(16 * FW_IMAGE_RECORDS <= std::extent_v<decltype(CFirmwareImages::m_anFwImage)>);

}  // namespace

int HexDigitValue(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void CFirmwareImages::Decode() { Decode(std::span<const char>(BL_IMAGE_HEX), std::span<const char>(FW_IMAGE_HEX)); }

void CFirmwareImages::Decode(std::span<const char> bl, std::span<const char> fw) {
    m_nBlRecords = static_cast<int32_t>(BL_IMAGE_RECORDS);
    for (std::size_t k = 0; k < BL_IMAGE_RECORDS; ++k)
        for (std::size_t i = 0; i < 16; ++i) m_anBlImage[16 * k + i] = ByteAt(bl, DataPosition(k, i));

    m_nFwRecords = static_cast<int32_t>(FW_IMAGE_RECORDS);
    // "4000" at characters 3 to 6 gives 256 * 64 + 0 = 16384.
    m_nFirstAddress = 256 * ByteAt(fw, 3) + ByteAt(fw, 5);
    for (std::size_t k = 0; k < FW_IMAGE_RECORDS; ++k)
        for (std::size_t i = 0; i < 16; ++i) m_anFwImage[16 * k + i] = ByteAt(fw, DataPosition(k, i));

    // The slot behind the records: its data pairs up to a carriage return.
    const std::size_t tail = FW_IMAGE_RECORDS * HEX_RECORD_LENGTH;
    // With ":00000001FF" and a carriage return, i = 0 stores 255 and i = 1 stops, so the count is
    // 1.
    for (std::size_t i = 0; i < 16; ++i) {
        if (CharAt(fw, DataPosition(FW_IMAGE_RECORDS, i)) == '\r') {
            m_nTailCount = static_cast<int32_t>(i);
            break;
        }
        m_anTail[i] = ByteAt(fw, DataPosition(FW_IMAGE_RECORDS, i));
    }
    m_nLastAddress = 256 * ByteAt(fw, tail + 3) + ByteAt(fw, tail + 5);
}

}  // namespace korvane
