/*
 * Checks the 28-byte waypoint record, its packed action word and the .nwp file, which is such
 * records back to back with no header. Records go through EncodeWaypoint and DecodeWaypoint one at
 * a time, and through the Nwp functions as lists in memory or on disk. Reading takes whole records
 * only and stops at 2000, ignoring what follows. The file tests write under a scratch folder made
 * by Scratch, and each creates the content it reads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/waypoint.h"
#include "support/hex.h"
#include "support/paths.h"

using kn::WaypointRecord;

namespace {

// Every multi-byte field has differing bytes, so a wrong byte order changes the encoded text.
// Negative and extreme coordinates exercise the sign.
WaypointRecord Sample(uint32_t id) {
  WaypointRecord r{};
  r.id = id;
  r.group = 0x0102;
  r.direction = 8;
  r.action = 0x02A5A1F9;
  r.latitudeA = -23550000;
  r.longitudeA = -46633000;
  r.latitudeB = 90000000;
  r.longitudeB = -180000000;
  return r;
}

// Creates the scratch folder itself but no folders named inside `name`, which the missing-folder
// test depends on.
std::string Scratch(const std::string& name) {
  const std::string dir = kn_test::ScratchDir("waypoint_file");
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

TEST(WaypointRecord, LittleEndianLayoutBothWays) {
  uint8_t bytes[28];
  kn::EncodeWaypoint(Sample(0x11223344), bytes);
  EXPECT_EQ(kn_test::ToHex(bytes, 28),
            "44 33 22 11 02 01 08 00 f9 a1 a5 02 d0 a7 98 fe d8 6f 38 fd 80 4a 5d 05 00 6b 45 f5");
  const WaypointRecord back = kn::DecodeWaypoint(bytes);
  EXPECT_EQ(std::memcmp(&back, bytes, 28), 0);  // the in-memory record is the same 28 bytes
  // Byte 7 as received is kept, so a record passed through comes out unchanged.
  bytes[7] = 0x5A;
  uint8_t again[28];
  kn::EncodeWaypoint(kn::DecodeWaypoint(bytes), again);
  EXPECT_EQ(std::memcmp(again, bytes, 28), 0);
}

TEST(WaypointRecord, ActionWordFields) {
  uint32_t w = 0;
  w = kn::SetWaypointAction(w, kn::ActPanicIn, 1);
  w = kn::SetWaypointAction(w, kn::ActOutput3In, 2);
  w = kn::SetWaypointAction(w, kn::ActMaxSpeed, 120);
  w = kn::SetWaypointAction(w, kn::ActSpeedMode, 2);
  w = kn::SetWaypointAction(w, kn::ActOutput3Out, 1);
  // The fields add up as 1 + (2 << 6) + (120 << 8) + (2 << 16) + (1 << 24).
  EXPECT_EQ(w, 0x01027881u);
  EXPECT_EQ(kn::GetWaypointAction(w, kn::ActMaxSpeed), 120u);
  EXPECT_EQ(kn::GetWaypointAction(w, kn::ActSpeedMode), 2u);
  EXPECT_EQ(kn::GetWaypointAction(w, kn::ActOutput1In), 0u);
  // A value wider than its field does not spill into the neighbours.
  EXPECT_EQ(kn::SetWaypointAction(0, kn::ActPanicOut, 7), 3u << 18);
  // Starting from all ones shows that the old value is cleared before the new one goes in, and
  // that only bits 8 to 15 change.
  EXPECT_EQ(kn::SetWaypointAction(0xFFFFFFFFu, kn::ActMaxSpeed, 0), 0xFFFF00FFu);
}

TEST(NwpFile, LengthDivTwentyEightAtMostTwoThousand) {
  struct Case {
    size_t bytes, records;
  } cases[] = {
      {0, 0}, {10, 0}, {27, 0}, {28, 1}, {30, 1}, {56, 2}, {2000 * 28, 2000}, {2001 * 28, 2000}, {2100 * 28 + 5, 2000}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data(c.bytes);
    // The i / 28 term makes a record start 197 higher, modulo 256, than the one before. As 197 is
    // odd, the pattern repeats only after 256 records, so a result taken from a nearby record is
    // noticed.
    for (size_t i = 0; i < c.bytes; ++i) data[i] = uint8_t(i * 7 + i / 28);
    const auto records = kn::DecodeNwp(data.data(), data.size());
    ASSERT_EQ(records.size(), c.records) << c.bytes << " bytes";
    // With no records, back() would be undefined and the offset below would wrap.
    if (c.records) {
      EXPECT_EQ(std::memcmp(&records.back(), data.data() + (c.records - 1) * 28, 28), 0);
    }
  }
}

TEST(NwpFile, WritesTheListAndReadsItBack) {
  std::vector<WaypointRecord> list;
  for (uint32_t i = 1; i <= 3; ++i) list.push_back(Sample(i));
  const std::string path = Scratch("three.nwp");
  ASSERT_EQ(kn::WriteNwpFile(path.c_str(), list.data(), list.size()), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 84u);
  std::vector<WaypointRecord> back;
  ASSERT_EQ(kn::ReadNwpFile(path.c_str(), &back), 0);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(kn::EncodeNwp(back.data(), back.size()), kn::EncodeNwp(list.data(), list.size()));

  // Writing truncates: a shorter list leaves no old records behind.
  ASSERT_EQ(kn::WriteNwpFile(path.c_str(), list.data(), 1), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 28u);
  // A null list is accepted with a count of zero and leaves an empty file. `back` still holds
  // three records at this point, so finding it empty afterwards proves that reading replaces the
  // old content.
  ASSERT_EQ(kn::WriteNwpFile(path.c_str(), nullptr, 0), 0);
  ASSERT_EQ(kn::ReadNwpFile(path.c_str(), &back), 0);
  EXPECT_TRUE(back.empty());
}

TEST(NwpFile, ReadsFilesAsGivenAndIgnoresTheTail) {
  const std::string path = Scratch("long.nwp");
  {
    // The stream lives in its own block so that it is flushed and closed before the file is read.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> one(28);
    for (uint32_t i = 0; i < 2001; ++i) {
      kn::EncodeWaypoint(Sample(i + 1), one.data());
      f.write(reinterpret_cast<const char*>(one.data()), 28);
    }
    f.write("tail", 4);
  }
  std::vector<WaypointRecord> back;
  ASSERT_EQ(kn::ReadNwpFile(path.c_str(), &back), 0);
  ASSERT_EQ(back.size(), 2000u);
  EXPECT_EQ(back.front().id, 1u);
  EXPECT_EQ(back.back().id, 2000u);
  EXPECT_EQ(back.back().longitudeB, -180000000);
}

TEST(NwpFile, MissingFileOrFolderGivesMinusTwo) {
  // Two records are put in beforehand to show that a failed read leaves the caller's list alone.
  std::vector<WaypointRecord> keep(2, Sample(9));
  const std::string missing = Scratch("no/such/folder/x.nwp");
  EXPECT_EQ(kn::ReadNwpFile(missing.c_str(), &keep), -2);
  EXPECT_EQ(keep.size(), 2u);  // untouched
  EXPECT_EQ(kn::WriteNwpFile(missing.c_str(), keep.data(), keep.size()), -2);
}

}  // namespace
