/*
 * Turns the device configuration text into a DevicesConfig or an error, and writes the default
 * text for a new folder. ParseDevicesConf splits the text into sections, and BuildDevice fills one
 * EmulatedDeviceConfig from each device section, handing a replay model to BuildReplayDevice.
 * Defaults go in before the keys that may replace them, so the order of steps in BuildDevice
 * matters. The helpers return false at the first problem, which ends the whole parse. Rules that
 * span several devices are checked in ParseDevicesConf, once the devices concerned are built.
 */
#include "emu/devices_conf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "emu/devices_conf_keys.h"
#include "emu/devices_conf_layout.h"
#include "emu/devices_conf_text.h"

namespace korvane::emu {

namespace {

// Bounds the counts of the faults, disappear-after and stall-after, which are read as long and
// then cast to int; a million fits in both.
constexpr long kMaxRequestCount = 1000000;
// uhid's name field is 128 bytes, its terminating NUL included.
constexpr size_t kMaxHidNameLength = 127;
// Its uniq field is 64 bytes, likewise.
constexpr size_t kMaxHidSerialLength = 63;

// What a tarvo device is unless its section says otherwise; the machine a
// new folder starts with is written from it too.
void ApplyTarvoDefaults(EmulatedDeviceConfig& d) {
    d.model = DeviceModelKind::Tarvo;
    d.vendor = 0x2A94;
    d.product = 0x5241;
    d.version = 0x2307;
    d.manufacturer = "Tarvo";
    d.productString = "Tarvo Pen Digitizer";
}

// The match is exact and in lower case. The caller words the error for a name that is not listed.
std::optional<HidBusType> BusNamed(const std::string& name) {
    if (name == "virtual") return HidBusType::Virtual;
    if (name == "usb") return HidBusType::Usb;
    if (name == "i2c") return HidBusType::I2c;
    if (name == "bluetooth") return HidBusType::Bluetooth;
    return std::nullopt;
}

// hid-name and hid-bus: what the device calls itself on the kernel's uhid.
bool ReadUhidIdentity(const ConfSection& s, ConfReader& reader, EmulatedDeviceConfig& d) {
    // An absent key leaves d.hidName as it is, which for a device built by BuildDevice is the name
    // DefaultHidName gave it.
    if (const ConfEntry* e = s.Find(ConfKey::HidName)) {
        // The size is in bytes, as uhid's field is: 64 letters of two UTF-8 bytes each make 128
        // and are refused.
        if (e->value.empty() || e->value.size() > kMaxHidNameLength) {
            return reader.Fail(e->line, "hid-name must be 1 to " + std::to_string(kMaxHidNameLength) + " characters");
        }
        d.hidName = e->value;
    }
    if (const ConfEntry* e = s.Find(ConfKey::HidSerial)) {
        if (e->value.empty() || e->value.size() > kMaxHidSerialLength) {
            return reader.Fail(e->line,
                               "hid-serial must be 1 to " + std::to_string(kMaxHidSerialLength) + " characters");
        }
        d.hidSerial = e->value;
    }
    if (const ConfEntry* e = s.Find(ConfKey::HidBus)) {
        const std::optional<HidBusType> bus = BusNamed(e->value);
        if (!bus) {
            return reader.Fail(e->line, "hid-bus must be virtual, usb, i2c or bluetooth, not \"" + e->value + "\"");
        }
        d.hidBus = *bus;
    }
    return true;
}

// A fault key's value: "all", or the one request count it hits.
bool ReadFault(const ConfSection& s, ConfReader& reader, ConfKey key, FaultAt& fault) {
    // An absent key is a success and leaves fault untouched, so callers can pass each key without
    // looking for it first. A value of 3 sets nth to 3, while all sets always and leaves nth
    // alone.
    const ConfEntry* e = s.Find(key);
    if (!e) return true;
    if (e->value == "all") {
        fault.always = true;
        return true;
    }
    long n = 0;
    if (!reader.Number(*e, std::string(NameOf(key)) + " (or all)", kMaxRequestCount, n)) return false;
    fault.nth = static_cast<int>(n);
    return true;
}

// A device that answers from a recording: the trace gives its interfaces,
// paths, identity and answers, so only the trace, the order and the answers
// it cuts short are its own.
bool BuildReplayDevice(const ConfSection& s, ConfReader& reader, EmulatedDeviceConfig& d) {
    d.model = DeviceModelKind::Replay;
    // Fixed values cannot clash here: the loop below refuses the keys that would set them, and
    // ParseDevicesConf allows no other device beside a replay one.
    d.index = 0;
    d.path = "replay";
    d.state = "replay";
    const std::set<std::string> own = {NameOf(ConfKey::Model),   NameOf(ConfKey::Trace),  NameOf(ConfKey::Order),
                                       NameOf(ConfKey::HidName), NameOf(ConfKey::HidBus), NameOf(ConfKey::ShortAnswer)};
    // A key the trace decides is refused, not ignored, so that nobody believes it took effect. The
    // model key is in the set because it is what brought the section here.
    for (const auto& [key, entry] : s.entries) {
        if (!own.count(key)) {
            return reader.Fail(entry.line,
                               "a replay device takes only trace, order, short-answer, hid-name and hid-bus; \"" + key +
                                   "\" comes from its trace");
        }
    }
    // ReadUhidIdentity also looks for hid-serial, but the loop above has already refused a section
    // that gives it.
    if (!ReadUhidIdentity(s, reader, d) || !ReadFault(s, reader, ConfKey::ShortAnswer, d.shortAnswer)) return false;
    const ConfEntry* trace = s.Find(ConfKey::Trace);
    if (!trace || trace->value.empty()) {
        return reader.Fail(s.line, "a replay device needs trace = FILE (made with korvane --record FILE)");
    }
    d.trace = trace->value;
    if (const ConfEntry* order = s.Find(ConfKey::Order)) {
        if (order->value == "loose") {
            // The value strict assigns nothing: it leaves d.order at its initial value, just as
            // leaving the key out does.
            d.order = ReplayOrder::Loose;
        } else if (order->value != "strict") {
            return reader.Fail(order->line, "order must be strict or loose, not \"" + order->value + "\"");
        }
    }
    return true;
}

// On failure d may be partly filled, and the caller drops it.
bool BuildDevice(const ConfSection& s, ConfReader& reader, EmulatedDeviceConfig& d) {
    const auto get = [&s](ConfKey key) { return s.Find(key); };
    d.line = s.line;
    long n = 0;

    const ConfEntry* model = get(ConfKey::Model);
    // Must run before the keys below are read, so that a section's vendor replaces the Tarvo one
    // and not the other way round.
    if (model && model->value == "tarvo") {
        ApplyTarvoDefaults(d);
    } else if (model && model->value == "replay") {
        // Returns at once, so the demand for an index and a path below does not reach a replay
        // device.
        return BuildReplayDevice(s, reader, d);
    } else if (model && model->value != "plain") {
        // A section with no model key passes all three tests and keeps the model the struct starts
        // with.
        return reader.Fail(model->line, "model must be tarvo, plain or replay, not \"" + model->value + "\"");
    }

    const ConfEntry* index = get(ConfKey::Index);
    if (!index) return reader.Fail(s.line, "[device] has no index");
    if (!reader.Number(*index, "index", kMaxInterfaceIndex, n)) return false;
    d.index = static_cast<int>(n);

    const ConfEntry* path = get(ConfKey::Path);
    if (!path || path->value.empty()) return reader.Fail(s.line, "[device] has no path");
    d.path = path->value;

    if (const ConfEntry* e = get(ConfKey::Descriptor); e && !reader.HexBytes(*e, d.descriptor)) return false;
    // Looks at the bytes and not at the key, so a missing descriptor is caught here too. Other
    // models may go without one.
    if (d.model == DeviceModelKind::Plain && d.descriptor.empty()) {
        return reader.Fail(s.line, "a plain device needs a descriptor");
    }
    // Both entries are dereferenced, which is why a missing index or path has to be refused
    // earlier.
    if (!CheckReach(d, *index, *path, reader)) return false;
    struct NumberKey {
        ConfKey key;
        uint16_t* field;
    };
    for (const NumberKey& k : {NumberKey{ConfKey::Vendor, &d.vendor}, NumberKey{ConfKey::Product, &d.product},
                               NumberKey{ConfKey::Version, &d.version}}) {
        if (const ConfEntry* e = get(k.key)) {
            // The limit of 0xFFFF is what makes the cast to 16 bits keep the value.
            if (!reader.Number(*e, NameOf(k.key), 0xFFFF, n)) return false;
            *k.field = static_cast<uint16_t>(n);
        }
    }
    if (const ConfEntry* e = get(ConfKey::Manufacturer)) d.manufacturer = e->value;
    if (const ConfEntry* e = get(ConfKey::ProductString)) d.productString = e->value;

    // Built from the model, ids and texts, so it has to wait until those are read, and must come
    // before hid-name, which replaces it. The Tarvo defaults give "TARV0001:00 2A94:5241".
    d.hidName = DefaultHidName(d);
    if (!ReadUhidIdentity(s, reader, d)) return false;

    // An index of 2 gives device2. Another section may write that same name by hand, which is why
    // ParseDevicesConf compares the final names.
    d.state = "device" + std::to_string(d.index);
    if (const ConfEntry* e = get(ConfKey::State)) {
        // The allowed characters leave out the slash and the dot, so the name can neither lead
        // into another folder nor bring an extension. The cast is needed because isalnum is
        // undefined for negative char values.
        const bool safe = !e->value.empty() && std::all_of(e->value.begin(), e->value.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
        if (!safe) return reader.Fail(e->line, "state must be a name of letters, digits, - and _");
        d.state = e->value;
    }
    if (const ConfEntry* e = get(ConfKey::Mode)) {
        if (e->value == "firmware") {
            d.mode = DeviceMode::Firmware;
        } else if (e->value == "bootloader") {
            d.mode = DeviceMode::Bootloader;
        } else {
            return reader.Fail(e->line, "mode must be firmware or bootloader");
        }
    }
    if (const ConfEntry* e = get(ConfKey::BlVersion)) {
        // Counts bytes, so a character that takes two or more in UTF-8 is refused.
        if (e->value.size() != 1) return reader.Fail(e->line, "bl-version must be one character, such as $");
        d.blVersion = e->value[0];
    }
    if (const ConfEntry* e = get(ConfKey::FailPath); e && !reader.Flag(*e, "fail-path", d.failPath)) return false;
    if (const ConfEntry* e = get(ConfKey::FailOpen); e && !reader.Flag(*e, "fail-open", d.failOpen)) return false;
    struct FaultKey {
        ConfKey key;
        FaultAt* fault;
    };
    for (const FaultKey& k :
         {FaultKey{ConfKey::FailPreparsed, &d.failPreparsed}, FaultKey{ConfKey::FailSend, &d.failSend},
          FaultKey{ConfKey::FailRead, &d.failRead}, FaultKey{ConfKey::RejectAnswer, &d.rejectAnswer},
          FaultKey{ConfKey::ShortAnswer, &d.shortAnswer}}) {
        if (!ReadFault(s, reader, k.key, *k.fault)) return false;
    }
    if (const ConfEntry* e = get(ConfKey::DisappearAfter)) {
        if (!reader.Number(*e, "disappear-after", kMaxRequestCount, n)) return false;
        d.disappearAfter = static_cast<int>(n);
    }
    if (const ConfEntry* e = get(ConfKey::StallAfter)) {
        if (!reader.Number(*e, "stall-after", kMaxRequestCount, n)) return false;
        d.stallAfter = static_cast<int>(n);
    }
    return true;
}

}  // namespace

// The ids stand in where there is no text to show. A manufacturer alone gives just that text, with
// no trailing blank; with both texts empty, ids 0x1234 and 0x5678 give "HID 1234:5678".
std::string DefaultHidName(const EmulatedDeviceConfig& d) {
    char text[32];
    if (d.model == DeviceModelKind::Tarvo) {
        std::snprintf(text, sizeof text, "TARV0001:00 %04X:%04X", d.vendor, d.product);
        return text;
    }
    std::string name = d.manufacturer;
    if (!name.empty() && !d.productString.empty()) name += ' ';
    name += d.productString;
    if (name.empty()) {
        std::snprintf(text, sizeof text, "HID %04x:%04x", d.vendor, d.product);
        return text;
    }
    // The joined texts may pass the limit, as neither is measured when read. A derived name is cut
    // to fit, while a hid-name that is too long is an error.
    if (name.size() > kMaxHidNameLength) name.resize(kMaxHidNameLength);
    return name;
}

std::string DefaultDevicesConf() {
    EmulatedDeviceConfig d;
    ApplyTarvoDefaults(d);
    std::string text =
        "# The emulated HID bus of Korvane (see the README, \"The emulated digitizer\").\n"
        "# Each [device] is one HID device; its state is kept beside this file.\n"
        "[device]\n";
    const auto line = [&text](ConfKey key, const std::string& value) {
        text.append(NameOf(key)).append(" = ").append(value).append("\n");
    };
    const auto hex = [](uint16_t value) {
        // Six characters such as 0x2A94 and the NUL fit; a uint16_t never needs more than four
        // digits.
        char number[8];
        std::snprintf(number, sizeof number, "0x%04X", value);
        return std::string(number);
    };
    line(ConfKey::Index, "0");
    // The ids in this path are literal text, so a change to the vendor or product in
    // ApplyTarvoDefaults does not carry over to it.
    line(ConfKey::Path, "emu/i2c-tarv0001:00/0018:2a94:5241");
    line(ConfKey::Model, "tarvo");
    line(ConfKey::Vendor, hex(d.vendor));
    line(ConfKey::Product, hex(d.product));
    line(ConfKey::Version, hex(d.version));
    // Not set by ApplyTarvoDefaults: this is the struct's own initial value.
    line(ConfKey::BlVersion, std::string(1, d.blVersion));
    line(ConfKey::Manufacturer, d.manufacturer);
    line(ConfKey::ProductString, d.productString);
    return text;
}

std::optional<DevicesConfig> ParseDevicesConf(const std::string& text, const std::string& fileName,
                                              std::string& error) {
    ConfReader reader(fileName, error);
    std::vector<ConfSection> sections;
    if (!SplitSections(text, reader, sections)) return std::nullopt;

    DevicesConfig config;
    LayoutCheck layout(reader);
    std::set<std::string> stateNames;
    for (const ConfSection& section : sections) {
        if (section.name == "bus") {
            // A bus section sets this one flag and adds no device.
            if (const ConfEntry* e = section.Find(ConfKey::FailEnumeration);
                e && !reader.Flag(*e, "fail-enumeration", config.failEnumeration)) {
                return std::nullopt;
            }
            continue;
        }
        EmulatedDeviceConfig device;
        // The one LayoutCheck lives through the whole loop and gets each device only after it is
        // built. The || keeps a device that failed from reaching it.
        if (!BuildDevice(section, reader, device) || !layout.Add(device)) return std::nullopt;
        if (!stateNames.insert(device.state).second) {
            reader.Fail(section.line, "two devices share the state name \"" + device.state + "\"");
            return std::nullopt;
        }
        config.devices.push_back(std::move(device));
    }
    // A replay device stands for every interface of its recorded machine.
    const auto replay = std::find_if(config.devices.begin(), config.devices.end(),
                                     [](const EmulatedDeviceConfig& d) { return d.model == DeviceModelKind::Replay; });
    // Tested after the loop, so the replay device is found whether it stands first or last. Bus
    // sections do not count, as they add nothing to config.devices.
    if (replay != config.devices.end() && config.devices.size() > 1) {
        reader.Fail(replay->line, "a replay device brings every interface of its trace: it must be the only [device]");
        return std::nullopt;
    }
    return config;
}

}  // namespace korvane::emu
