// The windowed program's resources as Windows reads them from korvanew.exe:
// the main dialog's template 102 with the controls the command table and
// the commands address (every one hidden), the About box's template 100,
// string 101 and icon 128.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "app/dialog/korvane_dlg.h"
#include "core/control_ids.h"
#include "windows/windowed_program.h"

namespace korvane {
namespace {

// Loads the built program as data, decodes its dialog templates into plain Dialog and Control
// records and compares them with expected values. The fixture keeps the module loaded for one
// test; its Template finds a resource and hands the bytes to TemplateReader, which walks them once
// from front to back. Find and ExpectControl then look up decoded controls and compare them. A
// template that ends early yields zeros and a test failure, not a read past its end.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;
// The template stores the id as a DWORD; 0xFFFFFFFF becomes -1 in the cast to int. Several labels
// share it, so it identifies none of them alone.
constexpr int kNoId = -1;  // a label

struct Control {
    int id;
    WORD windowClass;
    std::wstring title;  // an ordinal title (an icon) as "#N"
    short x, y, cx, cy;
    // In an expected control, style and exStyle list just the bits that must be present.
    DWORD style;
    DWORD exStyle;
};

struct Dialog {
    DWORD style = 0;
    DWORD exStyle = 0;
    short cx = 0, cy = 0;
    std::wstring title;
    WORD pointSize = 0;
    std::wstring typeface;
    std::vector<Control> controls;
};

// Reads an extended dialog template (DLGTEMPLATEEX and its items).
class TemplateReader {
public:
    // Borrows the bytes, which must stay valid until Read returns.
    TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    // Each call moves m_at, so the calls must keep the order of the stored fields, and a result
    // that is dropped still skips its field. The position is not rewound: use a new reader for
    // each template.
    Dialog Read() {
        Dialog dialog;
        Word();  // version
        EXPECT_EQ(Word(), 0xFFFF) << "not an extended template";
        Dword();  // help id
        dialog.exStyle = Dword();
        dialog.style = Dword();
        const WORD count = Word();
        Word();
        Word();  // x, y
        dialog.cx = static_cast<short>(Word());
        dialog.cy = static_cast<short>(Word());
        NameOrOrdinal();  // menu
        NameOrOrdinal();  // class
        dialog.title = String();
        // The font fields exist only with DS_SETFONT. Reading them without it would eat into the
        // first control.
        if (dialog.style & DS_SETFONT) {
            dialog.pointSize = Word();
            Word();  // weight
            Byte();
            Byte();  // italic, charset
            dialog.typeface = String();
        }
        // The count comes from the data itself, so an overrun has to end the loop as well.
        for (WORD i = 0; i < count && !m_overrun; ++i) {
            // Each item starts on a DWORD boundary, while the strings and creation data before it
            // can end anywhere.
            Align();
            Control control{};
            Dword();  // help id
            control.exStyle = Dword();
            control.style = Dword();
            control.x = static_cast<short>(Word());
            control.y = static_cast<short>(Word());
            control.cx = static_cast<short>(Word());
            control.cy = static_cast<short>(Word());
            control.id = static_cast<int>(Dword());
            control.windowClass = ClassOrdinal(NameOrOrdinal());
            control.title = NameOrOrdinal();
            // The word gives the number of bytes that follow it. The right side is evaluated
            // first, so with m_at at 100 and a count of 4, Word moves it to 102 and the sum is
            // 106.
            m_at += Word();  // creation data
            dialog.controls.push_back(control);
        }
        EXPECT_FALSE(m_overrun) << "the template ends early";
        return dialog;
    }

private:
    // A read that would pass the end returns zero, leaves m_at in place and sets m_overrun, which
    // is not cleared again.
    template <typename T>
    T Take() {
        T value{};
        if (m_at + sizeof(T) > m_size) {
            m_overrun = true;
            return value;
        }
        std::memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    BYTE Byte() { return Take<BYTE>(); }
    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    // Rounds up to a multiple of four, counted from the start of the template: 26 becomes 28, and
    // 28 stays.
    void Align() { m_at = (m_at + 3) & ~size_t{3}; }
    std::wstring String() {
        std::wstring text;
        // The closing zero is consumed but not stored.
        for (WORD c = Word(); c != 0 && !m_overrun; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }
    // A predefined class by its ordinal, whether the template names it or
    // numbers it (Windows takes either).
    static WORD ClassOrdinal(const std::wstring& name) {
        // A class stored as 0xFFFF, 0x0080 arrives here as "#128", and 128 is kButton.
        if (name.size() > 1 && name[0] == L'#') return static_cast<WORD>(std::stoi(name.substr(1)));
        const std::pair<const wchar_t*, WORD> known[] = {
            {L"button", kButton}, {L"edit", kEdit}, {L"static", kStatic}, {L"combobox", kComboBox}};
        for (const auto& [text, ordinal] : known) {
            if (lstrcmpiW(name.c_str(), text) == 0) return ordinal;
        }
        // Zero is none of the known ordinals, so an unknown class fails the comparison in
        // ExpectControl.
        return 0;
    }
    // "" for none, "#N" for an ordinal, else the text.
    std::wstring NameOrOrdinal() {
        const WORD first = Word();
        if (first == 0) return L"";
        if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
        // The word already taken is the first character of the text, so it goes in front of what
        // String reads.
        std::wstring text(1, static_cast<wchar_t>(first));
        return text + String();
    }

    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_overrun = false;
};

class DialogResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded as a data file, the program's resources can be read without running any of its
        // code.
        m_module = LoadLibraryExW(testing::WindowedProgram().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr) << GetLastError();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when the assertion in SetUp failed, so the handle may be
        // null here.
        if (m_module) FreeLibrary(m_module);
    }

