// The 68-byte point list: the menu by mode, rows, and each reply applied to what its command
// sent, with clicks and menu commands between send and reply.
#include "legacy/console/points/point_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// The second field is ten times the first, so a test can tell the two columns apart. The other
// fields stay zero through the empty braces.
qlp::WaypointEntry Point(int32_t id) {
  qlp::WaypointEntry e{};
  e.field[0] = id;
  e.field[1] = id * 10;
  return e;
}

// The table takes at least 2000 entries of 68 bytes, about 136,000 bytes, so it is put on the heap
// and not in the stack frame of each test. Calls on the list that need it get it passed in.
struct Fixture {
  std::unique_ptr<WaypointTable> table = std::make_unique<WaypointTable>();
  PointList list;
  // A read of n points 1..n, acknowledged.
  void Read(int n) {
    *table = {};
    // The start has to come before the reply, because the list takes 1138 only as the answer to a
    // read it waits for. The table must be filled by then too, since its count decides the mode
    // and the selection.
    list.Start();
    table->count = uint16_t(n);
    for (int i = 0; i < n; ++i) table->entries[i] = Point(i + 1);
    list.OnReply(*table, 1138);
  }
  // Stops at count, so entries that a delete leaves behind past the end are not compared.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < table->count; ++i) ids.push_back(table->entries[i].field[0]);
    return ids;
  }
};

// An empty list offers new, group and open. A single point has nowhere to move, so priority goes;
// at 2000 the table is full, so new goes. In the busy modes the menu is 0 even with 5 points.
TEST(PointMenu, ItemsByModeAndCount) {
  const uint8_t all = 0xFF;
  struct Row {
    uint16_t mode, count;
    uint8_t enabled;
  } rows[] = {
      {kPointsNone, 0, kMenuNew | kMenuGroup | kMenuOpen},
      {kPointsReady, 1, all & ~kMenuPriority},
      {kPointsReady, 5, all},
      {kPointsReady, 2000, all & ~kMenuNew},
      {kPointsReading, 5, 0},
      {kPointsAdding, 5, 0},
      {kPointsEditing, 5, 0},
      {kPointsWriting, 5, 0},
      {kPointsLoading, 5, 0},  // nothing else may be sent while a file loads
  };
  for (const Row& r : rows) EXPECT_EQ(PointMenuState(r.mode, r.count), r.enabled) << r.mode << " " << r.count;
}

// Values are millionths of a degree. -500000 has a whole part of 0, so the sign must be written
// apart from it, and INT32_MIN has no positive counterpart in 32 bits, so simply negating it would
// overflow.
TEST(PointRows, CoordinatesAsDegreesWithSign) {
  struct {
    int32_t value;
    const char16_t* text;
  } cases[] = {{0, u"0.000000"},         {12, u"0.000012"},          {-500000, u"-0.500000"},
               {-8200000, u"-8.200000"}, {180900000, u"180.900000"}, {INT32_MIN, u"-2147.483648"}};
  for (const auto& c : cases) EXPECT_EQ(FormatPointCoordinate(c.value), c.text) << c.value;
  // The id and the second column are plain numbers, while the third is a coordinate: 1 there reads
  // 0.000001.
  qlp::WaypointEntry e = Point(-1);
  e.field[2] = 1;
  const auto row = PointRowTexts(e);
  EXPECT_EQ(row[0], u"-1");
  EXPECT_EQ(row[1], u"-10");
  EXPECT_EQ(row[2], u"0.000001");
}

TEST(PointReplies, ReadSetsSelectionAndMode) {
  Fixture f;
  PointCommand c = f.list.Start();
  EXPECT_EQ(c.command, 14);
  EXPECT_EQ(f.list.mode(), kPointsReading);
  EXPECT_FALSE(f.list.OnReply(*f.table, 1139).applied);  // not what was asked
  // The refused 1139 has left the wait in place, so the right answer still counts.
  PointReplyOutcome o = f.list.OnReply(*f.table, 1138);
  EXPECT_TRUE(o.applied && o.fill && o.menu);
  EXPECT_EQ(f.list.mode(), kPointsNone);
  EXPECT_EQ(f.list.selected(), 0);
  f.Read(3);
  EXPECT_EQ(f.list.mode(), kPointsReady);
  // selected() counts from 1, with 0 for no selection, whereas Select() takes a row counted from
  // 0.
  EXPECT_EQ(f.list.selected(), 1);
}

