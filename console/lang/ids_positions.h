#pragma once
// Position viewers and exports: dialogs, controls, the viewers' menu and its commands,
// strings. The field headers, value names and detail row texts keep the numbers of the
// field and detail tables (console/sessions/position_fields.cpp,
// console/positions/position_detail.cpp).
#define IDD_POSITION 132
#define IDD_LOAD_OLD_POS 137
#define IDD_CUSTOM_COL 148
#define IDD_POS_FILTER 149
#define IDD_KML_EXPORT 151
#define IDD_CSV_EXPORT 152
#define IDD_POSITION_NOR 165
#define IDD_LBS_INFOR 167
#define IDD_RS232_DATA_TARGET 162  // receives the accessory-port data of live records
#define IDM_POSITIONS 132

#define ID_POS_OPEN 32812
#define ID_POS_SAVE 32813
#define ID_POS_KML 32814
#define ID_POS_CSV 32815
#define ID_POS_FOCUS 32816
#define ID_POS_COLUMNS 32817
#define ID_POS_FILTERS 32818
#define ID_POS_REQUEST 32819
#define ID_POS_REFUSE 32820
#define ID_POS_CLEAR 32821
#define ID_POS_CLEAR_STORE 32822
#define ID_POS_RS232 32830
#define ID_POS_CELLS 32831

// List viewer.
#define IDC_POS_LIST 1000
#define IDC_POS_POPUP 1004
#define IDC_POS_DETAIL 1031
// Detail view.
#define IDC_NOR_RECORDS 1000
#define IDC_NOR_LABEL 1001
#define IDC_NOR_EXTRA 1004
#define IDC_NOR_REPORT 1031
#define IDC_NOR_INPUTS 1041
#define IDC_NOR_BLOCK_A 1042
#define IDC_NOR_CELL 1043
#define IDC_NOR_STATUS 1044
#define IDC_NOR_POSITION 1045
#define IDC_NOR_COUNTERS 1046
#define IDC_NOR_SETTINGS 1048
#define IDC_NOR_DELTA 1049
#define IDC_NOR_RANGES 1050
#define IDC_NOR_ACCEL 1051
#define IDC_NOR_TRACK 1052
#define IDC_NOR_SPEED 1053
#define IDC_NOR_EVENTS_PANE 1054
#define IDC_NOR_DELTA_PANE 1055
#define IDC_NOR_RANGES_PANE 1056
#define IDC_NOR_ACCEL_PANE 1057
#define IDC_NOR_TRACK_PANE 1058
// CSV and KML exports.
#define IDC_CSV_COLUMNS 1000
#define IDC_CSV_PATH 1004
#define IDC_CSV_BROWSE 1007
#define IDC_KML_RANGE 1001
#define IDC_KML_PATH 1004
#define IDC_KML_STYLE 1005
#define IDC_KML_FIRST 1006
#define IDC_KML_BROWSE 1007
#define IDC_KML_COLOUR 1014
#define IDC_KML_LAST 1030
// Column chooser.
#define IDC_COL_CHOSEN 1000
#define IDC_COL_UP 1007
#define IDC_COL_DOWN 1008
#define IDC_COL_ADD 1009
#define IDC_COL_REMOVE 1011
#define IDC_COL_OTHER 1031
#define IDC_COL_DEFAULT 1032
// Filter editor.
#define IDC_FILTER_VALUE 1004
#define IDC_FILTER_FIELD 1005
#define IDC_FILTER_CLEAR 1008
#define IDC_FILTER_OP 1012
#define IDC_FILTER_NAMES 1013
#define IDC_FILTER_COLOUR 1014
// Cell towers.
#define IDC_LBS_CELLS 1000
#define IDC_LBS_KIND 1004
#define IDC_LBS_BYTE 1006
#define IDC_LBS_WORD 1030
// Stored-position range.
#define IDC_OLD_TEXT 1001
#define IDC_OLD_FIRST 1004
#define IDC_OLD_LAST 1006

#define IDS_LOG_NOT_LOADED 678
#define IDS_STORED_RANGE 684
#define IDS_RANGE_REFUSED 685
#define IDS_NO_COLUMN 693
#define IDS_CSV_COLUMNS 694
#define IDS_NO_FILTER_ROOM 695
#define IDS_HAS_FILTER 696
#define IDS_KML_RANGE 723
#define IDS_NO_FIX 724
#define IDS_CELL_NUMBER 848
#define IDS_RECORD_LINE 887
#define IDS_CELL_SIGNAL 918
#define IDS_DETAIL_TITLE 1090
// Placemark name styles of the KML export: string ids the main window shows as unit
// states 7, 8 and 9 as well (console/lang/ids_main.h).
#define IDS_KML_STYLE_DATE_TIME IDS_STATUS_7
#define IDS_KML_STYLE_TIME IDS_STATUS_8
#define IDS_KML_STYLE_DISTANCE IDS_STATUS_9
