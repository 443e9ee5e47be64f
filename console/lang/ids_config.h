#pragma once
// The configuration editor. Parameter names and help texts, tab names and option texts are
// the string runs of the parameter table (console/config/config_table.cpp); the strings
// here are the editor's own.
#include "console/lang/ids_shared.h"

#define IDD_CONFIG 133
#define IDR_CONFIG_MENU 133
#define IDB_CONFIG 169

#define IDC_CONFIG_LIST 1000
#define IDC_CONFIG_STATUS 1001
#define IDC_CONFIG_TABS 1003
#define IDC_CONFIG_HELP 1004
#define IDC_CONFIG_OPTIONS 1005
#define IDC_CONFIG_EDIT 1006
#define IDC_CONFIG_WRITE 1007
#define IDC_CONFIG_BITS 1047

#define IDM_CONFIG_LOAD 32809
#define IDM_CONFIG_SAVE 32810
#define IDM_CONFIG_DEFAULTS 32811

#define IDS_CONFIG_UNSAVED 690
#define IDS_CONFIG_CHANGED 691
#define IDS_CONFIG_WRITTEN 692
#define IDS_CONFIG_HELP_68_FAMILY1 874
#define IDS_CONFIG_DEFAULTS_ASK 875
#define IDS_CONFIG_BITS 902  // one number: image byte 208
