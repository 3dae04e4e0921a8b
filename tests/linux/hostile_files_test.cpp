// Whatever anyone leaves where korvane keeps its files: each run ends at
// once, with one line that names the file and the reason, and leaves the
// device as it was; or, where korvane safely takes the name back, it does.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/korvane_app.h"
#include "emu/devices_conf.h"
#include "linux/child_process.h"
#include "support/files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using Plant = std::function<void(const std::string& path)>;

// A FIFO without a writer blocks whoever opens it plainly for reading, so a run that opened it
// before looking at its kind would hang. A failed ASSERT inside the lambda leaves only the lambda;
// the calling test goes on.
Plant Fifo() {
    return [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
}
// The device never reaches an end of file, so reading through the link to the end would not
// finish. What is expected depends on the file: devices.conf is judged by the link's target, a
// character device, while the state, flash and lock files are refused for being a link.
Plant LinkToZero() {
    return [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); };
}
// Extends an empty file with truncate and writes no data, so 20 GB is only the size the file
// reports, not disk space used. The lambda holds its own copy of size because it runs long after
// this call has returned.
Plant Sparse(off_t size) {
    return [size](const std::string& path) {
        WriteFile(path, "");
        ASSERT_EQ(truncate(path.c_str(), size), 0);
    };
}
Plant Directory() {
    return [](const std::string& path) { fs::create_directory(path); };
}
Plant Content(std::string text) {
    return [text](const std::string& path) { WriteFile(path, text); };
}
// Mode 0: its owner, the user who runs korvane, may not read it.
Plant Unreadable() {
    // The byte is written first, since after chmod 0 an ordinary owner could not open the file to
    // write it. It also makes the file non-empty, so the refusal cannot be the one for an empty
    // file.
    return [](const std::string& path) {
        WriteFile(path, "x");
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
    };
}

// One row of the table: what is planted under which name, the command then run, and the exit
// status and error line it must give.
struct HostileCase {
    const char* file;  // in the machine folder, or FW_Version.ini in the working folder
    const char* what;
    // Called with the full path once that name is free.
    Plant plant;
    // Appended to the arguments that every run shares; when empty, the run repeats the one that
    // prepared the machine.
    std::vector<std::string> command;
    int exitCode;
    // A leading M/ stands for the machine folder, whose path is known only when the test runs.
    std::string line;  // what follows "korvane: "; empty when nothing may be said
};

// What the run may change: every entry of the folder, its kind, size and
// (for what korvane keeps) content.
std::map<std::string, std::string> Fingerprint(const std::string& folder) {
    // Keyed by name, so the unspecified order of directory_iterator cannot make two equal folders
    // differ.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Looks at the entry itself: a planted link is recorded as a link, not as the character
        // device it leads to.
        const fs::file_status status = fs::symlink_status(entry.path());
        std::string print = std::to_string(static_cast<int>(status.type()));
        // Only a regular file has a size to ask for; file_size would throw on a directory or a
        // FIFO.
        if (status.type() == fs::file_type::regular) {
            const auto size = fs::file_size(entry.path());
            print += ' ';
            print += std::to_string(size);
            // 0x10000 is 65536, just the size of a flash image, so a changed byte in the flash
            // shows up. The 200 MB and 20 GB files stay above the limit and are compared by size
            // alone instead of being read into memory.
            if (size <= 0x10000) {
                print += ' ';
                print += ReadFile(entry.path());
            }
        }
        entries[entry.path().filename()] = print;
    }
    return entries;
}

// The three constants must stay in this order: they are initialised from top to bottom, and each
// one uses those before it.
const std::string kDefaultConf = emu::DefaultDevicesConf();
const std::string kConfLines = std::to_string(std::count(kDefaultConf.begin(), kDefaultConf.end(), '\n') + 1);

