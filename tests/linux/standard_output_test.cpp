#include "app/console/standard_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/files.h"

namespace korvane {
namespace {

// korvane list --json > /dev/full: the lost output is said, and fails the run.
TEST(StandardOutput, AWriteThatFailsIsSaidAndFailsTheRun) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    StandardOutput output(full);
    std::ostream out(&output);
    out << "{\"interfaces\": []}\n" << std::flush;
    std::ostringstream err;
    EXPECT_EQ(FinishStandardOutput(output, 0, err), 1);
    EXPECT_EQ(err.str(), "korvane: standard output: No space left on device\n");
    // A run that failed already keeps its own status.
    EXPECT_EQ(FinishStandardOutput(output, 2, err), 2);
    std::fclose(full);
}

TEST(StandardOutput, OutputThatArrivesLeavesTheStatusAlone) {
    testing::TempDir dir;
    std::FILE* file = std::fopen((dir / "out").c_str(), "w");
    ASSERT_NE(file, nullptr);
    StandardOutput output(file);
    std::ostream out(&output);
    out << "line\n";
    std::ostringstream err;
    EXPECT_EQ(FinishStandardOutput(output, 0, err), 0);
    EXPECT_EQ(err.str(), "");
    std::fclose(file);
    EXPECT_EQ(testing::ReadFile(dir / "out"), "line\n");
}

}  // namespace
}  // namespace korvane
