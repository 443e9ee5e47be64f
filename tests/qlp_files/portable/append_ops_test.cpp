// Appends to record and log files, and the host's file operations.
#include <gtest/gtest.h>

#include <cstring>

#include "legacy/qlp_protocol/file_io.h"
#include "legacy/qlp_protocol/pos_file.h"
#include "legacy/qlp_protocol/pos_kml.h"
#include "legacy/qlp_protocol/pos_ops.h"
#include "qlp_files/portable/gsd_fixture.h"

using namespace qlp_test;

namespace {

int64_t FixedClock() { return 1234567890; }

std::vector<uint8_t> Read(const std::u16string& path) {
  std::vector<uint8_t> d;
  kn::ReadWholeFile(path, &d);
  return d;
}

class PositionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files.SetClockForTest(FixedClock);
    dir = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    files.SetRecordFile(dir + u"unused-record");
    files.SetLogFile(u"");
    files.SetClockForTest(nullptr);
    files.FreeRows();
  }
  kn::PositionFiles& files = kn::PositionFiles::Instance();
  std::u16string dir;
};

TEST_F(PositionFilesTest, LiveReportsCreateTheFileAndRaiseTheCount) {
  const std::u16string path = dir + u"live.gsd";
  kn::WriteFileAside(path, reinterpret_cast<const uint8_t*>("stale"), 5);
  files.SetRecordFile(path);
  EXPECT_FALSE(kn::FileExistsW(path));  // naming the file deletes it

  Report a, b;
  a.counter = 1;
  b.counter = 2;
  b.tail = {1, 2, 3};
  EXPECT_TRUE(files.AppendPositionRecord(a.Bytes().data(), 22, 0xA1B2C3D4));
  EXPECT_FALSE(files.AppendPositionRecord(b.Bytes().data(), 21, 0xA1B2C3D4));  // too short: not stored
  EXPECT_TRUE(files.AppendPositionRecord(b.Bytes().data(), 25, 0x11111111));
  const auto data = Read(path);
  ASSERT_EQ(data.size(), 32u + 32 + 35);
  EXPECT_EQ(kn::Get32(&data[0]), 3u);
  EXPECT_EQ(kn::Get32(&data[4]), 2u);
  EXPECT_EQ(kn::Get32(&data[8]), 0xA1B2C3D4u);  // the id the file was created with
  EXPECT_EQ(kn::Get16(&data[32]), 32u);
  EXPECT_EQ(int64_t(kn::Get64(&data[34])), FixedClock());
  EXPECT_EQ(kn::Get16(&data[64]), 35u);
  EXPECT_EQ(std::memcmp(&data[74], b.Bytes().data(), 25), 0);
}

TEST_F(PositionFilesTest, LogPartsNeedAnExistingLogFile) {
  const std::u16string path = dir + u"log.gsd";
  Report r;
  files.SetLogFile(path);
  EXPECT_FALSE(files.AppendLogRecord(r.Bytes().data(), 22));
  EXPECT_FALSE(kn::FileExistsW(path));
  ASSERT_TRUE(files.RestartLogFile(42));
  EXPECT_TRUE(files.AppendLogRecord(r.Bytes().data(), 22));
  EXPECT_TRUE(files.AppendLogRecord(r.Bytes().data(), 22));
  EXPECT_EQ(kn::Get32(&Read(path)[4]), 2u);
  ASSERT_TRUE(files.RestartLogFile(43));  // a new log header starts the file anew
  const auto data = Read(path);
  EXPECT_EQ(data.size(), 32u);
  EXPECT_EQ(kn::Get32(&data[8]), 43u);
}

TEST_F(PositionFilesTest, AFailedAppendChangesNothing) {
  const std::u16string path = dir + u"full.gsd";
  Report r;
  const auto before = GsdImage(5, {r.Bytes()}, 1, 1);
  // A count at its limit cannot be raised: nothing is written.
  auto atLimit = before;
  kn::Put32(&atLimit[4], 0xFFFFFFFF);
  ASSERT_TRUE(kn::WriteFileAside(path, atLimit.data(), atLimit.size()));
  EXPECT_FALSE(kn::AppendGsdRecord(path, r.Bytes().data(), 22, 7, nullptr));
  EXPECT_EQ(Read(path), atLimit);
  // A report whose record length would not fit its u16.
  ASSERT_TRUE(kn::WriteFileAside(path, before.data(), before.size()));
  std::vector<uint8_t> huge(0xFFFF - 9);
  EXPECT_FALSE(kn::AppendGsdRecord(path, huge.data(), huge.size(), 7, nullptr));
  EXPECT_TRUE(kn::AppendGsdRecord(path, huge.data(), huge.size() - 1, 7, nullptr));
  EXPECT_EQ(kn::Get16(&Read(path)[64]), 0xFFFFu);
  // A file shorter than its header is left alone.
  ASSERT_TRUE(kn::WriteFileAside(path, before.data(), 10));
  EXPECT_FALSE(kn::AppendGsdRecord(path, r.Bytes().data(), 22, 7, nullptr));
  EXPECT_EQ(Read(path).size(), 10u);
  // No folder: nothing is created.
  uint32_t id = 1;
  EXPECT_FALSE(kn::AppendGsdRecord(dir + u"none/x.gsd", r.Bytes().data(), 22, 7, &id));
}

