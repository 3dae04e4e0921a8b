// What counts as a failure shown: a message box that tells of one and a
// failure of Korvane's own; a successful read, a hint, progress and texts
// do not. Everything reaches the host as it was shown.
#include "app/dialog/shown_failures.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/control_ids.h"
#include "support/recording_dialog_host.h"

namespace korvane {
namespace {

TEST(ShownFailures, CountsOnlyTheCallsThatTellOfAFailure) {
    struct Case {
        const char* name;
        std::function<void(DialogPort&)> show;
        bool failure;
    };
    const Case cases[] = {
        {"status text", [](DialogPort& p) { p.SetItemText(IDC_STATUS_TEXT, "Erase Fail"); }, false},
        {"progress", [](DialogPort& p) { p.ShowProgress("1 / 2 ", 1, 2); }, false},
        {"successful read", [](DialogPort& p) { p.ShowSuccessMessage("HidD_GetFeature OK"); }, false},
        {"hint", [](DialogPort& p) { p.ShowHint("close the program that holds it"); }, false},
        {"failure message", [](DialogPort& p) { p.ShowMessage("Device Not Found ."); }, true},
        {"own failure", [](DialogPort& p) { p.ShowOwnFailure("Cannot write FW_Version.ini"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::RecordingDialogHost host;
        ShownFailures shown(host);
        c.show(shown);
        EXPECT_EQ(shown.FailureShown(), c.failure);
        EXPECT_EQ(host.statusTexts.size() + host.messages.size() + host.hints.size(), 1u);
    }
}

}  // namespace
}  // namespace korvane
