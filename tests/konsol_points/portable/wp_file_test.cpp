/*
 * Writes, reads and appends point files, which are 68-byte records one after another with no
 * header. A load is told the table's count on each call and ends, closing the file, when no whole
 * record is left or the table holds 2000 points. An append keeps what the file had and, if a write
 * fails, cuts it back to its earlier length. That failure comes from a writer swapped in through
 * SetWpWriter.
 */
#include "legacy/console/points/wp_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/paths.h"

namespace {

using konsol::WpFileLoad;
using qlp::WaypointEntry;

std::string ScratchFile(const std::string& name) {
  return kn_test::WinPath(std::string(KN_BINARY_DIR) + "/konsol_points_" + name);
}

// Each field differs, so a shifted or swapped one is noticed: point 2 holds 200 to 215 and then
// -2, which also tests the sign.
WaypointEntry Point(int32_t id) {
  WaypointEntry e{};
  for (int i = 0; i < 17; ++i) e.field[i] = id * 100 + i;
  e.field[16] = -id;
  return e;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    fclose(f);
  }
  return out;
}

// A failed ASSERT leaves just this helper, not the test that called it.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The tail is filled with 0xEE and stands for a record that was cut off.
std::vector<uint8_t> Records(int32_t first, size_t count, size_t tail = 0) {
  std::vector<uint8_t> out((count)*qlp::kWaypointEntrySize + tail, 0xEE);
  for (size_t i = 0; i < count; ++i) konsol::EncodeWpRecord(Point(first + int32_t(i)), &out[i * 68]);
  return out;
}

// How many points a load takes into a table already holding some.
struct LoadCase {
  size_t records, tail, tableCount, expected;
};

TEST(WpFile, LoadsWholeRecordsUntilTheTableIsFull) {
  const LoadCase cases[] = {
      {2, 14, 0, 2},     // 150 bytes: two points, 14 bytes ignored
      {0, 67, 0, 0},     // shorter than one record
      {10, 0, 1995, 5},  // ends at 2000 points
      {3, 0, 2000, 0},  {0, 0, 0, 0},
  };
  const std::string path = ScratchFile("load.wp");
  for (const LoadCase& c : cases) {
    WriteAll(path, Records(1, c.records, c.tail));
    WpFileLoad load;
    ASSERT_TRUE(load.Open(path.c_str()));
    // The test counts the table up as a caller would. From 1995, five records go in and the sixth
    // call fails at 2000, though five more are in the file.
    size_t table = c.tableCount, taken = 0;
    WaypointEntry e;
    while (load.Next(table, &e)) {
      EXPECT_EQ(e.field[0], Point(int32_t(taken + 1)).field[0]);
      EXPECT_EQ(e.field[16], -int32_t(taken + 1));
      ++table;
      ++taken;
    }
    EXPECT_EQ(taken, c.expected) << c.records << "+" << c.tail << " into " << c.tableCount;
    EXPECT_FALSE(load.IsOpen());  // the end closes the file
    EXPECT_FALSE(load.Next(0, &e));
  }
  WpFileLoad missing;
  EXPECT_FALSE(missing.Open(ScratchFile("missing/none.wp").c_str()));
  EXPECT_FALSE(missing.IsOpen());
}

TEST(WpFile, RecordsAreLittleEndianFields) {
  uint8_t bytes[68];
  WaypointEntry e{};
  e.field[0] = 0x01020304;
  e.field[16] = -2;
  konsol::EncodeWpRecord(e, bytes);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  // -2 is FE FF FF FF in little-endian order.
  EXPECT_EQ(bytes[64], 0xFE);
  EXPECT_EQ(bytes[67], 0xFF);
  WaypointEntry back;
  konsol::DecodeWpRecord(bytes, &back);
  EXPECT_EQ(back.field[0], e.field[0]);
  EXPECT_EQ(back.field[16], -2);
}

// How many writes still succeed before FailAfter starts to fall short.
size_t g_allowed = 0;
size_t FailAfter(const void* data, size_t size, size_t count, FILE* file) {
  if (g_allowed == 0) return fwrite(data, size, count / 2, file);  // half a record, then fails
  --g_allowed;
  return fwrite(data, size, count, file);
}

TEST(WpFile, AppendsAndCutsAFailedAppendBack) {
  const std::string path = ScratchFile("save.wp");
  // An append would extend a file left from an earlier run.
  std::remove(path.c_str());
  const WaypointEntry points[] = {Point(1), Point(2)};
  ASSERT_EQ(konsol::AppendWpRecords(path.c_str(), points, 2), 0);
  ASSERT_EQ(konsol::AppendWpRecords(path.c_str(), points, 2), 0);  // saved twice: extended
  std::vector<uint8_t> twice = Records(1, 2);
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(ReadAll(path), twice);

  // The first record is written whole and the second fails, so there is something to cut back.
  g_allowed = 1;
  konsol::SetWpWriter(FailAfter);
  EXPECT_EQ(konsol::AppendWpRecords(path.c_str(), points, 2), -2);
  // The writer is shared by the whole process, so the hook is taken out before the next append.
  konsol::SetWpWriter(nullptr);
  EXPECT_EQ(ReadAll(path), twice);  // neither the whole record nor the half one stays

  // A file that cannot be opened gives the same -2 as a failed write.
  EXPECT_EQ(konsol::AppendWpRecords(ScratchFile("missing/none.wp").c_str(), points, 2), -2);
}

}  // namespace
