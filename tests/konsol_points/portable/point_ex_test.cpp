// The 28-byte list: the point read from its fields, controls by state, the write in blocks.
#include "legacy/console/points/point_ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "legacy/console/routing.h"
#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// The group is the id modulo 3, so the group tests can predict it: 4 and 1 fall in group 1, 3 and
// 6 in group 0.
std::unique_ptr<WaypointExTable> Table(std::initializer_list<uint32_t> ids) {
  auto t = std::make_unique<WaypointExTable>();
  *t = {};
  for (uint32_t id : ids) {
    kn::WaypointRecord r{};
    r.id = id;
    r.group = uint16_t(id % 3);
    ExAppend(*t, r);
  }
  // Cleared so that a test sees only the changes it makes itself.
  t->changed = 0;
  return t;
}

// Passes every check against a table without id 77; the cases below each start from a copy and
// spoil it. Speed mode 1 matters, because the speed is checked in that mode.
PointExFields Good() {
  PointExFields f;
  f.id = u"77";
  f.group = u"3";
  f.latitudeA = u"-8200000";
  f.longitudeA = u"12.5";  // a fraction is dropped
  f.latitudeB = u"0";
  f.longitudeB = u"-180000000";
  f.speed = u"90";
  f.direction = 2;
  f.speedMode = 1;
  f.actions = {1, 2, 0, 1, 2, 0, 1, 2};
  return f;
}

TEST(PointExFieldsRead, BuildsTheRecordOrNamesTheField) {
  auto t = Table({5, 6});
  kn::WaypointRecord r{};
  // The -1 excludes no row from the check for repeated ids, as for a new point.
  ASSERT_EQ(ReadPointExFields(Good(), *t, -1, &r).message, 0u);
  EXPECT_EQ(r.id, 77u);
  EXPECT_EQ(r.group, 3);
  EXPECT_EQ(r.latitudeA, -8200000);
  EXPECT_EQ(r.longitudeA, 12);
  EXPECT_EQ(r.longitudeB, -180000000);
  EXPECT_EQ(r.direction, 2);
  EXPECT_EQ(r.reserved, 0);
  // The word packs several fields. The low byte 0x49 holds the first four actions 1, 2, 0, 1 at
  // two bits each, lowest first; 0x5A is the speed 90; 0x0249 holds the speed mode 1 and then the
  // actions 2, 0, 1, 2.
  EXPECT_EQ(r.action, 0x02495A49u);
  // Unpacking must undo the packing, or editing a stored point would alter its actions.
  EXPECT_EQ(FieldsOf(r).actions, Good().actions);

  // The values 4294967297 and 4294967296 would wrap to 1 and 0 in 32 bits, both acceptable, so
  // their refusal shows that overflow is caught. 90000001 is one millionth of a degree past the
  // pole.
  struct Case {
    const char* name;
    void (*change)(PointExFields&);
    // Row whose own id may be kept. Row 1 holds id 6, so editing that row with id 6 passes, while
    // the same id for a new point is refused.
    int32_t excluded;
    uint32_t message;
    // The edit control that holds the bad text, or 0 when the fields pass.
    int control;
  } cases[] = {
      {"id 0", [](PointExFields& f) { f.id = u"0"; }, -1, IDS_BAD_POINT_ID, IDC_WAYPOINT_EX_EDIT1},
      {"id wraps", [](PointExFields& f) { f.id = u"4294967297"; }, -1, IDS_BAD_POINT_ID, IDC_WAYPOINT_EX_EDIT1},
      {"id signed", [](PointExFields& f) { f.id = u"-5"; }, -1, IDS_BAD_POINT_ID, IDC_WAYPOINT_EX_EDIT1},
      {"id in use", [](PointExFields& f) { f.id = u"6"; }, -1, IDS_POINT_ID_IN_USE, IDC_WAYPOINT_EX_EDIT1},
      {"id of the edited one", [](PointExFields& f) { f.id = u"6"; }, 1, 0, 0},
      {"group", [](PointExFields& f) { f.group = u"65536"; }, -1, IDS_BAD_POINT_GROUP, IDC_WAYPOINT_EX_EDIT2},
      {"latitude A", [](PointExFields& f) { f.latitudeA = u"90000001"; }, -1, IDS_BAD_LATITUDE, IDC_WAYPOINT_EX_EDIT3},
      {"longitude A first",
       [](PointExFields& f) {
         // Both texts are bad, and the one reported shows the order of the checks: point A is
         // finished before point B.
         f.longitudeA = u"x";
         f.latitudeB = u"x";
       },
       -1, IDS_BAD_LONGITUDE, IDC_WAYPOINT_EX_EDIT5},
      {"latitude B", [](PointExFields& f) { f.latitudeB = u"4294967296"; }, -1, IDS_BAD_LATITUDE,
       IDC_WAYPOINT_EX_EDIT4},
      {"longitude B", [](PointExFields& f) { f.longitudeB = u"1.2.3"; }, -1, IDS_BAD_LONGITUDE, IDC_WAYPOINT_EX_EDIT6},
      {"speed", [](PointExFields& f) { f.speed = u"256"; }, -1, IDS_BAD_POINT_SPEED, IDC_WAYPOINT_EX_EDIT7},
      {"speed unused",
       [](PointExFields& f) {
         // With speed mode 0 the speed plays no part, so a value past 255 is let through.
         f.speed = u"256";
         f.speedMode = 0;
       },
       -1, 0, 0},
  };
  for (const Case& c : cases) {
    PointExFields f = Good();
    c.change(f);
    PointExCheck k = ReadPointExFields(f, *t, c.excluded, &r);
    EXPECT_EQ(k.message, c.message) << c.name;
    EXPECT_EQ(k.control, c.control) << c.name;
  }
}

