/*
 * Writes JSON documents for interface listings, a single device, a version check, a verify and a
 * run over several devices. Each public writer makes its own JsonWriter on the given stream and
 * produces one complete object; the helpers above them add to whatever object or array is open at
 * that moment. The order of calls is therefore the order of the output, and what a function opens
 * it has to close on every path. Missing facts are mostly written as null under their usual key,
 * so the shape of a document stays steady.
 */
#include "app/json_documents.h"

#include <cctype>

#include "app/closing_lines.h"
#include "core/json_writer.h"
#include "flash/version_check.h"
#include "hid/report/capability_fields.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

// A member's value, or null where it has none.
void NumberOrNull(JsonWriter& json, const std::optional<int64_t>& value) {
    if (value) {
        json.Number(*value);
    } else {
        json.Null();
    }
}

// Tells a missing text from an empty one: the first becomes null, the second an empty string.
void StringOrNull(JsonWriter& json, const std::optional<std::string>& text) {
    if (text) {
        json.String(*text);
    } else {
        json.Null();
    }
}

// Writes no braces, so the caller must have an object open. The field names pass through
// SnakeCase, which makes the keys depend on the names in the capability tables.
void WriteFields(JsonWriter& json, const auto& fields) {
    for (const CapsField& field : fields) {
        json.Key(SnakeCase(field.name));
        json.Number(field.value);
    }
}

// One routine serves both button and value capabilities; fieldsOf turns an entry into its list of
// named numbers, and each entry becomes an object of its own.
template <typename Caps>
void WriteEntries(JsonWriter& json, const std::vector<Caps>& entries, auto fieldsOf) {
    json.BeginArray();
    for (const Caps& entry : entries) {
        json.BeginObject();
        WriteFields(json, fieldsOf(entry));
        json.EndObject();
    }
    json.EndArray();
}

void WriteCapabilities(JsonWriter& json, const DeviceDescription& device) {
    json.BeginObject();
    // The summary numbers sit directly in the object, beside the arrays that the loop adds for the
    // sections.
    WriteFields(json, SummaryFields(device.caps));
    for (const CapsSection& section : kCapsSections) {
        // The same index serves both arrays; section.buttons picks between them.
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
    // The value is already evaluated when the lambda tests device, so the test decides only what
    // is written, not what is read.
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
    // Gives the calls below something to read when device is null. Without it, d would have to be
    // bound to a null pointer's target.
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

// Lower-cases the name and separates words where a capital follows a lower-case letter.
// "UsagePage" gives "usage_page", while in "ReportID" the D follows a capital and gets no
// underscore: "report_id".
std::string SnakeCase(const std::string& name) {
    std::string snake;
    for (size_t i = 0; i < name.size(); ++i) {
        // A char may be negative, and the character functions are undefined for negative values
        // other than EOF.
        const auto c = static_cast<unsigned char>(name[i]);
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]))) snake += '_';
        snake += static_cast<char>(std::tolower(c));
    }
    return snake;
}

