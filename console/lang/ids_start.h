#pragma once
// The start dialog, the link dialogs of the link menu and the about box.

// Start dialog.
#define IDD_LOGIN 166
#define IDC_GROUP_LEGACY 1039
#define IDC_GROUP_CURRENT 1040
#define IDC_COM_PORT 1012
#define IDC_BAUD_RATE 1013
#define IDC_LANGUAGE 1019
// Shared with the link dialogs: the server-port edit, and the one list of each (the link
// type in the start dialog, the port or the rate in the link dialogs).
#define IDC_SERVER_PORT 1004
#define IDC_LINK_LIST 1005

// Link dialogs.
#define IDD_SERVER_PORT 145
#define IDD_PORT_SELECT 129
#define IDD_BAUD_RATE 163

// About box.
#define IDD_ABOUT 100
#define IDC_ABOUT_TITLE 1035
#define IDC_ABOUT_PLUGINS 1000

// Strings. Languages and link types are consecutive: the first plus the language index or
// link type.
#define IDS_NO_LANGUAGE 107
#define IDS_ABOUT_VERSION 872
#define IDS_ABOUT_PLUGIN 873
#define IDS_LANGUAGE_ENGLISH 891
#define IDS_LANGUAGE_PORTUGUESE 892
#define IDS_LANGUAGE_CHINESE 893
#define IDS_LINK_OFFLINE 894
#define IDS_LINK_UART 895
#define IDS_LINK_USB 896
#define IDS_LINK_BLUETOOTH 897
#define IDS_LINK_TCP_SERVER 898
#define IDS_LINK_UDP_SERVER 899
#define IDS_LINK_UART_SELFTEST 900
#define IDS_LINK_USB_SELFTEST 901
#define IDS_NO_COM_PORT 903
