// The keys of devices.conf, declared once: the reader knows a key by this
// table, the defaults are written with its names, and a test holds the
// README's list of keys to it.
#pragma once

#include <span>

namespace korvane::emu {

enum class ConfKey {
    FailEnumeration,  // [bus]
    Index,
    Path,
    Descriptor,
    Vendor,
    Product,
    Version,
    Manufacturer,
    ProductString,
    Model,
    State,
    Mode,
    BlVersion,
    FailPath,
    FailOpen,
    FailPreparsed,
    FailSend,
    FailRead,
    RejectAnswer,
    ShortAnswer,
    DisappearAfter,
    StallAfter,
    HidName,
    HidBus,
    HidSerial,
    Trace,
    Order,
};

struct ConfKeyEntry {
    ConfKey key;
    const char* name;  // as written in the file
    bool bus;          // a key of [bus]; the others are [device]'s
};

std::span<const ConfKeyEntry> ConfKeys();
const char* NameOf(ConfKey key);

}  // namespace korvane::emu
