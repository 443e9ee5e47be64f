// The main window with the real link library and the simulated legacy unit as the TCP
// server link's client: the status row follows the client, the identity fills the list, a
// menu command reaches the unit and its answer comes back as the window's message.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

int g_port = 0;

template <typename Condition>
bool PumpUntil(DialogProbe& d, Condition done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    d.Pump();
    if (done()) return true;
    Sleep(20);
  }
  return false;
}

TEST(KonsolEndToEnd, TcpServerLinkShowsTheClientAndItsIdentity) {
  HINSTANCE before = AfxGetResourceHandle();
  HMODULE lus = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
  ASSERT_NE(lus, nullptr);
  AfxSetResourceHandle(lus);
  std::wstring stage = kn_test::StageFile("");
  konsol::ReadStartupSettings(stage);
  HMODULE protocol = konsol::LoadProtocolLibrary(stage);
  ASSERT_NE(protocol, nullptr);
  konsol::InstallRoutingServices();
  {
    konsol::UnitStateGuard state;
    konsol::ResetUnitState(*state);
  }
  // The link the connect flow opens for a saved TCP server link, on a port free here.
  konsol::SetConnectSequence([](HWND) {
    {
      konsol::UnitStateGuard state;
      state->currentLinkKind = konsol::kLinkTcpServer;
    }
    for (int port = 47231; port < 47251; ++port)
      if (konsol::OpenServerLink(konsol::kLinkTcpServer, port, 0) >= 0) {
        g_port = port;
        return true;
      }
    return false;
  });

  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  std::unique_ptr<kn_sim::LegacyLink> peer;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    ASSERT_NE(g_port, 0);
    EXPECT_TRUE(PumpUntil(
        d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 8, 1).find(L"sem cliente") != std::wstring::npos; }, 3000))
        << std::string(d.Cell(IDC_MAIN_UNIT_LIST, 8, 1).begin(), d.Cell(IDC_MAIN_UNIT_LIST, 8, 1).end());
    peer = kn_sim::LegacyLink::TcpClient(&unit, g_port);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(PumpUntil(
        d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 8, 1).find(L"cliente:[127.0.0.1]") != std::wstring::npos; }));
    EXPECT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"VEK550"; }));
    EXPECT_FALSE(d.Cell(IDC_MAIN_UNIT_LIST, 2, 1).empty());
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 5, 1), L"SIM PIN");
    EXPECT_EQ(d.Cell(IDC_MAIN_UNIT_LIST, 7, 1), L"356789012345678");
    HMENU menu = GetMenu(d.Hwnd());
    EXPECT_FALSE(GetMenuState(menu, ID_MAIN_CONEXAO_AO_SERVIDOR, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, ID_MAIN_SENHA_DO_MODULO, MF_BYCOMMAND) & MF_GRAYED) << "serial links only";
    // A menu command as a frame to the unit, its acknowledgement back as the window's message.
    const size_t before = unit.Frames().size();
    d.Command(ID_MAIN_RESETAR_O_MODULO);
    EXPECT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1).empty(); })) << "no reset message";
    EXPECT_GT(unit.Frames().size(), before);
    d.Command(IDCANCEL);
  });
  driver.ExpectMessage(IDS_UNIT_RESET);
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  if (peer) peer->Close();
  konsol::SetConnectSequence(nullptr);
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
