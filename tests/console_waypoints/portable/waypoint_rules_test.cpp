// The waypoint editor's checks, control states, list operations and .nwp files.
#include "console/waypoints/waypoint_rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/lang/ids_waypoints.h"
#include "console/waypoints/decimal_read.h"
#include "console_waypoints/portable/waypoint_fixture.h"

using namespace kn;
using namespace kn_test;

namespace {

// Passes each check as it stands, so a row that changes one field shows the effect of that field
// alone.
WaypointForm Valid() {
  WaypointForm f = NewWaypointForm();
  f.id = u"17";
  f.group = u"3";
  f.latA = u"-22500000";
  f.lonA = u"-43200000";
  f.latB = u"-22600000";
  f.lonB = u"-43100000";
  return f;
}

// Text without leading digits is a valid 0, and reading stops at the first character that is not a
// digit, so "12abc" gives 12. Leading spaces are skipped. A sign or a value above 4294967295 makes
// the read invalid. An empty id is therefore refused by the waypoint check for being 0, not for
// failing to parse.
TEST(DecimalRead, UnsignedIsBoundedAndRefusesSigns) {
  const struct {
    const char16_t* text;
    bool valid;
    uint32_t value;
  } cases[] = {
      {u"17", true, 17},
      {u"007", true, 7},
      {u"", true, 0},
      {u"abc", true, 0},
      {u"12abc", true, 12},
      {u"  42", true, 42},
      {u"-5", false, 0},
      {u"+5", false, 0},
      {u"4294967295", true, 4294967295u},
      {u"4294967296", false, 0},
      {u"99999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    const UnsignedRead r = ReadUnsigned(std::u16string_view(c.text));
    EXPECT_EQ(r.valid, c.valid) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    // The value of an invalid read is left unchecked, so callers must look at valid first.
    if (c.valid) {
      EXPECT_EQ(r.value, c.value);
    }
  }
}

// Stricter than the unsigned read: empty text, a lone minus, a leading space or a stray character
// fails instead of giving 0 or a partial number. Both ends of the range are accepted.
TEST(DecimalRead, SignedTakesDigitsOnlyWithinTheRange) {
  const struct {
    const char16_t* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {u"90000000", true, 90000000},
      {u"-90000000", true, -90000000},
      {u"90000001", false, 0},
      {u"12.5", false, 0},
      {u"", false, 0},
      {u"-", false, 0},
      {u"1-2", false, 0},
      {u" 5", false, 0},
      {u"0", true, 0},
      {u"99999999999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a read that reports success without storing a value is caught.
    int32_t v = 12345;
    EXPECT_EQ(ReadSignedInRange(std::u16string_view(c.text), -90000000, 90000000, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// The form is id 17 in group 3, against stored records 17 in group 4 and 20 in group 3. A
// duplicate means the same id and the same group, so changing the id to 20 collides while 17 does
// not. Rows with two faults pin the order: a bad id is reported before a bad group, and a
// duplicate before a bad latitude.
TEST(WaypointCheck, FieldsAreCheckedInOrderWithTheirMessages) {
  const WaypointRecord list[] = {Wp(17, 4), Wp(20, 3)};
  const struct {
    void (*change)(WaypointForm&);
    uint32_t message;
    int control;
  } cases[] = {
      {[](WaypointForm&) {}, 0, 0},
      {[](WaypointForm& f) { f.id = u"0"; }, IDS_WP_BAD_ID, IDC_WP_ID},
      {[](WaypointForm& f) { f.id = u""; }, IDS_WP_BAD_ID, IDC_WP_ID},
      {[](WaypointForm& f) { f.id = u"-5"; }, IDS_WP_BAD_ID, IDC_WP_ID},
      {[](WaypointForm& f) { f.id = u"4294967296"; }, IDS_WP_BAD_ID, IDC_WP_ID},
      {[](WaypointForm& f) { f.id = u"0", f.group = u"70000"; }, IDS_WP_BAD_ID, IDC_WP_ID},  // first failure wins
      {[](WaypointForm& f) { f.group = u"65536"; }, IDS_WP_BAD_GROUP, IDC_WP_GROUP},
      {[](WaypointForm& f) { f.group = u"-1"; }, IDS_WP_BAD_GROUP, IDC_WP_GROUP},
      {[](WaypointForm& f) { f.group = u"65535"; }, 0, 0},
      {[](WaypointForm& f) { f.id = u"20"; }, IDS_WP_DUPLICATE, IDC_WP_ID},
      {[](WaypointForm& f) { f.id = u"20", f.latA = u"x"; }, IDS_WP_DUPLICATE, IDC_WP_ID},
      {[](WaypointForm& f) { f.id = u"17"; }, 0, 0},  // same id, another group
      {[](WaypointForm& f) { f.latA = u"12.5"; }, IDS_WP_BAD_LATITUDE, IDC_WP_LAT_A},
      {[](WaypointForm& f) { f.latA = u"90000001"; }, IDS_WP_BAD_LATITUDE, IDC_WP_LAT_A},
      {[](WaypointForm& f) { f.lonA = u"180000001"; }, IDS_WP_BAD_LONGITUDE, IDC_WP_LON_A},
      {[](WaypointForm& f) { f.lonA = u"-180000000"; }, 0, 0},
      {[](WaypointForm& f) { f.latB = u"-90000001"; }, IDS_WP_BAD_LATITUDE, IDC_WP_LAT_B},
      {[](WaypointForm& f) { f.lonB = u""; }, IDS_WP_BAD_LONGITUDE, IDC_WP_LON_B},
      {[](WaypointForm& f) { f.speedMode = 1, f.speed = u"256"; }, IDS_WP_BAD_SPEED, IDC_WP_SPEED},
      {[](WaypointForm& f) { f.speedMode = 2, f.speed = u"-1"; }, IDS_WP_BAD_SPEED, IDC_WP_SPEED},
      {[](WaypointForm& f) { f.speedMode = 0, f.speed = u"999"; }, 0, 0},  // no speed limit: not read
  };
  int row = 0;
  for (const auto& c : cases) {
    // A fresh form per row keeps one row's change out of the next.
    WaypointForm f = Valid();
    c.change(f);
    // Index -1 means a new record, so it is compared with the whole list; an index of 0 or more
    // names the record being modified.
    const WaypointCheck r = CheckWaypoint(f, list, 2, -1);
    EXPECT_EQ(r.message, c.message) << "row " << row;
    EXPECT_EQ(r.control, c.control) << "row " << row;
    ++row;
  }
}

TEST(WaypointCheck, BuildsTheRecordFromZero) {
  WaypointForm f = Valid();
  f.direction = 3;
  f.actions[0] = 1;  // panic in: on
  f.actions[3] = 2;  // output 3 in: off
  f.actions[5] = 1;  // output 1 out: on
  f.speedMode = 2;
  f.speed = u"120";
  // With a count of 0 the list may be null, as there is nothing to compare with.
  const WaypointCheck c = CheckWaypoint(f, nullptr, 0, -1);
  ASSERT_EQ(c.message, 0u);
  EXPECT_EQ(c.record.id, 17u);
  EXPECT_EQ(c.record.group, 3);
  EXPECT_EQ(c.record.direction, 3);
  EXPECT_EQ(c.record.reserved, 0);
  EXPECT_EQ(c.record.latitudeA, -22500000);
  EXPECT_EQ(c.record.longitudeB, -43100000);
  // Each action takes two bits, with the speed in bits 8 to 15 and the speed mode from bit 16.
  // Here actions[0] = 1 gives 1, actions[3] = 2 gives 128, speed 120 gives 30720, mode 2 gives
  // 131072 and actions[5] = 1 gives 1048576, together 1210497.
  EXPECT_EQ(c.record.action, 1u | (2u << 6) | (120u << 8) | (2u << 16) | (1u << 20));
  // Shown again, the form reads the same.
  const WaypointForm back = FormOfWaypoint(c.record);
  EXPECT_EQ(back.id, u"17");
  EXPECT_EQ(back.speed, u"120");
  EXPECT_EQ(back.direction, 3);
  EXPECT_EQ(back.actions[3], 2);
  EXPECT_EQ(back.speedMode, 2);
}

// A stored value that the form has no entry for must survive an edit. The form shows it as -1, and
// the check then takes the value from the stored record instead of the form.
TEST(WaypointCheck, ModifyingSkipsItselfAndKeepsFieldsNoEntryNames) {
  WaypointRecord stored = Wp(17, 3);
  stored.direction = 11;                                                // no entry names it
  stored.action = (3u << 2) | (3u << 16) | (77u << 8) | (0x3Fu << 26);  // output 1 in 3, speed mode 3
  const WaypointRecord list[] = {stored, Wp(18, 3)};
  WaypointForm f = FormOfWaypoint(stored);
  // Direction 11 and the two-bit value 3 have no entry, so all three selections read -1.
  EXPECT_EQ(f.direction, -1);
  EXPECT_EQ(f.actions[1], -1);
  EXPECT_EQ(f.speedMode, -1);
  // Index 0 leaves the record out of its own duplicate check; otherwise id 17 in group 3 would
  // match itself. It also tells the check which record to take the kept values from.
  const WaypointCheck c = CheckWaypoint(f, list, 2, 0);
  ASSERT_EQ(c.message, 0u);
  EXPECT_EQ(c.record.direction, 11);
  EXPECT_EQ(GetWaypointAction(c.record.action, ActOutput1In), 3u);
  EXPECT_EQ(GetWaypointAction(c.record.action, ActSpeedMode), 3u);
  // The speed of 77 is kept too, although the speed mode has no entry.
  EXPECT_EQ(GetWaypointAction(c.record.action, ActMaxSpeed), 77u);
  EXPECT_EQ(c.record.action >> 26, 0u);  // the top bits are always written 0
  // Becoming the other record's twin is refused.
  f.id = u"18";
  // Skipping index 0 does not skip list[1], which holds id 18 in the same group 3.
  EXPECT_EQ(CheckWaypoint(f, list, 2, 0).message, unsigned(IDS_WP_DUPLICATE));
}

// A control missing from the set is recorded as a failure. Without that, the false returned here
// would let an "off" expectation pass for a control that was never switched.
bool On(const WaypointControlSet& s, int id) {
  for (const ControlState& c : s.controls)
    if (c.id == id) return c.enabled;
  ADD_FAILURE() << "control " << id << " not switched";
  return false;
}

// With a link, capability0 sets how many outputs can be edited: 0 gives none, 1 to 3 give that
// many, and 9 still includes output 3. Without a link all outputs are open, but the speed mode is
// not. The speed box needs capability254 and a speed mode other than 0. While browsing, 2000
// records switch Add off and 1999 do not, and Send with a link and 5 records also needs the list
// to be modified.
TEST(WaypointControls, ByStateLinkCapabilityAndListSize) {
  const struct {
    int32_t state;
    bool connected;
    uint8_t cap0, cap254;
    int32_t total;
    bool modified;
    int speedMode;
    std::vector<int> on, off;
  } cases[] = {
      {WpBrowsing,
       false,
       0,
       0,
       0,
       false,
       0,
       {IDC_WP_LIST, IDC_WP_ADD, IDC_WP_OPEN},
       {IDC_WP_MODIFY, IDC_WP_DELETE, IDC_WP_CLEAR, IDC_WP_SAVE, IDC_WP_GROUP_BUTTON, IDC_WP_SEND, IDC_WP_GROUPS,
        IDC_WP_ID, IDC_WP_DIRECTION}},
      {WpBrowsing,
       true,
       0,
       0,
       5,
       true,
       0,
       {IDC_WP_MODIFY, IDC_WP_DELETE, IDC_WP_CLEAR, IDC_WP_SAVE, IDC_WP_GROUP_BUTTON, IDC_WP_SEND},
       {IDC_WP_GROUPS, IDC_WP_SPEED}},
      {WpBrowsing, true, 0, 0, 5, false, 0, {IDC_WP_GROUP_BUTTON}, {IDC_WP_SEND}},
      {WpBrowsing, true, 0, 0, 2000, false, 0, {IDC_WP_MODIFY}, {IDC_WP_ADD}},
      {WpBrowsing, true, 0, 0, 1999, false, 0, {IDC_WP_ADD}, {}},
      {WpAdding,
       true,
       0,
       0,
       3,
       false,
       0,
       {IDC_WP_ID, IDC_WP_GROUP, IDC_WP_LAT_A, IDC_WP_LON_B, IDC_WP_DIRECTION, IDC_WP_PANIC_IN, IDC_WP_PANIC_OUT,
        IDC_WP_ADD, IDC_WP_MODIFY},
       {IDC_WP_LIST, IDC_WP_OUT1_IN, IDC_WP_OUT1_OUT, IDC_WP_OUT3_OUT, IDC_WP_SPEED_MODE, IDC_WP_SPEED, IDC_WP_DELETE,
        IDC_WP_OPEN, IDC_WP_SEND, IDC_WP_GROUPS, IDC_WP_GROUP_BUTTON}},
      {WpAdding, true, 1, 0, 3, false, 0, {IDC_WP_OUT1_IN, IDC_WP_OUT1_OUT}, {IDC_WP_OUT2_IN, IDC_WP_OUT2_OUT}},
      {WpModifying,
       true,
       2,
       0,
       3,
       false,
       0,
       {IDC_WP_OUT1_IN, IDC_WP_OUT2_IN, IDC_WP_OUT1_OUT, IDC_WP_OUT2_OUT},
       {IDC_WP_OUT3_IN, IDC_WP_OUT3_OUT}},
      {WpModifying, true, 3, 1, 3, false, 0, {IDC_WP_OUT3_IN, IDC_WP_OUT3_OUT, IDC_WP_SPEED_MODE}, {IDC_WP_SPEED}},
      {WpModifying, true, 9, 1, 3, false, 2, {IDC_WP_OUT3_IN, IDC_WP_SPEED}, {}},
      {WpModifying,
       false,
       0,
       0,
       3,
       false,
       1,
       {IDC_WP_OUT1_IN, IDC_WP_OUT2_OUT, IDC_WP_OUT3_IN},  // offline: every output
       {IDC_WP_SPEED_MODE, IDC_WP_SPEED}},
      {WpChoosingGroup,
       true,
       3,
       1,
       3,
       true,
       0,
       {IDC_WP_GROUPS, IDC_WP_GROUP_BUTTON},
       {IDC_WP_LIST, IDC_WP_ADD, IDC_WP_MODIFY, IDC_WP_OPEN, IDC_WP_SEND, IDC_WP_ID}},
  };
  int row = 0;
  for (const auto& c : cases) {
    WaypointView v;
    v.state = c.state;
    v.connected = c.connected;
    v.capability0 = c.cap0;
    v.capability254 = c.cap254;
    v.total = c.total;
    v.modified = c.modified;
    v.speedMode = c.speedMode;
    const WaypointControlSet s = WaypointControls(v);
    // A row names just the controls that matter to it; the rest go unchecked.
    for (int id : c.on) EXPECT_TRUE(On(s, id)) << "row " << row << " id " << id;
    for (int id : c.off) EXPECT_FALSE(On(s, id)) << "row " << row << " id " << id;
    ++row;
  }
  // Buttons change meaning with the state: Add and Modify become OK and Cancel while adding, and
  // the group button becomes OK while a group is chosen. A handler therefore has to look at the
  // state, not just at the button.
  WaypointView browse;
  EXPECT_EQ(WaypointControls(browse).addText, unsigned(IDS_WP_ADD_TEXT));
  browse.state = WpAdding;
  EXPECT_EQ(WaypointControls(browse).addText, unsigned(IDS_WP_OK_TEXT));
  EXPECT_EQ(WaypointControls(browse).modifyText, unsigned(IDS_WP_CANCEL_TEXT));
  browse.state = WpChoosingGroup;
  EXPECT_EQ(WaypointControls(browse).groupText, unsigned(IDS_WP_OK_TEXT));
}

// waypointCount holds the index of the selected record, not a number of records. Deleting the last
// of three (index 2) moves it to 1, while deleting index 0 or 1 leaves it in place, now on the
// record that moved up. When the list becomes empty it stays 0, so the total has to be checked
// before the index is used.
TEST(WaypointList, DeleteMovesTheSelectionToTheNewLastRecord) {
  const struct {
    int total, selected;
    int newSelected;
    uint32_t firstLeft;
  } cases[] = {
      {3, 2, 1, 1},
      {3, 0, 0, 2},
      {3, 1, 1, 1},
      {1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ListSession s;
    std::vector<WaypointRecord> list;
    for (int i = 0; i < c.total; ++i) list.push_back(Wp(uint32_t(i + 1)));
    Fill(s.s, list);
    s->waypointCount = c.selected;
    RemoveWaypoint(s.s);
    EXPECT_EQ(s->waypointTotal, c.total - 1);
    EXPECT_EQ(s->waypointCount, c.newSelected);
    EXPECT_EQ(s->waypointModified, 1);
    // After the single record is deleted there is no first record to compare.
    if (c.total > 1) {
      EXPECT_EQ(s->waypoints[0].id, c.firstLeft);
    }
  }
  ListSession s;
  Fill(s.s, {Wp(1), Wp(2), Wp(3)});
  s->waypointCount = 1;
  RemoveWaypoint(s.s);
  EXPECT_EQ(s->waypoints[1].id, 3u);  // the later records moved up
}

TEST(WaypointList, GroupsAndStatus) {
  const WaypointRecord list[] = {Wp(1, 5), Wp(2, 0), Wp(3, 5), Wp(4, 9)};
  // Groups come back sorted and without repeats: 5, 0, 5, 9 gives 0, 5, 9.
  EXPECT_EQ(WaypointGroups(list, 4), (std::vector<uint16_t>{0, 5, 9}));
  // The index counts from 0 and the text from 1; an empty list gives empty text rather than "1/0".
  EXPECT_EQ(WaypointStatusText(0, 3), u"1/3");
  EXPECT_EQ(WaypointStatusText(0, 0), u"");
  ListSession s;
  Fill(s.s, {Wp(1)});
  // With true the record is appended and selected, so the index moves to 1. With false, below, it
  // replaces the selected record.
  StoreWaypoint(s.s, Wp(2), true);
  EXPECT_EQ(s->waypointTotal, 2);
  EXPECT_EQ(s->waypointCount, 1);
  StoreWaypoint(s.s, Wp(9), false);
  EXPECT_EQ(s->waypoints[1].id, 9u);
  s->waypointHeader2 = 4;
  ClearWaypoints(s.s);
  EXPECT_EQ(s->waypointTotal, 0);
  EXPECT_EQ(s->waypointHeader2, 0);
  EXPECT_EQ(s->waypointModified, 1);
}

// File contents are built with EncodeNwp, so both the input files and the expected bytes follow
// its record layout.
std::string Records(const std::vector<WaypointRecord>& list) {
  const std::vector<uint8_t> b = EncodeNwp(list.data(), list.size());
  return std::string(b.begin(), b.end());
}

// Only whole records count: the two bytes after "one.nwp"'s record are dropped, and 10 bytes hold
// no record at all. A file without a whole record returns 0 but leaves the list alone, so 0 does
// not prove that something was loaded. Of 2100 records the first 2000 are taken. The same id and
// group twice gives -1 and keeps the old list, while the same id in two groups is accepted.
TEST(WaypointFile, ReadsWholeRecordsAtMost2000AndRefusesRepeats) {
  const std::string dir = FreshScratch("waypoint_files");
  std::vector<WaypointRecord> many;
  for (uint32_t i = 0; i < 2100; ++i) many.push_back(Wp(i + 1));
  const struct {
    const char* name;
    std::string bytes;
    int result;
    int32_t total;  // after reading; the list held 2 before
    uint32_t first;
  } cases[] = {
      {"one.nwp", Records({Wp(7)}) + "xy", 0, 1, 7},
      {"short.nwp", std::string(10, 'z'), 0, 2, 100},
      {"empty.nwp", "", 0, 2, 100},
      {"many.nwp", Records(many), 0, 2000, 1},
      {"twins.nwp", Records({Wp(7, 1), Wp(8, 1), Wp(7, 1)}), -1, 2, 100},
      {"cousins.nwp", Records({Wp(7, 1), Wp(7, 2), Wp(8, 2)}), 0, 3, 7},
  };
  for (const auto& c : cases) {
    ListSession s;
    // Id 100 marks the old list: finding it first after the read means nothing was replaced.
    Fill(s.s, {Wp(100), Wp(101)});
    s->waypointCount = 1;
    s->waypointHeader2 = 6;
    WriteBytes(dir + "/" + c.name, c.bytes);
    EXPECT_EQ(ReadWaypointFile((dir + "/" + c.name).c_str(), s.s), c.result) << c.name;
    EXPECT_EQ(s->waypointTotal, c.total) << c.name;
    const bool replaced = c.first != 100;
    EXPECT_EQ(s->waypoints[0].id, c.first) << c.name;
    // The modified mark and waypointHeader2 change together with the list; a read that replaces
    // nothing leaves both as they were.
    EXPECT_EQ(s->waypointModified, replaced ? 1 : 0) << c.name;
    EXPECT_EQ(s->waypointHeader2, replaced ? 0 : 6) << c.name;
  }
  ListSession s;
  // A file that cannot be opened gives -2, apart from the -1 for repeats.
  EXPECT_EQ(ReadWaypointFile((dir + "/missing.nwp").c_str(), s.s), -2);
  EXPECT_EQ(ReadWaypointFile(nullptr, s.s), -2);  // a name the code page cannot hold
}

TEST(WaypointFile, WritesTheListAndKeepsTheOldFileWhenAWriteFails) {
  const std::string dir = FreshScratch("waypoint_write");
  ListSession s;
  Fill(s.s, {Wp(1, 2), Wp(3, 4)});
  const std::string path = dir + "/list.nwp";
  ASSERT_EQ(WriteWaypointFile(U16(path), s.s), 0);
  EXPECT_EQ(Slurp(path), Records({Wp(1, 2), Wp(3, 4)}));
  ListSession back;
  ASSERT_EQ(ReadWaypointFile(path.c_str(), back.s), 0);
  EXPECT_EQ(back->waypointTotal, 2);
  // Compares whole records, so fields the test does not name must survive the round trip as well.
  EXPECT_EQ(std::memcmp(back->waypoints, s->waypoints, 2 * sizeof(WaypointRecord)), 0);
  // The scratch beside the target cannot be made: the old file stays whole.
  std::filesystem::create_directories(path + ".part");
  // A different list goes in, so a write that touched the old file would show in its bytes.
  Fill(s.s, {Wp(9)});
  EXPECT_EQ(WriteWaypointFile(U16(path), s.s), -2);
  EXPECT_EQ(Slurp(path), Records({Wp(1, 2), Wp(3, 4)}));
  // A missing parent folder is an error and is not created.
  EXPECT_EQ(WriteWaypointFile(U16(dir + "/no/such/folder.nwp"), s.s), -2);
}

}  // namespace
