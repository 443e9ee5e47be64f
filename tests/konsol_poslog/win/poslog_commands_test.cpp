// The main window's menu commands open the log download and the viewer, the viewer offline
// when the link is.
#include <gtest/gtest.h>
#include <windows.h>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// These three stand in for the library's exports: whatever the windows send, the answer is 0 and
// nothing is kept.
int32_t QLP_STDCALL Quiet(int32_t, void*) { return 0; }
int32_t QLP_STDCALL QuietOperate(uint32_t, void*, void*) { return 0; }
int32_t QLP_STDCALL QuietClose() { return 0; }

// GetMenuState gives -1 for an id the menu lacks, and that value has the MF_GRAYED bit set, so a
// missing item counts as grey. The USB pass, which expects false, therefore also proves that both
// items exist.
bool Grey(DialogProbe& d, UINT id) { return (GetMenuState(GetMenu(d.Hwnd()), id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

TEST(PosLogCommands, MainWindowOpensTheDownloadAndTheViewerByLink) {
  const HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  // The dialog templates are looked up through this handle, so it must point at res_lus before the
  // main window opens.
  AfxSetResourceHandle(lus);
  const std::wstring folder = kn_test::FreshFolder("konsol_poslog_commands");
  ReadStartupSettings(folder);
  ProtocolExports e;
  e.sendCommand = Quiet;
  e.posFileOperate = QuietOperate;
  e.close = QuietClose;
  SetBoundExports(e);
  SetConnectSequence([](HWND) { return true; });
  RegisterPositionLogCommands();
  for (int32_t kind : {kLinkOffline, kLinkUsb}) {
    {
      UnitStateGuard s;
      ResetUnitState(*s);
      s->currentLinkKind = kind;
      s->modelIndex = 5;
    }
    DialogDriver driver;
    driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
      d.Command(ID_MAIN_INFORMACOES);
      d.Command(ID_MAIN_ABRIR_LOG);
      PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
      d.Pump();
    });
    driver.Expect(IDD_POSITION_INFO, [&](DialogProbe& d) {
      // Grey when offline, usable over USB: the state follows the currentLinkKind set above.
      EXPECT_EQ(Grey(d, ID_POS_PEDIR_POSICAO_ATUAL_F5), kind == kLinkOffline);
      EXPECT_EQ(Grey(d, ID_POS_SERVIDOR_OCUPADO), kind == kLinkOffline);
      PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
      d.Pump();
    });
    driver.Expect(IDD_LOAD_POS_LOG, [](DialogProbe& d) {
      EXPECT_FALSE(d.Enabled(IDC_LOAD_POS_LOG_BTN_ABRIR));
      PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
      d.Pump();
    });
    RunMainWindow();
    // Zero left over means that both commands really opened their dialogs, as an unopened one
    // would stay pending.
    EXPECT_EQ(driver.Pending(), 0u);
  }
  SetConnectSequence(nullptr);
  SetBoundExports({});
  // The old handle goes back before FreeLibrary, or later resource lookups would use an unloaded
  // module.
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
}  // namespace konsol
