#pragma once
// Application object of a module (program or DLL) and the module's current resource module.
#include <windows.h>

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start of the module; false refuses it (a DLL then fails to load).
  virtual BOOL InitInstance() { return TRUE; }
  // End of the module.
  virtual int ExitInstance() { return 0; }

  HINSTANCE m_hInstance = nullptr;
};

// The one application object of this module, or null.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
// Strings, dialog templates, menus and icons load from the current resource module.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

namespace fw {
// DllMain body shared by the plug-ins and libraries: runs the application object's start
// and end hooks.
BOOL DllMainForApp(HINSTANCE instance, DWORD reason);
}  // namespace fw

// Every DLL with an application object uses this once.
#define FW_DLL_MAIN()                                                  \
  extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID) { \
    return fw::DllMainForApp(h, reason);                               \
  }
