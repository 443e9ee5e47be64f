// End to end under Wine: the real legacy library bound from a program folder of its own, a
// simulated unit keeping both point lists, the id lists and the alert on a TCP server link;
// the dialogs driven as a user would. Afterwards the unit holds what the console shows.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2 before windows.h
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "framework/app.h"
#include "framework/test_driver/test_driver.h"
#include "legacy/console/binding.h"
#include "legacy/console/idlists/win/id_list_dlgs.h"
#include "legacy/console/points/point_ex.h"
#include "legacy/console/points/win/waypoint_dlgs.h"
#include "legacy/console/points/win/waypoint_ex_dlg.h"
#include "legacy/console/points/wp_file.h"
#include "legacy/console/routing.h"
#include "legacy/console/win/binding_win.h"
#include "legacy/qlp_protocol/builders.h"
#include "sim/legacy_unit.h"
#include "sim/legacy_unit_points.h"
#include "sim/win/legacy_link.h"
#include "support/free_port.h"
#include "support/paths.h"
#include "support/program_folder.h"

namespace konsol {
namespace {

using fw::test::DialogDriver;
using fw::test::DialogProbe;

// Checks the condition before anything else, so one that already holds returns at once, and one
// that turns true during the last sleep still counts even though the deadline has passed. Between
// checks it dispatches messages on the calling thread, which keeps the dialogs alive while a test
// waits. It returns false on timeout, so callers wrap it in ASSERT_TRUE.
bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  const DWORD until = GetTickCount() + DWORD(ms);
  while (!done()) {
    if (GetTickCount() > until) return false;
    fw::PumpPending();
    Sleep(2);
  }
  return true;
}

// Makes points that differ by id in three fields, so a swapped or stale row cannot compare equal.
// Entry(40) gets 5 in field 1 (40 % 7) and -8200040 in field 2; fields not set here stay zero.
qlp::WaypointEntry Entry(int32_t id) {
  qlp::WaypointEntry e{};
  e.field[0] = id;
  e.field[1] = id % 7;
  e.field[2] = -8200000 - id;
  e.field[3] = 33300000;
  e.field[4] = -9000000;
  e.field[5] = 34000000;
  e.field[8] = 8;
  return e;
}
// Turns a console entry into the packed bytes the simulated unit stores, so both sides can be
// compared with ==.
kn_sim::PointRule Rule(const qlp::WaypointEntry& e) {
  kn_sim::PointRule r;
  qlp::PackWaypointRule(e, r.data());
  return r;
}
// The same idea for the extended list: group runs through 0, 1 and 2 and latitudeA is the negated
// id, so id 44 gives group 2 and latitude -44.
kn_sim::PointRule ExRule(uint32_t id) {
  kn::WaypointRecord w{};
  w.id = id;
  w.group = uint16_t(id % 3);
  w.direction = 8;
  w.latitudeA = -int32_t(id);
  kn_sim::PointRule r;
  kn::EncodeWaypoint(w, r.data());
  return r;
}

// The COM port of the socat pair the serial harness makes for this test.
constexpr int kComPort = 44;

// The parameter is the link kind. The library and the resource module are loaded once for the
// suite, while each test gets its own simulated unit, its own link and a reset console state.
class PointsE2e : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() {
    folder = kn_test::FreshFolder("konsol_points_e2e");
    // The library must be in the folder before LoadProtocolLibrary looks there. The name is
    // appended directly, so folder has to end with a separator.
    ASSERT_TRUE(
        CopyFileW(kn_test::StageFile("qlp_protocol.dll").c_str(), (folder + L"qlp_protocol.dll").c_str(), FALSE));
    module = LoadProtocolLibrary(folder);
    ASSERT_NE(module, nullptr);
    resources = LoadLibraryW(kn_test::StageFile("res_lus.dll").c_str());
    ASSERT_NE(resources, nullptr);
    InstallRoutingServices();
  }
  static void TearDownTestSuite() {
    // The routing services and the bound exports are emptied before FreeLibrary, so nothing can
    // still call into the module once it is unloaded.
    SetRoutingServices({});
    SetBoundExports({});
    if (module) FreeLibrary(module);
  }
  void SetUp() override {
    // An ASSERT in SetUpTestSuite only returns from that function, so the module is checked again
    // before a test uses it.
    ASSERT_NE(module, nullptr);
    old_ = AfxGetResourceHandle();
    AfxSetResourceHandle(resources);
    {
      // The inner block drops the guard before the link is opened, so the state is not held during
      // OpenServerLink.
      UnitStateGuard s;
      ResetUnitState(*s);
      ClearForMainWindow(*s);
      s->modelIndex = 6;
      s->currentLinkKind = GetParam();
    }
    // On the serial link the unit's end is opened first, then the console's, and there is no peer
    // to wait for. A skip here also skips the test body, but TearDown still runs, which is why it
    // tests link for null.
    if (GetParam() == kLinkUart) {
      const char* dir = std::getenv("KN_SERIAL_DIR");
      if (!dir) GTEST_SKIP() << "needs the serial harness (ctest runs it)";
      link = kn_sim::LegacyLink::Serial(&unit, kn_test::WinPath(std::string(dir) + "/unit" + std::to_string(kComPort)));
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(OpenServerLink(kLinkUart, kComPort, 115200), 0);
      return;
    }
    const int port = kn_test::FreeLoopbackPort();
    // The console is the server, so it has to listen before the simulated unit connects as a
    // client.
    ASSERT_EQ(OpenServerLink(kLinkTcpServer, port, 0), 0);
    link = kn_sim::LegacyLink::TcpClient(&unit, port);
    ASSERT_NE(link, nullptr);
    // The console may notice the connection later than the client does. Without this wait a dialog
    // could start its first transfer with no peer.
    ASSERT_TRUE(PumpUntil([] { return UnitStateUnlocked().linkPeerCopy.address[0] != 0; }));
  }
  void TearDown() override {
    // The console's side is closed while the simulated peer still exists; only then is the peer
    // destroyed.
    if (link) BoundExports().close();
    link.reset();
    AfxSetResourceHandle(old_);
  }
  // The console's 68-byte table as the unit keeps it.
  static std::vector<kn_sim::PointRule> ConsolePoints() {
    UnitStateGuard s;
    std::vector<kn_sim::PointRule> rules;
    for (int i = 0; i < s->waypoints.count; ++i) rules.push_back(Rule(s->waypoints.entries[i]));
    return rules;
  }
  // Extended records are copied as raw bytes, since the console already keeps them in the unit's
  // 28-byte form; the 68-byte points need packing first.
  static std::vector<kn_sim::PointRule> ConsoleEx() {
    UnitStateGuard s;
    std::vector<kn_sim::PointRule> r;
    for (uint32_t i = 0; i < ExCount(s->waypointsEx); ++i) {
      kn_sim::PointRule b;
      std::memcpy(b.data(), s->waypointsEx.records[i], 28);
      r.push_back(b);
    }
    return r;
  }
  // The lists share one id array: kAccessoryListStart gives where a list begins and totals how
  // many ids it holds. type is not checked, so callers must stay within 0 to 3.
  static std::vector<uint32_t> ConsoleIds(int type) {
    UnitStateGuard s;
    const uint32_t* from = s->accessoryIdLists.ids + kAccessoryListStart[type];
    return std::vector<uint32_t>(from, from + s->accessoryIdLists.totals[type]);
  }

