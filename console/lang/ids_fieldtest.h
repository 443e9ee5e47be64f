#pragma once
// GPS field test and its KML export: dialogs, controls, menu, commands.
#define IDD_FIELD_TEST 153
#define IDM_FIELD_TEST_MENU 153
#define IDD_KML_GFT 155

#define ID_GFT_OPEN 32823
#define ID_GFT_KML 32824
#define ID_GFT_LIVE 32825
#define ID_GFT_LIVE_ALT 32826
#define ID_GFT_PAUSE 32827
#define ID_GFT_STOP 32828
#define ID_GFT_REPLAY 32829

#define IDC_GFT_PATH 1004
#define IDC_GFT_BROWSE 1007
#define IDC_GFT_COLOUR 1014