// The sizes lie beyond the limits the messages quote, as 5000 against 4096. An empty flash is
// below its limit and fails for not having exactly 65536 bytes. Rows for one file differ only in
// what is planted, so a new message in korvane means changing the matching text here.
const std::vector<HostileCase> kCases = {
    {"devices.conf", "a FIFO", Fifo(), {"update"}, 1, "M/devices.conf: is a FIFO, not a regular file"},
    {"devices.conf",
     "a link to /dev/zero",
     LinkToZero(),
     {"update"},
     1,
     "M/devices.conf: is a character device, not a regular file"},
    {"devices.conf",
     "200 MB",
     Sparse(200'000'000),
     {"update"},
     1,
     "M/devices.conf: is 200000000 bytes, more than the 4194304 bytes such a file may hold"},
    {"devices.conf", "a directory", Directory(), {"update"}, 1, "M/devices.conf: is a directory, not a regular file"},
    {"devices.conf",
     "empty",
     Content(""),
     {"update"},
     1,
     "M/devices.conf: is empty; delete it to have the default digitizer written anew"},
    {"devices.conf",
     "a key twice",
     Content(kDefaultConf + "model = tarvo\n"),
     {"update"},
     1,
     "M/devices.conf:" + kConfLines + ": key \"model\" given twice"},
    {"devices.conf", "unreadable", Unreadable(), {"update"}, 1, "M/devices.conf: Permission denied"},

    {"device0.state", "a FIFO", Fifo(), {"update"}, 1, "M/device0.state: is a FIFO, not a regular file"},
    {"device0.state",
     "a link to /dev/zero",
     LinkToZero(),
     {"update"},
     1,
     "M/device0.state: is a symbolic link, which korvane does not follow here"},
    {"device0.state",
     "too large",
     Content(std::string(5000, '\n')),
     {"update"},
     1,
     "M/device0.state: is 5000 bytes, more than the 4096 bytes such a file may hold"},
    {"device0.state", "a directory", Directory(), {"update"}, 1, "M/device0.state: is a directory, not a regular file"},
    {"device0.state", "empty", Content(""), {"update"}, 1, "M/device0.state: is empty"},
    {"device0.state",
     "a key twice",
     Content("mode = firmware\nunlocked = 0\nmode = firmware\n"),
     {"update"},
     1,
     "M/device0.state:3: mode is given twice"},
    {"device0.state", "unreadable", Unreadable(), {"update"}, 1, "M/device0.state: Permission denied"},

    {"device0.flash", "a FIFO", Fifo(), {"update"}, 1, "M/device0.flash: is a FIFO, not a regular file"},
    {"device0.flash",
     "a link to /dev/zero",
     LinkToZero(),
     {"update"},
     1,
     "M/device0.flash: is a symbolic link, which korvane does not follow here"},
    {"device0.flash",
     "20 GB",
     Sparse(20'000'000'000),
     {"update"},
     1,
     "M/device0.flash: is 20000000000 bytes, more than the 65536 bytes such a file may hold"},
    {"device0.flash", "a directory", Directory(), {"update"}, 1, "M/device0.flash: is a directory, not a regular file"},
    {"device0.flash", "empty", Content(""), {"update"}, 1, "M/device0.flash: expected 65536 bytes, found 0"},
    {"device0.flash", "unreadable", Unreadable(), {"update"}, 1, "M/device0.flash: Permission denied"},

    {"korvane.lock", "a FIFO", Fifo(), {"update"}, 1, "M/korvane.lock: is a FIFO, not a regular file"},
    {"korvane.lock",
     "a link to /dev/zero",
     LinkToZero(),
     {"update"},
     1,
     "M/korvane.lock: is a symbolic link, which korvane does not follow here"},
    {"korvane.lock", "a directory", Directory(), {"update"}, 1, "M/korvane.lock: is a directory, not a regular file"},
    {"korvane.lock", "unreadable", Unreadable(), {"update"}, 1, "M/korvane.lock: Permission denied"},

    // Its own result file: what stands at the name is removed, never
    // followed, and the file written anew.
    {"FW_Version.ini", "a FIFO", Fifo(), {}, 0, ""},
    {"FW_Version.ini", "a link to /dev/zero", LinkToZero(), {}, 0, ""},
    {"FW_Version.ini", "200 MB", Sparse(200'000'000), {}, 0, ""},
    {"FW_Version.ini", "empty", Content(""), {}, 0, ""},
    {"FW_Version.ini", "unreadable", Unreadable(), {}, 0, ""},
    {"FW_Version.ini", "a directory", Directory(), {}, 1, "Cannot write FW_Version.ini: Is a directory"},
};

// Runs as the unprivileged user when the tests run as root, who would read
// an unreadable file.
TEST(HostileFiles, EachRunEndsAtOnceNamingTheFileAndTheReasonAndTheDeviceIsUntouched) {
    // Each row works in a new folder, so nothing planted for one row is left for the next.
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        TempDir work;
        const std::string machine = work / "machine";
        const std::vector<std::string> args = {"--emulate", machine, "--instant"};
        std::ostringstream out, err;
        // This run happens in the test's own process and has to succeed before anything is
        // planted.
        ASSERT_EQ(RunKorvane(args, out, err), 0) << err.str();  // a machine that has been used
        fs::remove(work / "FW_Version.ini");
        // Made a std::string first, because comparing two const char pointers would compare
        // addresses and not text.
        const bool inMachine = std::string(c.file) != "FW_Version.ini";
        const std::string path = inMachine ? machine + "/" + c.file : work / c.file;
        // The name must be free: mkfifo and symlink fail when something already stands there.
        // Removing a name that does not exist is no error.
        fs::remove(path);
        c.plant(path);
        // Taken after planting, so the planted entry is itself part of what the run must leave
        // alone. Owners and modes are not recorded, so handing the folder over on the next line
        // does not count as a change.
        const auto before = Fingerprint(machine);
        testing::GiveToUnprivileged(work.Path());

        std::vector<std::string> command = args;
        command.insert(command.end(), c.command.begin(), c.command.end());
        const testing::ChildResult run = testing::RunInChild(
            [&](std::ostream& o, std::ostream& e) {
                // The child changes folder, not the test, and so finds FW_Version.ini by its bare
                // name. Status 3 is expected by no row, so a failed chdir shows up as a wrong exit
                // code.
                return chdir(work.Path().c_str()) == 0 ? RunKorvane(command, o, e) : 3;
            },
            testing::RunAs::Unprivileged);

        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, c.exitCode);
        std::string line = c.line;
        // Drops the M and keeps the slash: "M/devices.conf: is empty" becomes the machine path
        // followed by "/devices.conf: is empty".
        if (line.rfind("M/", 0) == 0) line = machine + line.substr(1);
        // Compares the whole of stderr, so a second line, or a word from a run that should be
        // silent, fails the row.
        EXPECT_EQ(run.err, line.empty() ? "" : "korvane: " + line + "\n");
        // Holds for the runs that succeed too: without a command, korvane leaves the machine
        // folder as it found it.
        EXPECT_EQ(Fingerprint(machine), before);
        if (!inMachine && c.exitCode == 0) {
            // Does not follow links, so a link to a regular file would not pass as the file
            // written anew.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(ReadFile(path), "FW Ver. 0x2307 ");
        }
    }
}

