// The digitizer's flash protocol: report IDs, command bytes, answer values
// and the versions the built-in images carry. Device and tool share them.
#pragma once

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

// Bootloader version characters.
inline constexpr int32_t BL_VERSION_OLD = '$';
inline constexpr int32_t BL_VERSION_CURRENT = '%';
// The firmware version that needs no update.
inline constexpr uint32_t FW_VERSION_CURRENT = 0x2309;

// The flash sectors the tool erases, 0 to 4.
inline constexpr int FLASH_SECTOR_COUNT = 5;

}  // namespace korvane