    Dialog Template(int id) {
        const HRSRC found = FindResourceW(m_module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
        if (found == nullptr) {
            // ASSERT macros need a void function. This one records the failure and returns an
            // empty Dialog instead.
            ADD_FAILURE() << "no dialog template " << id;
            return {};
        }
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(m_module, found)));
        return TemplateReader(data, SizeofResource(m_module, found)).Read();
    }

    HMODULE m_module = nullptr;
};

// The title counts only for kNoId; for a real id it is ignored. Returns the first match, or null.
// The pointer refers into dialog.controls and must not outlive it.
const Control* Find(const Dialog& dialog, int id, const std::wstring& title) {
    for (const Control& control : dialog.controls) {
        if (control.id == id && (id != kNoId || control.title == title)) return &control;
    }
    return nullptr;
}

void ExpectControl(const Dialog& dialog, const Control& expected) {
    SCOPED_TRACE(std::to_string(expected.id) + " " + std::string(expected.title.begin(), expected.title.end()));
    const Control* control = Find(dialog, expected.id, expected.title);
    // Leaves only this function, so a caller's loop still checks the remaining controls.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->windowClass, expected.windowClass);
    EXPECT_EQ(control->title, expected.title);
    EXPECT_EQ(control->x, expected.x);
    EXPECT_EQ(control->y, expected.y);
    EXPECT_EQ(control->cx, expected.cx);
    EXPECT_EQ(control->cy, expected.cy);
    // Only missing bits fail. Extra ones pass, so a bit that must be absent needs a check of its
    // own.
    EXPECT_EQ(control->style & expected.style, expected.style);
    EXPECT_EQ(control->exStyle & expected.exStyle, expected.exStyle);
}

TEST_F(DialogResources, TheMainDialogIsACaptionlessPopupWhoseControlsAreAllHidden) {
    const Dialog dialog = Template(102);
    EXPECT_EQ(dialog.style & (WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE),
              DWORD{WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE});
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. One of them alone is no caption, hence
    // the comparison with the whole value.
    EXPECT_NE(dialog.style & WS_CAPTION, DWORD{WS_CAPTION});
    EXPECT_TRUE(dialog.exStyle & WS_EX_APPWINDOW);
    EXPECT_EQ(dialog.cx, 187);
    EXPECT_EQ(dialog.cy, 73);
    EXPECT_EQ(dialog.pointSize, 10);
    EXPECT_EQ(dialog.typeface, L"MS Shell Dlg");

    const DWORD combo = CBS_DROPDOWN | CBS_SORT | WS_VSCROLL;
    const Control expected[] = {
        {IDC_OK, kButton, L"OK", 7, 47, 50, 19, BS_DEFPUSHBUTTON, 0},
        {IDC_CANCEL, kButton, L"Close", 67, 47, 50, 19, 0, 0},
        {IDC_STATUS_TEXT, kStatic, L"Static", 7, 27, 172, 19, WS_BORDER | SS_NOTIFY, 0},
        {IDC_GET_HID, kButton, L"Get HID", 119, 7, 50, 19, 0, 0},
        {IDC_CLOSE_HID, kButton, L"Close HID", 132, 32, 48, 19, 0, 0},
        {IDC_CHECK_FLASH, kButton, L"Check Flash", 7, 52, 50, 14, 0, 0},
        {IDC_GET_FEATURE, kButton, L"Get Feature", 7, 52, 50, 14, 0, 0},
        {IDC_REPORT_ID_LIST, kComboBox, L"", 62, 54, 36, 181, combo, 0},
        {kNoId, kStatic, L"ID", 172, 58, 8, 8, 0, 0},
        {IDC_REPORT_LENGTH_LIST, kComboBox, L"", 145, 54, 35, 199, combo, 0},
        {kNoId, kStatic, L"Size", 165, 58, 15, 8, 0, 0},
        {IDC_REPORT_BOX, kEdit, L"", 7, 30, 172, 21,
         WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 0},
        {IDC_GET_FW_VERSION, kButton, L"Get FW Version", 7, 7, 173, 20, 0, 0},
        {IDC_VERSION, kButton, L"Version", 7, 47, 48, 19, 0, 0},
        {IDC_ENTER_FLASH, kButton, L"Enter Flash", 66, 7, 50, 19, 0, 0},
        {IDC_RESET_START, kButton, L"Reset Start", 130, 52, 50, 14, 0, 0},
        {IDC_FW_UPDATE, kButton, L"FW updating now.  Please don't close it", 7, 29, 173, 37, BS_VCENTER,
         WS_EX_STATICEDGE | WS_EX_TRANSPARENT},
        {IDC_UNLOCK, kButton, L"unLock", 130, 52, 50, 14, 0, 0},
        {IDC_ERASE, kButton, L"Erase", 33, 46, 50, 20, 0, 0},
        {IDC_WRITE, kButton, L"Write", 53, 48, 49, 18, 0, 0},
        {IDC_VERIFY, kButton, L"Verify", 101, 52, 49, 14, 0, 0},
    };
    // The lookups below cannot notice a surplus control; the count does.
    ASSERT_EQ(dialog.controls.size(), std::size(expected));
    for (const Control& control : expected) ExpectControl(dialog, control);
    for (const Control& control : dialog.controls) EXPECT_FALSE(control.style & WS_VISIBLE) << control.id;

    // Every button of the command table is there, under its id.
    for (const CKorvaneDlg::Command& command : CKorvaneDlg::CommandTable()) {
        SCOPED_TRACE(command.name);
        // The empty title is ignored, as command ids are not kNoId.
        const Control* button = Find(dialog, command.id, L"");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->windowClass, kButton);
    }
}

