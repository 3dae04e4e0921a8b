// The record layout the built-in images must have, checked before a text is
// embedded: the decoder reads fixed character positions and trusts them, so
// a text that is off by one character would decode to garbage silently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

enum class ImageKind { Bootloader, Firmware };

// Bootloader: 188 records of 16 bytes from 0x3000, the last two with byte
// count "0E" and checksum field "00" (both kept as the device expects them).
inline constexpr uint32_t BL_IMAGE_FIRST_ADDRESS = 0x3000;
inline constexpr std::size_t BL_IMAGE_CHECKED_RECORDS = 186;  // with a valid checksum

// Firmware: 2870 records of 16 bytes from 0x4000, one short record, the
// end-of-file record and a carriage return.
inline constexpr uint32_t FW_IMAGE_FIRST_ADDRESS = 0x4000;
inline constexpr std::size_t FW_IMAGE_FULL_RECORDS = 2870;
inline constexpr uint32_t FW_IMAGE_SHORT_RECORD_ADDRESS = 0xF360;
inline constexpr std::size_t FW_IMAGE_SHORT_RECORD_BYTES = 13;
inline constexpr std::string_view FW_IMAGE_SHORT_RECORD_PAD = "FFFFFF";
inline constexpr std::string_view HEX_EOF_RECORD = ":00000001FF\r";

struct LayoutFault {
    std::size_t record = 0;    // record slot: character position / 43
    std::size_t position = 0;  // character position in the text, from 0
    std::string reason;
};

// The first place where `text` departs from the layout of `kind`, or nothing.
std::optional<LayoutFault> CheckImageLayout(ImageKind kind, std::string_view text);

// "FILE: record K (char N): reason"
std::string LayoutFaultMessage(std::string_view fileName, const LayoutFault& fault);

// The checksum that makes the record's bytes (count, address, type, data)
// add up to 0 modulo 256.
uint8_t HexRecordChecksum(std::span<const uint8_t> recordBytes);

// ':' , byte count (data.size()), address, type, data and checksum, in upper case.
std::string FormatHexRecord(uint16_t address, uint8_t type, std::span<const uint8_t> data);

}  // namespace korvane
