// The --json documents, each validated against its schema (doc/json/, with
// Python's jsonschema), read back by an independent parser (Python's json
// module) and held against the text output of the same run.
#include "app/json/device_json.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <signal.h>
#include <unistd.h>

#include "linux/child_process.h"
#include "support/command_line_test.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::CommandLineTest;
using testing::ReadFile;
using testing::WriteFile;

// Each script reads the document named by its first argument and prints
// the text output it stands for.
constexpr const char* kListAsText = R"py(
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
for i in doc["interfaces"]:
    line = ("*  " if i["chosen"] else "   ") + "index:%d  %s" % (i["index"], i["path"])
    if i["name"] is not None and i["name"] != i["path"]:
        line += "  name " + i["name"]
    if i["vendor"] is not None:
        line += "  %04x:%04x version 0x%x  usage page 0x%x usage 0x%x" % (
            i["vendor"], i["product"], i["version"], i["usage_page"], i["usage"])
    line += "  marker " + ("yes" if i["marker"] else "no")
    if i["collection"] is not None:
        line += "  %s collection" % i["collection"]
    if not i["examined"]:
        line += "  (past the 30 interfaces discovery examines)"
    if i["error"] is not None:
        line += "  " + i["error"]
    if i["not_a_digitizer"] is not None:
        line += "  not a digitizer: " + i["not_a_digitizer"]
    print(line)
)py";

// Rebuilds the text report from the document. key turns a label into a member name by putting an
// underscore between a small letter and a capital, so ReportID gives report_id. number prints the
// decimal value and its low 32 bits in hex, so -1 appears as -1 / 0xffffffff. Each entry's members
// are compared as a list, which fixes their order too; the four usage members at the end are
// checked there but not printed. Sections without entries are left out. write is used instead of
// print because the text already has its last line end.
constexpr const char* kInfoAsText = R"py(
import json, re, sys
device = json.load(open(sys.argv[1], encoding="utf-8"))["device"]
caps = device["capabilities"]
key = lambda label: re.sub(r"(?<=[a-z])(?=[A-Z])", "_", label).lower()
number = lambda label, v: "%s : %d / 0x%x\n" % (label, v, v & 0xFFFFFFFF)
rule = "=" * 58 + " : \n\n"
out = number("Vendor ID", device["vendor"]) + number("Product ID", device["product"])
out += number("Version", device["version"]) + " : \n" + "\n : \n"
out += "Manufacturer : %s\n" % device["manufacturer"] + "\n : \n" + "Product : %s\n" % device["product_string"]
out += rule + "Capabilities : \n\n" + rule
for label in ["Usage", "UsagePage"]:
    out += "%s = 0x%x \n" % (label, caps[key(label)])
for label in ["InputReportByteLength", "OutputReportByteLength", "FeatureReportByteLength",
              "NumberLinkCollectionNodes", "NumberInputButtonCaps", "NumberInputValueCaps",
              "NumberInputDataIndices", "NumberOutputButtonCaps", "NumberOutputValueCaps",
              "NumberOutputDataIndices", "NumberFeatureButtonCaps", "NumberFeatureValueCaps",
              "NumberFeatureDataIndices"]:
    out += "%s = %d \n" % (label, caps[key(label)])
out += rule
common = ["UsagePage", "ReportID", "BitField", "LinkCollection", "LinkUsage", "LinkUsagePage",
          "IsRange", "IsStringRange", "IsDesignatorRange", "IsAbsolute"]
value = common + ["HasNull", "BitSize", "ReportCount", "LogicalMin", "LogicalMax", "PhysicalMin", "PhysicalMax"]
for section, labels in [("InputButton", common), ("OutputButton", common), ("FeatureButton", common),
                        ("InputValue", value), ("OutputValue", value), ("FeatureValue", value)]:
    entries = caps[key(section)]
    if entries:
        out += section + " : \n\n" + rule
        for entry in entries:
            usage = ["usage_min", "usage_max", "usage_page_name", "usage_name"]
            assert list(entry) == [key(l) for l in labels] + usage, list(entry)
            out += "".join(number(l, entry[key(l)]) for l in labels) + " : \n"
        out += rule
sys.stdout.write(out)
)py";