TEST(PointExControlsByState, EnabledSetsAndButtonTexts) {
  auto t = Table({5});
  auto has = [](const PointExControls& c, int id) {
    return std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
  };
  PointExControls idle = PointExControlsFor(kExIdle, *t, true, 0);
  EXPECT_TRUE(has(idle, IDC_WAYPOINT_EX_BTN_EDITAR));
  EXPECT_TRUE(has(idle, IDC_WAYPOINT_EX_BTN_SELECIONAR));
  EXPECT_FALSE(has(idle, IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO));  // nothing changed
  // Writing to the unit becomes possible only once the list differs from what was last loaded or
  // written.
  t->changed = 1;
  EXPECT_TRUE(has(PointExControlsFor(kExIdle, *t, true, 0), IDC_WAYPOINT_EX_BTN_GRAVAR_NO_EQUIPAMENTO));
  EXPECT_FALSE(has(PointExControlsFor(kExIdle, *t, false, 0), IDC_WAYPOINT_EX_BTN_SELECIONAR));  // offline
  auto empty = Table({});
  EXPECT_FALSE(has(PointExControlsFor(kExIdle, *empty, true, 0), IDC_WAYPOINT_EX_BTN_APAGAR));
  // The last argument is the speed mode. The speed field EDIT7 is enabled for mode 1 and stays
  // disabled for 0 and 2. The list is disabled too, so the selection cannot move while a point is
  // being entered.
  PointExControls add = PointExControlsFor(kExNew, *t, true, 2);
  EXPECT_EQ(add.newText, uint32_t(IDS_POINTS_EX_OK));
  EXPECT_FALSE(has(add, IDC_WAYPOINT_EX_EDIT7));
  EXPECT_FALSE(has(add, IDC_WAYPOINT_EX_LIST1));
  EXPECT_TRUE(has(PointExControlsFor(kExEditing, *t, true, 1), IDC_WAYPOINT_EX_EDIT7));
  EXPECT_FALSE(has(PointExControlsFor(kExEditing, *t, true, 0), IDC_WAYPOINT_EX_EDIT7));
  // While a group is being chosen, the select button turns into the OK button.
  EXPECT_EQ(PointExControlsFor(kExChoosingGroup, *t, true, 0).selectText, uint32_t(IDS_POINTS_EX_OK));
  // Nothing is enabled during a write, so the table cannot be edited between its blocks.
  EXPECT_TRUE(PointExControlsFor(kExWriting, *t, true, 0).enabled.empty());
}

TEST(PointExStatusText, ByState) {
  const PointExTemplates m{u"L", u"L %d/%d", u"S", u"S %d/%d"};
  auto t = Table({5, 6, 7});
  // The same field reads differently by state: when idle it is the selected row from 0, so 1 shows
  // as 2/3; during a read it is the number received, so 1 shows as 1/3.
  t->loaded = 1;
  EXPECT_EQ(PointExStatus(kExIdle, *t, m), u"2/3");
  EXPECT_EQ(PointExStatus(kExReading, *t, m), u"L 1/3");
  t->writeStart = 2;
  EXPECT_EQ(PointExStatus(kExWriting, *t, m), u"S 2/3");
  EXPECT_EQ(PointExStatus(kExIdle, *Table({}), m), u"");
  // Without a total yet, the reading text has no numbers.
  EXPECT_EQ(PointExStatus(kExReading, *Table({}), m), u"L");
}

