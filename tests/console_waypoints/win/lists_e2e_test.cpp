// The waypoint and accessory id editors against a simulated unit over TCP, with the real
// plug-ins and the real progress dialog: 70 waypoints and 250 ids read, edited, sent, and
// equal at the unit byte for byte.
#include "console_waypoints/win/e2e_unit.h"
// after the harness
#include "console/lang/lang_ids.h"
#include "console/waypoints/waypoint_rules.h"
#include "console/waypoints/win/feature_files.h"
#include "framework/test_driver/test_driver.h"
#include "support/probe_ext.h"
#include "tests/sim/sim_lists.h"
#include "tests/sim/sim_ops.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;

namespace {

// Builds the i-th record of the simulated list so that neighbours differ and a swapped or lost one
// shows in the byte comparison. For i = 5 it gives id 505, group 2, direction 5 and action 2 | (1
// << 18), that is 0x40002. Value initialisation zeroes the fields not set here, so the encoded
// bytes are the same on each run.
kn::WaypointRecord Point(uint32_t i) {
  kn::WaypointRecord r{};
  r.id = 500 + i;
  r.group = uint16_t(i % 3);
  r.direction = uint8_t(i % 9);
  r.action = (i % 3) | ((i % 2) << 18);
  r.latitudeA = -22000000 - int32_t(i);
  r.longitudeA = -43000000 - int32_t(i);
  r.latitudeB = -22100000;
  r.longitudeB = -42900000;
  return r;
}

class ListsEndToEnd : public kn_test::ConsoleOverTcp {
 protected:
  // The simulated unit gets its lists before the console links to it, so a read finds all 70
  // waypoints and 250 ids. The empty list services leave no callback of a test between the editors
  // and the unit. The wrapped calls stop SetUp when a helper fails, since a fatal failure alone
  // returns only from the helper.
  void SetUp() override {
    std::vector<kn::WaypointRecord> list;
    for (uint32_t i = 0; i < 70; ++i) list.push_back(Point(i));
    lists.SetWaypoints(list, 2);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 250; ++i) ids.push_back(70000 + i);
    lists.SetIds(ids);
    unit.SetExtension(&lists);
    kn::SetUnitListServices({});
    ASSERT_NO_FATAL_FAILURE(StartConsole("console_waypoints/e2e"));
    ASSERT_NO_FATAL_FAILURE(LinkUnit(&unit));
  }
  void TearDown() override {
    StopConsole();
    lists.StopStream();
  }
  // The script for a progress dialog that ends by itself: it presses nothing and waits until the
  // dialog has closed.
  std::function<void(DialogProbe&)> UntilClosed() {
    return [this](DialogProbe& d) {
      ASSERT_TRUE(window->Until([&] { return d.Closed(); })) << "the operation did not end";
    };
  }
  kn_sim::SimUnit unit;
  kn_sim::SimOps ops;
  // Holds the address of ops, so ops must stay declared before it: built earlier, destroyed later.
  kn_sim::SimUnitLists lists{&ops};
};

