// The About box's texts; the command line shows them for --version.
#pragma once

namespace korvane {

struct CAboutDlg {
    static constexpr const char* kCaption = "About Korvane";
    static constexpr const char* kProductLine = "Tarvo BL&FW update, V130117";
};

}  // namespace korvane