  static std::wstring folder;
  static HMODULE module, resources;
  HINSTANCE old_ = nullptr;
  kn_sim::LegacyUnit unit;
  // Bound to unit, so unit must be declared before it and is destroyed after it.
  kn_sim::LegacyPointsUnit points{unit};
  std::unique_ptr<kn_sim::LegacyLink> link;
};
std::wstring PointsE2e::folder;
HMODULE PointsE2e::module = nullptr;
HMODULE PointsE2e::resources = nullptr;

// GetMenuState returns all bits set for an id the menu lacks, so a missing item also reads as
// greyed.
bool Greyed(DialogProbe& d, UINT id) { return (GetMenuState(GetMenu(d.Hwnd()), id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

TEST_P(PointsE2e, EmbeddedPointsEachOperation) {
  points.SetPoints({Rule(Entry(1)), Rule(Entry(2)), Rule(Entry(3))});
  const std::string wp = kn_test::ScratchDir("konsol_points_e2e.wp");
  {
    // The block closes the stream, so both records are on disk before the dialog opens the file.
    std::ofstream f(wp, std::ios::binary);
    for (int32_t id : {40, 41}) {
      uint8_t b[68];
      EncodeWpRecord(Entry(id), b);
      f.write(reinterpret_cast<const char*>(b), 68);
    }
  }
  // The expectations are set up first and play out while DoModal blocks below. The delete question
  // comes twice, for the refused and the accepted attempt, but the deleted message only once.
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [&](DialogProbe& d) {
                ASSERT_TRUE(PumpUntil([&] { return d.Rows(IDC_WAYPOINT_LIST1) == 3; }));
                EXPECT_EQ(ConsolePoints(), points.Points());
                // A delete the unit refuses changes nothing, and the menu comes back.
                points.Refuse('8', 4);
                d.Select(IDC_WAYPOINT_LIST1, 1);
                d.Command(ID_WP_APAGAR);
                // The row count stays at 3 after a refusal, so only the menu coming back can mark
                // the end of the attempt.
                ASSERT_TRUE(PumpUntil([&] { return !Greyed(d, ID_WP_APAGAR); }));
                EXPECT_EQ(d.Rows(IDC_WAYPOINT_LIST1), 3);
                points.Refuse('8', 4, false);
                // No new selection is made: the retry relies on row 1, entry 2, still being
                // selected after the refusal.
                d.Command(ID_WP_APAGAR);
                ASSERT_TRUE(PumpUntil([&] { return d.Rows(IDC_WAYPOINT_LIST1) == 2; }));
                d.Select(IDC_WAYPOINT_LIST1, 0);
                d.Command(ID_WP_PRIORIDADE);
                // The unit can hold the new order before the console has handled the answer, so
                // the wait also needs the menu back before the next command is sent.
                ASSERT_TRUE(PumpUntil([&] { return points.Points()[0] == Rule(Entry(3)) && !Greyed(d, ID_WP_ABRIR); }));
                d.Command(ID_WP_ABRIR);
                ASSERT_TRUE(PumpUntil([&] { return d.Rows(IDC_WAYPOINT_LIST1) == 4 && !Greyed(d, ID_WP_ABRIR); }));
                d.Command(ID_WP_GRUPO_DE_PESQUISA);
                ASSERT_TRUE(PumpUntil([&] { return points.PointGroup() == 9 && !Greyed(d, ID_WP_ABRIR); }));
                EXPECT_EQ(ConsolePoints(), points.Points());
                // Posted rather than sent, so the close goes through the message queue, which Pump
                // then drains.
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_ASK_DELETE_POINT, IDOK)
      .ExpectMessage(IDS_ASK_DELETE_POINT, IDOK)
      .ExpectMessage(IDS_GROUP_DELETED)
      .Expect(IDD_WP_MOVE_TO,
              [](DialogProbe& d) {
                d.Type(IDC_WP_MOVE_TO_EDIT1, L"2");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_PRIORITY_SET)
      .ExpectFile(fw::FileKind::Open, kn_test::Widen(wp))
      .ExpectMessage(IDS_POINT_FILE_LOADED)
      .Expect(IDD_WP_FILTER,
              [](DialogProbe& d) {
                d.Type(IDC_WP_FILTER_EDIT1, L"9");
                d.Click(IDOK);
              })
      .ExpectMessage(IDS_POINT_GROUP_SET);
  CWayPoint().DoModal();
  // The list goes from 1,2,3 to 1,3 by the delete, to 3,1 by moving the first row to position 2,
  // and to 3,1,40,41 by loading the file.
  const std::vector<kn_sim::PointRule> held = points.Points();
  ASSERT_EQ(held.size(), 4u);
  EXPECT_EQ(held[0], Rule(Entry(3)));  // 1 moved behind 3
  EXPECT_EQ(held[1], Rule(Entry(1)));
  EXPECT_EQ(held[3], Rule(Entry(41)));
}

TEST_P(PointsE2e, ExtendedPointsReadEditWrite) {
  std::vector<kn_sim::PointRule> ex;
  for (uint32_t i = 1; i <= 45; ++i) ex.push_back(ExRule(i));
  points.SetExPoints(ex, 2);
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT_EX,
              [&](DialogProbe& d) {
                ASSERT_TRUE(PumpUntil([&] { return d.Items(IDC_WAYPOINT_EX_LIST1).size() == 45; }));
                EXPECT_EQ(ConsoleEx(), points.ExPoints());
                // Rows count from 0, so 44 is the last of the 45 records.
                d.Select(IDC_WAYPOINT_EX_LIST1, 44);
                d.Click(IDC_WAYPOINT_EX_BTN_APAGAR);
                d.Click(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO);
                // The list being enabled again marks the end of the write; closing earlier would
                // cut the transfer short.
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_WAYPOINT_EX_LIST1); }));
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_ASK_DELETE_POINT, IDOK)
      .ExpectMessage(IDS_POINTS_EX_WRITTEN);
  CWayPointEx().DoModal();
  ASSERT_EQ(points.ExPoints().size(), 44u);
  EXPECT_EQ(points.ExPoints(), ConsoleEx());
  EXPECT_EQ(points.ExGroup(), 2);
}

