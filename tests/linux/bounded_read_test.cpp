// What a bounded read meets on POSIX beyond what every platform shares
// (tests/platform/bounded_read_test.cpp): FIFOs that would block, devices
// that never end, and symbolic links, followed only when asked.
#include "platform/bounded_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/files.h"

namespace korvane {
namespace {

using testing::TempDir;
using testing::WriteFile;

struct PlantedCase {
    const char* what;
    std::function<void(const std::string& path)> plant;
    LinkPolicy links;
    std::string error;  // after "PATH: "; empty: read, and holds "content"
};

// Whatever stands at the path, the read ends at once: with the file's
// content, or with the path and the reason. (A folder, a sparse giant and a
// file one byte too large: tests/platform/bounded_read_test.cpp.)
TEST(ReadBoundedFile, AnswersAtOnceWhateverStandsAtThePath) {
    const PlantedCase cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, LinkPolicy::Refuse,
         "is a FIFO, not a regular file"},
        {"a FIFO reached through a link",
         [](const std::string& p) {
             ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0644), 0);
             ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
         },
         LinkPolicy::Follow, "is a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         LinkPolicy::Refuse, "is a symbolic link, which korvane does not follow here"},
        {"a followed link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         LinkPolicy::Follow, "is a character device, not a regular file"},
        {"a followed loop of links",
         [](const std::string& p) {
             ASSERT_EQ(symlink((p + ".other").c_str(), p.c_str()), 0);
             ASSERT_EQ(symlink(p.c_str(), (p + ".other").c_str()), 0);
         },
         LinkPolicy::Follow, "is a loop of symbolic links"},
        {"a followed link to a file",
         [](const std::string& p) {
             WriteFile(p + ".real", "content");
             ASSERT_EQ(symlink((p + ".real").c_str(), p.c_str()), 0);
         },
         LinkPolicy::Follow, ""},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "file";
        c.plant(path);
        bool missing = true;
        std::string error;
        const std::optional<std::string> content = ReadBoundedFile(path, {16, c.links}, missing, error);
        EXPECT_FALSE(missing);
        if (c.error.empty()) {
            ASSERT_TRUE(content) << error;
            EXPECT_EQ(*content, "content");
        } else {
            EXPECT_FALSE(content);
            EXPECT_EQ(error, path + ": " + c.error);
        }
    }
}

// A dangling link is something, not nothing: it is not korvane's file.
TEST(ReadBoundedFile, ADanglingLinkIsNotMissing) {
    TempDir dir;
    bool missing = true;
    std::string error;
    ASSERT_EQ(symlink((dir / "none").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_FALSE(ReadBoundedFile(dir / "dangling", {16}, missing, error));
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace korvane
