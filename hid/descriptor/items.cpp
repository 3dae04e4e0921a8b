/*
 * Decodes descriptor bytes into short items, one per Next call, and throws a Refusal with the
 * item's offset when one is cut off. Lengths are checked before data is read, and pos_ moves on
 * only after that.
 */
#include "hid/descriptor/items.h"

#include <utility>

namespace korvane::descriptor {

// The message reads reason_, set first by declaration order, because the parameter has been moved
// from.
Refusal::Refusal(std::string reason, std::optional<size_t> offset)
    : reason_(std::move(reason)),
      offset_(offset),
      message_(offset ? "offset " + std::to_string(*offset) + ": " + reason_ : reason_) {}

void Refuse(std::string message) { throw Refusal(std::move(message)); }

void RefuseAt(size_t offset, const std::string& message) { throw Refusal(message, offset); }

// One data byte FF gives -1; two bytes holding 00FF give 255.
int32_t Item::Signed() const {
    switch (size) {
        case 1: return static_cast<int8_t>(data);
        case 2: return static_cast<int16_t>(data);
        case 4: return static_cast<int32_t>(data);
        default: return 0;
    }
}

std::optional<Item> ItemReader::Next() {
    while (pos_ < bytes_.size()) {
        const size_t offset = pos_;
        const uint8_t prefix = bytes_[offset];
        if (prefix == kLongItemPrefix) {
            SkipLongItem(offset);
            continue;
        }
        Item item;
        item.offset = offset;
        item.type = static_cast<ItemType>((prefix >> 2) & 0x3);
        item.tag = static_cast<uint8_t>(prefix >> 4);
        item.size = kShortItemDataBytes[prefix & 0x3];
        Require(offset, 1 + size_t{item.size});
        for (size_t i = 0; i < item.size; ++i) {
            // Bytes 34 12 become 0x1234.
            item.data |= uint32_t{bytes_[offset + 1 + i]} << (8 * i);
        }
        pos_ = offset + 1 + item.size;
        return item;
    }
    return std::nullopt;
}

void ItemReader::Require(size_t offset, size_t length) const {
    // Subtracting avoids the wrap that offset + length could have.
    if (bytes_.size() - offset < length) {
        RefuseAt(offset, "item runs past the end of the descriptor");
    }
}

void ItemReader::SkipLongItem(size_t offset) {
    // The size byte may be read only once the header is known to fit.
    Require(offset, kLongItemHeaderBytes);
    const size_t total = kLongItemHeaderBytes + bytes_[offset + 1];
    Require(offset, total);
    pos_ = offset + total;
}

}  // namespace korvane::descriptor