TEST_F(ListsEndToEnd, WaypointsReadEditedAndSentArriveWhole) {
  DialogDriver driver;
  // The waypoint read runs before its editor appears, so the progress dialog comes first in the
  // queue. The accessory editor below does it the other way round.
  driver.Expect(IDD_PROCESSING, UntilClosed());
  driver.Expect(IDD_WAYPOINT, [&](DialogProbe& d) {
    ASSERT_EQ(d.Items(IDC_WP_LIST).size(), 70u);
    EXPECT_EQ(d.Items(IDC_WP_LIST)[69], L"569");
    EXPECT_EQ(session->waypointHeader2, 2);
    // Change one, add one, delete one.
    d.Select(IDC_WP_LIST, 5);
    d.Click(IDC_WP_MODIFY);
    d.SetTextDirectly(IDC_WP_LAT_A, L"-12345678");
    // While a record is being edited this button confirms it. So this click takes the new
    // latitude, the next one starts an empty record, and the one after the fields stores id 9000.
    d.Click(IDC_WP_ADD);
    d.Click(IDC_WP_ADD);
    d.Type(IDC_WP_ID, L"9000");
    d.Type(IDC_WP_GROUP, L"1");
    d.Type(IDC_WP_LAT_A, L"1");
    d.Type(IDC_WP_LON_A, L"2");
    d.Type(IDC_WP_LAT_B, L"3");
    d.Type(IDC_WP_LON_B, L"4");
    d.Click(IDC_WP_ADD);
    // Removing record 0 moves the edited one from index 5 to 4 and the added one from 70 to 69.
    // The total is 70 + 1 - 1 = 70.
    d.Select(IDC_WP_LIST, 0);
    driver.ExpectMessage(IDS_WP_ASK_DELETE, IDOK);
    d.Click(IDC_WP_DELETE);
    ASSERT_EQ(session->waypointTotal, 70);
    // Queued before the click because the whole send, with its progress dialog and closing
    // message, runs inside it.
    driver.Expect(IDD_PROCESSING, UntilClosed()).ExpectMessage(IDS_DONE);
    d.Click(IDC_WP_SEND);
    EXPECT_EQ(session->waypointModified, 0);
    d.Command(IDCANCEL);  // nothing unsent: no question
  });
  kn::RunWaypointEditor();
  EXPECT_EQ(driver.Pending(), 0u);
  const std::vector<uint8_t> sent = kn::EncodeNwp(session->waypoints, 70);
  EXPECT_EQ(lists.WaypointBytes(), sent);
  EXPECT_EQ(lists.ActiveGroup(), 2);
  EXPECT_EQ(lists.WaypointWrites(), 2u);  // chunks of 35 and 35
  EXPECT_EQ(session->waypoints[4].latitudeA, -12345678);
  EXPECT_EQ(session->waypoints[69].id, 9000u);
}

TEST_F(ListsEndToEnd, AccessoryIdsReadEditedAndWrittenArriveWhole) {
  DialogDriver driver;
  driver.Expect(IDD_ACC_LIST, [&](DialogProbe& d) {
    driver.Expect(IDD_PROCESSING, UntilClosed());
    // Delivers the tick that makes the open editor read its ids. The progress script must already
    // be queued.
    d.Timer(6);
    ASSERT_EQ(d.Rows(IDC_ACC_LIST), 250);
    d.Select(IDC_ACC_LIST, 249);
    d.Key(IDC_ACC_LIST, VK_DELETE);
    d.Click(IDC_ACC_ADD);
    // The largest 32-bit value, 2^32 - 1, which a signed conversion on the way would spoil.
    d.SetTextDirectly(IDC_ACC_ENTRY, L"4294967295");
    d.Key(IDC_ACC_ENTRY, VK_RETURN);
    kn_test::ListRowNotify(d, IDC_ACC_LIST, NM_DBLCLK, 0);
    d.SetTextDirectly(IDC_ACC_ENTRY, L"17");
    d.Key(IDC_ACC_ENTRY, VK_RETURN);
    driver.Expect(IDD_PROCESSING, UntilClosed()).ExpectMessage(IDS_DONE);
    d.Click(IDC_ACC_WRITE);
    EXPECT_FALSE(d.Enabled(IDC_ACC_WRITE));
    d.Command(IDCANCEL);
  });
  kn::RunAccessoryEditor();
  EXPECT_EQ(driver.Pending(), 0u);
  std::vector<uint32_t> expected;
  // Row 0 became 17, the last id 70249 was deleted and the largest value appended: 1 + 248 + 1 =
  // 250 ids again.
  expected.push_back(17);
  for (uint32_t i = 1; i < 249; ++i) expected.push_back(70000 + i);
  expected.push_back(4294967295u);
  EXPECT_EQ(lists.Ids(), expected);
}

}  // namespace
