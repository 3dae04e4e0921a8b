// The built-in images decoded from their Intel HEX text into byte values, by
// fixed character positions (see image/image_texts.h): the data bytes of every
// record slot, the first load address, and the tail slot behind the firmware's
// record slots.
#pragma once

#include <cstdint>
#include <span>

namespace korvane {

// '1'-'9' and 'A'-'F' give their value; every other character gives 0.
int HexDigitValue(char c);

struct CFirmwareImages {
    int32_t m_nLastAddress = 0;   // load address field of the tail slot
    int32_t m_nFirstAddress = 0;  // load address field of the firmware's first record
    int32_t m_nBlRecords = 0;
    int32_t m_nFwRecords = 0;
    int32_t m_nTailCount = 0;  // data pairs in the tail slot before its carriage return
    int32_t m_anTail[16] = {};
    int32_t m_anFwImage[110850] = {};  // 16 per firmware record slot
    int32_t m_anBlImage[9000] = {};    // 16 per bootloader record slot

    // Whether a decode has run: until then every count and address is 0.
    bool Decoded() const { return m_nBlRecords > 0 && m_nFwRecords > 0; }

    // Decodes the built-in texts.
    void Decode();
    // Decodes the given texts; characters past a text's end read as NUL.
    void Decode(std::span<const char> bl, std::span<const char> fw);
};

}  // namespace korvane
