/*
 * Compares an image text with its expected layout slot by slot and reports the first departure.
 * CheckImageLayout makes a LayoutChecker for the one text and runs the walk for its kind; both
 * walks use Record for the data records and NothingBehind for the end. HexRecordChecksum serves
 * the check as well as FormatHexRecord, which builds a record from its fields.
 */
#include "image/image_layout_check.h"

#include <cstdio>
#include <vector>

#include "image/image_texts.h"

namespace korvane {
namespace {

// Lower case has to fail, since the decoder's HexDigitValue reads 'a' to 'f' as 0.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Holds only for characters that IsUpperHex accepts: 'B' gives 11.
int DigitOf(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The width is a minimum, padded with zeros: 10 with four digits gives "000A". A 32-bit value
// needs at most eight digits, which the buffer holds.
std::string Hex(uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, static_cast<unsigned>(value));
    return buffer;
}

// Blanks, control characters and bytes from 0x7F up are shown by code, so a carriage return reads
// "character 0x0D".
std::string Shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    return "character 0x" + Hex(u, 2);
}

// Good for one walk, as m_fault is not cleared again. It holds only a view, so the text must
// outlive it.
class LayoutChecker {
public:
    explicit LayoutChecker(std::string_view text) : m_text(text) {}

    std::optional<LayoutFault> Bootloader() {
        for (std::size_t k = 0; k < BL_IMAGE_RECORDS; ++k) {
            // Past the checked records neither byte count nor checksum is compared, but digits,
            // address and type still are: slot 186 must load at 0x3000 + 16 * 186 = 0x3BA0.
            const bool checked = k < BL_IMAGE_CHECKED_RECORDS;
            if (!Record(k, checked ? std::optional<uint8_t>(16) : std::nullopt,
                        BL_IMAGE_FIRST_ADDRESS + 16 * static_cast<uint32_t>(k), 16, checked))
                return m_fault;
        }
        NothingBehind(BL_IMAGE_TEXT_LENGTH);
        return m_fault;
    }

    std::optional<LayoutFault> Firmware() {
        // The last full record, k = 2869, loads at 0xF350, so the short record's 0xF360 follows on
        // without a gap.
        for (std::size_t k = 0; k < FW_IMAGE_FULL_RECORDS; ++k) {
            if (!Record(k, 16, FW_IMAGE_FIRST_ADDRESS + 16 * static_cast<uint32_t>(k), 16, true)) return m_fault;
        }
        const std::size_t shortRecord = FW_IMAGE_FULL_RECORDS;
        if (!Record(shortRecord, FW_IMAGE_SHORT_RECORD_BYTES, FW_IMAGE_SHORT_RECORD_ADDRESS,
                    FW_IMAGE_SHORT_RECORD_BYTES, true))
            return m_fault;
        // The fields of the short record take 9 + 26 + 2 = 37 characters, leaving six of the 43
        // for the pad. Record has already made sure that the whole slot exists, so these reads
        // need no bounds check.
        const std::size_t pad = shortRecord * HEX_RECORD_LENGTH + 9 + 2 * FW_IMAGE_SHORT_RECORD_BYTES + 2;
        for (std::size_t j = 0; j < FW_IMAGE_SHORT_RECORD_PAD.size(); ++j) {
            if (m_text[pad + j] != FW_IMAGE_SHORT_RECORD_PAD[j]) {
                Fail(pad + j,
                     "expected \"FFFFFF\" after the checksum of the short record, found " + Shown(m_text[pad + j]));
                return m_fault;
            }
        }
        // Slot 2871, from character 123453. It is shorter than a full slot, so Record cannot check
        // it and this loop tests the text's end itself.
        const std::size_t eof = (shortRecord + 1) * HEX_RECORD_LENGTH;
        for (std::size_t j = 0; j < HEX_EOF_RECORD.size(); ++j) {
            const std::size_t p = eof + j;
            const bool cr = HEX_EOF_RECORD[j] == '\r';
            if (p >= m_text.size()) {
                Fail(p, cr ? "missing the carriage return after the end-of-file record"
                           : (j == 0 ? "missing the end-of-file record :00000001FF"
                                     : "the end-of-file record :00000001FF is cut short"));
                return m_fault;
            }
            if (m_text[p] != HEX_EOF_RECORD[j]) {
                Fail(p, cr ? "expected a carriage return after the end-of-file record, found " + Shown(m_text[p])
                           : "expected the end-of-file record :00000001FF, found " + Shown(m_text[p]));
                return m_fault;
            }
        }
        NothingBehind(FW_IMAGE_TEXT_LENGTH);
        return m_fault;
    }

private:
    // Returns false so that Record can fail and leave in one statement. A second call would
    // replace the first fault, hence the walks stop at once.
    bool Fail(std::size_t position, std::string reason) {
        m_fault = LayoutFault{position / HEX_RECORD_LENGTH, position, std::move(reason)};
        return false;
    }

