#pragma once
// Resource ids of the position viewers and exports: dialogs, controls, the viewers' menu,
// commands and strings. Included by standins/LangEng/positions_dialogs.rc and by the code.
#include "console/lang/ids_shared.h"

// windres reads this header as well: plain macros only.
#define KN_DLG_POSITION 132
#define KN_DLG_LOAD_OLD_POS 137
#define KN_DLG_CUSTOM_COL 148
#define KN_DLG_POS_FILTER 149
#define KN_DLG_KML_EXPORT 151
#define KN_DLG_CSV_EXPORT 152
#define KN_DLG_POSITION_NOR 165
#define KN_DLG_LBS_INFOR 167
#define KN_MENU_POSITIONS 132

// Control ids: the numbers the dialogs are specified by.
#define KN_ID_1000 1000
#define KN_ID_1001 1001
#define KN_ID_1004 1004
#define KN_ID_1005 1005
#define KN_ID_1006 1006
#define KN_ID_1007 1007
#define KN_ID_1008 1008
#define KN_ID_1009 1009
#define KN_ID_1011 1011
#define KN_ID_1012 1012
#define KN_ID_1013 1013
#define KN_ID_1014 1014
#define KN_ID_1030 1030
#define KN_ID_1031 1031
#define KN_ID_1032 1032
#define KN_ID_1041 1041
#define KN_ID_1042 1042
#define KN_ID_1043 1043
#define KN_ID_1044 1044
#define KN_ID_1045 1045
#define KN_ID_1046 1046
#define KN_ID_1048 1048
#define KN_ID_1049 1049
#define KN_ID_1050 1050
#define KN_ID_1051 1051
#define KN_ID_1052 1052
#define KN_ID_1053 1053
#define KN_ID_1054 1054
#define KN_ID_1055 1055
#define KN_ID_1056 1056
#define KN_ID_1057 1057
#define KN_ID_1058 1058

#define KN_CMD_POS_OPEN 32812
#define KN_CMD_POS_SAVE 32813
#define KN_CMD_POS_KML 32814
#define KN_CMD_POS_CSV 32815
#define KN_CMD_POS_FOCUS 32816
#define KN_CMD_POS_COLUMNS 32817
#define KN_CMD_POS_FILTERS 32818
#define KN_CMD_POS_REQUEST 32819
#define KN_CMD_POS_REFUSE 32820
#define KN_CMD_POS_CLEAR 32821
#define KN_CMD_POS_CLEAR_STORE 32822
#define KN_CMD_POS_RS232 32830
#define KN_CMD_POS_CELLS 32831

// Strings of the viewers and exports.
#define KN_STR_LOG_NOT_LOADED 678
#define KN_STR_STORED_RANGE 684
#define KN_STR_RANGE_REFUSED 685
#define KN_STR_NO_COLUMN 693
#define KN_STR_CSV_COLUMNS 694
#define KN_STR_NO_FILTER_ROOM 695
#define KN_STR_HAS_FILTER 696
#define KN_STR_KML_RANGE 723
#define KN_STR_NO_FIX 724
#define KN_STR_CELL_NUMBER 848
#define KN_STR_CELL_SIGNAL 918
#define KN_STR_RECORD_LINE 887
#define KN_STR_DETAIL_TITLE 1090

#ifdef __cplusplus
namespace kn::ids {

enum PositionDialog : unsigned {
  kDlgPosition = KN_DLG_POSITION,
  kDlgLoadOldPos = KN_DLG_LOAD_OLD_POS,
  kDlgCustomCol = KN_DLG_CUSTOM_COL,
  kDlgPosFilter = KN_DLG_POS_FILTER,
  kDlgKmlExport = KN_DLG_KML_EXPORT,
  kDlgCsvExport = KN_DLG_CSV_EXPORT,
  kDlgPositionNor = KN_DLG_POSITION_NOR,
  kDlgLbsInfor = KN_DLG_LBS_INFOR,
  kMenuPositions = KN_MENU_POSITIONS,
  kDlgRs232Data = 162,  // the accessory-port data dialog
};

// Strings of the viewers and exports.
enum PositionString : unsigned {
  kStrNoYesNo = 515,
  kStrNoYesYes = 514,
  kStrLogNotLoaded = KN_STR_LOG_NOT_LOADED,
  kStrStoredRange = KN_STR_STORED_RANGE,
  kStrRangeRefused = KN_STR_RANGE_REFUSED,
  kStrNoColumn = KN_STR_NO_COLUMN,
  kStrCsvColumns = KN_STR_CSV_COLUMNS,
  kStrNoFilterRoom = KN_STR_NO_FILTER_ROOM,
  kStrHasFilter = KN_STR_HAS_FILTER,
  kStrKmlRange = KN_STR_KML_RANGE,
  kStrNoFix = KN_STR_NO_FIX,
  kStrCellNumber = KN_STR_CELL_NUMBER,
  kStrCellSignal = KN_STR_CELL_SIGNAL,
  kStrRecordLine = KN_STR_RECORD_LINE,
  kStrDetailTitle = KN_STR_DETAIL_TITLE,
};

}  // namespace kn::ids
#endif