// Prints the versions, verdict and closing line as the text does, and checks the members the text
// does not show. ord("%") is 0x25, the bootloader version that needs no update, and 0x2309 is the
// firmware that needs none. A device with 0x24 and 0x2307 must therefore say that both would be
// written. The closing line belongs to the device, not to its version member, and is copied over
// for printing.
constexpr const char* kVersionAsText = R"py(
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))
assert run["command"] == "version" and len(run["devices"]) == 1, run
doc = run["devices"][0]["version"]
doc["closing_line"] = run["devices"][0]["closing_line"]
verdict = "Correct\nClose " if doc["current"] else "Update FW "
assert doc["verdict"] == verdict.split("\n")[0].strip() or doc["verdict"] == "Update FW"
work = doc["would_write"]
assert work == {"bootloader": doc["bootloader_version"] != ord("%"), "firmware": doc["firmware_version"] != 0x2309}
assert doc["restarted"] is True
versions = "BOOTLOADER Ver. %x \nFW Ver. 0x%x\n" % (doc["bootloader_version"], doc["firmware_version"])
sys.stdout.write(versions + verdict + "\n" + doc["closing_line"] + "\n")
)py";

// The verify document's facts, and its closing line, which the text ends with.
constexpr const char* kVerifyAsText = R"py(
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))
assert run["command"] == "verify" and len(run["devices"]) == 1, run
v = run["devices"][0]["verify"]
v["closing_line"] = run["devices"][0]["closing_line"]
assert v["started"] and v["blocks"] == 769 and not v["disconnected"] and v["restarted"], v
d = v["first_difference"]
if v["verified"]:
    assert d is None and v["equal"] == 769 and v["not_compared"] == 0, v
else:
    assert v["equal"] + v["not_compared"] == d["block"] - 1, v
    print("first difference: block %d, %s, address %s" % (d["block"], d["part"], d["address"]))
print(v["closing_line"])
)py";

// The table --all prints, from its document.
constexpr const char* kBenchAsTable = R"py(
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
def versions(v):
    if v is None or (v["bootloader_version"] is None and v["firmware_version"] is None):
        return "-"
    parts = []
    if v["bootloader_version"] is not None: parts.append("BL %x" % v["bootloader_version"])
    if v["firmware_version"] is not None: parts.append("FW 0x%x" % v["firmware_version"])
    return " ".join(parts)
rows = [["device", "before", "after", "outcome"]]
for d in doc["devices"]:
    after = "not back" if d["came_back"] is False else versions(d["after"])
    rows.append([d["name"], versions(d["before"]), after, "done" if d["achieved"] else "FAILED"])
widths = [max(len(r[c]) for r in rows) for c in range(4)]
assert doc["achieved"] == all(d["achieved"] for d in doc["devices"])
for i, r in enumerate(rows):
    line = "".join(r[c] + (" " * (widths[c] + 2 - len(r[c])) if c < 3 else "") for c in range(4))
    if i: line += "  " + doc["devices"][i - 1]["closing_line"]
    print(line)
)py";

// Validates the document named by its second argument against the schema
// of doc/json/ named by its first, with the schemas it refers to.
constexpr const char* kValidate = R"py(
import glob, json, os, sys
import jsonschema
folder = os.environ["KORVANE_JSON_SCHEMAS"]
store = {}
for path in glob.glob(os.path.join(folder, "*.schema.json")):
    schema = json.load(open(path, encoding="utf-8"))
    store[schema["$id"]] = schema