TEST_F(PositionFilesTest, OperationsByNumber) {
  const std::u16string src = dir + u"src.gsd", dst = dir + u"dst.gsd";
  Report r;
  r.counter = 77;
  const auto image = GsdImage(3, {r.Bytes()});
  ASSERT_TRUE(kn::WriteFileAside(src, image.data(), image.size()));

  kn::PositionRowSet* set = reinterpret_cast<kn::PositionRowSet*>(1);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_DECODE, const_cast<char16_t*>(src.c_str()), &set), 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 1u);
  EXPECT_EQ(Text(set->rows[0], 96, 16), "77");
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_FREE, nullptr, nullptr), 0);
  EXPECT_EQ(set->count, 0u);

  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_COPY, const_cast<char16_t*>(src.c_str()), const_cast<char16_t*>(dst.c_str())),
            0);
  EXPECT_EQ(Read(dst), image);
  const std::u16string missing = dir + u"missing.gsd", badDst = dir + u"no/dst.gsd";
  EXPECT_EQ(
      kn::PosFileOperate(kn::POSOP_COPY, const_cast<char16_t*>(missing.c_str()), const_cast<char16_t*>(dst.c_str())),
      -974);
  EXPECT_EQ(
      kn::PosFileOperate(kn::POSOP_COPY, const_cast<char16_t*>(src.c_str()), const_cast<char16_t*>(badDst.c_str())),
      -974);
  EXPECT_EQ(Read(dst), image);

  kn::KmlExportRequest req{};
  std::memcpy(req.input, src.c_str(), 2 * src.size());
  const std::u16string kml = dir + u"out.kml";
  std::memcpy(req.output, kml.c_str(), 2 * kml.size());
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_EXPORT_KML, &req, nullptr), 0);
  EXPECT_TRUE(kn::FileExistsW(kml));
  std::memcpy(req.input, missing.c_str(), 2 * missing.size() + 2);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_EXPORT_KML, &req, nullptr), -992);

  for (uint32_t op : {7u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(kn::PosFileOperate(op, nullptr, nullptr), -975);
}

TEST_F(PositionFilesTest, ArgumentsTheOperationsNeed) {
  // Null records and paths without a terminator inside 260 characters are refused.
  std::u16string longPath(260, u'a');
  char16_t* unterminated = longPath.data();  // the buffer's terminator sits at 260, one past the room
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_DECODE, unterminated, nullptr), -1000);
  kn::PositionRowSet* set = reinterpret_cast<kn::PositionRowSet*>(1);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_DECODE, unterminated, &set), 0);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_DECODE, nullptr, &set), 0);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_COPY, nullptr, unterminated), -1000);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_SET_RECORD_FILE, unterminated, nullptr), -1000);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_SET_LOG_FILE, nullptr, nullptr), -1000);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_EXPORT_KML, nullptr, nullptr), -1000);
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_SET_LABELS, nullptr, nullptr), -1000);
  std::u16string fits(259, u'b');
  kn::KmlExportRequest req{};
  std::memcpy(req.input, longPath.data(), sizeof req.input);  // 260 characters, no terminator
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_EXPORT_KML, &req, nullptr), -1000);
}

TEST_F(PositionFilesTest, LabelsReachTheDecoder) {
  const char16_t* texts[18] = {u"nao", u"sim"};
  kn::PositionLabelSet set{};
  set.texts[0] = texts[0];
  set.texts[1] = texts[1];
  EXPECT_EQ(kn::PosFileOperate(kn::POSOP_SET_LABELS, &set, nullptr), 0);
  Report r;
  r.status = 1;
  const std::u16string path = dir + u"l.gsd";
  const auto image = GsdImage(3, {r.Bytes()});
  ASSERT_TRUE(kn::WriteFileAside(path, image.data(), image.size()));
  kn::PositionRowSet* rows = files.Decode(path);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(Text(rows->rows[0], 288, 8), "sim");
  EXPECT_EQ(Text(rows->rows[0], 296, 8), "nao");
}

}  // namespace
