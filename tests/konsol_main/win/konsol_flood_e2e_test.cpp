// The main window on the UDP server link with the real library: the identity is read, then
// the simulated unit floods it with position reports and the close box ends the window (the
// library closed outside the unit-state lock) while reports keep coming.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "legacy/res_lus/res_lus_ids.h"
#include "support/free_port.h"
#include "support/konsol_e2e.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

using konsol_test::PumpUntil;

TEST(KonsolFlood, CloseBoxEndsTheWindowUnderAReportFlood) {
  konsol_test::Session session;
  ASSERT_NE(session.Lus(), nullptr);
  ASSERT_NE(session.Protocol(), nullptr);
  // The saved UDP server link, as the connect flow opens it.
  const int port = kn_test::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  konsol_test::ConnectOpens(konsol::kLinkUdpServer, port);

  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  std::unique_ptr<kn_sim::LegacyLink> peer;
  std::atomic<bool> flooding{false};
  std::atomic<int> sent{0};
  std::thread flood;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    peer = kn_sim::LegacyLink::Udp(&unit, port);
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
}

}  // namespace
