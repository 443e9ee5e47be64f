#pragma once
// Dialogs, controls and strings of the device operation runner and its value dialogs.
// Plain macros: LangEng's ops_dialogs.rc includes this header too.
#include "console/lang/ids_shared.h"

#define IDD_OUTPUT 134
#define IDD_PROCESSING 139
#define IDD_PWD_VERIFY 146
#define IDD_HOURMETER 147
#define IDD_ODOMETER 150
#define IDD_RS232 162
#define IDD_PWD_INPUT 164

#define IDC_OP_TITLE 1001  // also the accessory-port dialog's status
#define IDC_OP_PROGRESS 1002
#define IDC_VALUE 1004  // value, password, first timed value, received data
#define IDC_OUTPUT_LIST 1005
#define IDC_VALUE2 1006     // password repeat, second timed value, data to send
#define IDC_OUTPUT_ON 1007  // also the accessory-port send button
#define IDC_OUTPUT_OFF 1008
#define IDC_OUTPUT_KIND1 1009
#define IDC_OUTPUT_TIMED 1010
#define IDC_OUTPUT_KIND2 1011
#define IDC_VALUE3 1030
#define IDC_RS232_TEXT 1039
#define IDC_RS232_HEX 1040

// Titles of the operations.
#define IDS_OP_READ_CONFIG 112
#define IDS_OP_WRITE_CONFIG 585
#define IDS_OP_DEFAULTS 586
#define IDS_OP_CLEAR_POSITIONS 675
#define IDS_OP_RESET 680
#define IDS_OP_POWER_OFF 681
#define IDS_OP_STORED_POSITIONS 682
#define IDS_OP_ODOMETER 700
#define IDS_OP_HOURMETER 686
#define IDS_OP_PANIC_ON 687
#define IDS_OP_PANIC_OFF 688
#define IDS_OP_OUTPUT 689
#define IDS_OP_DISARMED 697
#define IDS_OP_PARKING_ON 698
#define IDS_OP_PARKING_OFF 699
#define IDS_OP_READ_WAYPOINTS 720
#define IDS_OP_WRITE_WAYPOINTS 721
#define IDS_OP_CALIBRATE 728
#define IDS_OP_READ_ACCESSORIES 850
#define IDS_OP_WRITE_ACCESSORIES 851
#define IDS_OP_RS232 854
#define IDS_OP_PARAM182 917
#define IDS_OP_CLEAR_CONFIG 985

#define IDS_OUTPUT_FIRST 524  // 524, 525, ... one per output
#define IDS_ODOMETER_RANGE 730
#define IDS_HOURMETER_RANGE 731
#define IDS_PASSWORD_WRONG 746
#define IDS_PASSWORD_DIFFERS 751
#define IDS_RS232_NONE 852
#define IDS_RS232_STATUS 853
#define IDS_RS232_TOO_LONG 855
#define IDS_POWER_OFF_UNSUPPORTED 880
