/*
 * Ties the plug-in to the library's life: the entry call fills the host's record, and unloading
 * closes the radio.
 */
#include <windows.h>

#include "framework/app.h"
#include "plugins/bl/win/bl_win.h"

class CblApp : public CWinApp {
 public:
  int ExitInstance() override {
    kn::BluelinkLeave();
    return CWinApp::ExitInstance();
  }
};
static CblApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::BluelinkEnter(record);
  return 0;
}
