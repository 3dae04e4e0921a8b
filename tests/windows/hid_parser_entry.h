// The entry points and records of the HID class's report-descriptor parser
// (hidparse.sys), as the driver kit's hidpddi.h declares them: MinGW ships
// no such header, so they are declared here. The records are laid out as
// the system lays them out on each width (record_layouts_test.cpp holds
// them to it), and the entry points are the system's __stdcall (WINAPI):
// on i686 a call of the wrong convention leaves the stack a word off.
#pragma once

#include <windows.h>
// MinGW's HID headers have no C linkage guards of their own.
extern "C" {
#include <hidsdi.h>
}

namespace korvane::testing {

struct CollectionDesc {  // HIDP_COLLECTION_DESC
    USHORT UsagePage;
    USHORT Usage;
    UCHAR CollectionNumber;
    UCHAR Reserved[15];
    USHORT InputLength;
    USHORT OutputLength;
    USHORT FeatureLength;
    USHORT PreparsedDataLength;
    PHIDP_PREPARSED_DATA PreparsedData;
};

struct ReportIds {  // HIDP_REPORT_IDS
    UCHAR ReportID;
    UCHAR CollectionNumber;
    USHORT InputLength;
    USHORT OutputLength;
    USHORT FeatureLength;
};

struct DeviceDesc {  // HIDP_DEVICE_DESC
    CollectionDesc* Collections;
    ULONG CollectionCount;
    ReportIds* ReportIDs;
    ULONG ReportIdCount;
    ULONG BreakOffset;  // where the parser gave up, and why (HIDP_GETCOLDESC_DBG)
    ULONG ErrorCode;
    ULONG Args[6];
};

using GetCollectionDescription = NTSTATUS(WINAPI*)(const UCHAR* descriptor, ULONG length, int poolType,
                                                   DeviceDesc* device);
using FreeCollectionDescription = void(WINAPI*)(DeviceDesc* device);
constexpr int kNonPagedPool = 0;

}  // namespace korvane::testing