// Each command, a click on another row between send and reply, then the reply.
TEST(PointReplies, EachReplyActsOnWhatItsCommandSent) {
  // One command with its answer: ids, selected and mode are the state after the reply. A send can
  // come back empty, as it does when the list refuses the command, hence the optional.
  struct Row {
    const char* name;
    std::function<std::optional<PointCommand>(Fixture&)> send;
    uint32_t reply;
    std::vector<int32_t> ids;
    uint16_t selected, mode;
    uint32_t message;
  };
  const Row rows[] = {
      {"add",
       [](Fixture& f) {
         // False opens the editor for a new point, true for the selected one. The new point goes
         // to the end and becomes the selection, 4.
         f.list.BeginEditor(false);
         f.list.WorkingPoint() = Point(9);
         return std::optional<PointCommand>(f.list.EditorSaved());
       },
       1139,
       {1, 2, 3, 9},
       4,
       kPointsReady,
       IDS_POINT_ADDED},
      {"change 2",
       [](Fixture& f) {
         // Row 1 is point 2. The later click on row 0 must not turn point 1 into the one that is
         // replaced.
         f.list.Select(*f.table, 1);
         f.list.BeginEditor(true);
         f.list.WorkingPoint() = Point(7);
         return std::optional<PointCommand>(f.list.EditorSaved());
       },
       1140,
       {1, 7, 3},
       2,
       kPointsReady,
       IDS_POINT_CHANGED},
      {"delete 2",
       [](Fixture& f) {
         // The selection keeps its place, 2, which now holds point 3.
         f.list.Select(*f.table, 1);
         return f.list.Delete(*f.table);
       },
       1141,
       {1, 3},
       2,
       kPointsReady,
       IDS_GROUP_DELETED},
      {"delete 3 (last)",
       [](Fixture& f) {
         // With the last of three gone, place 3 no longer exists, so the selection falls back to
         // 2.
         f.list.Select(*f.table, 2);
         return f.list.Delete(*f.table);
       },
       1141,
       {1, 2},
       2,
       kPointsReady,
       IDS_GROUP_DELETED},
      {"delete all",
       [](Fixture& f) { return f.list.DeleteAll(*f.table); },
       1142,
       {},
       0,
       kPointsNone,
       IDS_GROUP_DELETED},
      {"move 1 to 3",
       [](Fixture& f) { return f.list.Priority(*f.table, 3); },
       1143,
       {2, 3, 1},
       3,
       kPointsReady,
       IDS_PRIORITY_SET},
      {"move 3 to 1",
       [](Fixture& f) {
         // A move shifts the points between, it does not swap: 1,2,3 becomes 3,1,2 and not 3,2,1.
         // The selection follows the moved point.
         f.list.Select(*f.table, 2);
         return f.list.Priority(*f.table, 1);
       },
       1143,
       {3, 1, 2},
       1,
       kPointsReady,
       IDS_PRIORITY_SET},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh fixture for each row, so no wait or selection carries over from the row before.
    Fixture f;
    f.Read(3);
    ASSERT_TRUE(r.send(f).has_value());
    EXPECT_TRUE(f.list.Busy());
    // The user clicks elsewhere and tries more while the reply is out: nothing else is sent.
    f.list.Select(*f.table, 0);
    EXPECT_FALSE(f.list.Delete(*f.table));
    EXPECT_FALSE(f.list.BeginEditor(true));
    // 1141 is wrong for each row but the two single deletes, which get 1142 instead. The wrong
    // answer must leave the wait on for the right one below.
    EXPECT_FALSE(f.list.OnReply(*f.table, r.reply == 1141 ? 1142 : 1141).applied);  // not this command's
    PointReplyOutcome o = f.list.OnReply(*f.table, r.reply);
    EXPECT_TRUE(o.applied);
    EXPECT_EQ(o.message, r.message);
    EXPECT_EQ(f.Ids(), r.ids);
    EXPECT_EQ(f.list.selected(), r.selected);
    EXPECT_EQ(f.list.mode(), r.mode);
    EXPECT_FALSE(f.list.Busy());
    EXPECT_FALSE(f.list.OnReply(*f.table, r.reply).applied);  // a second answer changes nothing
    EXPECT_EQ(f.Ids(), r.ids);
  }
}

