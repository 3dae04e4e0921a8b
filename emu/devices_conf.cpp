#include "emu/devices_conf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "core/number_text.h"
#include "emu/tarvo_descriptors.h"
#include "hid/digitizer.h"
#include "hid/interface_path.h"
#include "hid/printable_text.h"

namespace korvane::emu {

namespace {

constexpr int kMaxIndex = 255;
constexpr size_t kMaxDescriptorBytes = 4096;
constexpr long kMaxRequestCount = 1000000;
// uhid's name field is 128 bytes, its terminating NUL included.
constexpr size_t kMaxHidNameLength = 127;
// Its uniq field is 64 bytes, likewise.
constexpr size_t kMaxHidSerialLength = 63;

struct Entry {
    std::string value;
    int line;
};

struct Section {
    std::string name;
    int line;
    std::map<std::string, Entry> entries;
};

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

class Reader {
public:
    Reader(const std::string& fileName, std::string& error) : m_fileName(fileName), m_error(error) {}

    bool Fail(int line, const std::string& reason) {
        // The reason may quote the file's own text: its control characters
        // must not reach the user's terminal.
        m_error = m_fileName + ":" + std::to_string(line) + ": " + PrintableText(reason);
        return false;
    }

    bool Number(const Entry& e, const std::string& key, long max, long& out) {
        const std::optional<uint32_t> number = ParseNumber(e.value, static_cast<uint32_t>(max));
        if (!number) {
            return Fail(e.line, key + " must be a number from 0 to " + std::to_string(max) +
                                    " (0x for hexadecimal), not \"" + e.value + "\"");
        }
        out = static_cast<long>(*number);
        return true;
    }

    bool Flag(const Entry& e, const std::string& key, bool& out) {
        if (e.value == "yes" || e.value == "true" || e.value == "1") {
            out = true;
        } else if (e.value == "no" || e.value == "false" || e.value == "0") {
            out = false;
        } else {
            return Fail(e.line, key + " must be yes or no, not \"" + e.value + "\"");
        }
        return true;
    }

    bool HexBytes(const Entry& e, std::vector<uint8_t>& out) {
        std::istringstream in(e.value);
        std::string byte;
        while (in >> byte) {
            if (byte.size() > 2 && byte[0] == '0' && (byte[1] == 'x' || byte[1] == 'X')) byte = byte.substr(2);
            unsigned value = 0;
            auto [ptr, ec] = std::from_chars(byte.data(), byte.data() + byte.size(), value, 16);
            if (byte.empty() || byte.size() > 2 || ec != std::errc() || ptr != byte.data() + byte.size()) {
                return Fail(e.line, "descriptor holds \"" + byte + "\", which is not a hex byte");
            }
            out.push_back(static_cast<uint8_t>(value));
            if (out.size() > kMaxDescriptorBytes) {
                return Fail(e.line, "descriptor is longer than " + std::to_string(kMaxDescriptorBytes) + " bytes");
            }
        }
        if (out.empty()) return Fail(e.line, "descriptor is empty");
        return true;
    }

private:
    const std::string& m_fileName;
    std::string& m_error;
};

const std::set<std::string> kBusKeys = {"fail-enumeration"};
const std::set<std::string> kDeviceKeys = {
    "index",   "path",   "descriptor", "vendor",     "product",   "version",   "manufacturer",
    "product-string", "model", "state", "mode", "bl-version", "fail-path", "fail-open",
    "fail-preparsed", "fail-send", "fail-read", "reject-answer", "short-answer", "disappear-after", "hid-name",
    "hid-bus", "trace", "order", "hid-serial"};

std::optional<HidBusType> BusNamed(const std::string& name) {
    if (name == "virtual") return HidBusType::Virtual;
    if (name == "usb") return HidBusType::Usb;
    if (name == "i2c") return HidBusType::I2c;
    if (name == "bluetooth") return HidBusType::Bluetooth;
    return std::nullopt;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text before a comment: '#' begins one at the start of the text or
// after a blank, so that a value may hold '#' as interface paths do.
std::string WithoutComment(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && (i == 0 || IsBlank(text[i - 1]))) return text.substr(0, i);
    }
    return text;
}

// A value as written after "key =": in double quotes it is taken as it
// stands between them (blanks and " #" included), else up to a comment.
bool ReadValue(const std::string& text, int line, Reader& reader, std::string& value) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() != '"') {
        value = Trim(WithoutComment(text));
        return true;
    }
    const auto close = trimmed.find('"', 1);
    if (close == std::string::npos) return reader.Fail(line, "the value's closing \" is missing");
    if (!Trim(WithoutComment(trimmed.substr(close + 1))).empty()) {
        return reader.Fail(line, "text after the value's closing \" (a comment begins with \" #\")");
    }
    value = trimmed.substr(1, close - 1);
    return true;
}

