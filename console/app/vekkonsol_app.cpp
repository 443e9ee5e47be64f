// The console program: start-up, the dialogs, and the shutdown that always follows.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "common/locked_list.h"
#include "console/core/console_state.h"
#include "console/core/plugin_host.h"
#include "console/core/run_log.h"
#include "console/core/win/notify_win.h"
#include "console/core/win/plugins_win.h"
#include "console/core/win/startup.h"
#include "framework/app.h"
#include "framework/prompter.h"

namespace {
constexpr UINT kStringNoLanguage = 107;
}

class CVekKonsolApp : public CWinApp {
 public:
  BOOL InitInstance() override;

 private:
  void Shutdown();
};

CVekKonsolApp theApp;
FW_WIN_MAIN()

BOOL CVekKonsolApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_COOL_CLASSES |
                                           ICC_INTERNET_CLASSES | ICC_PAGESCROLLER_CLASS | ICC_NATIVEFNTCTL_CLASS |
                                           ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&icc);
  SetRegistryKey(L"Local AppWizard-Generated Applications");
  kn::InstallWindowNotifications();

  int result = kn::StartUp();
  m_pszAppName = kn::g_console.WindowTitle;
  if (result == kn::kNoLanguageLibrary) AfxMessageBox(kStringNoLanguage, MB_ICONERROR);

  Shutdown();
  return FALSE;  // the program ends when its dialogs have closed
}

void CVekKonsolApp::Shutdown() {
  {
    kn::ListGuard hold(&kn::g_console.WindowRegistry);
    kn::ListClear(&kn::g_console.WindowRegistry);
  }
  kn::FreePlugins();
  kn::CloseRunLog();
}