struct UnsavableCase {
    const char* what;
    // Takes away a permission after the first run has succeeded, so only the update meets it.
    std::function<void(const std::string& machine)> spoil;
    // The file the closing message must name.
    const char* file;
    bool stateKept;  // else the state may say that the update is incomplete
};

// A device that cannot keep a change fails the request, as one that cannot
// program its flash would; the run names the file and the reason once, at
// its end, and what is saved stays consistent: the flash unchanged.
TEST(HostileFiles, AStateThatCannotBeSavedIsNamedOnceAndTheFlashKept) {
    // Mode 0555 on the folder stops entries from being created, renamed or removed, though files
    // in it may still be written as their own modes allow. Mode 0444 on the image stops only the
    // flash, so by then the state may already have been saved.
    const UnsavableCase cases[] = {
        {"a folder that cannot be written",
         [](const std::string& machine) { ASSERT_EQ(chmod(machine.c_str(), 0555), 0); }, "device0.state", true},
        {"a read-only flash image",
         [](const std::string& machine) { ASSERT_EQ(chmod((machine + "/device0.flash").c_str(), 0444), 0); },
         "device0.flash", false},
    };
    for (const UnsavableCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work;
        const std::string machine = work / "machine";
        std::vector<std::string> args = {"--emulate", machine, "--instant"};
        std::ostringstream out, err;
        ASSERT_EQ(RunKorvane(args, out, err), 0) << err.str();
        // Both files are read before anything is spoiled, as the measure for what the failed
        // update leaves behind.
        const std::string flash = ReadFile(machine + "/device0.flash");
        const std::string state = ReadFile(machine + "/device0.state");
        testing::GiveToUnprivileged(work.Path());
        c.spoil(machine);
        args.push_back("update");
        const testing::ChildResult run = testing::RunInChild(
            [&](std::ostream& o, std::ostream& e) {
                return chdir(work.Path().c_str()) == 0 ? RunKorvane(args, o, e) : 3;
            },
            testing::RunAs::Unprivileged);

        EXPECT_EQ(run.exitCode, 1);
        const std::string hint =
            "korvane: the emulated device could not save its state, so it failed what would "
            "have changed it: " +
            machine + "/" + c.file + ": Permission denied\n";
        // Must be fatal: with a shorter text the subtraction below would wrap round and substr
        // would throw.
        ASSERT_GE(run.err.size(), hint.size()) << run.err;
        // Only the end is compared, since the failed update may print its own messages first.
        EXPECT_EQ(run.err.substr(run.err.size() - hint.size()), hint);
        // The first and last occurrence are the same one. Two misses would be equal as well, but
        // the check above has already required one occurrence.
        EXPECT_EQ(run.err.find("could not save"), run.err.rfind("could not save"));  // once
        EXPECT_EQ(ReadFile(machine + "/device0.flash"), flash);
        if (c.stateKept) {
            EXPECT_EQ(ReadFile(machine + "/device0.state"), state);
        }
    }
}

}  // namespace
}  // namespace korvane
