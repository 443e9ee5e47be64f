/*
 * Holds the module's application object and resource module in two file-level pointers that the
 * entry functions and accessors share. An application object must already exist when an entry
 * function runs, so that its handle is filled in before InitInstance.
 */
#include "framework/app.h"

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_resource = nullptr;
}  // namespace

CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : GetModuleHandleW(nullptr); }
HINSTANCE AfxGetResourceHandle() { return g_resource ? g_resource : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE module) { g_resource = module; }

int CWinApp::Run() {
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 on failure; either ends the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return ExitInstance();
}

namespace fw {
int WinMainForApp(HINSTANCE instance) {
  if (!g_app) return 1;
  g_app->m_hInstance = instance;
  // A resource module chosen earlier stays in force.
  if (!g_resource) g_resource = instance;
  if (!g_app->InitInstance()) return g_app->ExitInstance();
  return g_app->Run();
}

BOOL DllMainForApp(HINSTANCE instance, DWORD reason) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      if (!g_app) return TRUE;
      g_app->m_hInstance = instance;
      if (!g_resource) g_resource = instance;
      return g_app->InitInstance();
    case DLL_PROCESS_DETACH:
      if (g_app) g_app->ExitInstance();
      return TRUE;
    default:
      return TRUE;
  }
}
}  // namespace fw
