#include <windows.h>

#include <string>

#include "framework/app.h"
#include "framework/prompter.h"
#include "framework/sockets.h"
#include "framework/strings.h"
#include "plugins/net/win/net_transport.h"

class CnetApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (!CWinApp::InitInstance()) return FALSE;
    if (!AfxSocketInit()) {
      std::wstring text = fw::LoadResString(101);
      if (text.empty()) text = L"Windows Sockets could not be initialised.";
      fw::MessageBoxText(text, MB_OK | MB_ICONERROR);
      return FALSE;
    }
    return TRUE;
  }
};
static CnetApp theApp;
FW_DLL_MAIN()

extern "C" int WINAPI Dll_MainEntry(PluginRecord* record) {
  kn::net::ResetState();
  kn::net::FillNetRecord(record);
  return 0;
}
