// Konsol's main window with the real link library and a simulated unit of the recorder model
// on the TCP server link: its menu offers DVR control, which opens and reaches the recorder.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "legacy/console/dvr/win/dvr_ctrl_dlg.h"
#include "legacy/console/win/konsol_commands.h"
#include "legacy/res_lus/res_lus_ids.h"
#include "support/free_port.h"
#include "support/konsol_e2e.h"
#include "tests/sim/legacy_unit_config.h"
#include "tests/sim/legacy_unit_dvr.h"
#include "tests/sim/win/legacy_link.h"

namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

using konsol_test::PumpUntil;

TEST(DvrMenuEndToEnd, RecorderModelOpensDvrControlFromTheMenu) {
  konsol_test::Session session;
  ASSERT_NE(session.Lus(), nullptr);
  ASSERT_NE(session.Protocol(), nullptr);
  konsol::RegisterKonsolCommands();
  const int port = kn_test::FreeLoopbackPort();
  konsol_test::ConnectOpens(konsol::kLinkTcpServer, port);
  kn_sim::LegacyUnit unit;
  kn_sim::LegacyConfigUnit config(unit);
  kn_sim::LegacyIdentity identity;
  identity.mainName = "R700_Modem";
  config.SetIdentity(identity);
  std::optional<kn_sim::LegacyDvrUnit> dvr;
  std::unique_ptr<kn_sim::LegacyLink> peer;
  DialogDriver driver;
  driver.Expect(IDD_MAIN, [&](DialogProbe& d) {
    peer = kn_sim::LegacyLink::TcpClient(&unit, port);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Cell(IDC_MAIN_UNIT_LIST, 0, 1) == L"R700_Modem"; }));
    EXPECT_FALSE(GetMenuState(GetMenu(d.Hwnd()), ID_MAIN_CONTROLE_DVR, MF_BYCOMMAND) & MF_GRAYED);
    // From here on the unit answers as its recorder.
    dvr.emplace(unit);
    dvr->SetSettingsData({0x80, 0x02, 0xE0, 0x01});
    d.Command(ID_MAIN_CONTROLE_DVR);
    d.Command(IDCANCEL);
  });
  driver.Expect(IDD_DVR_CTRL, [&](DialogProbe& d) {
    ASSERT_TRUE(PumpUntil(d, [&] { return d.Enabled(IDC_DVR_CTRL_BTN_SAVE); }));
    EXPECT_EQ(d.Text(IDC_DVR_CTRL_BTN_ENABLE_DVR), L"Desabilitar DVR");
    EXPECT_EQ(konsol::HeldDvrSettings().width, 640);
    EXPECT_EQ(konsol::HeldDvrSettings().height, 480);
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  EXPECT_EQ(konsol::RunMainWindow(), IDCANCEL);
  EXPECT_EQ(driver.Pending(), 0u);
  if (peer) peer->Close();
}

}  // namespace
