/*
 * Ties each configuration key to its spelling in devices.conf and to the section that accepts it.
 * Lookups by name go through the span from ConfKeys(), lookups by key through NameOf(). A check at
 * compile time keeps the table's rows in step with the enum.
 */
#include "emu/devices_conf_keys.h"

#include <iterator>

namespace korvane::emu {

namespace {

constexpr ConfKeyEntry kKeys[] = {
    {ConfKey::FailEnumeration, "fail-enumeration", true},
    {ConfKey::Index, "index", false},
    {ConfKey::Path, "path", false},
    {ConfKey::Descriptor, "descriptor", false},
    {ConfKey::Vendor, "vendor", false},
    {ConfKey::Product, "product", false},
    {ConfKey::Version, "version", false},
    {ConfKey::Manufacturer, "manufacturer", false},
    {ConfKey::ProductString, "product-string", false},
    {ConfKey::Model, "model", false},
    {ConfKey::State, "state", false},
    {ConfKey::Mode, "mode", false},
    {ConfKey::BlVersion, "bl-version", false},
    {ConfKey::FailPath, "fail-path", false},
    {ConfKey::FailOpen, "fail-open", false},
    {ConfKey::FailPreparsed, "fail-preparsed", false},
    {ConfKey::FailSend, "fail-send", false},
    {ConfKey::FailRead, "fail-read", false},
    {ConfKey::RejectAnswer, "reject-answer", false},
    {ConfKey::ShortAnswer, "short-answer", false},
    {ConfKey::DisappearAfter, "disappear-after", false},
    {ConfKey::StallAfter, "stall-after", false},
    {ConfKey::HidName, "hid-name", false},
    {ConfKey::HidBus, "hid-bus", false},
    {ConfKey::HidSerial, "hid-serial", false},
    {ConfKey::Trace, "trace", false},
    {ConfKey::Order, "order", false},
};

// Every key has its row, in the order the keys are declared.
constexpr bool EveryKeyInOrder() {
    // Row i must hold the enumerator whose value is i, so a swapped, repeated or skipped row stops
    // the build.
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (kKeys[i].key != static_cast<ConfKey>(i)) return false;
    }
    // Catches rows missing at the end, which the loop cannot see: without the Order row, rows 0 to
    // 25 still match. A key declared after Order must take its place here.
    return kKeys[std::size(kKeys) - 1].key == ConfKey::Order;  // the last declared
}
static_assert(EveryKeyInOrder());

}  // namespace

std::span<const ConfKeyEntry> ConfKeys() { return kKeys; }

const char* NameOf(ConfKey key) {
    for (const ConfKeyEntry& entry : kKeys) {
        if (entry.key == key) return entry.name;
    }
    return "";
}

}  // namespace korvane::emu