TEST(PointReplies, GroupAndPriorityWithoutChangeSendNothing) {
  Fixture f;
  f.Read(3);
  // The group the list searches by is kept in second, and asking for the same value again is no
  // change.
  f.table->second = 4;
  EXPECT_FALSE(f.list.Group(*f.table, 4));
  EXPECT_FALSE(f.list.Priority(*f.table, 1));  // already first
  EXPECT_FALSE(f.list.Priority(*f.table, 4));  // past the list
  std::optional<PointCommand> c = f.list.Group(*f.table, 7);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->command, 18);
  EXPECT_EQ(c->group, 7);
  // The answer carries no group of its own, so the 7 stored below comes from what the command
  // sent.
  PointReplyOutcome o = f.list.OnReply(*f.table, 1144);
  EXPECT_EQ(o.message, IDS_POINT_GROUP_SET);
  EXPECT_EQ(f.table->second, 7);
}

TEST(PointReplies, RefusedAtOnceGoesBackAndFailedStopsWaiting) {
  Fixture f;
  f.Read(2);
  f.list.BeginEditor(false);
  f.list.EditorSaved();
  // A command refused at once never went out, so the mode returns to ready and the next edit can
  // begin.
  f.list.Refused();
  EXPECT_EQ(f.list.mode(), kPointsReady);
  EXPECT_FALSE(f.list.Busy());
  f.list.BeginEditor(true);
  f.list.WorkingPoint() = Point(5);
  f.list.EditorSaved();
  f.list.Failed();  // time-out: the write never completed
  // Unlike Refused(), Failed() ends the wait but keeps the writing mode, for which PointMenuState
  // gives 0.
  EXPECT_EQ(f.list.mode(), kPointsWriting);
  EXPECT_FALSE(f.list.OnReply(*f.table, 1140).applied);  // a late answer is not applied
  EXPECT_EQ(f.Ids(), (std::vector<int32_t>{1, 2}));
}

TEST(PointReplies, FileLoadAddsOnePointPerAnswerAndStopsAt2000) {
  Fixture f;
  // One place is left below the limit of 2000, so the first point of the load fits and the second
  // does not.
  f.Read(1999);
  f.list.StartLoad();
  // Busy from the start of the load, before a point is sent, so no editor can open between two
  // points.
  EXPECT_TRUE(f.list.Busy());
  EXPECT_FALSE(f.list.BeginEditor(false));
  PointCommand c = f.list.LoadPoint(Point(5000));
  EXPECT_EQ(c.command, 15);
  EXPECT_EQ(c.first, 0);
  f.list.Select(*f.table, 0);  // a click during the load
  PointReplyOutcome o = f.list.OnReply(*f.table, 1139);
  // The outcome asks the caller for the next point and carries no message; the one message comes
  // from EndLoad().
  EXPECT_TRUE(o.nextFilePoint);
  EXPECT_EQ(o.message, 0u);
  EXPECT_EQ(f.table->count, 2000);
  EXPECT_EQ(f.table->entries[1999].field[0], 5000);
  EXPECT_EQ(f.list.mode(), kPointsLoading);
  f.list.LoadPoint(Point(5001));  // a unit that takes more: the table does not grow
  f.list.OnReply(*f.table, 1139);
  EXPECT_EQ(f.table->count, 2000);
  o = f.list.EndLoad();
  EXPECT_EQ(o.message, IDS_POINT_FILE_LOADED);
  EXPECT_EQ(f.list.mode(), kPointsReady);
}

}  // namespace
}  // namespace konsol