schema = json.load(open(os.path.join(folder, sys.argv[1]), encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
resolver = jsonschema.RefResolver.from_schema(schema, store=store)
jsonschema.Draft202012Validator(schema, resolver=resolver).validate(json.load(open(sys.argv[2], encoding="utf-8")))
)py";

// The Python that has the setup's jsonschema: Debian's.
std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Runs a command twice, once for text and once for JSON, and has Python turn the document back
// into the text. Documents and scripts pass through files in the work folder, under fixed names
// that each call overwrites.
class JsonDocumentTest : public CommandLineTest {
protected:
    // The Python started by popen inherits this variable, and kValidate finds the schemas through
    // it. The 1 replaces a value already set outside the test.
    JsonDocumentTest() { setenv("KORVANE_JSON_SCHEMAS", KORVANE_SOURCE_TREE "/doc/json", 1); }

    // Whether the document passes its schema; what is wrong when not.
    void Validate(const char* schema, const std::string& document) {
        // Written exactly as printed, so Python also judges the encoding.
        WriteFile(work / "document.json", document);
        WriteFile(work / "validate.py", kValidate);
        // popen hands over only standard output; 2>&1 adds Python's traceback, which says what
        // broke the schema.
        const std::string command =
            Python() + " " + work / "validate.py" + " " + schema + " " + work / "document.json" + " 2>&1";
        // The deleter closes the pipe if something below throws. On the normal path release()
        // takes the pipe out first, so it is closed once and its status can be read.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string said;
        std::array<char, 4096> buffer;
        while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) said.append(buffer.data(), n);
        // pclose gives the exit status of the command. A document that fails its schema raises an
        // exception in Python, which makes that status nonzero. The failure is not fatal, so the
        // caller carries on.
        EXPECT_EQ(pclose(pipe.release()), 0) << schema << ": " << said << "\n" << document;
    }

    // The document validated against its schema, then what the script
    // prints about it; a failure when Python cannot read it.
    std::string ReadBack(const char* schema, const char* script, const std::string& document) {
        // A schema failure is reported here, and the script still runs, so one test run can show
        // both a wrong shape and wrong values.
        Validate(schema, document);
        WriteFile(work / "document.json", document);
        WriteFile(work / "read_back.py", script);
        // Standard error is left out here, unlike in Validate: the caller compares what was
        // printed character by character, and a Python warning must not get into it.
        const std::string command = Python() + " " + work / "read_back.py" + " " + work / "document.json";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string printed;
        std::array<char, 4096> buffer;
        while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) printed.append(buffer.data(), n);
        // An assert that fails inside a script also ends Python with a nonzero status, so the
        // scripts' own checks are reported through this line.
        EXPECT_EQ(pclose(pipe.release()), 0) << "Python could not read:\n" << document;
        return printed;
    }
};

// The three interfaces fill in different fields: one names only its model, one gives its own
// vendor, version and descriptor, and one cannot be opened and has an index above 30. This sends
// kListAsText through its optional parts as well as the plain ones.
TEST_F(JsonDocumentTest, ListHoldsTheFactsOfItsText) {
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf",
              "[device]\nindex = 0\npath = emu/tarv\nmodel = tarvo\n"
              "[device]\nindex = 2\npath = usb/combo\nvendor = 0x45e\nversion = 7\n"
              "descriptor = 05 01 09 02 A1 01 C0 06 00 FF 09 02 A1 01 C0\n"
              "[device]\nindex = 31\npath = usb/locked-tarv\nfail-open = yes\ndescriptor = 05 01 09 02 A1 01 C0\n");
    // The same machine is listed twice, so the mark for the chosen interface is compared both with
    // and without a device named by the user.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--device", "index:3"}}) {
        SCOPED_TRACE(options.empty() ? "no --device" : "--device index:3");
        std::vector<std::string> args = options;
        args.push_back("list");
        ASSERT_EQ(Run(Emulated(args)), 0);
        // Copied now, because the next Run puts its own output into out.
        const std::string text = out.str();
        // Added to the same arguments, so the flag is the only difference between the two runs.
        args.push_back("--json");
        ASSERT_EQ(Run(Emulated(args)), 0);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(ReadBack("list.schema.json", kListAsText, out.str()), text);
    }
}

TEST_F(JsonDocumentTest, InfoHoldsEveryFieldOfTheCapabilityReport) {
    // The text run comes first and its report is the measure; the document has to reproduce it
    // down to the last blank.
    ASSERT_EQ(Run(Emulated({"info"})), 0);
    const std::string report = out.str();
    ASSERT_EQ(Run(Emulated({"info", "--json"})), 0);
    EXPECT_EQ(ReadBack("info.schema.json", kInfoAsText, out.str()), report);

    // Bootloader mode: a different collection, feature reports only.
    WriteFile(machine + "/device0.state", "mode = bootloader\nunlocked = 0\nupdate-complete = 0\n");
    // The mode is taken from the state file when a run starts, so rewriting the file between two
    // runs is enough to change what the device reports.
    ASSERT_EQ(Run(Emulated({"info"})), 0);
    const std::string bootloaderReport = out.str();
    // Here the flag stands before the command, and above after it; both places must work.
    ASSERT_EQ(Run(Emulated({"--json", "info"})), 0);
    EXPECT_EQ(ReadBack("info.schema.json", kInfoAsText, out.str()), bootloaderReport);
}