    // Both characters must have passed the digit check in Record before this is called.
    uint8_t ByteAt(std::size_t p) const {
        return static_cast<uint8_t>(16 * DigitOf(m_text[p]) + DigitOf(m_text[p + 1]));
    }

    // One record slot: its mark, its digits, then its fields. The count is
    // compared only when given; the checksum covers `dataBytes` data bytes.
    bool Record(std::size_t k, std::optional<uint8_t> count, uint32_t address, std::size_t dataBytes, bool checksum) {
        // The loop vets the characters before any field is decoded, because ByteAt tests neither
        // bounds nor digits.
        const std::size_t base = k * HEX_RECORD_LENGTH;
        // The 9 covers the mark, count, address and type; 16 data bytes make 43, the full slot.
        const std::size_t length = 9 + 2 * dataBytes + 2;  // through the checksum
        for (std::size_t j = 0; j < HEX_RECORD_LENGTH; ++j) {
            const std::size_t p = base + j;
            if (p >= m_text.size())
                return Fail(p, "the text ends after " + std::to_string(m_text.size()) + " characters, inside record " +
                                   std::to_string(k));
            if (j >= length) continue;  // a short record's pad is checked by the caller
            const char c = m_text[p];
            if (j == 0) {
                if (c != ':') return Fail(p, "expected ':' to start the record, found " + Shown(c));
            } else if (!IsUpperHex(c)) {
                if (c >= 'a' && c <= 'f') return Fail(p, "lower-case hex digit " + Shown(c));
                return Fail(p, Shown(c) + " is not a hex digit");
            }
        }
        if (count && ByteAt(base + 1) != *count)
            return Fail(base + 1, "byte count " + Hex(ByteAt(base + 1), 2) + ", expected " + Hex(*count, 2));
        const uint32_t found = 256u * ByteAt(base + 3) + ByteAt(base + 5);
        if (found != address) return Fail(base + 3, "load address " + Hex(found, 4) + ", expected " + Hex(address, 4));
        if (ByteAt(base + 7) != 0) return Fail(base + 7, "record type " + Hex(ByteAt(base + 7), 2) + ", expected 00");
        if (checksum) {
            std::vector<uint8_t> bytes;
            // Starts behind the mark and stops before the checksum: 16 data bytes give 20 bytes in
            // all, four of them header.
            for (std::size_t j = 1; j < 9 + 2 * dataBytes; j += 2) bytes.push_back(ByteAt(base + j));
            const uint8_t expected = HexRecordChecksum(bytes);
            const std::size_t at = base + 9 + 2 * dataBytes;
            if (ByteAt(at) != expected)
                return Fail(at, "checksum " + Hex(ByteAt(at), 2) + ", expected " + Hex(expected, 2));
        }
        return true;
    }

    // Only excess needs a test here, since a text that is too short has already failed in the
    // walk.
    void NothingBehind(std::size_t length) {
        if (m_text.size() > length)
            Fail(length, std::to_string(m_text.size() - length) +
                             " unexpected characters behind the image (the text is " + std::to_string(m_text.size()) +
                             " characters, expected " + std::to_string(length) + ")");
    }

    std::string_view m_text;
    std::optional<LayoutFault> m_fault;
};

}  // namespace

std::optional<LayoutFault> CheckImageLayout(ImageKind kind, std::string_view text) {
    LayoutChecker checker(text);
    return kind == ImageKind::Bootloader ? checker.Bootloader() : checker.Firmware();
}

std::string LayoutFaultMessage(std::string_view fileName, const LayoutFault& fault) {
    return std::string(fileName) + ": record " + std::to_string(fault.record) + " (char " +
           std::to_string(fault.position) + "): " + fault.reason;
}

uint8_t HexRecordChecksum(std::span<const uint8_t> recordBytes) {
    unsigned sum = 0;
    for (uint8_t b : recordBytes) sum += b;
    // A sum whose low byte is 0 gives 0x100, which the cast wraps to 0. The end-of-file bytes 00
    // 00 00 01 give 0xFF.
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// The count is a single byte, so data must not exceed 255 bytes. Address 0x3000, type 0 and data
// 01 02 sum to 0x35 and give ":023000000102CB", with no line end.
std::string FormatHexRecord(uint16_t address, uint8_t type, std::span<const uint8_t> data) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::string record = ":";
    for (uint8_t b : bytes) record += Hex(b, 2);
    return record + Hex(HexRecordChecksum(bytes), 2);
}

}  // namespace korvane
