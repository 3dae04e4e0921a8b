// The digitizer's flash protocol: report IDs, command bytes and answer
// values. Device and tool share them, and nothing else: the layer stands
// on no other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// Report IDs.
inline constexpr uint8_t REPORT_ID_FLASH_SWITCH = 2;   // to the running firmware
inline constexpr uint8_t REPORT_ID_FLASH_REQUEST = 7;  // to the bootloader
inline constexpr uint8_t REPORT_ID_FLASH_REPLY = 8;    // the bootloader's answer

// Byte 1 of a switch request.
inline constexpr uint8_t FLASH_SWITCH_ENTER = 2;

// Byte 1 of a request.
inline constexpr uint8_t FLASH_CMD_ERASE = 0;
inline constexpr uint8_t FLASH_CMD_WRITE = 1;
inline constexpr uint8_t FLASH_CMD_VERIFY = 2;
inline constexpr uint8_t FLASH_CMD_RESET_START = 3;
inline constexpr uint8_t FLASH_CMD_QUERY = 4;
inline constexpr uint8_t FLASH_CMD_UNLOCK = 6;
inline constexpr uint8_t FLASH_CMD_CHECK = 7;

// Byte 2 of a query.
inline constexpr uint8_t FLASH_QUERY_BL_VERSION = 0xFD;

// Byte 3 of an answer.
inline constexpr uint8_t FLASH_STATUS_OK = 0;
inline constexpr uint8_t FLASH_MODE_ACTIVE = 6;

// Header bytes plus their check byte add up to this, modulo 256.
inline constexpr uint8_t FLASH_CHECK_BASE = 0xAF;

// The answer is the report ID and three bytes.
inline constexpr int FLASH_REPLY_LENGTH = 4;

// The version characters and the firmware version the images carry:
// image/version_marks.h.

// The flash sectors the tool erases, 0 to 4.
inline constexpr int FLASH_SECTOR_COUNT = 5;

// Block requests: a header, 64 data bytes and two check bytes.
inline constexpr size_t FLASH_BLOCK_SIZE = 64;
inline constexpr int FLASH_RECORDS_PER_BLOCK = 4;  // image records of 16 bytes
inline constexpr size_t FLASH_BLOCK_HEADER_LENGTH = 8;
inline constexpr size_t FLASH_BLOCK_REQUEST_LENGTH = FLASH_BLOCK_HEADER_LENGTH + FLASH_BLOCK_SIZE + 2;
inline constexpr uint8_t FLASH_BLOCK_HEADER_TAG = 8;  // byte 7 of every block header
// Byte 5 of a block request.
inline constexpr uint8_t FLASH_AREA_FIRMWARE = 0;
inline constexpr uint8_t FLASH_AREA_BOOTLOADER = 1;
// Where the bootloader image is written.
inline constexpr uint32_t BL_START_ADDRESS = 0x3000;
// The block that marks a completed update: written, then verified, last.
inline constexpr uint32_t END_OF_IMAGE_ADDRESS = 0x1FC0;
inline constexpr size_t END_OF_IMAGE_ZERO_BYTE = 56;  // its one data byte that is 0

}  // namespace korvane
