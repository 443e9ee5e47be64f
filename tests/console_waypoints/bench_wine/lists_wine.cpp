// Timed run under Wine (built, run by hand): ops 19/20 with 2000 waypoints and 22/23 with
// 5000 ids against the simulated unit over TCP, and the editors opened on full lists. Each
// time is printed beside the bytes the unit sent and received, and the time those bytes
// take on a 115200 baud link (11520 bytes/s), the slowest link the console serves.
#include <chrono>
#include <cstdio>

#include "console/lang/lang_ids.h"
#include "console/ops/op_rules.h"
#include "console/ops/win/ops.h"
#include "console/waypoints/win/feature_files.h"
#include "console_waypoints/win/e2e_unit.h"
#include "framework/test_driver/test_driver.h"
#include "tests/sim/sim_lists.h"
#include "tests/sim/sim_ops.h"

using fw::test::DialogDriver;
using fw::test::DialogProbe;

namespace {

// SetUp loads the simulated unit's lists before the console starts and the link comes up, so the
// unit already holds them when the first operation runs. The test body then calls Timed once per
// operation, and TearDown stops the console before the unit's stream.
class ListsTimed : public kn_test::ConsoleOverTcp {
 protected:
  void SetUp() override {
    std::vector<kn::WaypointRecord> list(2000);
    for (uint32_t i = 0; i < 2000; ++i) {
      list[i].id = i + 1;
      list[i].direction = 8;
    }
    lists.SetWaypoints(list, 1);
    std::vector<uint32_t> ids(5000);
    for (uint32_t i = 0; i < 5000; ++i) ids[i] = 100000 + i;
    lists.SetIds(ids);
    unit.SetExtension(&lists);
    kn::SetUnitListServices({});
    ASSERT_NO_FATAL_FAILURE(StartConsole("bench_lists_wine"));
    ASSERT_NO_FATAL_FAILURE(LinkUnit(&unit));
  }
  void TearDown() override {
    StopConsole();
    lists.StopStream();
  }
  // Counts the frames the unit has recorded, each as its payload plus 12 bytes. The sum runs from
  // the first frame of the link, so a caller takes one value before an operation and one after and
  // uses the difference.
  size_t WireBytes() {
    size_t n = 0;
    for (const kn_sim::Seen& f : unit.Frames()) n += f.payload.size() + 12;
    return n;
  }
  // payloadBytes is the list data the unit sends back, which WireBytes does not see, so the writes
  // pass 0. For op 19 it is 2000 * 28 = 56000 bytes, and 56000 / 11520 gives a bound of about 4.86
  // s before the frames are added. A ratio below 1 means the console needed less time than that
  // link would.
  void Timed(const char* what, int op, size_t payloadBytes) {
    DialogDriver driver;
    // Expectations go in before the operation starts, because its dialogs come up during the call.
    // This handler presses nothing: it waits up to 120 s for the progress dialog to close by
    // itself.
    driver.Expect(IDD_PROCESSING,
                  [&](DialogProbe& d) { ASSERT_TRUE(window->Until([&] { return d.Closed(); }, 120000)); });
    if (op == kn::OpWriteWaypoints || op == kn::OpWriteAccessoryIds) driver.ExpectMessage(IDS_DONE);
    const size_t before = WireBytes();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = kn::RunDeviceOperation(op);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double bytes = double(payloadBytes + (WireBytes() - before));
    std::printf("%-28s %s  %8.3f s  %8.0f bytes  115200 baud bound %7.3f s  ratio %.3f\n", what, ok ? "ok  " : "FAIL",
                s, bytes, bytes / 11520.0, s / (bytes / 11520.0));
    EXPECT_TRUE(ok);
  }
  kn_sim::SimUnit unit;
  kn_sim::SimOps ops;
  // Takes the address of ops, so it must stay declared after it; members are destroyed in reverse
  // order, and lists goes first.
  kn_sim::SimUnitLists lists{&ops};
};

TEST_F(ListsTimed, OperationsAndOpenings) {
  // The steps build on each other: op 19 fills the emptied session list, op 20 writes that list
  // back, and the editors at the end open on what the reads left in the session.
  session->waypointCount = 0;
  session->waypointTotal = 0;
  Timed("op 19 read 2000 waypoints", kn::OpReadWaypoints, 2000 * 28);
  // No editor is open here, so the test sets the editor's state fields itself before the write.
  session->waypointEditorState = 1;
  session->waypointSent = 0;
  Timed("op 20 write 2000 waypoints", kn::OpWriteWaypoints, 0);
  Timed("op 22 read 5000 ids", kn::OpReadAccessoryIds, 5000 * 4);
  Timed("op 23 write 5000 ids", kn::OpWriteAccessoryIds, 0);
  auto open = [&](const char* what, UINT id, void (*run)()) {
    DialogDriver driver;
    std::chrono::steady_clock::time_point shown;
    // The time is taken inside the handler, before Cancel closes the dialog and lets run() return,
    // so closing is not measured.
    driver.Expect(id, [&](DialogProbe& d) {
      shown = std::chrono::steady_clock::now();
      d.Command(IDCANCEL);
    });
    const auto t0 = std::chrono::steady_clock::now();
    run();
    std::printf("%-28s %8.3f s to the first idle\n", what, std::chrono::duration<double>(shown - t0).count());
  };
  open("open CWaypoint on 2000", IDD_WAYPOINT, &kn::RunWaypointEditor);
  open("open CAccListEditor on 5000", IDD_ACC_LIST, &kn::RunAccessoryEditor);
}

}  // namespace