TEST_F(JsonDocumentTest, VersionHoldsTheVersionsAndTheVerdict) {
    ASSERT_EQ(Run(Emulated({"version"})), 0);
    const std::string before = out.str();
    ASSERT_EQ(Run(Emulated({"version", "--json"})), 0);
    // The factory device has bootloader 0x24 and firmware 0x2307, so the script takes its "Update
    // FW" branch and expects both parts under would_write.
    EXPECT_EQ(ReadBack("run.schema.json", kVersionAsText, out.str()), before);

    // Moves the same machine on to bootloader 0x25 and firmware 0x2309. The second pair of runs
    // then covers the other verdict, with nothing left to write.
    ASSERT_EQ(Run(Emulated({"update"})), 0);
    ASSERT_EQ(Run(Emulated({"version"})), 0);
    const std::string after = out.str();
    ASSERT_EQ(Run(Emulated({"version", "--json"})), 0);
    EXPECT_EQ(ReadBack("run.schema.json", kVersionAsText, out.str()), after);
}

// A verify that the device stops at a block, and one that passes: the
// document says where, and ends as the text does.
TEST_F(JsonDocumentTest, VerifyHoldsHowFarItCameAndItsClosingLine) {
    // One verify: whether an update goes before it, the exit status that both the text and the
    // JSON run must give, and the line kVerifyAsText prints for the first difference, empty when
    // there is none.
    struct Case {
        const char* name;
        bool updatedFirst;
        int status;
        std::string where;
    };
    // In the first case the difference is in block 1, so the script requires equal plus
    // not_compared to be 0. In the second all 769 blocks are equal and only the closing line is
    // printed.
    const Case cases[] = {
        {"the factory's older firmware", false, 1, "first difference: block 1, block, address 16384\n"},
        {"the built-in firmware", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without its folder the machine starts again from the factory state, so the update made
        // for one case cannot reach another.
        std::filesystem::remove_all(machine);
        if (c.updatedFirst) {
            ASSERT_EQ(Run(Emulated({"update"})), 0);
        }
        ASSERT_EQ(Run(Emulated({"verify"})), c.status);
        const std::string text = out.str();
        // Cuts out the last line. The search starts before the final line end and so finds the one
        // that closes the line above: in "a\nbc\n", of 5 characters, it starts at 3, finds 1, and
        // leaves "bc\n". With a single line nothing is found, and npos + 1 wraps to 0, which takes
        // the whole text.
        const std::string closing = text.substr(text.rfind('\n', text.size() - 2) + 1);
        ASSERT_EQ(Run(Emulated({"verify", "--json"})), c.status);
        EXPECT_EQ(ReadBack("run.schema.json", kVerifyAsText, out.str()), c.where + closing);
    }
}

// update --all --json holds the facts of the table the text run ends with;
// a single update's document is the same with one device.
TEST_F(JsonDocumentTest, UpdateHoldsEachDevicesVersionsOutcomeAndClosingLine) {
    // The two devices have separate state names, so their saved files do not mix. The second
    // already has the versions that need no update, 0x2309 and %, and is told to reject an answer,
    // so the rows of the table can differ.
    const std::string two =
        "[device]\nindex = 0\npath = emu/a/tarv\nmodel = tarvo\nstate = a\n"
        "[device]\nindex = 1\npath = emu/b/tarv\nmodel = tarvo\nstate = b\nversion = 0x2309\n"
        "bl-version = %\nreject-answer = 5\n";
    for (const char* command : {"update", "version", "verify"}) {
        SCOPED_TRACE(command);
        // An update changes the devices, so the folder is built anew before the text run and again
        // before the JSON run; both must start from the same machine.
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", two);
        // The status is not judged here. It is only kept, because the JSON run must end with the
        // same one.
        const int status = Run(Emulated({command, "--all"}));
        const std::string text = out.str();
        // The table is the last thing printed. Its heading is found by the word device with at
        // least two blanks after it, which is the padding between columns. If there were no table,
        // substr would throw and the test would fail.
        const std::string table = text.substr(text.find("device  "));
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", two);
        EXPECT_EQ(Run(Emulated({command, "--all", "--json"})), status);
        EXPECT_EQ(ReadBack("run.schema.json", kBenchAsTable, out.str()), table);
    }
    // With no devices.conf left, the run works on the default machine, whose single device has the
    // factory versions.
    std::filesystem::remove_all(machine);
    ASSERT_EQ(Run(Emulated({"update", "--json"})), 0);
    // Compared with a fixed text, since a single update prints no table to hold it against. The
    // first column is 21 wide: the 19 characters of the name and two blanks.
    EXPECT_EQ(ReadBack("run.schema.json", kBenchAsTable, out.str()),
              "device               before           after            outcome\n"
              "emu/i2c-tarv0001:00  BL 24 FW 0x2307  BL 25 FW 0x2309  done  Update complete: wrote the bootloader and "
              "the firmware 0x2309; the device has restarted. Next: korvane verify checks its flash.\n");
}

// The only interface is a mouse, so no command finds a digitizer. Asking for JSON must change
// neither the messages nor the exit status, and standard output must still hold a complete
// document.
TEST_F(JsonDocumentTest, FailuresKeepStderrAndExitStatusAndLeaveAValidDocument) {
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf", "[device]\nindex = 0\npath = usb/mouse\ndescriptor = 05 01 09 02 A1 01 C0\n");
    ASSERT_EQ(Run(Emulated({"info"})), 1);
    // Kept from the text run, because the JSON run must print the same errors.
    const std::string textErrors = err.str();
    EXPECT_EQ(Run(Emulated({"info", "--json"})), 1);
    EXPECT_EQ(err.str(), textErrors);
    EXPECT_EQ(out.str(), "{\n  \"device\": null\n}\n");
    // Only validated: kInfoAsText reads the device's members and would fail on null.
    Validate("info.schema.json", out.str());

    EXPECT_EQ(Run(Emulated({"version", "--json"})), 1);
    // rfind from position 0 can match only at the start, so this tests how the errors begin and
    // leaves what follows open.
    EXPECT_EQ(err.str().rfind("korvane: Device Not Found .\n", 0), 0u);
    // Prints the list as Python writes it, with None for null and False for false. The members
    // appear in the document's order, so this text also fixes that order and must change with any
    // member added.
    EXPECT_EQ(ReadBack("run.schema.json", R"py(
import json, sys
print(json.load(open(sys.argv[1]))["devices"])
)py",
                       out.str()),
              "[{'name': None, 'path': None, 'achieved': False, 'closing_line': 'The versions were not checked: no "
              "digitizer was found; nothing was written to the device. Check the device and its connection, then run "
              "korvane version again.', 'before': None, 'after': None, 'came_back': None, 'update': None, 'verify': "
              "None, 'version': "
              "{'bootloader_version': None, 'firmware_version': None, 'current': None, 'verdict': None, "
              "'would_write': None, 'restarted': False}}]\n");
}