TEST(PointExEdit, DeleteGroupsAndFiles) {
  auto t = Table({5, 6, 7});
  t->loaded = 2;
  ExDelete(*t, 2);  // the last: the new last is selected
  EXPECT_EQ(ExCount(*t), 2u);
  EXPECT_EQ(t->loaded, 1u);
  EXPECT_TRUE(t->changed);
  auto one = Table({9});
  // Deleting the only row leaves the selection at 0 and not below it.
  ExDelete(*one, 0);
  EXPECT_EQ(ExCount(*one), 0u);
  EXPECT_EQ(one->loaded, 0u);
  // Groups 1, 0, 1, 0 come back sorted and without repeats. An empty list still offers group 0.
  EXPECT_EQ(ExGroupChoices(*Table({4, 3, 1, 6})), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(ExGroupChoices(*Table({})), (std::vector<uint32_t>{0}));
  std::vector<kn::WaypointRecord> file(2100);
  for (uint32_t i = 0; i < file.size(); ++i) file[i].id = i + 1;
  // Of the 2100 records the first 2000 are taken, the table's capacity, and the call still
  // succeeds.
  EXPECT_TRUE(ExTakeFile(*t, file));
  EXPECT_EQ(ExCount(*t), 2000u);
  file[1].id = 1;  // a repeated id: refused, the list as it was
  // The repeat must be found before anything is copied, or the one point held here would be lost.
  auto kept = Table({5});
  EXPECT_FALSE(ExTakeFile(*kept, file));
  EXPECT_EQ(ExCount(*kept), 1u);
}

TEST(PointExWrite, BlocksOfTwentyAndOnlyTheAwaitedAnswerCounts) {
  for (uint32_t n : {0u, 45u}) {
    SCOPED_TRACE(n);
    auto t = std::make_unique<WaypointExTable>();
    *t = {};
    // Setting the count alone is enough, since the blocks are judged by size and not by content.
    t->pointCount = n;
    t->changed = 1;
    int32_t state = kExIdle;
    uint8_t awaiting = 0;
    StartExWrite(*t, state, awaiting);
    std::vector<uint32_t> blocks{t->writeBlock};
    while (true) {
      ExWriteStep s = OnExBlockWritten(*t, state, awaiting);
      if (s.kind != ExWriteStep::Send) break;
      // A Send step has already set writeBlock to the size of the next block, so it is read after
      // the call.
      blocks.push_back(t->writeBlock);
    }
    // An empty list is still written, as one block of 0, so the unit gets a request and the state
    // can return to idle.
    EXPECT_EQ(blocks, n ? std::vector<uint32_t>({20, 20, 5}) : std::vector<uint32_t>({0}));
    EXPECT_EQ(state, kExIdle);
    EXPECT_EQ(t->changed, 0);
    EXPECT_EQ(OnExBlockWritten(*t, state, awaiting).kind, ExWriteStep::Ignored);  // late, outside 6
  }
  // A block times out (the wait ends), the write restarts, the old answer comes late.
  auto t = std::make_unique<WaypointExTable>();
  *t = {};
  t->pointCount = 45;
  int32_t state = kExIdle;
  uint8_t awaiting = 0;
  StartExWrite(*t, state, awaiting);
  EXPECT_EQ(OnExBlockWritten(*t, state, awaiting).kind, ExWriteStep::Send);
  awaiting = 0;  // 1130
  // The restart goes back to the first block: the next answer brings writeStart to 20 again and
  // not to 40. Two more answers complete the 45 points.
  StartExWrite(*t, state, awaiting);
  EXPECT_EQ(OnExBlockWritten(*t, state, awaiting).kind, ExWriteStep::Send);
  EXPECT_EQ(t->writeStart, 20u);
  EXPECT_EQ(OnExBlockWritten(*t, state, awaiting).kind, ExWriteStep::Send);
  EXPECT_EQ(OnExBlockWritten(*t, state, awaiting).kind, ExWriteStep::Done);
  EXPECT_EQ(t->writeStart, 45u);
}

TEST(PointExRead, BlocksOutsideAReadLeaveTheList) {
  auto state = std::make_unique<UnitState>();
  ResetUnitState(*state);
  kn::WaypointRecord r{};
  r.id = 42;
  ExAppend(state->waypointsEx, r);
  std::vector<uint8_t> d(qlp::kLinkResultSize, 0);
  d[0] = 9;  // a count of 9
  d[6] = 1;
  // Becomes the id of the first record if the block is stored, which tells it apart from the 42
  // already there.
  d[8] = 0x99;
  // Reading has to come last, as it is the state that lets the block replace the record; earlier
  // in the list it would spoil the checks after it.
  for (int32_t s : {int32_t(kExIdle), int32_t(kExWriting), int32_t(kExReading)}) {
    state->waypointExState = s;
    RouteLinkEvent(*state, 67, d.data());
    EXPECT_EQ(ExRecord(state->waypointsEx, 0).id, s == kExReading ? 0x99u : 42u) << s;
  }
}

}  // namespace
}  // namespace konsol
