/*
 * Writes what was learned about devices as JSON, straight to an output stream. The two public
 * writers open the document and hand an entry's details to WriteIdentity and WriteCapabilities,
 * which share the same JsonWriter and add to the document at the point where it stands. The order
 * of calls is therefore the order of the output, and a helper has to close whatever it opens.
 * Facts that were not read become null, so the identity members are present either way.
 */
#include "app/json/device_json.h"

#include <cctype>

#include "core/json_writer.h"
#include "hid/report/capability_fields.h"
#include "hid/report/usage_names.h"

namespace korvane {

namespace {

// Only a missing value becomes null; a string that is present but empty is written as an empty
// string.
void StringOrNull(JsonWriter& json, const std::optional<std::string>& text) {
    if (text) {
        json.String(*text);
    } else {
        json.Null();
    }
}

// Adds members to the object the caller has open and leaves it open, which lets WriteEntries put
// the usage members after them.
void WriteFields(JsonWriter& json, const auto& fields) {
    for (const CapsField& field : fields) {
        json.Key(SnakeCase(field.name));
        json.Number(field.value);
    }
}

// What the capability stands for: its usages, and their names where the
// HID usage tables give them (X, Y, Tip Pressure...).
void WriteUsage(JsonWriter& json, uint16_t page, const HidCapsSpan& span) {
    json.Key("usage_min");
    json.Number(span.UsageMin);
    json.Key("usage_max");
    json.Number(span.UsageMax);
    json.Key("usage_page_name");
    StringOrNull(json, UsagePageName(page));
    json.Key("usage_name");
    // A capability for a single usage has equal bounds and takes that usage's name alone.
    if (span.UsageMin == span.UsageMax) {
        StringOrNull(json, UsageName(page, span.UsageMin));
        return;
    }
    const std::optional<std::string> first = UsageName(page, span.UsageMin);
    const std::optional<std::string> last = UsageName(page, span.UsageMax);
    // A range is named only when both of its ends have names, as in "X to Y"; one unnamed end
    // makes the whole name null.
    StringOrNull(json, first && last ? std::optional(*first + " to " + *last) : std::nullopt);
}

template <typename Caps>
void WriteEntries(JsonWriter& json, const std::vector<Caps>& entries, auto fieldsOf) {
    json.BeginArray();
    for (const Caps& entry : entries) {
        json.BeginObject();
        WriteFields(json, fieldsOf(entry));
        WriteUsage(json, entry.UsagePage, entry.Span);
        json.EndObject();
    }
    json.EndArray();
}

void WriteCapabilities(JsonWriter& json, const DeviceDescription& device) {
    json.BeginObject();
    WriteFields(json, SummaryFields(device.caps));
    for (const CapsSection& section : kCapsSections) {
        // The type is the index into both the button and the value arrays; section.buttons decides
        // which of the two is read.
        const int type = static_cast<int>(section.type);
        json.Key(SnakeCase(section.name));
        if (section.buttons) {
            WriteEntries(json, device.buttons[type], ButtonFields);
        } else {
            WriteEntries(json, device.values[type], ValueFields);
        }
    }
    json.EndObject();
}

// Identity and collection; every member null when the interface was not read.
void WriteIdentity(JsonWriter& json, const DeviceDescription* device) {
    const auto number = [&](const char* key, auto value) {
        json.Key(key);
        if (device) {
            json.Number(value);
        } else {
            json.Null();
        }
    };
    const auto text = [&](const char* key, const auto& value) {
        json.Key(key);
        if (device) {
            json.String(value);
        } else {
            json.Null();
        }
    };
    // The arguments below are evaluated before the lambdas test device, so without a device they
    // need an empty description to read from. Its values are then dropped and null is written.
    const DeviceDescription none{};
    const DeviceDescription& d = device ? *device : none;
    number("vendor", d.attributes.VendorID);
    number("product", d.attributes.ProductID);
    number("version", d.attributes.VersionNumber);
    text("manufacturer", d.manufacturer);
    text("product_string", d.product);
    number("usage_page", d.caps.UsagePage);
    number("usage", d.caps.Usage);
    text("collection", std::string(CollectionName(d.caps)));
}

}  // namespace

// An underscore goes in only where a capital follows a lower-case letter, so a run of capitals
// stays together: "ReportID" gives "report_id", but "HIDUsage" gives "hidusage".
std::string SnakeCase(const std::string& name) {
    std::string snake;
    for (size_t i = 0; i < name.size(); ++i) {
        // The character functions are defined only for values an unsigned char can hold, so a
        // negative char must be converted first.
        const auto c = static_cast<unsigned char>(name[i]);
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]))) snake += '_';
        snake += static_cast<char>(std::tolower(c));
    }
    return snake;
}

void WriteInterfaceListJson(const std::vector<ListedInterface>& interfaces, bool withCapabilities, std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("interfaces");
    json.BeginArray();
    for (const ListedInterface& entry : interfaces) {
        json.BeginObject();
        json.Key("index");
        json.Number(entry.index);
        json.Key("path");
        json.String(entry.path);
        json.Key("name");
        StringOrNull(json, entry.name);
        json.Key("chosen");
        json.Bool(entry.chosen);
        json.Key("marker");
        json.Bool(entry.marker);
        json.Key("examined");
        json.Bool(entry.examined);
        json.Key("error");
        // An empty error text means nothing went wrong; it is turned into a missing value here
        // because StringOrNull would write it as an empty string.
        StringOrNull(json, entry.error.empty() ? std::nullopt : std::optional(entry.error));
        json.Key("not_a_digitizer");
        StringOrNull(json, NotADigitizerBecause(entry));
        WriteIdentity(json, entry.device ? &*entry.device : nullptr);
        // Without withCapabilities the member is left out altogether; with it, an interface that
        // was not read gets null.
        if (withCapabilities) {
            json.Key("capabilities");
            if (entry.device) {
                WriteCapabilities(json, *entry.device);
            } else {
                json.Null();
            }
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void WriteDeviceJson(const std::string& path, const std::optional<DeviceDescription>& device, std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("device");
    // Without a device the path is not written either: the document is a single "device" member
    // with null.
    if (device) {
        json.BeginObject();
        json.Key("path");
        json.String(path);
        WriteIdentity(json, &*device);
        json.Key("capabilities");
        WriteCapabilities(json, *device);
        json.EndObject();
    } else {
        json.Null();
    }
    json.EndObject();
}

}  // namespace korvane
