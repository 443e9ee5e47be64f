/*
 * These tests check how the bytes of a position record become column text and how filters judge
 * them. FormatPositionField reads a field, writes its text and returns a signed number;
 * FilterHolds compares such a number with the value of a filter. PositionFilterSet keeps the
 * filters, one for each field. Records start blank, so each case sets only the bytes it is about.
 */
#include "console/sessions/position_fields.h"

#include <gtest/gtest.h>

#include <set>

#include "common/bytes.h"

namespace {

// Answers with the id itself, so the expected text shows which name was asked for: id 514 gives
// "s514".
std::u16string Names(uint32_t id) {
  std::string s = "s" + std::to_string(id);
  return std::u16string(s.begin(), s.end());
}

// The buffer starts as "#", which separates a field that writes nothing ("#") from one that writes
// an empty text ("").
std::string Text(int field, const std::vector<uint8_t>& r, int32_t* value = nullptr, uint32_t deviceId = 0) {
  char16_t out[kn::kFieldTextMax];
  out[0] = u'#';
  out[1] = 0;
  kn::FieldTextSource src{deviceId, Names};
  int32_t v = kn::FormatPositionField(out, field, r.data(), src);
  if (value) *value = v;
  std::string s;
  for (const char16_t* p = out; *p; ++p) s.push_back(char(*p));
  return s;
}

std::vector<uint8_t> Blank() { return std::vector<uint8_t>(kn::kPositionRecordSize, 0); }

}  // namespace

TEST(PositionColumns, SixtyFourRowsOneForEachFieldId) {
  std::set<uint32_t> ids;
  for (const kn::PositionColumn& c : kn::PositionColumnTable) ids.insert(c.fieldId);
  EXPECT_EQ(ids.size(), 64u);
  // 64 different unsigned ids with 63 as the largest can only be 0 to 63 without a gap.
  EXPECT_EQ(*ids.rbegin(), 63u);
  EXPECT_EQ(kn::PositionColumnTable[6].fieldId, 50u);  // presentation order, not id order
  EXPECT_EQ(kn::FindPositionColumn(64), nullptr);
  EXPECT_EQ(kn::FindPositionColumn(-1), nullptr);
  int filterable = 0;
  for (const kn::PositionColumn& c : kn::PositionColumnTable) filterable += c.filterable;
  EXPECT_EQ(filterable, 51);
}

TEST(PositionColumns, FieldTextsAndValues) {
  struct Row {
    int field;
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* text;
    int32_t value;
  };
  // Numbers are stored low byte first. For field 10, A0 1C E9 FF is -1500000, shown in millionths
  // as "-1.500000"; for field 49, 2E 31 is 12590, shown as "12.590v". Dates, times and coordinates
  // return 0 as their number.
  const Row rows[] = {
      {3, 40, {0xab}, "AB", 0xab},
      {5, 53, {0xab}, "ab", 0xab},
      {4, 44, {0x39, 0x30}, "12345", 12345},
      {50, 116, {0xff, 0xff, 0xff, 0xff}, "-1", -1},
      {6, 76, {1}, "s514", 1},
      {6, 76, {2}, "", 2},  // past the end of its names
      {13, 73, {7}, "s667", 7},
      {19, 88, {3}, "s673", 3},
      {32, 90, {0}, "s668", 0},
      {8, 46, {0xe8, 0x07, 12, 31}, "2024-12-31", 0},
      {9, 50, {23, 5, 9}, "23:05:09", 0},
      {10, 56, {0xa0, 0x1c, 0xe9, 0xff}, "-1.500000", 0},
      {11, 60, {0xe7, 0x03, 0, 0}, "0.000999", 0},
      {12, 91, {88}, "88km/h", 88},
      {51, 130, {0xef, 0xbe}, "beef", 0xbeef},
      {47, 54, {90, 0}, "90min", 90},
      {48, 41, {0xfe}, "-2", -2},
      {55, 108, {0x10, 0x27, 0, 0}, "10000m", 10000},
      {56, 112, {5, 0, 0, 0}, "5min", 5},
      {22, 66, {3}, "s674", 3},
      {25, 69, {2}, "2", 2},
      {49, 120, {0x2e, 0x31}, "12.590v", 12590},
      {40, 101, {15}, "1.5G", 15},
      {33, 92, {0xff, 0xff, 0xff, 0xff}, "4294967295", -1},
      {60, 132, {1, 2, 0, 0}, "513", 513},
      {62, 138, {3, 1}, "259 bytes", 259},
  };
  for (const Row& r : rows) {
    auto rec = Blank();
    std::copy(r.bytes.begin(), r.bytes.end(), rec.begin() + long(r.offset));
    int32_t v = 0;
    EXPECT_EQ(Text(r.field, rec, &v), r.text) << "field " << r.field;
    EXPECT_EQ(v, r.value) << "field " << r.field;
  }
  int32_t v = 0;
  // Field 0 takes its value from the source's device id, not from the record; as a signed number
  // it turns negative.
  EXPECT_EQ(Text(0, Blank(), &v, 4000000000u), "4000000000");
  EXPECT_EQ(v, int32_t(4000000000u));
  // Field 63 and ids outside the table write nothing.
  EXPECT_EQ(Text(63, Blank(), &v), "#");
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Text(64, Blank()), "#");
  EXPECT_EQ(Text(-1, Blank()), "#");
}

