// `list` says why discovery would pass over an interface that looks like
// the digitizer's.
#include "app/run/interface_listing.h"
#include "app/console/run_text.h"

#include <gtest/gtest.h>

#include <sstream>

#include "hid/discovery/digitizer.h"
#include "support/devices.h"

namespace korvane {
namespace {

// A marked path of exactly `length` characters.
std::string PathOfLength(size_t length) {
    const std::string start = "\\\\?\\hid#tarv";
    // The prefix is 12 characters once the escapes are read, so a length of 251 gets 239 x's. A
    // length below 12 would wrap the unsigned subtraction and ask for an enormous string.
    return start + std::string(length - start.size(), 'x');
}

TEST(InterfaceListing, APenInterfaceWhosePathIsTooLongIsNotChosenAndSaysWhy) {
    const std::string fits = PathOfLength(kMaxDevicePathLength);
    const std::string tooLong = PathOfLength(kMaxDevicePathLength + 1);
    // The two differ only in index and in one character of path length. The longer comes first, so
    // index 1 is chosen only if index 0 is really passed over.
    auto bus = testing::BusOf({testing::PlainDevice(0, tooLong, testing::SimpleCollection(0x0D, 2)),
                               testing::PlainDevice(1, fits, testing::SimpleCollection(0x0D, 2))});
    const auto listed = ListInterfaces(*bus, {});
    // Fatal checks, since the lines below dereference the result and index both entries.
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_TRUE((*listed)[0].pathTooLong);
    EXPECT_FALSE((*listed)[0].chosen);
    EXPECT_FALSE((*listed)[1].pathTooLong);
    EXPECT_TRUE((*listed)[1].chosen);

    std::ostringstream out;
    PrintInterfaceList(*listed, false, out);
    // The limit is spelled out here while the paths are built from kMaxDevicePathLength, so a
    // change to that constant must be checked against this text.
    const std::string why = "  (its path is longer than the 251 characters discovery reads)";
    EXPECT_EQ(out.str(), "   index:0  " + tooLong +
                             "  2a94:5241 version 0x2309  usage page 0xd usage 0x2  marker yes  " + "pen collection" +
                             why + "\n" + "*  index:1  " + fits +
                             "  2a94:5241 version 0x2309  usage page 0xd usage 0x2  marker yes  pen collection\n");
}

}  // namespace
}  // namespace korvane
