#pragma once
// Accessory id list editor: dialog, controls, strings.
#define IDD_ACC_LIST 161

#define IDC_ACC_LIST 1000
#define IDC_ACC_ENTRY 1004
#define IDC_ACC_TYPE 1005
#define IDC_ACC_ADD 1  // the dialog's first button: Enter never reaches it
#define IDC_ACC_CLEAR 1007
#define IDC_ACC_WRITE 1008
#define IDC_ACC_IMPORT 1009
#define IDC_ACC_EXPORT 1011

#define IDS_ACC_TYPE 847
#define IDS_ACC_ROW IDS_CELL_NUMBER  // "No.", shared with the cell list
#define IDS_ACC_ID 849