bool SplitSections(const std::string& text, Reader& reader, std::vector<Section>& sections) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    int busLine = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string content = Trim(raw);
        if (content.empty() || content.front() == '#') continue;
        if (content.front() == '[') {
            const std::string header = Trim(WithoutComment(content));
            if (header != "[device]" && header != "[bus]") {
                return reader.Fail(line, "unknown section " + header + " (expected [device] or [bus])");
            }
            if (header == "[bus]") {
                if (busLine != 0) return reader.Fail(line, "a second [bus]; the first is at line " + std::to_string(busLine));
                busLine = line;
            }
            sections.push_back({header.substr(1, header.size() - 2), line, {}});
            continue;
        }
        const auto eq = content.find('=');
        if (eq == std::string::npos) {
            return reader.Fail(line, "expected key = value, not \"" + Trim(WithoutComment(content)) + "\"");
        }
        if (sections.empty()) return reader.Fail(line, "key outside a [device] or [bus] section");
        Section& section = sections.back();
        const std::string key = Trim(content.substr(0, eq));
        const auto& known = section.name == "bus" ? kBusKeys : kDeviceKeys;
        if (!known.count(key)) return reader.Fail(line, "unknown key \"" + key + "\" in [" + section.name + "]");
        if (section.entries.count(key)) return reader.Fail(line, "key \"" + key + "\" given twice");
        std::string value;
        if (!ReadValue(content.substr(eq + 1), line, reader, value)) return false;
        section.entries[key] = {value, line};
    }
    return true;
}

// How many interfaces the device presents with each descriptor it may
// enumerate with: a Tarvo device's firmware one (its own or the model's) and
// its bootloader's; a plain device's only one.
std::vector<size_t> InterfaceCounts(const EmulatedDeviceConfig& d) {
    if (d.model == DeviceModelKind::Plain) return {InterfaceCount(d.descriptor)};
    if (d.model == DeviceModelKind::Replay) return {0};  // its trace's interfaces
    return {InterfaceCount(d.descriptor.empty() ? TarvoFirmwareDescriptor() : d.descriptor),
            InterfaceCount(TarvoBootloaderDescriptor())};
}

// Every interface the device may present lies within what discovery can
// reach: indices up to kMaxIndex, paths of at most kMaxDevicePathLength.
bool CheckReach(const EmulatedDeviceConfig& d, const Entry& index, const Entry& path, Reader& reader) {
    const std::vector<size_t> counts = InterfaceCounts(d);
    const size_t most = *std::max_element(counts.begin(), counts.end());
    if (most == 0) return true;
    const size_t last = static_cast<size_t>(d.index) + most - 1;
    if (last > static_cast<size_t>(kMaxIndex)) {
        return reader.Fail(index.line, "index " + std::to_string(d.index) + " with " + std::to_string(most) +
                                           " top-level collections puts an interface at " + std::to_string(last) +
                                           ", past the highest index " + std::to_string(kMaxIndex));
    }
    const std::string longest = d.path + CollectionSuffix(most - 1, most);
    if (longest.size() > kMaxDevicePathLength) {
        return reader.Fail(path.line, "path \"" + longest + "\" is " + std::to_string(longest.size()) +
                                          " characters; discovery reads paths of at most " +
                                          std::to_string(kMaxDevicePathLength));
    }
    return true;
}

// No two devices may present an interface at the same index or path.
class LayoutCheck {
public:
    explicit LayoutCheck(Reader& reader) : m_reader(reader) {}

    bool Add(const EmulatedDeviceConfig& d) {
        const std::string taken = " is already taken by the device of line ";
        const std::vector<size_t> counts = InterfaceCounts(d);
        const size_t most = *std::max_element(counts.begin(), counts.end());
        for (size_t c = 0; c < most; ++c) {
            const int index = d.index + static_cast<int>(c);
            if (auto [it, fresh] = m_indices.emplace(index, d.line); !fresh) {
                return m_reader.Fail(d.line, "interface index " + std::to_string(index) + taken +
                                                 std::to_string(it->second));
            }
        }
        std::set<std::string> paths;
        for (size_t count : counts) {
            for (size_t c = 0; c < count; ++c) paths.insert(d.path + CollectionSuffix(c, count));
        }
        for (const std::string& path : paths) {
            if (auto [it, fresh] = m_paths.emplace(path, d.line); !fresh) {
                return m_reader.Fail(d.line, "path " + path + taken + std::to_string(it->second));
            }
        }
        return true;
    }

private:
    Reader& m_reader;
    std::map<int, int> m_indices;  // interface index: its device's line
    std::map<std::string, int> m_paths;
};