TEST_P(PointsE2e, IdListsReadPastCapacityAndWriteBack) {
  std::vector<uint32_t> zero, one;
  for (uint32_t i = 0; i < 12; ++i) zero.push_back(500 + i);
  for (uint32_t i = 0; i < 45; ++i) one.push_back(100000 + i * 1000);
  points.SetIds(0, zero);  // more than list 0 holds
  points.SetIds(1, one);
  points.ClaimTotal(3, 12);  // claims ids it never sends: the empty block ends the list
  DialogDriver driver;
  driver
      .Expect(IDD_ACC_ID_EDITOR,
              [&](DialogProbe& d) {
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_ACC_ID_EDITOR_BTN_SALVAR); }));
                // List 0 holds 8 ids, so of the 12 sent only 500 to 507 are kept and the rest are
                // dropped.
                EXPECT_EQ(ConsoleIds(0), std::vector<uint32_t>(zero.begin(), zero.begin() + 8));
                EXPECT_EQ(ConsoleIds(1), one);
                EXPECT_EQ(d.Rows(IDC_ACC_ID_EDITOR_LIST1), 8);
                d.Click(IDC_ACC_ID_EDITOR_BTN_SALVAR);
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_ACC_ID_EDITOR_BTN_SALVAR); }));
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_ACCESSORIES_WRITTEN);
  CZigDevIDEditor().DoModal();
  // Saving replaces the unit's lists too, so list 0 now has 8 ids on both sides instead of the 12
  // it began with. List 3, which claimed 12 and sent none, must agree as well.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(points.Ids(t), ConsoleIds(t)) << t;
  EXPECT_EQ(UnitStateGuard()->unitConfigImage.bytes[906] & 2, 2);
}

