// The windowed program's host: the system's messages are modal boxes with
// only OK and the warning icon, under the program's name; what is
// Korvane's own shows no box and is kept for the exit status. (Whether a
// failure was shown is the runner's to say.) A run the user watches shows
// its progress on a bar and its outcome in a box.
#include "app/windows/window_dialog_host.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane {
namespace {

struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type;
    HWND owner;
};
std::vector<Box> g_boxes;

int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_boxes.push_back({text, caption, type, owner});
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

// A window that stands for the dialog: the owner the boxes are given.
class Window {
public:
    explicit Window(const wchar_t* className, DWORD style = WS_POPUP)
        : m_handle(CreateWindowExW(0, className, nullptr, style, 0, 0, 200, 20, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr)) {}
    ~Window() {
        if (m_handle != nullptr) DestroyWindow(m_handle);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    HWND Handle() const { return m_handle; }

private:
    HWND m_handle;
};

TEST(WindowDialogHost, AWatchedRunStatesItsOutcomeInOneBoxWithTheIconOfItsSuccess) {
    struct Case {
        const char* text;
        bool succeeded;
        UINT icon;
    };
    const Case cases[] = {
        {"Update complete: wrote the firmware 0x2309; the device has restarted.", true, MB_ICONINFORMATION},
        {"The update did not complete: the device did not take every bootloader block.", false, MB_ICONWARNING},
    };
    const Window dialog(L"Static");
    ASSERT_NE(dialog.Handle(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_boxes.clear();
        WindowDialogHost host(dialog.Handle(), "korvanew", RecordBox);
        host.ShowRunWith({});
        host.ShowOutcome(c.text, c.succeeded);
        // Watched or not, advice and Korvane's own failures show nothing.
        host.ShowHint("unplug it and plug it in again");
        host.ShowOwnFailure("Cannot write FW_Version.ini: Is a directory");
        ASSERT_EQ(g_boxes.size(), 1u);
        const Box& box = g_boxes[0];
        EXPECT_EQ(box.text, std::wstring(c.text, c.text + std::char_traits<char>::length(c.text)));
        EXPECT_EQ(box.caption, L"korvanew");
        EXPECT_EQ(box.owner, dialog.Handle());
        EXPECT_EQ(box.type & MB_TYPEMASK, UINT{MB_OK});
        EXPECT_EQ(box.type & MB_ICONMASK, c.icon);
        EXPECT_EQ(box.type & MB_MODEMASK, UINT{MB_APPLMODAL});
        EXPECT_TRUE(host.HintWithheld());
        EXPECT_TRUE(host.OwnFailureWithheld());
    }
}

// The bar and the words beside it show one percentage for the whole
// command, from its plan, while the status text shows each step's count.
TEST(WindowDialogHost, ProgressMovesOneBarForTheWholeCommandAndSaysItsStage) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    const Window bar(PROGRESS_CLASSW);
    const Window stage(L"Static");
    ASSERT_NE(bar.Handle(), nullptr);
    ASSERT_NE(stage.Handle(), nullptr);
    WindowDialogHost host(nullptr, "korvanew", RecordBox);
    host.ShowRunWith({bar.Handle(), stage.Handle()},
                     {{{Phase::WritingBootloader, 1000}, {Phase::WritingFirmware, 3000}}});
    struct Step {
        Phase phase;
        const char* text;
        int done;
        int total;
        int percent;
        const wchar_t* words;
    };
    const Step steps[] = {
        {Phase::WritingBootloader, "Update 0025 BL FW 1 / 47 ", 1, 47, 0, L"Writing the bootloader: 0%"},
        {Phase::WritingBootloader, "Update 0025 BL FW 47 / 47 ", 47, 47, 25, L"Writing the bootloader: 25%"},
        {Phase::WritingFirmware, "Update 2309h FW 385 / 770 ", 385, 770, 62, L"Writing the firmware: 62%"},
        {Phase::WritingFirmware, "Update 2309h FW 767 / 770 ", 767, 770, 99, L"Writing the firmware: 99%"},
    };
    std::optional<Phase> phase;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        if (phase != step.phase) host.BeginPhase(step.phase);
        phase = step.phase;
        host.ShowProgress(step.text, step.done, step.total);
        EXPECT_EQ(SendMessageW(bar.Handle(), PBM_GETRANGE, FALSE, 0), 100);
        EXPECT_EQ(SendMessageW(bar.Handle(), PBM_GETPOS, 0, 0), step.percent);
        wchar_t words[64] = {};
        GetWindowTextW(stage.Handle(), words, 64);
        EXPECT_STREQ(words, step.words);
        EXPECT_EQ(host.GetItemText(1000), step.text);
    }
    g_boxes.clear();
    host.ShowOutcome("Update complete.", true);
    EXPECT_EQ(SendMessageW(bar.Handle(), PBM_GETPOS, 0, 0), 100);
    ASSERT_EQ(g_boxes.size(), 1u);
}

// What a shown control says is drawn; a hidden one's text is kept but never
// given to it.
TEST(WindowDialogHost, GivesTheShownControlsTheirTextsAndKeepsTheHiddenOnes) {
    const Window dialog(L"Static", WS_POPUP | WS_VISIBLE);
    ASSERT_NE(dialog.Handle(), nullptr);
    const auto make = [&](int id, DWORD visible) {
        return CreateWindowExW(0, L"Static", L"Static", WS_CHILD | visible, 0, 0, 100, 10, dialog.Handle(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    };
    const HWND status = make(1000, WS_VISIBLE);
    const HWND report = make(1007, 0);
    ASSERT_NE(status, nullptr);
    ASSERT_NE(report, nullptr);
    WindowDialogHost host(dialog.Handle(), "korvanew", RecordBox);
    host.SetItemText(1000, "Update 2309h FW 3 / 770 ");
    host.SetItemText(1007, "0x8 0x1 0x0");
    wchar_t text[64] = {};
    GetWindowTextW(status, text, 64);
    EXPECT_STREQ(text, L"Update 2309h FW 3 / 770 ");
    GetWindowTextW(report, text, 64);
    EXPECT_STREQ(text, L"Static");
    EXPECT_EQ(host.GetItemText(1007), "0x8 0x1 0x0");
}

}  // namespace
}  // namespace korvane
