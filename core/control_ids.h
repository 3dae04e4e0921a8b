// Control ids of the main dialog; the commands address the controls by them.
// The system names them in upper case; OK and Cancel carry the IDC_ prefix
// too, since IDOK and IDCANCEL are macros of the Windows headers.
#pragma once

namespace korvane {

inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;
inline constexpr int IDC_STATUS_TEXT = 1000;
inline constexpr int IDC_GET_HID = 1001;
inline constexpr int IDC_CLOSE_HID = 1002;
inline constexpr int IDC_CHECK_FLASH = 1003;
inline constexpr int IDC_GET_FEATURE = 1004;
inline constexpr int IDC_REPORT_ID_LIST = 1005;
inline constexpr int IDC_REPORT_LENGTH_LIST = 1006;
inline constexpr int IDC_REPORT_BOX = 1007;
inline constexpr int IDC_GET_FW_VERSION = 1008;
inline constexpr int IDC_VERSION = 1009;
inline constexpr int IDC_ENTER_FLASH = 1010;
inline constexpr int IDC_RESET_START = 1011;
inline constexpr int IDC_FW_UPDATE = 1012;
inline constexpr int IDC_UNLOCK = 1013;
inline constexpr int IDC_ERASE = 1014;
inline constexpr int IDC_WRITE = 1015;
inline constexpr int IDC_VERIFY = 1018;

}  // namespace korvane
