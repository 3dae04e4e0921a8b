// The device tool's own status texts, messages and file text. Each is kept
// word for word as the tool has always shown it, typos, blanks and line ends
// included: service notes and older logs quote them, and scripts match them.
// Never reword one here; a clearer text of ours goes beside it, not instead.
// The README's table of kept texts is held to this list by a test.
#pragma once

namespace korvane::system_text {

// Messages (a message box on Windows, a line on standard error elsewhere).
inline constexpr char kSendError[] = "HidD_SetFeature Error";
inline constexpr char kReadErrorFormat[] =
    "Tarvo Digitizer HidD_GetFeature Error = 0x%x / %d ReportID = %d Report Size = %d";
inline constexpr char kReadOk[] = "HidD_GetFeature OK";
inline constexpr char kEnterFlashError[] = "Enter Flash Error";
inline constexpr char kUnlockFail[] = "UnLock Fail";
inline constexpr char kEraseFail[] = "Erase Fail";
inline constexpr char kBootloaderBlockFail[] = "Write Fail a";
inline constexpr char kFirmwareBlockFail[] = "Write Fail b";
inline constexpr char kVerifyBlockFail[] = "Write Fail";
inline constexpr char kVerifyTailFail[] = "Write Fail1";
inline constexpr char kFirstEndRecordFail[] = "Write Fail2";
inline constexpr char kClosingRecordFail[] = "Write Fail3";
inline constexpr char kNoBootloaderVersion[] = "ERROR";
inline constexpr char kDeviceNotFound[] = "Device Not Found .";
inline constexpr char kDeviceSetError[] = "SetupDiGetClassDevs Error .";
inline constexpr char kPreparsedDataError[] = "HidD_GetPreparsedData Error";

// Status texts.
inline constexpr char kAnswerBytesFormat[] =
    "pGetFeature[0] = 0x%x , pGetFeature[1] = 0x%x , pGetFeature[2] = 0x%x , "
    "pGetFeature[3] = 0x%x , pGetFeature[4] = 0x%x , pGetFeature[5] = 0x%x";
inline constexpr char kUnlockOk[] = "unLock OK";
inline constexpr char kBootloaderSectorEraseFormat[] = "Era8se Sector %d ";  // the digit in "Era8se" is the tool's
inline constexpr char kSectorEraseFormat[] = "Erase Sector %d ";
inline constexpr char kBootloaderBlocksFormat[] = "Update 0025 BL FW %d / %d ";
inline constexpr char kFirmwareBlocksFormat[] = "Update %04Xh FW %d / %d ";  // the firmware's version, done, total
inline constexpr char kBlockCountFormat[] = "%d / %d ";
inline constexpr char kVersionsFormat[] = "BOOTLOADER Ver. %x \r\nFW Ver. 0x%x";
inline constexpr char kVersionsCurrent[] = "\r\nCorrect\r\nClose ";
inline constexpr char kVersionsOutdated[] = "\r\nUpdate FW ";
// The verdicts themselves, as the version check's closing words name them.
inline constexpr char kCurrentVerdict[] = "Correct";
inline constexpr char kOutdatedVerdict[] = "Update FW";

// FW_Version.ini: the whole file, with no line end.
inline constexpr char kFwVersionFileFormat[] = "FW Ver. 0x%x ";

}  // namespace korvane::system_text