// hid-name and hid-bus: what the device calls itself on the kernel's uhid.
bool ReadUhidIdentity(const Section& s, Reader& reader, EmulatedDeviceConfig& d) {
    if (auto e = s.entries.find("hid-name"); e != s.entries.end()) {
        if (e->second.value.empty() || e->second.value.size() > kMaxHidNameLength) {
            return reader.Fail(e->second.line,
                               "hid-name must be 1 to " + std::to_string(kMaxHidNameLength) + " characters");
        }
        d.hidName = e->second.value;
    }
    if (auto e = s.entries.find("hid-serial"); e != s.entries.end()) {
        if (e->second.value.empty() || e->second.value.size() > kMaxHidSerialLength) {
            return reader.Fail(e->second.line,
                               "hid-serial must be 1 to " + std::to_string(kMaxHidSerialLength) + " characters");
        }
        d.hidSerial = e->second.value;
    }
    if (auto e = s.entries.find("hid-bus"); e != s.entries.end()) {
        const std::optional<HidBusType> bus = BusNamed(e->second.value);
        if (!bus) {
            return reader.Fail(e->second.line,
                               "hid-bus must be virtual, usb, i2c or bluetooth, not \"" + e->second.value + "\"");
        }
        d.hidBus = *bus;
    }
    return true;
}

// A fault key's value: "all", or the one request count it hits.
bool ReadFault(const Section& s, Reader& reader, const char* key, FaultAt& fault) {
    const auto it = s.entries.find(key);
    if (it == s.entries.end()) return true;
    if (it->second.value == "all") {
        fault.always = true;
        return true;
    }
    long n = 0;
    if (!reader.Number(it->second, std::string(key) + " (or all)", kMaxRequestCount, n)) return false;
    fault.nth = static_cast<int>(n);
    return true;
}

// A device that answers from a recording: the trace gives its interfaces,
// paths, identity and answers, so only the trace, the order and the answers
// it cuts short are its own.
bool BuildReplayDevice(const Section& s, Reader& reader, EmulatedDeviceConfig& d) {
    d.model = DeviceModelKind::Replay;
    d.index = 0;
    d.path = "replay";
    d.state = "replay";
    for (const auto& [key, entry] : s.entries) {
        if (key != "model" && key != "trace" && key != "order" && key != "hid-name" && key != "hid-bus" &&
            key != "short-answer") {
            return reader.Fail(entry.line,
                               "a replay device takes only trace, order, short-answer, hid-name and hid-bus; \"" +
                                   key + "\" comes from its trace");
        }
    }
    if (!ReadUhidIdentity(s, reader, d) || !ReadFault(s, reader, "short-answer", d.shortAnswer)) return false;
    auto trace = s.entries.find("trace");
    if (trace == s.entries.end() || trace->second.value.empty()) {
        return reader.Fail(s.line, "a replay device needs trace = FILE (made with korvane --record FILE)");
    }
    d.trace = trace->second.value;
    if (auto order = s.entries.find("order"); order != s.entries.end()) {
        if (order->second.value == "loose") {
            d.order = ReplayOrder::Loose;
        } else if (order->second.value != "strict") {
            return reader.Fail(order->second.line, "order must be strict or loose, not \"" + order->second.value + "\"");
        }
    }
    return true;
}

