// Report-descriptor items: limits, the short-item encoding with the tags
// the parser knows, the refusal that ends a parse, and the reader that
// decodes one item at a time and refuses one that runs past the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

namespace korvane::descriptor {

// ---- Limits --------------------------------------------------------------

// The class descriptor gives the report-descriptor length in 16 bits, so no
// device can supply more.
inline constexpr size_t kMaxDescriptorBytes = 0xFFFF;
inline constexpr size_t kMaxCollectionDepth = 64;
inline constexpr size_t kMaxGlobalStackDepth = 64;
// Every count, index and byte length handed out is a 16-bit field.
inline constexpr uint64_t kMax16 = 0xFFFF;
inline constexpr size_t kReportIdSlots = 256;

// ---- Item encoding -------------------------------------------------------

inline constexpr uint8_t kLongItemPrefix = 0xFE;
inline constexpr size_t kLongItemHeaderBytes = 3;  // prefix, data size, long tag
inline constexpr std::array<uint8_t, 4> kShortItemDataBytes = {0, 1, 2, 4};

enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

namespace main_tag {
inline constexpr uint8_t kInput = 0x8;
inline constexpr uint8_t kOutput = 0x9;
inline constexpr uint8_t kCollection = 0xA;
inline constexpr uint8_t kFeature = 0xB;
inline constexpr uint8_t kEndCollection = 0xC;
}  // namespace main_tag

namespace global_tag {
inline constexpr uint8_t kUsagePage = 0x0;
inline constexpr uint8_t kLogicalMinimum = 0x1;
inline constexpr uint8_t kLogicalMaximum = 0x2;
inline constexpr uint8_t kPhysicalMinimum = 0x3;
inline constexpr uint8_t kPhysicalMaximum = 0x4;
inline constexpr uint8_t kUnitExponent = 0x5;
inline constexpr uint8_t kUnit = 0x6;
inline constexpr uint8_t kReportSize = 0x7;
inline constexpr uint8_t kReportId = 0x8;
inline constexpr uint8_t kReportCount = 0x9;
inline constexpr uint8_t kPush = 0xA;
inline constexpr uint8_t kPop = 0xB;
}  // namespace global_tag

namespace local_tag {
inline constexpr uint8_t kUsage = 0x0;
inline constexpr uint8_t kUsageMinimum = 0x1;
inline constexpr uint8_t kUsageMaximum = 0x2;
inline constexpr uint8_t kDesignatorIndex = 0x3;
inline constexpr uint8_t kDesignatorMinimum = 0x4;
inline constexpr uint8_t kDesignatorMaximum = 0x5;
inline constexpr uint8_t kStringIndex = 0x7;
inline constexpr uint8_t kStringMinimum = 0x8;
inline constexpr uint8_t kStringMaximum = 0x9;
inline constexpr uint8_t kDelimiter = 0xA;
}  // namespace local_tag

// Main-item data bits.
inline constexpr uint32_t kFlagConstant = 1u << 0;
inline constexpr uint32_t kFlagVariable = 1u << 1;
inline constexpr uint32_t kFlagRelative = 1u << 2;
inline constexpr uint32_t kFlagNullState = 1u << 6;

// ---- Refusal -------------------------------------------------------------

class Refusal : public std::exception {
public:
    explicit Refusal(std::string reason, std::optional<size_t> offset = std::nullopt);
    // "offset N: reason", or the reason alone when no item is to blame.
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Reason() const { return reason_; }
    // Where the item that broke the descriptor starts.
    std::optional<size_t> Offset() const { return offset_; }

private:
    std::string reason_;
    std::optional<size_t> offset_;
    std::string message_;
};

// Refusals unwind to ParseReportDescriptor, which turns each into its message.
[[noreturn]] void Refuse(std::string message);
[[noreturn]] void RefuseAt(size_t offset, const std::string& message);

// ---- Items ---------------------------------------------------------------

struct Item {
    size_t offset = 0;
    ItemType type = ItemType::Main;
    uint8_t tag = 0;
    uint8_t size = 0;   // data bytes: 0, 1, 2 or 4
    uint32_t data = 0;  // little-endian, zero-extended

    // Signed items are sign-extended from their encoded size.
    int32_t Signed() const;
};

class ItemReader {
public:
    explicit ItemReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // The next short item, or nothing at the end. Long items carry no tag
    // this parser knows, so they are skipped whole.
    std::optional<Item> Next();

private:
    // Refuses an item of `length` bytes at `offset` that runs past the end.
    void Require(size_t offset, size_t length) const;
    void SkipLongItem(size_t offset);

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

}  // namespace korvane::descriptor
