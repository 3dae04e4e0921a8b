#include "emu/tarvo_descriptors.h"

namespace korvane::emu {

const std::vector<uint8_t>& TarvoFirmwareDescriptor() {
    static const std::vector<uint8_t> descriptor = {
        0x05, 0x0D,        // Usage Page (Digitizers)
        0x09, 0x02,        // Usage (Pen)
        0xA1, 0x01,        // Collection (Application)
        0x85, 0x01,        //   Report ID (1): the pen report
        0x09, 0x20,        //   Usage (Stylus)
        0xA1, 0x00,        //   Collection (Physical)
        0x09, 0x42,        //     Usage (Tip Switch)
        0x09, 0x44,        //     Usage (Barrel Switch)
        0x09, 0x45,        //     Usage (Eraser)
        0x09, 0x3C,        //     Usage (Invert)
        0x09, 0x32,        //     Usage (In Range)
        0x15, 0x00,        //     Logical Minimum (0)
        0x25, 0x01,        //     Logical Maximum (1)
        0x75, 0x01,        //     Report Size (1)
        0x95, 0x05,        //     Report Count (5)
        0x81, 0x02,        //     Input (Data, Variable, Absolute)
        0x95, 0x03,        //     Report Count (3)
        0x81, 0x03,        //     Input (Constant): padding to a byte
        0x05, 0x01,        //     Usage Page (Generic Desktop)
        0x09, 0x30,        //     Usage (X)
        0x75, 0x10,        //     Report Size (16)
        0x95, 0x01,        //     Report Count (1)
        0x55, 0x0D,        //     Unit Exponent (-3, as a nibble)
        0x65, 0x11,        //     Unit (SI linear, centimetre)
        0x35, 0x00,        //     Physical Minimum (0)
        0x46, 0xEC, 0x13,  //     Physical Maximum (5100)
        0x26, 0xFF, 0x7F,  //     Logical Maximum (32767)
        0x81, 0x02,        //     Input (Data, Variable, Absolute)
        0x09, 0x31,        //     Usage (Y)
        0x46, 0xD0, 0x0C,  //     Physical Maximum (3280)
        0x81, 0x02,        //     Input (Data, Variable, Absolute)
        0x05, 0x0D,        //     Usage Page (Digitizers)
        0x09, 0x30,        //     Usage (Tip Pressure)
        0x45, 0x00,        //     Physical Maximum (0)
        0x65, 0x00,        //     Unit (none)
        0x55, 0x00,        //     Unit Exponent (0)
        0x26, 0xFF, 0x0F,  //     Logical Maximum (4095)
        0x81, 0x02,        //     Input (Data, Variable, Absolute)
        0xC0,              //   End Collection
        0x06, 0x00, 0xFF,  //   Usage Page (vendor-defined 0xFF00)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x85, 0x02,        //   Report ID (2): switch to the bootloader
        0x09, 0x01,        //   Usage (0x01)
        0x95, 0x01,        //   Report Count (1)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
        0x85, 0x07,        //   Report ID (7): bootloader request
        0x09, 0x02,        //   Usage (0x02)
        0x95, 0x49,        //   Report Count (73)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
        0x85, 0x08,        //   Report ID (8): bootloader answer
        0x09, 0x03,        //   Usage (0x03)
        0x95, 0x03,        //   Report Count (3)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    return descriptor;
}

const std::vector<uint8_t>& TarvoBootloaderDescriptor() {
    static const std::vector<uint8_t> descriptor = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor-defined 0xFF00)
        0x09, 0x02,        // Usage (0x02)
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x85, 0x07,        //   Report ID (7): request
        0x09, 0x02,        //   Usage (0x02)
        0x95, 0x49,        //   Report Count (73)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
        0x85, 0x08,        //   Report ID (8): answer
        0x09, 0x03,        //   Usage (0x03)
        0x95, 0x03,        //   Report Count (3)
        0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    return descriptor;
}

}  // namespace korvane::emu