TEST_F(DialogResources, TheAboutBoxItsMenuEntryAndTheIcon) {
    const Dialog about = Template(100);
    EXPECT_EQ(about.style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              DWORD{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME});
    EXPECT_EQ(about.title, L"About Korvane");
    EXPECT_EQ(about.cx, 170);
    EXPECT_EQ(about.cy, 62);
    EXPECT_EQ(about.pointSize, 8);
    EXPECT_EQ(about.typeface, L"MS Shell Dlg");
    ASSERT_EQ(about.controls.size(), 4u);
    ExpectControl(about, {kNoId, kStatic, L"#128", 14, 14, 20, 20, SS_ICON, 0});
    // The ampersand is shown as written.
    ExpectControl(about, {kNoId, kStatic, L"Tarvo BL&FW update, V130117", 42, 14, 114, 8, SS_NOPREFIX, 0});
    // Reached by index, so this depends on the order of the items in the template.
    EXPECT_EQ(about.controls[2].x, 42);
    EXPECT_EQ(about.controls[2].y, 26);
    ExpectControl(about, {IDC_OK, kButton, L"OK", 113, 41, 50, 14, BS_DEFPUSHBUTTON, 0});

    wchar_t entry[64] = {};
    EXPECT_GT(LoadStringW(m_module, 101, entry, 64), 0);
    EXPECT_STREQ(entry, L"&About Korvane...");
    EXPECT_NE(FindResourceW(m_module, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
}

}  // namespace
}  // namespace korvane