TEST(PositionColumns, ReceiveTimeIsLocalAndInvalidTimesAreEmpty) {
  auto rec = Blank();
  kn::Put64(rec.data() + 32, uint64_t(int64_t(-5)));
  EXPECT_EQ(Text(1, rec), "");
  EXPECT_EQ(Text(2, rec), "");
  // 2^40 seconds lies tens of thousands of years ahead and gives an empty text, as the negative
  // time does.
  kn::Put64(rec.data() + 32, uint64_t(1LL << 40));
  EXPECT_EQ(Text(1, rec), "");
  // The expected text is worked out with the local time zone of the machine, so the test holds
  // wherever it runs.
  std::time_t t = 1700000000;
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  kn::Put64(rec.data() + 32, uint64_t(t));
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_EQ(Text(1, rec), date);
  EXPECT_EQ(Text(2, rec), time);
}

TEST(PositionFilters, OperatorsInSignedArithmetic) {
  struct Row {
    int32_t op, value, compared;
    bool holds;
  };
  // The record's number stands on the left of the operator: 1 is less than, 3 equal, 4 greater
  // than, 6 not equal, while 2 and 5 also hold on equality. With value 5, operator 1 holds for 4
  // but not for 5. Codes 0 and 7 do not hold even for equal numbers.
  const Row rows[] = {
      {1, 5, 4, true},   {1, 5, 5, false}, {2, 5, 5, true}, {3, -1, -1, true}, {3, 7, 8, false}, {4, -3, -2, true},
      {4, 0, -1, false}, {5, 9, 9, true},  {6, 1, 2, true}, {6, 2, 2, false},  {0, 0, 0, false}, {7, 0, 0, false},
  };
  for (const Row& r : rows) {
    kn::PositionFilter f{12, r.op, r.value, 0xFF};
    EXPECT_EQ(kn::FilterHolds(f, r.compared), r.holds) << r.op << " " << r.value << " " << r.compared;
  }
  // A field shown as unsigned compares as the signed value FormatPositionField returns.
  kn::PositionFilter big{33, 1, 0, 0};
  // Bytes FF FF FF FF compare as -1, which is below 0, although the column shows 4294967295.
  EXPECT_TRUE(kn::FilterHolds(big, int32_t(0xFFFFFFFFu)));
}

TEST(PositionFilters, OneEntryPerFieldAtMostThirtyTwo) {
  kn::PositionFilterSet set;
  EXPECT_EQ(set.Set(12, 4, 100, 0xFF), 0);
  EXPECT_EQ(set.Set(12, 1, 5, 0xFF00), 0);
  EXPECT_EQ(set.count, 1);
  EXPECT_EQ(set.entries[0].op, 1);
  // Fields 13 to 43 are 31 entries, which with field 12 fill the set.
  for (int id = 13; id < 44; ++id) ASSERT_EQ(set.Set(id, 3, id, 0), 0);
  EXPECT_EQ(set.count, 32);
  EXPECT_EQ(set.Set(50, 3, 0, 0), -1);
  EXPECT_EQ(set.Set(43, 5, 1, 0), 0) << "an existing field is replaced even when full";
  EXPECT_TRUE(set.Remove(13));
  EXPECT_EQ(set.count, 31);
  EXPECT_EQ(set.entries[0].fieldId, 12);
  // Removal closes the gap: field 14 moves into the place of 13, and the freed last place is
  // cleared.
  EXPECT_EQ(set.entries[1].fieldId, 14);
  EXPECT_EQ(set.entries[31].fieldId, 0);
  EXPECT_FALSE(set.Remove(99));
  // -1 stands for all fields and empties the set.
  EXPECT_TRUE(set.Remove(-1));
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.Find(12), nullptr);
}
