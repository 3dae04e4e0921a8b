// Reading a file whole within a bound, on every platform: exactly its
// bytes, its size checked before anything is read, nothing there told
// apart from a failure.
#include "platform/bounded_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/file_checks.h"
#include "support/files.h"

namespace korvane {
namespace {

using testing::kExactBytes;
using testing::NamesTheFile;
using testing::TempDir;
using testing::WriteFile;

struct SizeCase {
    const char* what;
    std::function<void(const std::string& path)> plant;
    size_t bound;
    std::string error;  // after "PATH: "; empty: read, and holds kExactBytes
};

// A file within the bound is read to its last byte; one beyond it is
// refused before it is read, however large it claims to be.
TEST(ReadBoundedFile, ReadsExactlyWithinTheBoundAndRefusesMore) {
    const size_t exact = kExactBytes.size();
    const auto exactBytes = [](const std::string& p) { WriteFile(p, std::string(kExactBytes)); };
    const SizeCase cases[] = {
        {"exactly the bound", exactBytes, exact, ""},
        {"within the bound", exactBytes, 64, ""},
        {"one byte too many", exactBytes, exact - 1,
         "is " + std::to_string(exact) + " bytes, more than the " + std::to_string(exact - 1) +
             " bytes such a file may hold"},
        {"a 20 GB sparse file",
         [](const std::string& p) {
             WriteFile(p, "");
             std::filesystem::resize_file(p, 20'000'000'000);
         },
         16, "is 20000000000 bytes, more than the 16 bytes such a file may hold"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "file";
        c.plant(path);
        bool missing = true;
        std::string error;
        const std::optional<std::string> content = ReadBoundedFile(path, {c.bound}, missing, error);
        EXPECT_FALSE(missing);
        if (c.error.empty()) {
            ASSERT_TRUE(content) << error;
            EXPECT_EQ(*content, kExactBytes);
        } else {
            EXPECT_FALSE(content);
            EXPECT_EQ(error, path + ": " + c.error);
        }
    }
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

TEST(ReadBoundedFile, NothingThereIsMissingNotAnError) {
    TempDir dir;
    bool missing = false;
    std::string error = "stale";
    EXPECT_FALSE(ReadBoundedFile(dir / "none", {16}, missing, error));
    EXPECT_TRUE(missing);
    EXPECT_EQ(error, "");
}

TEST(ReadBoundedFile, AFolderInItsPlaceIsRefusedNamingIt) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    bool missing = true;
    std::string error;
    EXPECT_FALSE(ReadBoundedFile(dir / "folder", {64}, missing, error));
    EXPECT_FALSE(missing);
    EXPECT_TRUE(NamesTheFile(error, dir / "folder", "is a directory, not a regular file"));
}

}  // namespace
}  // namespace korvane