// The manufacturer holds an escape character and two bytes, 0xff and 0xfe, that cannot occur in
// UTF-8.
TEST_F(JsonDocumentTest, DeviceTextIsValidUtf8WithControlsEscaped) {
    std::filesystem::create_directory(machine);
    WriteFile(machine + "/devices.conf",
              "[device]\nindex = 0\npath = emu/tarv\nmodel = tarvo\n"
              "manufacturer = \x1b[2J\xff\xfe\n");
    ASSERT_EQ(Run(Emulated({"info", "--json"})), 0);
    // A raw escape character would act on the user's terminal when the document is shown there, so
    // not one may appear in the output.
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    // ascii() makes the parsed value visible. The escape character comes back unchanged, while
    // each of the two invalid bytes has become a replacement character of its own. Python opens
    // the file as strict UTF-8, so a stray byte would end the script with an error.
    EXPECT_EQ(ReadBack("info.schema.json", R"py(
import json, sys
print(ascii(json.load(open(sys.argv[1], encoding="utf-8"))["device"]["manufacturer"]))
)py",
                       out.str()),
              "'\\x1b[2J\\ufffd\\ufffd'\n");
}

// The program itself, with real waits, stopped by SIGTERM once its update
// has begun: the update finishes, the whole document says each device's
// outcome and that the run was interrupted, and the run ends by SIGTERM.
TEST_F(JsonDocumentTest, AnInterruptedUpdateStillPrintsItsWholeDocument) {
    // Only the bootloader is old: a few seconds of real waits.
    const std::string oldBootloader = "model = tarvo\nversion = 0x2309\nbl-version = $\n";
    // One run of the real program, with the machine it works on and the number of devices whose
    // result must be listed.
    struct Case {
        const char* name;
        std::string conf;
        std::vector<std::string> args;
        size_t devices;
    };
    // The shared keys are appended after each section's own, because a key belongs to the [device]
    // line above it. The first section's state is named a, and the loop below watches the file
    // a.state.
    const Case cases[] = {
        {"one device", "[device]\nindex = 0\npath = emu/a/tarv\nstate = a\n" + oldBootloader, {"update", "--json"}, 1},
        {"--all",
         "[device]\nindex = 0\npath = emu/a/tarv\nstate = a\n" + oldBootloader +
             "[device]\nindex = 1\npath = emu/b/tarv\nstate = b\n" + oldBootloader,
         {"update", "--all", "--json"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(machine);
        std::filesystem::create_directory(machine);
        WriteFile(machine + "/devices.conf", c.conf);
        // The program's path becomes argv[0]. The flag --instant is absent, so the waits are real
        // and leave time for the signal to arrive during the update.
        std::vector<std::string> args = {KORVANE_PROGRAM, "--emulate", machine};
        args.insert(args.end(), c.args.begin(), c.args.end());
        testing::ChildProcess child;
        // Files take the child's output, not pipes: while the test is busy watching the state
        // file, a full pipe would block the child.
        child.out = std::tmpfile();
        child.err = std::tmpfile();
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must therefore stay unchanged until
        // execv. The list is complete before fork, so the child has nothing left to allocate.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        child.pid = fork();
        if (child.pid == 0) {
            // The alarm stays set across execv. A child that hangs is ended after 120 seconds by
            // SIGALRM, and the check for SIGTERM then fails.
            alarm(120);
            // _exit leaves without flushing stdio buffers or running exit handlers, both copied
            // from the test process. The codes 126 and 127 tell a failed redirection from a
            // program that could not be started.
            if (dup2(fileno(child.out), STDOUT_FILENO) < 0 || dup2(fileno(child.err), STDERR_FILENO) < 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Once the device has switched into its bootloader, the update is under way.
        bool begun = false;
        // Looks up to 6000 times with 10 ms between, so it gives up after about 60 seconds, well
        // before the child's alarm.
        for (int i = 0; i < 6000 && !begun; ++i) {
            begun = ReadFile(machine + "/a.state").find("mode = bootloader") != std::string::npos;
            if (!begun) usleep(10 * 1000);
        }
        ASSERT_TRUE(begun);
        kill(child.pid, SIGTERM);
        const testing::ChildResult result = testing::WaitFor(child);
        // The run must end by the signal itself, not with an ordinary exit status, so that whoever
        // started it can see that it was interrupted.
        EXPECT_EQ(result.signal, SIGTERM) << result.err;
        // For one device this prints TERM True ['complete']: the name of the signal, the success
        // of the whole run, and one result per device. With --all the second device must be
        // complete too, so the signal does not cut the run short between devices.
        EXPECT_EQ(ReadBack("run.schema.json", R"py(
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))
print(run["interrupted"], run["achieved"], [d["update"]["result"] for d in run["devices"]])
)py",
                           result.out),
                  "TERM True [" + std::string(c.devices == 1 ? "'complete'" : "'complete', 'complete'") + "]\n");
        // Searched for without a line end, so the message may go on after these words.
        EXPECT_NE(result.err.find("korvane: signal received: finishing the update first"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("korvane: the update has finished; stopping now for TERM\n"), std::string::npos);
    }
}

// The underscore goes only between a small letter and a capital, so the capitals of ID stay
// together as id. kInfoAsText makes its keys by the same rule in Python; change one and the other
// has to follow.
TEST(SnakeCase, FollowsTheReportsLabels) {
    EXPECT_EQ(SnakeCase("FeatureReportByteLength"), "feature_report_byte_length");
    EXPECT_EQ(SnakeCase("ReportID"), "report_id");
    EXPECT_EQ(SnakeCase("InputButton"), "input_button");
}

}  // namespace
}  // namespace korvane
