#pragma once
// The main window: template, controls, menu commands and strings. Plain macros: LangEng's
// main_dialogs.rc includes this header too.
#define IDD_MAIN 102
#define IDR_MAIN_MENU 102

#define IDC_DEVICE_LIST 1000
#define IDC_INFO_LIST 1031
#define IDC_SAVE_INFO 1007

#define IDM_ABOUT_SYS 16  // system menu entry

// Link menu and the language and help entries.
#define IDM_LINK_FIRST 32771  // 32771 + LinkType for types 0..7
#define IDM_LINK_OFFLINE 32771
#define IDM_LINK_UART 32772
#define IDM_LINK_USB 32773
#define IDM_LINK_BLUETOOTH 32774
#define IDM_LINK_TCP 32775
#define IDM_LINK_UDP 32776
#define IDM_LINK_UART_BENCH 32777
#define IDM_LINK_USB_BENCH 32778
#define IDM_SPARE1 32780
#define IDM_SPARE2 32781
#define IDM_LANGUAGE_FIRST 32782  // 32782 + language index
#define IDM_HELP 32785
#define IDM_ABOUT 32786

// Device menus.
#define IDM_CONFIG_BASIC 32787
#define IDM_CONFIG_ALL 32788
#define IDM_POSITION_VIEW 32789
#define IDM_POSITION_LIST 32790
#define IDM_STORED_POSITIONS 32791
#define IDM_POWER_OFF 32792
#define IDM_RESET 32793
#define IDM_PANIC_ON 32794
#define IDM_PANIC_OFF 32795
#define IDM_DISARMED 32796
#define IDM_PARKING_ON 32797
#define IDM_PARKING_OFF 32798
#define IDM_OUTPUTS 32799
#define IDM_CALIBRATE 32800
#define IDM_ODOMETER 32801
#define IDM_HOURMETER 32802
#define IDM_FIRMWARE 32803
#define IDM_PARAM182 32804
#define IDM_WAYPOINTS 32805
#define IDM_ACCESSORIES 32806
#define IDM_FIELD_TEST 32807
#define IDM_DISCONNECT 32808
#define IDM_CAN_FILE 32832
#define IDM_CLEAR_CONFIG 32833

#define IDS_ABOUT_MENU 101
#define IDS_INFO_MODEL 103
#define IDS_DEVICE_ID 104  // the device list's column and the second row
#define IDS_INFO_LINK 503
#define IDS_STATUS_9 619
#define IDS_INFO_TEXT0 645
#define IDS_INFO_TEXT1 646
#define IDS_INFO_TEXT8 647
#define IDS_INFO_BLUETOOTH 648
#define IDS_INFO_STATUS 649
#define IDS_INFO_TEXT13 650
#define IDS_INFO_TEXT14 651
#define IDS_STATUS_0 652
#define IDS_STATUS_1 653
#define IDS_STATUS_2 654
#define IDS_STATUS_3 655
#define IDS_STATUS_4 656
#define IDS_STATUS_5 657
#define IDS_STATUS_6 658
#define IDS_NO_STORED_POSITIONS 683
#define IDS_STATUS_7 725
#define IDS_STATUS_8 726
#define IDS_BLUETOOTH_LOST 729
#define IDS_INFO_HARDWARE 744
#define IDS_BENCH_OTHER_MODEL 774
#define IDS_BENCH_TESTING 775
#define IDS_STATUS_SUFFIX 781
#define IDS_PASSWORD_RESET 882
// Not one of the system's own texts: the saved identity could not be written.
#define IDS_SAVE_INFO_FAILED 1990
