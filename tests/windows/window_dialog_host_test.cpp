// The windowed program's host: the system's messages are modal boxes with
// only OK and the warning icon, under the program's name; what is
// Korvane's own shows no box and is kept for the exit status. (Whether a
// failure was shown is the runner's to say.)
#include "app/windows/window_dialog_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type;
};
std::vector<Box> g_boxes;

int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_boxes.push_back({text, caption, type});
    return IDOK;
}

TEST(WindowDialogHost, ShowsTheSystemsMessagesAsWarningBoxesAndNothingOfItsOwn) {
    g_boxes.clear();
    WindowDialogHost host(nullptr, "korvanew", RecordBox);
    host.ShowHint("no permission to open \\\\?\\hid#tarv: close the program that holds it");
    host.ShowOwnFailure("Cannot write FW_Version.ini: Is a directory");
    host.ShowOutcome("the update did not complete", false);
    host.ShowProgress("1 / 2 ", 1, 2);  // a status text, no box
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(host.GetItemText(1000), "1 / 2 ");
    EXPECT_TRUE(host.HintWithheld());
    EXPECT_TRUE(host.OwnFailureWithheld());

    WindowDialogHost fresh(nullptr, "korvanew", RecordBox);
    fresh.ShowSuccessMessage("HidD_GetFeature OK");
    fresh.ShowMessage("Device Not Found .");
    EXPECT_FALSE(fresh.HintWithheld());
    EXPECT_FALSE(fresh.OwnFailureWithheld());
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, L"HidD_GetFeature OK");
    EXPECT_EQ(g_boxes[1].text, L"Device Not Found .");
    EXPECT_EQ(g_boxes[1].caption, L"korvanew");
    for (const Box& box : g_boxes) {
        EXPECT_EQ(box.type & MB_TYPEMASK, UINT{MB_OK});
        EXPECT_EQ(box.type & MB_ICONMASK, UINT{MB_ICONEXCLAMATION});
        EXPECT_EQ(box.type & MB_MODEMASK, UINT{MB_APPLMODAL});
    }
}

}  // namespace
}  // namespace korvane
