#include "platform/bounded_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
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
// content, or with the path and the reason.
TEST(ReadBoundedFile, AnswersAtOnceWhateverStandsAtThePath) {
    const PlantedCase cases[] = {
        {"a regular file", [](const std::string& p) { WriteFile(p, "content"); }, LinkPolicy::Refuse, ""},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, LinkPolicy::Refuse,
         "is a FIFO, not a regular file"},
        {"a FIFO reached through a link", [](const std::string& p) {
             ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0644), 0);
             ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
         }, LinkPolicy::Follow, "is a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         LinkPolicy::Refuse, "is a symbolic link, which korvane does not follow here"},
        {"a followed link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         LinkPolicy::Follow, "is a character device, not a regular file"},
        {"a followed link to a file", [](const std::string& p) {
             WriteFile(p + ".real", "content");
             ASSERT_EQ(symlink((p + ".real").c_str(), p.c_str()), 0);
         }, LinkPolicy::Follow, ""},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }, LinkPolicy::Refuse,
         "is a directory, not a regular file"},
        {"a 20 GB sparse file", [](const std::string& p) {
             WriteFile(p, "");
             ASSERT_EQ(truncate(p.c_str(), 20'000'000'000), 0);
         }, LinkPolicy::Refuse, "is 20000000000 bytes, more than the 16 bytes such a file may hold"},
        {"one byte too many", [](const std::string& p) { WriteFile(p, std::string(17, 'x')); }, LinkPolicy::Refuse,
         "is 17 bytes, more than the 16 bytes such a file may hold"},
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

TEST(ReadBoundedFile, NothingThereIsMissingNotAnError) {
    TempDir dir;
    bool missing = false;
    std::string error = "stale";
    EXPECT_FALSE(ReadBoundedFile(dir / "none", {16}, missing, error));
    EXPECT_TRUE(missing);
    EXPECT_EQ(error, "");
    // A dangling link is something, not nothing: it is not korvane's file.
    ASSERT_EQ(symlink((dir / "none").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_FALSE(ReadBoundedFile(dir / "dangling", {16}, missing, error));
    EXPECT_FALSE(missing);
}

TEST(ReadBoundedFile, AFileOfExactlyTheBoundAndAnEmptyOneAreRead) {
    TempDir dir;
    bool missing = false;
    std::string error;
    WriteFile(dir / "full", std::string(16, '\xFF'));
    EXPECT_EQ(ReadBoundedFile(dir / "full", {16}, missing, error), std::string(16, '\xFF'));
    WriteFile(dir / "empty", "");
    EXPECT_EQ(ReadBoundedFile(dir / "empty", {16}, missing, error), "");
}

}  // namespace
}  // namespace korvane
