// Konsol's main window opens each of these dialogs from its menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/routing.h"
#include "legacy/console/startup_rules.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Drives the real main window and its dialogs while Record stands in for the protocol library's
// send call and logs the command numbers here. The test sets up resources, settings, exports and
// unit state first, then scripts the dialogs in the order they appear. The nested dialogs open
// while the main window's own script is still running, so their CloseBox scripts must end them
// before the next menu command can go out.
std::vector<int32_t> g_commands;
int32_t QLP_STDCALL Record(int32_t command, void*) {
  g_commands.push_back(command);
  return 0;
}
int32_t QLP_STDCALL Close() { return 0; }

void CloseBox(DialogProbe& d) {
  PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
  d.Pump();
}

TEST(PointMenus, MainWindowOpensEachDialog) {
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  // Stops before the resource handle is changed, so a failed load leaves nothing to restore.
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  const std::wstring folder = kn_test::FreshFolder("konsol_points_menu");
  // Has to be on disk before ReadStartupSettings gets the folder. The path is joined without a
  // separator, so folder must already end in one.
  WritePrivateProfileStringW(L"CONFIG", L"PacketVersion", L"420", (folder + L"ksq.ini").c_str());
  konsol::ReadStartupSettings(folder);
  konsol::ProtocolExports e;
  e.sendCommand = Record;
  e.close = Close;
  konsol::SetBoundExports(e);
  konsol::SetConnectSequence([](HWND) { return true; });
  {
    konsol::UnitStateGuard s;
    konsol::ResetUnitState(*s);
    s->currentLinkKind = konsol::kLinkUsb;
  }
  konsol::RegisterPointCommands();
  DialogDriver driver;
  driver
      .Expect(IDD_MAIN,
              [](DialogProbe& d) {
                {
                  // The inner scope ends the guard before Pump dispatches messages, so no handler
                  // runs while the test holds the state.
                  konsol::UnitStateGuard s;
                  s->modelIndex = 6;
                }
                PostMessageW(d.Hwnd(), WM_USER + 100, konsol::kNotifyIdentityRead, 0);
                d.Pump();
                for (UINT id : {ID_MAIN_PONTO_EMBARCADO, ID_MAIN_NOVO_PONTO_EMBARCADO,
                                ID_MAIN_CONFIGURAR_LISTA_DE_ACESSORIOS, ID_MAIN_ALERTA_2_4GHZ})
                  d.Command(id);
                d.Command(IDCANCEL);
              })
      .Expect(IDD_WAYPOINT, CloseBox)
      .Expect(IDD_WAYPOINT_EX, CloseBox)
      .Expect(IDD_ACC_ID_EDITOR, CloseBox)
      .Expect(IDD_ZIGBEE_ALERT, CloseBox);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  // Each dialog asked the unit for its list as it opened.
  for (int32_t c : {14, 50, 22}) EXPECT_NE(std::find(g_commands.begin(), g_commands.end(), c), g_commands.end()) << c;
  konsol::SetConnectSequence(nullptr);
  konsol::SetBoundExports({});
  // Goes before FreeLibrary, or the resource handle would name an unloaded module.
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
