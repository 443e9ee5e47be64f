// Konsol's main window with the real link library and a simulated unit of the recorder model
// on the TCP server link: its menu offers DVR control, which opens and reaches the recorder.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/legacy_unit_dvr.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Runs the main window over a TCP server link, lets a simulated unit connect and opens DVR control
// from the menu once the unit's model name is listed. The two dialog handlers are registered
// before RunMainWindow and run as their windows open; closing the recorder dialog and then
// cancelling the main window ends the test. The port is kept at namespace scope because the
// connect callback captures nothing.
int g_port = 0;

// Pumps before the first check, so messages already queued count. Only the sleeps are added up,
// 500 rounds by default, so slow pumping makes the real wait longer.
template <typename Condition>
bool PumpUntil(DialogProbe& d, Condition done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    d.Pump();
    if (done()) return true;
    Sleep(20);
  }
  return false;
}

TEST(DvrMenuEndToEnd, RecorderModelOpensDvrControlFromTheMenu) {
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  const std::wstring stage = kn_test::StageFile("");
  konsol::ReadStartupSettings(stage);
  HMODULE protocol = konsol::LoadProtocolLibrary(stage);
  ASSERT_NE(protocol, nullptr);
  konsol::InstallRoutingServices();
  konsol::RegisterKonsolCommands();
  {
    konsol::UnitStateGuard state;
    konsol::ResetUnitState(*state);
  }
  g_port = kn_test::FreeLoopbackPort();
  // The guard's block ends before the link is opened, so the state is not held during that call.
  konsol::SetConnectSequence([](HWND) {
    {
      konsol::UnitStateGuard state;
      state->currentLinkKind = konsol::kLinkTcpServer;
    }
    return konsol::OpenServerLink(konsol::kLinkTcpServer, g_port, 0) >= 0;
  });
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  kn_sim::LegacyIdentity identity;
  identity.mainName = "R700_Modem";
  config.SetIdentity(identity);
  // Left empty at first: the unit must identify itself as a modem before it starts answering as a
  // recorder.
  std::optional<kn_sim::LegacyDvrUnit> dvr;
  std::unique_ptr<kn_sim::LegacyLink> peer;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    peer = kn_sim::LegacyLink::TcpClient(&unit, g_port);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"R700_Modem"; }));
    // For an item that does not exist GetMenuState returns all bits set, so this also fails when
    // the entry is missing.
    EXPECT_FALSE(GetMenuState(GetMenu(d.Hwnd()), ID_MAIN_CONTROLE_DVR, MF_BYCOMMAND) & MF_GRAYED);
    // From here on the unit answers as its recorder.
    dvr.emplace(unit);
    // Only width 640 and height 480 are sent; the reply ends there.
    dvr->SetSettingsData({0x80, 0x02, 0xE0, 0x01});
    d.Command(ID_MAIN_CONTROLE_DVR);
    d.Command(IDCANCEL);
  });
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    // "Save" stays disabled until the settings have arrived, so its enabling shows that the whole
    // opening exchange is done.
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Enabled(IDC_DVR_CTRL_BTN_SAVE); }));
    EXPECT_EQ(d.Text(IDC_DVR_CTRL_BTN_ENABLE_DVR), L"Desabilitar DVR");
    EXPECT_EQ(konsol::HeldDvrSettings().width, 640);
    EXPECT_EQ(konsol::HeldDvrSettings().height, 480);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
  // The peer is null if the main window's handler stopped before connecting.
  if (peer) peer->Close();
  konsol::SetConnectSequence(nullptr);
  // The exports are unbound before the library is freed, and the old resource handle is restored
  // before the resource library goes.
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
