/*
 * Writes the result of a command's run on its devices as one JSON document. WriteRunJson writes
 * the members of the run itself and passes one device at a time to WriteDeviceOutcome, which
 * reaches the update, verify and version writers through Member. They share one JsonWriter, so the
 * order of calls is the order of the output. Keys are written even where there is no value, with
 * null for what did not run or was not read.
 */
#include "app/json/run_json.h"

#include <algorithm>

#include "app/cli/command_line_table.h"
#include "app/dialog/closing_lines.h"
#include "core/json_writer.h"
#include "core/system_texts.h"
#include "flash/version_check.h"
#include "wire/flash_protocol.h"

namespace korvane {

namespace {

// The signed 64-bit type holds any 32-bit value unchanged, whether it was signed or unsigned.
void NumberOrNull(JsonWriter& json, const std::optional<int64_t>& value) {
    if (value) {
        json.Number(*value);
    } else {
        json.Null();
    }
}

// Callers pass an empty string for a missing text, so an empty string in the output does not occur
// here.
void StringOrNull(JsonWriter& json, const std::string& text) {
    if (text.empty()) {
        json.Null();
    } else {
        json.String(text);
    }
}

// The member, or null where the command did not run.
template <typename Outcome, typename Write>
void Member(JsonWriter& json, const char* key, const std::optional<Outcome>& outcome, Write write) {
    // The key comes before the test, so the member is present whether or not the command ran. The
    // callback runs inside an object that is already open and should add members only, since the
    // braces are written here.
    json.Key(key);
    if (!outcome) {
        json.Null();
        return;
    }
    json.BeginObject();
    write(*outcome);
    json.EndObject();
}

void WriteVersions(JsonWriter& json, const std::optional<DeviceReport::Versions>& versions) {
    if (!versions) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Key("bootloader_version");
    NumberOrNull(json, versions->bootloader);
    json.Key("firmware_version");
    NumberOrNull(json, versions->firmware);
    json.EndObject();
}

// These texts go into the document as they stand, so rewording one changes what its readers have
// to match. The empty string is reached only by a value outside the four cases.
const char* ResultName(UpdateOutcome::Result result) {
    switch (result) {
        case UpdateOutcome::Result::NotStarted: return "not started";
        case UpdateOutcome::Result::NothingToDo: return "nothing to do";
        case UpdateOutcome::Result::Incomplete: return "incomplete";
        case UpdateOutcome::Result::Complete: return "complete";
    }
    return "";
}

void WriteUpdate(JsonWriter& json, const UpdateOutcome& u) {
    json.Key("result");
    json.String(ResultName(u.result));
    // Null says that this part did not need writing, which differs from a needed part that got
    // nowhere: with 0 of 120 blocks done, written is 0 and total is 120.
    const auto blocks = [&](const char* key, bool needed, const UpdateOutcome::Blocks& b) {
        json.Key(key);
        if (!needed) {
            json.Null();
            return;
        }
        json.BeginObject();
        json.Key("written");
        json.Number(b.written);
        json.Key("total");
        json.Number(b.total);
        json.EndObject();
    };
    blocks("bootloader_blocks", u.bootloaderNeeded, u.bootloaderBlocks);
    blocks("firmware_blocks", u.firmwareNeeded, u.firmwareBlocks);
    // This flag and the next test the same field against different values, so they can both be
    // false but not both true.
    json.Key("disconnected");
    json.Bool(u.lost == DeviceLoss::Disconnected);
    json.Key("stopped_answering");
    json.Bool(u.lost == DeviceLoss::StoppedAnswering);
    json.Key("restarted");
    json.Bool(u.restarted);
}

void WriteVerify(JsonWriter& json, const VerifyOutcome& v) {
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
        // Indexed by the numeric value of the difference's kind, so the order of the texts has to
        // follow the order of the enumerators.
        static constexpr const char* kParts[] = {"block", "tail", "closing record"};
        json.BeginObject();
        json.Key("block");
        json.Number(v.difference->request);
        json.Key("part");
        json.String(kParts[static_cast<int>(v.difference->kind)]);
        json.Key("address");
        // An address is reported for a block only; a tail or closing record gets null. The
        // explicit optional gives both arms of the conditional a common type.
        NumberOrNull(json, v.difference->kind == VerifyDifference::Kind::Block
                               ? std::optional<int64_t>(v.difference->address)
                               : std::nullopt);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("disconnected");
    json.Bool(v.lost == DeviceLoss::Disconnected);
    json.Key("stopped_answering");
    json.Bool(v.lost == DeviceLoss::StoppedAnswering);
    json.Key("restarted");
    json.Bool(v.restarted);
}

// The versions a version check read, its verdict and what an update would
// write; null where no version answer was accepted.
void WriteVersion(JsonWriter& json, const VersionCheckOutcome& check, const CDigitizer& digitizer) {
    const bool read = check.checked;
    // Takes a callback and not a value, so that nothing is computed from versions that were not
    // accepted.
    const auto item = [&](const char* key, auto write) {
        json.Key(key);
        if (read) {
            write();
        } else {
            json.Null();
        }
    };
    // The two versions come from different places: the bootloader's from the check's outcome, the
    // firmware's from the digitizer, which must still hold what that check read.
    const int32_t bootloader = check.bootloader.version;
    const uint32_t firmware = digitizer.m_nFwVersion;
    item("bootloader_version", [&] { json.Number(bootloader); });
    item("firmware_version", [&] { json.Number(firmware); });
    item("current", [&] { json.Bool(VersionsAreCurrent(bootloader, firmware)); });
    // Uses the same test as "current", so the text and the flag cannot disagree.
    item("verdict", [&] {
        json.String(VersionsAreCurrent(bootloader, firmware) ? system_text::kCurrentVerdict
                                                             : system_text::kOutdatedVerdict);
    });
    item("would_write", [&] {
        const UpdateWork work = WorkOfUpdate(bootloader, firmware);
        json.BeginObject();
        json.Key("bootloader");
        json.Bool(work.bootloader);
        json.Key("firmware");
        json.Bool(work.firmware);
        json.EndObject();
    });
    // Written outside item because it is known even when no version answer was accepted.
    json.Key("restarted");
    json.Bool(check.restarted);
}

// One device's entry: who it is, how its command ended, and what each
// command that ran on it found.
void WriteDeviceOutcome(JsonWriter& json, const DeviceReport& device) {
    json.BeginObject();
    json.Key("name");
    StringOrNull(json, device.name);
    json.Key("path");
    StringOrNull(json, device.path);
    json.Key("achieved");
    json.Bool(device.achieved);
    json.Key("closing_line");
    StringOrNull(json, device.ClosingLine());
    json.Key("before");
    // An empty path makes the whole member null, instead of an object whose two versions might be
    // null.
    WriteVersions(json, device.path.empty() ? std::nullopt : std::optional(device.before));
    json.Key("after");
    WriteVersions(json, device.after);
    json.Key("came_back");
    // Three states: true, false, and null where the report holds no answer.
    if (device.cameBack) {
        json.Bool(*device.cameBack);
    } else {
        json.Null();
    }
    Member(json, "update", device.update, [&](const UpdateOutcome& u) { WriteUpdate(json, u); });
    Member(json, "verify", device.verify, [&](const VerifyOutcome& v) { WriteVerify(json, v); });
    Member(json, "version", device.version,
           [&](const VersionCheckOutcome& c) { WriteVersion(json, c, device.digitizer); });
    json.EndObject();
}

}  // namespace

void WriteRunJson(const RunDocument& run, std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject();
    json.Key("command");
    // The lookup's result is dereferenced directly, so run.command has to be a command in the
    // table.
    json.String(FindCliCommand(run.command)->name);
    json.Key("achieved");
    // all_of is true for an empty range, so the first test is what makes a run without devices
    // count as not achieved.
    json.Bool(!run.devices.empty() &&
              std::all_of(run.devices.begin(), run.devices.end(), [](const DeviceReport& d) { return d.achieved; }));
    json.Key("interrupted");
    StringOrNull(json, run.interrupted.value_or(""));
    json.Key("devices");
    json.BeginArray();
    for (const DeviceReport& device : run.devices) WriteDeviceOutcome(json, device);
    json.EndArray();
    json.EndObject();
}

}  // namespace korvane
