// The main window on the UDP server link with the real library: the identity is read, then
// the simulated unit floods it with position reports and the close box ends the window (the
// library closed outside the unit-state lock) while reports keep coming.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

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
  for (int waited = 0; waited < ms; waited += 10) {
    d.Pump();
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

TEST(KonsolFlood, CloseBoxEndsTheWindowUnderAReportFlood) {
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
  // The saved UDP server link, as the connect flow opens it.
  konsol::SetConnectSequence([](HWND) {
    {
      konsol::UnitStateGuard state;
      state->currentLinkKind = konsol::kLinkUdpServer;
    }
    for (int port = 47331; port < 47351; ++port)
      if (konsol::OpenServerLink(konsol::kLinkUdpServer, port, 0) >= 0) {
        g_port = port;
        return true;
      }
    return false;
  });

  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  std::unique_ptr<kn_sim::LegacyLink> peer;
  std::atomic<bool> flooding{false};
  std::atomic<int> sent{0};
  std::thread flood;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    ASSERT_NE(g_port, 0);
    peer = kn_sim::LegacyLink::Udp(&unit, g_port);
    ASSERT_NE(peer, nullptr);
    unit.SendFrame('(', {});  // the first datagram tells the library its peer
    EXPECT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"VEK550"; })) << "no identity";
    flooding = true;
    flood = std::thread([&] {
      std::vector<uint8_t> report(40, 0x11);
      report[0] = 0x01;
      while (flooding) {
        unit.SendFrame('1', report);
        ++sent;
        Sleep(4);
      }
    });
    PumpUntil(
        d, [&] { return sent > 300; }, 5000);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  flooding = false;
  if (flood.joinable()) flood.join();
  EXPECT_GT(sent.load(), 300);
  if (peer) peer->Close();
  konsol::SetConnectSequence(nullptr);
  konsol::SetBoundExports({});
  FreeLibrary(protocol);
  AfxSetResourceHandle(before);
  FreeLibrary(lus);
}

}  // namespace