bool BuildDevice(const Section& s, Reader& reader, EmulatedDeviceConfig& d) {
    auto get = [&s](const char* key) -> const Entry* {
        auto it = s.entries.find(key);
        return it == s.entries.end() ? nullptr : &it->second;
    };
    d.line = s.line;
    long n = 0;

    const Entry* model = get("model");
    if (model && model->value == "tarvo") {
        d.model = DeviceModelKind::Tarvo;
        d.vendor = 0x2A94;
        d.product = 0x5241;
        d.version = 0x2307;
        d.manufacturer = "Tarvo";
        d.productString = "Tarvo Pen Digitizer";
    } else if (model && model->value == "replay") {
        return BuildReplayDevice(s, reader, d);
    } else if (model && model->value != "plain") {
        return reader.Fail(model->line, "model must be tarvo, plain or replay, not \"" + model->value + "\"");
    }

    const Entry* index = get("index");
    if (!index) return reader.Fail(s.line, "[device] has no index");
    if (!reader.Number(*index, "index", kMaxIndex, n)) return false;
    d.index = static_cast<int>(n);

    const Entry* path = get("path");
    if (!path || path->value.empty()) return reader.Fail(s.line, "[device] has no path");
    d.path = path->value;

    if (const Entry* e = get("descriptor"); e && !reader.HexBytes(*e, d.descriptor)) return false;
    if (d.model == DeviceModelKind::Plain && d.descriptor.empty()) {
        return reader.Fail(s.line, "a plain device needs a descriptor");
    }
    if (!CheckReach(d, *index, *path, reader)) return false;
    struct NumberKey {
        const char* key;
        uint16_t* field;
    };
    for (const NumberKey& k : {NumberKey{"vendor", &d.vendor}, NumberKey{"product", &d.product},
                               NumberKey{"version", &d.version}}) {
        if (const Entry* e = get(k.key)) {
            if (!reader.Number(*e, k.key, 0xFFFF, n)) return false;
            *k.field = static_cast<uint16_t>(n);
        }
    }
    if (const Entry* e = get("manufacturer")) d.manufacturer = e->value;
    if (const Entry* e = get("product-string")) d.productString = e->value;

    d.hidName = DefaultHidName(d);
    if (!ReadUhidIdentity(s, reader, d)) return false;

    d.state = "device" + std::to_string(d.index);
    if (const Entry* e = get("state")) {
        const bool safe = !e->value.empty() && std::all_of(e->value.begin(), e->value.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
        if (!safe) return reader.Fail(e->line, "state must be a name of letters, digits, - and _");
        d.state = e->value;
    }
    if (const Entry* e = get("mode")) {
        if (e->value == "firmware") {
            d.mode = DeviceMode::Firmware;
        } else if (e->value == "bootloader") {
            d.mode = DeviceMode::Bootloader;
        } else {
            return reader.Fail(e->line, "mode must be firmware or bootloader");
        }
    }
    if (const Entry* e = get("bl-version")) {
        if (e->value.size() != 1) return reader.Fail(e->line, "bl-version must be one character, such as $");
        d.blVersion = e->value[0];
    }
    if (const Entry* e = get("fail-path"); e && !reader.Flag(*e, "fail-path", d.failPath)) return false;
    if (const Entry* e = get("fail-open"); e && !reader.Flag(*e, "fail-open", d.failOpen)) return false;
    struct FaultKey {
        const char* key;
        FaultAt* fault;
    };
    for (const FaultKey& k : {FaultKey{"fail-preparsed", &d.failPreparsed}, FaultKey{"fail-send", &d.failSend},
                              FaultKey{"fail-read", &d.failRead}, FaultKey{"reject-answer", &d.rejectAnswer},
                              FaultKey{"short-answer", &d.shortAnswer}}) {
        if (!ReadFault(s, reader, k.key, *k.fault)) return false;
    }
    if (const Entry* e = get("disappear-after")) {
        if (!reader.Number(*e, "disappear-after", kMaxRequestCount, n)) return false;
        d.disappearAfter = static_cast<int>(n);
    }
    return true;
}

}  // namespace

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
    if (name.size() > kMaxHidNameLength) name.resize(kMaxHidNameLength);
    return name;
}

std::string DefaultDevicesConf() {
    return "# The emulated HID bus of Korvane (see the README, \"The emulated digitizer\").\n"
           "# Each [device] is one HID device; its state is kept beside this file.\n"
           "[device]\n"
           "index = 0\n"
           "path = emu/i2c-tarv0001:00/0018:2a94:5241\n"
           "model = tarvo\n"
           "vendor = 0x2A94\n"
           "product = 0x5241\n"
           "version = 0x2307\n"
           "bl-version = $\n"
           "manufacturer = Tarvo\n"
           "product-string = Tarvo Pen Digitizer\n";
}

std::optional<DevicesConfig> ParseDevicesConf(const std::string& text, const std::string& fileName,
                                              std::string& error) {
    Reader reader(fileName, error);
    std::vector<Section> sections;
    if (!SplitSections(text, reader, sections)) return std::nullopt;

    DevicesConfig config;
    LayoutCheck layout(reader);
    std::set<std::string> stateNames;
    for (const Section& section : sections) {
        if (section.name == "bus") {
            if (auto it = section.entries.find("fail-enumeration");
                it != section.entries.end() && !reader.Flag(it->second, "fail-enumeration", config.failEnumeration)) {
                return std::nullopt;
            }
            continue;
        }
        EmulatedDeviceConfig device;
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
    if (replay != config.devices.end() && config.devices.size() > 1) {
        reader.Fail(replay->line, "a replay device brings every interface of its trace: it must be the only [device]");
        return std::nullopt;
    }
    return config;
}

}  // namespace korvane::emu