// No radio button is clicked before the first send, so the dialog has to open with the alert
// switched on. Switching it off reaches the unit as interval 0.
TEST_P(PointsE2e, AlertOnAndOff) {
  DialogDriver driver;
  driver.Expect(IDD_ZIGBEE_ALERT, [&](DialogProbe& d) {
    d.Type(IDC_ZIGBEE_ALERT_EDIT1, L"5");
    d.Click(IDC_ZIGBEE_ALERT_BTN_ENVIAR);
    ASSERT_TRUE(PumpUntil([&] { return points.AlertInterval() == 5; }));
    d.Click(IDC_ZIGBEE_ALERT_RAD_DESATIVAR_ALERTA);
    d.Click(IDC_ZIGBEE_ALERT_BTN_ENVIAR);
    ASSERT_TRUE(PumpUntil([&] { return points.AlertInterval() == 0; }));
    PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
    d.Pump();
  });
  CZigbeeAlert().DoModal();
}

// Figures of a measuring run (KN_POINTS_FIGURES=1): each transfer's time against the same
// number of single-frame exchanges timed on the same link in the same run.
TEST_P(PointsE2e, Figures) {
  if (!std::getenv("KN_POINTS_FIGURES")) GTEST_SKIP() << "a measuring run only";
  auto now = [] { return GetTickCount64(); };
  // One frame and its answer: 200 alerts, stop and wait.
  uint8_t interval = 1;
  const uint64_t a0 = now();
  for (int i = 0; i < 200; ++i) BoundExports().sendCommand(39, &interval);
  // The unit is new for this test, so its count starts at zero and reaching 200 means every
  // command queued above has arrived.
  ASSERT_TRUE(PumpUntil([&] { return unit.Count('3') >= 200; }, 60000));
  // The tick clock is too coarse to time one exchange, hence the average: 900 ms for 200 gives 4.5
  // ms.
  const double frameMs = double(now() - a0) / 200;
  // The ratio compares a transfer with the same number of single exchanges. At 4.5 ms each, 2000
  // exchanges should take 9000 ms, so a transfer of 18000 ms reports 2.00.
  auto report = [&](const char* what, uint64_t ms, int frames) {
    std::printf("%-28s %6llu ms  %5d exchanges  ratio %.2f\n", what, static_cast<unsigned long long>(ms), frames,
                double(ms) / (frames * frameMs));
  };
  std::printf("one exchange: %.3f ms\n", frameMs);

  std::vector<kn_sim::PointRule> many;
  for (int i = 1; i <= 2000; ++i) many.push_back(Rule(Entry(i)));
  points.SetPoints(many);
  const std::string wp = kn_test::ScratchDir("konsol_points_figures.wp");
  {
    std::ofstream f(wp, std::ios::binary);
    for (int32_t id = 1; id <= 2000; ++id) {
      uint8_t b[68];
      EncodeWpRecord(Entry(id), b);
      f.write(reinterpret_cast<const char*>(b), 68);
    }
  }
  uint64_t readMs = 0, loadMs = 0;
  DialogDriver driver;
  driver
      .Expect(IDD_WAYPOINT,
              [&](DialogProbe& d) {
                const uint64_t t0 = now();
                ASSERT_TRUE(PumpUntil([&] { return d.Rows(IDC_WAYPOINT_LIST1) == 2000; }, 120000));
                readMs = now() - t0;
                d.Command(ID_WP_APAGAR_TODOS);
                // An empty list alone is not enough: the load command that follows needs its menu
                // item enabled again.
                ASSERT_TRUE(PumpUntil([&] { return d.Rows(IDC_WAYPOINT_LIST1) == 0 && !Greyed(d, ID_WP_ABRIR); }));
                const uint64_t t1 = now();
                d.Command(ID_WP_ABRIR);
                // The result is kept and asserted only after the printout, so a load that times
                // out still shows how many rows it reached.
                const bool loaded = PumpUntil([&] { return !Greyed(d, ID_WP_ABRIR); }, 300000);
                loadMs = now() - t1;
                std::printf("load: %d rows after %llu ms\n", d.Rows(IDC_WAYPOINT_LIST1),
                            static_cast<unsigned long long>(loadMs));
                ASSERT_TRUE(loaded);
                EXPECT_EQ(d.Rows(IDC_WAYPOINT_LIST1), 2000);
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_ASK_DELETE_ALL_POINTS, IDOK)
      .ExpectMessage(IDS_GROUP_DELETED)
      .ExpectFile(fw::FileKind::Open, kn_test::Widen(wp))
      .ExpectMessage(IDS_POINT_FILE_LOADED);
  CWayPoint().DoModal();
  report("68-byte points read", readMs, 2001);
  report("68-byte points .wp-loaded", loadMs, 2000);

  std::vector<kn_sim::PointRule> ex;
  for (uint32_t i = 1; i <= 2000; ++i) ex.push_back(ExRule(i));
  points.SetExPoints(ex, 1);
  uint64_t exRead = 0, exWrite = 0;
  // The same driver serves again, as the earlier DoModal has returned and its expectations are
  // used up.
  driver
      .Expect(IDD_WAYPOINT_EX,
              [&](DialogProbe& d) {
                const uint64_t t0 = now();
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_WAYPOINT_EX_LIST1); }, 120000));
                exRead = now() - t0;
                d.Click(IDC_WAYPOINT_EX_BTN_APAGAR);
                const uint64_t t1 = now();
                d.Click(IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO);
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_WAYPOINT_EX_LIST1); }, 120000));
                exWrite = now() - t1;
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_ASK_DELETE_POINT, IDOK)
      .ExpectMessage(IDS_POINTS_EX_WRITTEN);
  CWayPointEx().DoModal();
  // 100 exchanges for 2000 records is 20 records each; the 1999 left after the delete still need
  // 100 at that size.
  report("28-byte records read", exRead, 100);
  report("28-byte records written", exWrite, 100);

  for (int t = 0; t < 4; ++t) {
    std::vector<uint32_t> ids(kAccessoryListCapacity[t]);
    // Each list has its own number range, such as 20000001 upwards for list 2, so an id that lands
    // in the wrong list shows up in the final comparison.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = uint32_t(t * 10000000 + i + 1);
    points.SetIds(t, ids);
  }
  uint64_t idRead = 0, idWrite = 0;
  driver
      .Expect(IDD_ACC_ID_EDITOR,
              [&](DialogProbe& d) {
                const uint64_t t0 = now();
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_ACC_ID_EDITOR_BTN_SALVAR); }, 120000));
                idRead = now() - t0;
                const uint64_t t1 = now();
                d.Click(IDC_ACC_ID_EDITOR_BTN_SALVAR);
                ASSERT_TRUE(PumpUntil([&] { return d.Enabled(IDC_ACC_ID_EDITOR_BTN_SALVAR); }, 120000));
                idWrite = now() - t1;
                PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0);
                d.Pump();
              })
      .ExpectMessage(IDS_ACCESSORIES_WRITTEN);
  CZigDevIDEditor().DoModal();
  report("5061 ids read", idRead, 255);
  report("5061 ids written", idWrite, 255);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(points.Ids(t), ConsoleIds(t)) << t;
}

// Runs each test once per link kind; the serial runs skip themselves when KN_SERIAL_DIR is not
// set.
INSTANTIATE_TEST_SUITE_P(Links, PointsE2e, ::testing::Values(kLinkTcpServer, kLinkUart));

}  // namespace
}  // namespace konsol
