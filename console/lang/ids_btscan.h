#pragma once
// The Bluetooth scan dialog.
#define IDD_BL_SCAN 160
#define IDC_BL_LIST 1000
#define IDC_BL_ENTRY 1004
#define IDC_BL_CONNECT 1007
#define IDC_BL_FORGET 1008
#define IDC_BL_FORGET_ALL 1009
#define IDC_BL_ADD 1011
#define IDS_BL_NOTHING_FOUND 780
#define IDS_BL_PAIR_FAILED 785
#define IDS_BL_DEVICE_COLUMN 919
#define IDS_BL_BAD_ADDRESS 923
#define IDS_BL_CONNECTED 1095  // %s: the device's name
