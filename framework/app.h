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
  // A program's message loop, entered when InitInstance returns true; ends on WM_QUIT.
  virtual int Run();

  // Where the program would keep its profile in the registry (HKCU\Software\<key>).
  void SetRegistryKey(const wchar_t* key) { m_pszRegistryKey = key; }

  HINSTANCE m_hInstance = nullptr;
  const wchar_t* m_pszAppName = nullptr;  // caption of message boxes
  const wchar_t* m_pszRegistryKey = nullptr;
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
// wWinMain body of a program: InitInstance, then Run when it returned true, then
// ExitInstance, whose result is the exit code.
int WinMainForApp(HINSTANCE instance);
}  // namespace fw

// Every DLL with an application object uses this once.
#define FW_DLL_MAIN() \
  extern "C" BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID) { return fw::DllMainForApp(h, reason); }

// A program with an application object uses this once (GUI subsystem, -municode).
#define FW_WIN_MAIN() \
  extern "C" int WINAPI wWinMain(HINSTANCE h, HINSTANCE, LPWSTR, int) { return fw::WinMainForApp(h); }