void WriteInterfaceListJson(const std::vector<ListedInterface>& interfaces, bool withCapabilities,
                            std::ostream& out) {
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
        // An empty error text stands for no error and is written as null.
        if (entry.error.empty()) {
            json.Null();
        } else {
            json.String(entry.error);
        }
        // A null pointer makes WriteIdentity write its members as null, so an interface that could
        // not be read still has them.
        WriteIdentity(json, entry.device ? &*entry.device : nullptr);
        // Two different absences: the key is missing when capabilities were not asked for, and
        // null when they were but the interface was not read.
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
    // The path is written only together with a device; otherwise "device" is null and the path
    // argument goes unused.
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

void WriteVersionJson(const CDigitizer& digitizer, const std::optional<VersionCheckOutcome>& check,
                      std::ostream& out) {
    // The bootloader version decides for the whole group: unless it equals one of these two
    // constants, the path, both versions, the verdict and the planned work are all written as
    // null.
    const bool read = digitizer.m_nBlVersion == BL_VERSION_OLD || digitizer.m_nBlVersion == BL_VERSION_CURRENT;
    JsonWriter json(out);
    json.BeginObject();
    // The callback runs only when the versions were read, so neither the comparison nor
    // WorkOfUpdate sees a version that was not accepted.
    const auto item = [&](const char* key, auto write) {
        json.Key(key);
        if (read) {
            write();
        } else {
            json.Null();
        }
    };
    item("path", [&] { json.String(digitizer.m_szDevicePath); });
    item("bootloader_version", [&] { json.Number(digitizer.m_nBlVersion); });
    item("firmware_version", [&] { json.Number(digitizer.m_nFwVersion); });
    item("current", [&] { json.Bool(VersionsAreCurrent(digitizer.m_nBlVersion, digitizer.m_nFwVersion)); });
    item("verdict", [&] {
        // Repeats the test behind "current", so a change to one of the two must be made to both.
        json.String(VersionsAreCurrent(digitizer.m_nBlVersion, digitizer.m_nFwVersion) ? "Correct" : "Update FW");
    });
    item("would_write", [&] {
        const UpdateWork work = WorkOfUpdate(digitizer.m_nBlVersion, digitizer.m_nFwVersion);
        json.BeginObject();
        json.Key("bootloader");
        json.Bool(work.bootloader);
        json.Key("firmware");
        json.Bool(work.firmware);
        json.EndObject();
    });
    json.Key("restarted");
    // False covers both a check that did not run and one that ran without a restart; this member
    // is not null in either case.
    json.Bool(check && check->restarted);
    json.Key("closing_line");
    // Depends on check and not on read, so a closing line can appear while the version members
    // above are null.
    StringOrNull(json, check ? std::optional(VersionClosingLine(*check, digitizer.m_nFwVersion)) : std::nullopt);
    json.EndObject();
}

void WriteBenchJson(const std::vector<DeviceRunReport>& reports, std::ostream& out) {
    JsonWriter json(out);
    // Keeps "before" and "after" in the same form: null for no versions at all, or an object in
    // which either version may be null by itself.
    const auto versions = [&](const std::optional<DeviceRunReport::Versions>& v) {
        if (!v) {
            json.Null();
            return;
        }
        json.BeginObject();
        json.Key("bootloader_version");
        NumberOrNull(json, v->bootloader);
        json.Key("firmware_version");
        NumberOrNull(json, v->firmware);
        json.EndObject();
    };
    // Gathered while the entries are written, which is why the overall "achieved" comes after the
    // array and not before it.
    bool all = true;
    json.BeginObject();
    json.Key("devices");
    json.BeginArray();
    for (const DeviceRunReport& r : reports) {
        all = all && r.achieved;
        json.BeginObject();
        json.Key("name");
        json.String(r.name);
        json.Key("path");
        json.String(r.path);
        json.Key("before");
        versions(r.before);
        json.Key("after");
        versions(r.after);
        json.Key("came_back");
        // The outer test asks whether there is an answer, the dereference gives the answer itself;
        // a device that did not come back is false, not null.
        if (r.cameBack) {
            json.Bool(*r.cameBack);
        } else {
            json.Null();
        }
        json.Key("achieved");
        json.Bool(r.achieved);
        json.Key("closing_line");
        json.String(r.closingLine);
        json.EndObject();
    }
    json.EndArray();
    json.Key("achieved");
    // After an empty loop all is still true, so the second test makes a run without devices report
    // false. Two reports with true and false also give false.
    json.Bool(all && !reports.empty());
    json.EndObject();
}

void WriteVerifyJson(const std::string& path, const std::optional<VerifyOutcome>& verify, std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("verify");
    // Only the document's object is open here, so this path closes one object, while the full path
    // below closes two.
    if (!verify) {
        json.Null();
        json.EndObject();
        return;
    }
    const VerifyOutcome& v = *verify;
    json.BeginObject();
    json.Key("path");
    json.String(path);
    json.Key("started");
    json.Bool(v.started);
    json.Key("verified");
    json.Bool(v.verified);
    json.Key("blocks");
    json.Number(v.total);
    json.Key("equal");
    json.Number(v.equal);
    json.Key("not_compared");
    json.Number(v.missed);
    json.Key("first_difference");
    if (v.difference) {
        // The kind's numeric value picks the text, so an enumerator added or moved needs the same
        // change here.
        static constexpr const char* kParts[] = {"block", "tail", "closing record"};
        json.BeginObject();
        json.Key("block");
        json.Number(v.difference->request);
        json.Key("part");
        json.String(kParts[static_cast<int>(v.difference->kind)]);
        json.Key("address");
        // Only a difference in a block carries an address into the document; for the other kinds
        // the key stays and its value is null.
        NumberOrNull(json, v.difference->kind == VerifyDifference::Kind::Block
                               ? std::optional<int64_t>(v.difference->address)
                               : std::nullopt);
        json.EndObject();
    } else {
        json.Null();
    }
    // Both flags are read from v.lost, so at most one is true; both are false when it holds
    // neither of these values.
    json.Key("disconnected");
    json.Bool(v.lost == DeviceLoss::Disconnected);
    json.Key("stopped_answering");
    json.Bool(v.lost == DeviceLoss::StoppedAnswering);
    json.Key("restarted");
    json.Bool(v.restarted);
    json.Key("closing_line");
    json.String(VerifyClosingLine(v));
    // Closes the "verify" object; the next call closes the document.
    json.EndObject();
    json.EndObject();
}

}  // namespace korvane
