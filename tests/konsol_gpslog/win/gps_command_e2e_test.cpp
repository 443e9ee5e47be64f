// The staged program's pieces end to end on a UART link: Konsol's main window with the real
// link library on a COM port whose other end is the simulated legacy unit; command 32804,
// absent from the menu, still opens the GPS log list there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/unit_state.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/console/win/konsol_app.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/console/win/konsol_dlg.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/paths.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 47;

template <typename Condition>
bool PumpUntil(DialogProbe& d, Condition done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    d.Pump();
    if (done()) return true;
    Sleep(20);
  }
  return false;
}

TEST(GpsCommandEndToEnd, UartLinkOpensTheListByItsCommand) {
  const char* dir = std::getenv("KN_SERIAL_DIR");
  if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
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
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  std::unique_ptr<kn_sim::LegacyLink> peer =
      kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
  ASSERT_NE(peer, nullptr);
  // The link the connect flow opens on a serial unit, and its identity read.
  konsol::SetConnectSequence([](HWND) {
    {
      konsol::UnitStateGuard state;
      state->currentLinkKind = konsol::kLinkUart;
    }
    return konsol::OpenServerLink(konsol::kLinkUart, kComPort, 115200) == 0 &&
           konsol::BoundExports().sendCommand(2, nullptr) == 0;
  });
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    EXPECT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"VEK550"; }));
    // Not offered in the menu, yet the command works on this link.
    EXPECT_EQ(GetMenuState(GetMenu(d.Hwnd()), ID_MAIN_EMULADOR_DE_GPS, MF_BYCOMMAND), UINT(-1));
    d.Command(ID_MAIN_EMULADOR_DE_GPS);
    d.Command(IDCANCEL);
  });
  driver.Expect(IDD_GPS_DATA_LIST, [](DialogProbe& d) {
    EXPECT_EQ(d.Text(IDC_GPS_DATA_LIST_EDIT1), L"1");
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
  peer->Close();
  konsol::SetConnectSequence(nullptr);
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
