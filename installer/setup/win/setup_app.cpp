// setup.exe: binds install.dll, reads Setup.ini and runs the wizard.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "framework/app.h"
#include "installer/setup/win/setup_start.h"
#include "installer/setup/win/wizard.h"

class CMainApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    if (kn::setup::StartSetup(&m_state)) {
      // The frame is destroyed at the end of this block, before EndSetup can free the language
      // library.
      kn::setup::CDlgMain frame;
      frame.DoModal();
    }
    // By now the modal wizard has closed or setup has failed to start, so nothing is left to run.
    return FALSE;
  }
  int ExitInstance() override {
    kn::setup::EndSetup(&m_state);
    return CWinApp::ExitInstance();
  }

 private:
  kn::setup::StartState m_state;
};

static CMainApp theApp;
FW_WIN_MAIN()
