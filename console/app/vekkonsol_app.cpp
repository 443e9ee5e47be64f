// The console program: start-up, the dialogs, and the shutdown that always follows.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "console/bench/bench_request.h"
#include "console/bench/win/bench_settings_dlg.h"
#include "console/bench/win/bench_testing_dlg.h"
#include "console/btscan/win/bl_scan_dlg.h"
#include "console/config/win/config_dlg.h"
#include "console/core/console_state.h"
#include "console/core/win/notify_win.h"
#include "console/firmware/win/firmware_dlgs.h"
#include "console/main/feature_runners.h"
#include "console/main/win/main_dlg.h"
#include "console/positions/win/positions_win.h"
#include "console/start/win/program.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/app.h"

class CVekKonsolApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

namespace {
// The program's steps; message boxes carry the window title once start-up built it.
class AppSteps : public kn::ProgramSteps {
 public:
  explicit AppSteps(CWinApp& app) : app_(app) {}
  int StartUp() override {
    int result = kn::ProgramSteps::StartUp();
    if (result == 0) kn::RouteBenchResults();
    app_.m_pszAppName = kn::g_console.WindowTitle;
    return result;
  }

 private:
  CWinApp& app_;
};
}  // namespace

CVekKonsolApp theApp;
FW_WIN_MAIN()

BOOL CVekKonsolApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_COOL_CLASSES |
                                           ICC_INTERNET_CLASSES | ICC_PAGESCROLLER_CLASS | ICC_NATIVEFNTCTL_CLASS |
                                           ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&icc);
  SetRegistryKey(L"Local AppWizard-Generated Applications");
  kn::InstallWindowNotifications();
  // The main window, then each feature's dialog runner.
  kn::InstallMainWindow();
  kn::Features().configEditor = kn::RunConfigEditor;
  kn::Features().firmwareUpgrade = kn::RunFirmwareUpgrade;
  kn::Features().canFileUpload = kn::RunCanFileUpload;
  kn::Features().bluetoothScan = kn::RunBluetoothScan;
  kn::Features().benchRunner = kn::RunBenchTesting;
  kn::Features().benchSettings = kn::RunBenchSettings;
  kn::InstallPositionViewers();
  kn::InstallWaypointEditor();
  kn::InstallAccessoryEditor();
  kn::InstallGpsFieldTest();

  AppSteps steps(*this);
  kn::RunProgram(steps);
  return FALSE;  // the program ends when its dialogs have closed
}
